// The node browser over a card folder of many looks: entering the folder
// (listing it, building the list and drawing it) and turning a page.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <string>

#include "app/base/tasks.h"
#include "app/config/config_ctrl.h"
#include "app/features/compctrl.h"
#include "app/menu/menu.h"
#include "app/menu/nodebrowse_menu.h"
#include "app/menu/nodebrowser_provider_fs.h"
#include "app/ui/response_ctrl.h"
#include "bench_support.h"
#include "brenmar/base/platform.h"
#include "brenmar/display/kt9_fb.h"
#include "nodebrowse_skin.h"

namespace
{

const compctrl_def_t kNoCatalogue = {nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0};
int set_prop(const comp_prop_t *, const comp_prop_val_t *) { return 0; }
int set_func(const comp_func_t *, int) { return 0; }
const compctrl_handlers_t kHandlers = {set_prop, set_func, nullptr, nullptr};
const config_default_t kDefaults[] = {{"opt.help_tips.on", "0"}};
const menu_config_t kNoMenus = {};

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

int caller_init() { return 0; }
void caller_nothing() {}
int caller_handle(const struct event *) { return 1; }
menu_controller_t caller = {"caller", "Caller", caller_init, caller_nothing, caller_nothing, caller_nothing, nullptr,
                            nullptr,  nullptr,  nullptr,     caller_handle,  nullptr,        nullptr,        nullptr};

// The menus on the simulated 1280 x 800 OSD with the browser's skin, as
// kt9_app has them; made once for the run.
struct browser_setup {
    nodebrowse_menu_skin skin{};
    menu_skin_t menu_skin{};

    browser_setup()
    {
        root();
        kt9_fb_init({1280, 800}, {640, 400});
        widgets_init();
        widgets_redraw();
        tasks_init();
        response_ctrl_init();
        config_ctrl_init("/media/flash/kt9.cnf");
        config_ctrl_add_defaults(kDefaults, 1);
        config_ctrl_restore_defaults(0);
        compctrl_init(&kNoCatalogue, &kHandlers);
        font_t *font20 = font_load("/kt9/graphics/futura-medium-bt.ttf", 20);
        menu_skin = {font20, font_load("/kt9/graphics/futura-medium-bt.ttf", 22)};
        menu_init(&kNoMenus, &menu_skin);
        skin = nodebrowse_test_skin(font20, picture, nullptr);
        nodebrowse_menu_register(&skin);
        menu_register_controller(&caller);
    }
    static image_t *picture(const std::string &name) { return image_load(("/kt9/graphics/" + name + ".tga").c_str()); }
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

size_t heap_in_use()
{
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

void offer(enum event_type type)
{
    struct event e = {EVENT_CATEGORY_USER_INPUT, type, static_cast<uint32_t>(plat_monotonic_ms()), 0};
    response_ctrl_process_event(&e);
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
    // From the first look down to the page row, which the push and release
    // put into editing.
    for (int i = 0; i < 12; ++i)
        offer(EVENT_SCROLL_RIGHT);
    offer(EVENT_PUSH);
    offer(EVENT_RELEASE);
    bool forward = true;
    for (auto _ : state) {
        offer(forward ? EVENT_SCROLL_RIGHT : EVENT_SCROLL_LEFT);
        widgets_redraw();
        forward = !forward;
    }
}
BENCHMARK(BM_NodeBrowserPageTurn)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
