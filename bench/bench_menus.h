// What the menu benchmarks share: the menus on the simulated 1280 x 800
// OSD as kt9_app has them, without a catalogue, with a do-nothing
// controller "caller" to step aside to, the input path and the heap held.
#pragma once

#include <benchmark/benchmark.h>
#include <malloc.h>

#include "app/base/tasks.h"
#include "app/config/config_ctrl.h"
#include "app/features/compctrl.h"
#include "app/menu/menu.h"
#include "app/ui/response_ctrl.h"
#include "bench_support.h"
#include "brenmar/base/platform.h"
#include "brenmar/display/kt9_fb.h"

namespace bench_menus
{

inline int set_prop(const comp_prop_t *, const comp_prop_val_t *) { return 0; }
inline int set_func(const comp_func_t *, int) { return 0; }
inline int caller_init() { return 0; }
inline void caller_nothing() {}
inline int caller_handle(const struct event *) { return 1; }

// Made once for the run (menus()); `font20` is the menus' 20-point font.
struct setup {
    font_t *font20 = nullptr;
    menu_skin_t menu_skin{};

    setup()
    {
        static const compctrl_def_t kNoCatalogue = {nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0};
        static const compctrl_handlers_t kHandlers = {set_prop, set_func, nullptr, nullptr};
        static const config_default_t kDefaults[] = {{"opt.help_tips.on", "0"}};
        static const menu_config_t kNoMenus = {};
        static menu_controller_t caller = {"caller",       "Caller", caller_init, caller_nothing, caller_nothing,
                                           caller_nothing, nullptr,  nullptr,     nullptr,        nullptr,
                                           caller_handle,  nullptr,  nullptr,     nullptr};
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
        font20 = font_load("/kt9/graphics/futura-medium-bt.ttf", 20);
        menu_skin = {font20, font_load("/kt9/graphics/futura-medium-bt.ttf", 22)};
        menu_init(&kNoMenus, &menu_skin);
        menu_register_controller(&caller);
    }
    static image_t *picture(const std::string &name) { return image_load(("/kt9/graphics/" + name + ".tga").c_str()); }
};

// The one set-up of the run, whichever benchmark asks first.
inline setup &menus()
{
    static setup s;
    return s;
}

inline size_t heap_in_use()
{
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

inline void offer(enum event_type type)
{
    struct event e = {EVENT_CATEGORY_USER_INPUT, type, static_cast<uint32_t>(plat_monotonic_ms()), 0};
    response_ctrl_process_event(&e);
}

// The wheel turned right and left in turn, an iteration a step, each drawn.
inline void wheel_to_and_fro(benchmark::State &state)
{
    bool forward = true;
    for (auto _ : state) {
        offer(forward ? EVENT_SCROLL_RIGHT : EVENT_SCROLL_LEFT);
        widgets_redraw();
        forward = !forward;
    }
}

// `steps` to the right onto a pager, which the push and release put into
// turning.
inline void onto_the_pager(int steps)
{
    for (int i = 0; i < steps; ++i)
        offer(EVENT_SCROLL_RIGHT);
    offer(EVENT_PUSH);
    offer(EVENT_RELEASE);
}

} // namespace bench_menus
