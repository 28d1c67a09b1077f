// The look load menu over a folder of many looks: opening it on the folder
// (listing it, building the rows and drawing them), a step of the wheel
// and a page turned.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/looks/lookstore_ctrl.h"
#include "app/menus/menu_lookload.h"
#include "bench_menus.h"

namespace
{

// The look load menu on the menus, with the look stores of the flash.
struct lookload_setup {
    lookload_skin_t skin{};

    lookload_setup()
    {
        bench_menus::setup &m = bench_menus::menus();
        sim_platform &sim = root().sim();
        plat_mount("/dev/mtdblock0", "/media/flash", "yaffs2", 0, nullptr);
        sim.set_filesystem_space("/media/flash", 1, uint64_t{4} << 30, uint64_t{2} << 30);
        lookstore_ctrl_init();
        font_t *f = m.font20;
        auto pic = bench_menus::setup::picture;
        skin = {f,
                f,
                f,
                f,
                pic("back-clear"),
                pic("back_fg_longpress"),
                pic("s2_exit"),
                pic("lut"),
                pic("lut_stored"),
                pic("main_menu_pager_bg"),
                pic("main_menu_pager_forward"),
                pic("main_menu_pager_back"),
                pic("s2_link"),
                pic("loadlut_menu_preview"),
                pic("hold_store"),
                pic("hold_delete"),
                pic("hold_exit")};
        lookload_menu_register(&skin);
    }
};

void setup_once() { static lookload_setup s; }

// A folder of the internal store holding `n` looks, "Look1.cube" to
// "Look<n>.cube"; its look path.
std::string make_folder(int n)
{
    const std::string name = "looks" + std::to_string(n);
    const std::string host = root().host(("/media/flash/looks/copied/" + name).c_str());
    if (!std::filesystem::exists(host)) {
        std::filesystem::create_directories(host);
        for (int i = 1; i <= n; ++i)
            std::ofstream(host + "/Look" + std::to_string(i) + ".cube") << "x";
        lookstore_ctrl_notify("internal_copied");
    }
    return "internal_copied/" + name;
}

// Opens the menu on the folder as the main menu's looks source does, from
// another menu, and draws it.
void open(const std::string &folder)
{
    menu_controller_set_active("caller");
    lookload_menu_set_folder(folder.c_str());
    menu_controller_set_active("lookload_menu");
    widgets_redraw();
}

void BM_LookLoadMenuOpen(benchmark::State &state)
{
    setup_once();
    const int n = static_cast<int>(state.range(0));
    const std::string folder = make_folder(n);
    menu_move_to_state(MENU_STATE_ON);
    for (auto _ : state)
        open(folder);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_LookLoadMenuOpen)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

// A step of the wheel between the first two looks, drawn.
void BM_LookLoadMenuScroll(benchmark::State &state)
{
    setup_once();
    const int n = static_cast<int>(state.range(0));
    menu_move_to_state(MENU_STATE_ON);
    open(make_folder(n));
    bench_menus::wheel_to_and_fro(state);
}
BENCHMARK(BM_LookLoadMenuScroll)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

// Page 1 to page 2 and back, a turn an iteration, each drawn.
void BM_LookLoadMenuPageTurn(benchmark::State &state)
{
    setup_once();
    const int n = static_cast<int>(state.range(0));
    menu_move_to_state(MENU_STATE_ON);
    open(make_folder(n));
    bench_menus::onto_the_pager(11); // from the first look
    bench_menus::wheel_to_and_fro(state);
}
BENCHMARK(BM_LookLoadMenuPageTurn)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

} // namespace
