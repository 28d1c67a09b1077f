// The node browser over a card folder of many looks: entering the folder
// (listing it, building the list and drawing it) and turning a page.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/menu/nodebrowse_menu.h"
#include "app/menu/nodebrowser_provider_fs.h"
#include "bench_menus.h"
#include "nodebrowse_skin.h"

namespace
{

using bench_menus::heap_in_use;

nodebrowser_provider_t *provider;
std::string folder; // the folder to enter, within the provider
nodebrowser_provider_t *get_provider(int index) { return index == 0 ? provider : nullptr; }
int provider_count() { return 1; }
void initial_container(char *buffer, int size)
{
    snprintf(buffer, static_cast<size_t>(size), "card/%s", folder.c_str());
}
nodebrowse_menu_request request = {"Load look",       "Looks", 0,       get_provider, nullptr, provider_count,
                                   initial_container, nullptr, nullptr, nullptr,      "caller"};

// The browser's skin on the menus, made once for the run.
struct browser_setup {
    nodebrowse_menu_skin skin{};

    browser_setup()
    {
        skin = nodebrowse_test_skin(bench_menus::menus().font20, bench_menus::setup::picture, nullptr);
        nodebrowse_menu_register(&skin);
    }
};

void setup_once() { static browser_setup s; }

// A folder of the card holding `n` looks, "Look1.cube" to "Look<n>.cube".
void make_folder(int n)
{
    const std::string dir = "/media/sdcard/bench/looks" + std::to_string(n);
    const std::string host = root().host(dir.c_str());
    if (std::filesystem::exists(host))
        return;
    std::filesystem::create_directories(host);
    for (int i = 1; i <= n; ++i)
        std::ofstream(host + "/Look" + std::to_string(i) + ".cube") << "x";
}

// Shows the browser in the folder of `n` looks with a provider that has not
// listed it yet, as when the user enters it the first time.
void enter(int n)
{
    nodebrowser_provider_t *old = provider;
    provider = nodebrowser_provider_fs_new("Card", "card", "/media/sdcard/bench", nullptr);
    folder = "looks" + std::to_string(n);
    nodebrowse_menu_open(&request);
    widgets_redraw();
    nodebrowser_provider_fs_free(old);
}

void BM_NodeBrowserEnter(benchmark::State &state)
{
    setup_once();
    const int n = static_cast<int>(state.range(0));
    make_folder(0);
    make_folder(n);
    menu_controller_set_active("nodebrowse_menu");
    menu_move_to_state(MENU_STATE_ON);
    for (auto _ : state)
        enter(n);
    // What the shown folder holds: rows, listing and all, against an empty
    // folder.
    enter(0);
    const size_t before = heap_in_use();
    enter(n);
    state.counters["heap_held_bytes"] = static_cast<double>(heap_in_use() - before);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_NodeBrowserEnter)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Page 1 to page 2 and back, a turn an iteration, each drawn.
void BM_NodeBrowserPageTurn(benchmark::State &state)
{
    setup_once();
    const int n = static_cast<int>(state.range(0));
    make_folder(n);
    menu_controller_set_active("nodebrowse_menu");
    menu_move_to_state(MENU_STATE_ON);
    enter(n);
    bench_menus::onto_the_pager(12); // from the first look
    bench_menus::wheel_to_and_fro(state);
}
BENCHMARK(BM_NodeBrowserPageTurn)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
