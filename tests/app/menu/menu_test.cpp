// The menu framework's core: a scripted run of input against two recording
// controllers (opening, routing, closing, proximity, idle close, the
// release bookkeeping), then acceleration, registration, unregistration,
// help tips, banners and the property hook.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/base/tasks.h"
#include "app/config/config_ctrl.h"
#include "app/features/compctrl.h"
#include "app/menu/menu.h"
#include "app/ui/confirm_ctrl.h"
#include "app/ui/response_ctrl.h"
#include "widget_probe.h"
#include "widgets_fixture.h"

namespace
{

// Shared log that the recording controllers, the catcher and guard_hook all append to; drain()
// empties it and the fixture clears it, so each test starts with it empty.
std::vector<std::string> menu_calls;
// Every recorder's handle returns this value. The fixture resets it to 1 (consume); the scripted
// step that sets it to 0 shows touch-2 then reaching the catcher as well.
int handle_result = 1;
// Returned by quick_may, which fills quick_ctrl's may_close slot; the idle test raises it to 1 to
// let the quick screen close on the next tick.
int quick_may_close = 0;

// Recording controllers; only "main_menu" can fade.
#define RECORDER(prefix, id)                                                                                           \
    int prefix##_init() { return menu_calls.push_back(id ".init"), 0; }                                                \
    void prefix##_deinit() { menu_calls.push_back(id ".deinit"); }                                                     \
    void prefix##_show() { menu_calls.push_back(id ".show"); }                                                         \
    void prefix##_hide() { menu_calls.push_back(id ".hide"); }                                                         \
    void prefix##_defaults() { menu_calls.push_back(id ".defaults"); }                                                 \
    int prefix##_handle(const struct event *e)                                                                         \
    {                                                                                                                  \
        menu_calls.push_back(std::string(id ".handle ") + event_type_name(e->type));                                   \
        return handle_result;                                                                                          \
    }
// Each expansion defines six functions named prefix_init and so on, each recording "id.verb". Init
// returns 0 through the comma operator, and handle records the event's type name before returning
// handle_result.
RECORDER(main, "main")
RECORDER(smart, "smart")
RECORDER(quick, "quick")
#undef RECORDER

void main_alpha(int a) { menu_calls.push_back("main.alpha " + std::to_string(a)); }
// Listener for function changes; only main_ctrl carries it, so one function change records exactly
// one "main.func NAME".
void main_func(const comp_func_t *f) { menu_calls.push_back(std::string("main.func ") + f->name); }
void smart_prop(const comp_prop_t *p) { menu_calls.push_back(std::string("smart.prop ") + p->name); }
int quick_may() { return quick_may_close; }
// Records its call and then fails with -1; the registry test expects a controller whose init fails
// to be neither findable nor a menu point.
int refused_init() { return menu_calls.push_back("refused.init"), -1; }

// Fields are uid, title, init, deinit, show, hide and defaults; then two unset slots, the slot
// quick_ctrl fills with quick_may, handle, func listener, prop listener and alpha. The scripted
// run expects "main.alpha 255" while smart is active, so this alpha hook is called whichever
// screen is shown.
menu_controller_t main_ctrl = {"main_menu", "Main Menu", main_init, main_deinit, main_show, main_hide, main_defaults,
                               nullptr,     nullptr,     nullptr,   main_handle, main_func, nullptr,   main_alpha};
menu_controller_t smart_ctrl = {"smart", "Smart Keys", smart_init, smart_deinit, smart_show, smart_hide, smart_defaults,
                                nullptr, nullptr,      nullptr,    smart_handle, nullptr,    smart_prop, nullptr};
menu_controller_t quick_ctrl = {"quick", "Quick", quick_init, quick_deinit, quick_show, quick_hide, quick_defaults,
                                nullptr, nullptr, quick_may,  quick_handle, nullptr,    nullptr,    nullptr};
// Reuses the uid "smart" under another title; registering it after smart_ctrl is rejected before
// its init runs, so it records nothing.
menu_controller_t smart_again = {"smart", "Other", smart_init, smart_deinit, smart_show, smart_hide, nullptr,
                                 nullptr, nullptr, nullptr,    smart_handle, nullptr,    nullptr,    nullptr};
// Has no deinit and borrows main's show, hide and handle; only its failing init is ever reached.
menu_controller_t refused_ctrl = {"refused", "Refused", refused_init, nullptr,     main_show, main_hide, nullptr,
                                  nullptr,   nullptr,   nullptr,      main_handle, nullptr,   nullptr,   nullptr};

// A catalogue of one function and two properties, for the listener and the
// property hook.
constexpr comp_range_t kRange = {0, 100};
// Both properties share the 0..100 range and are bound to config keys that kDefaults sets to "5",
// the value p_guarded keeps while its hook refuses.
constexpr comp_prop_t p_level = {"level", COMP_PROP_RANGE, "Level", &kRange, "t.level", nullptr};
constexpr comp_prop_t p_guarded = {"guarded", COMP_PROP_RANGE, "Guarded", &kRange, "t.guarded", nullptr};
// Bound to opt.help_tips.on, the key HelpTips toggles to switch the tips off and on; its default
// is "1".
const comp_func_t f_tips = {"help_tips", "Help Tips",        nullptr, nullptr, 0,      0,
                            1,           "opt.help_tips.on", nullptr, 0,       nullptr};
const comp_prop_t *const kProps[] = {&p_level, &p_guarded};
const comp_func_t *const kFuncs[] = {&f_tips};
// Counts are passed beside the arrays and must match them: two properties and one function, with
// the other groups empty at count 0.
const compctrl_def_t kDef = {kProps, 2, nullptr, 0, nullptr, 0, kFuncs, 1};
const config_default_t kDefaults[] = {{"t.level", "5"}, {"t.guarded", "5"}, {"opt.help_tips.on", "1"}};
// Both handlers accept every change, so compctrl's setters return 0 and the stored value follows.
int set_prop(const comp_prop_t *, const comp_prop_val_t *) { return 0; }
int set_func(const comp_func_t *, int) { return 0; }
const compctrl_handlers_t kHandlers = {set_prop, set_func, nullptr, nullptr};

// Below the menu's responder: what the menu passes on.
int catch_event(struct event *e)
{
    // Consumes what it gets, so offer() returns 0 for any event the menu lets through.
    menu_calls.push_back(std::string("passed ") + event_type_name(e->type));
    return 1;
}
// Pushed in the fixture before menu_init; after menu_uninit a release still arrives here as
// "passed release".
responder_t catcher = {"catcher", EVENT_CATEGORY_USER_INPUT, nullptr, 0, catch_event};

int hook_result = 0;
// p_guarded's row hook. It records the value, or -1 for a null pointer. With 0 (the default) or -1
// the value stays at 5; 1 lets 7 through. menu_set_prop_val returns 0 for 0 and -1 for -1.
int guard_hook(const comp_prop_val_t *v)
{
    menu_calls.push_back("hook " + std::to_string(v ? v->integer : -1));
    return hook_result;
}

// Each row holds a screen number for menu_show_tips, a name (null means shown at once, a name
// means disabled until menu_tip_enable), an image and a position. The row whose image fails to
// load leaves no widget at 90,90.
const menu_config_tip_t kTips[] = {
    {3, nullptr, "/kt9/graphics/hold_exit.tga", 10, 20},
    {3, "exit", "/kt9/graphics/hold_skassign.tga", 50, 60},
    {3, "gone", "/kt9/graphics/no-such-tip.tga", 90, 90},
    {4, nullptr, "/kt9/graphics/back-clear.tga", 300, 300},
};
// One function row; menu_config_find_func reports its no_smart_key as 1.
const menu_config_func_t kFuncRows[] = {{"help_tips", 0, 1, 0, 0, nullptr, nullptr, nullptr}};
// level has scroll_step 5 and no hook, so menu_set_prop_val applies it directly; guarded goes
// through guard_hook first.
const menu_config_prop_t kPropRows[] = {{"level", 5, 1, nullptr, nullptr, nullptr},
                                        {"guarded", 1, 0, guard_hook, nullptr, nullptr}};
// The help_tips layout holds one member, the level property, so its count is 1.
const menu_config_layout_member_t kMembers[] = {{MENU_LAYOUT_PROP, "level"}};
const menu_config_layout_t kLayouts[] = {{"help_tips", kMembers, 1}};
// Each table is paired with its count: 4 tips, 1 function row, 2 property rows and 1 layout.
const menu_config_t kConfig = {kTips, 4, kFuncRows, 1, kPropRows, 2, kLayouts, 1};

class menu_test : public widgets_fixture
{
protected:
    // A 1280 x 800 screen; the banner geometry (1080 = 1280 - 200, bottom band at 760) follows
    // from it.
    menu_test() : widgets_fixture(1280, 800)
    {
        // These globals outlive each fixture instance, so they are reset before anything can
        // record into them.
        menu_calls.clear();
        handle_result = 1;
        quick_may_close = 0;
        hook_result = 0;
        // Order matters. Tasks come first, then the responder stack with the catcher at its
        // bottom, config with defaults restored, components, dialogs and finally the menu.
        // Registering main and smart runs their init.
        tasks_init();
        response_ctrl_init();
        response_ctrl_push_responder(&catcher);
        EXPECT_EQ(config_ctrl_init("/media/flash/kt9.cnf"), 0);
        config_ctrl_add_defaults(kDefaults, 3);
        config_ctrl_restore_defaults(0);
        EXPECT_EQ(compctrl_init(&kDef, &kHandlers), 0);
        compctrl_init_components();
        confirm_res_ = {mono(24), mono(20), mono(20), 0xff20a200};
        confirm_ctrl_init(&confirm_res_);
        skin_ = {mono(20), mono(22)};
        // confirm_res_ and skin_ are passed by address, so they are members living until the
        // destructor, which takes the menu down first.
        EXPECT_EQ(menu_init(&kConfig, &skin_), 0);
        menu_register_controller(&main_ctrl);
        menu_register_controller(&smart_ctrl);
        // Discards the registration calls and start-up log lines, so each test's first drain()
        // sees only what it caused.
        drain();
    }
    ~menu_test() override
    {
        // Teardown runs in reverse of construction; menu_uninit deinitialises the controllers
        // while compctrl and config are still up.
        menu_uninit();
        confirm_ctrl_uninit();
        compctrl_uninit();
        config_ctrl_uninit();
        response_ctrl_uninit();
        tasks_uninit();
    }

    // The responder stack's result: 0, or -1 for a failure. What the menu
    // does not consume reaches the catcher ("passed ...").
    int offer(enum event_type type)
    {
        // Stamped with now_, which wait_ms advances together with the simulated clock, truncated
        // to 32 bits.
        struct event e = {EVENT_CATEGORY_USER_INPUT, type, static_cast<uint32_t>(now_), 0};
        return response_ctrl_process_event(&e);
    }
    // Moves the clock and runs the due tasks (the idle task every 30 ms).
    void wait_ms(int ms)
    {
        // Steps in 30 ms slices, running tasks after each: wait_ms(505) is 16 slices of 30 and one
        // of 25; wait_ms(10100) is 336 of 30 and one of 20.
        for (int left = ms; left > 0; left -= 30) {
            const int step = left < 30 ? left : 30;
            sim().clock().advance_ms(step);
            now_ += step;
            tasks_run();
        }
    }
    // The controller calls, then the state moves, since the last drain.
    std::vector<std::string> drain()
    {
        // Controller calls come first, then state moves scraped from new log lines. The
        // 22-character prefix and the trailing newline are cut, so "menu: moved to state: on\n"
        // becomes "state on".
        std::vector<std::string> out = menu_calls;
        menu_calls.clear();
        const std::vector<std::string> lines = log_.lines();
        for (size_t i = seen_; i < lines.size(); ++i)
            if (lines[i].rfind("menu: moved to state: ", 0) == 0)
                out.push_back("state " + lines[i].substr(22, lines[i].size() - 23));
        // Each log line is reported by at most one drain().
        seen_ = lines.size();
        return out;
    }

    confirm_ctrl_resources confirm_res_{};
    menu_skin_t skin_{};
    uint64_t now_ = 0;
    size_t seen_ = 0;
};

using calls_t = std::vector<std::string>;

// A scripted step holds a SCOPED_TRACE label, the action, its expected return and the calls
// expected to be drained right after it.
struct step {
    const char *what;
    std::function<int()> act;
    int result;
    calls_t expected;
};

// Gets drain as a callable because drain() is a protected fixture member; t is unused.
void run(menu_test *t, std::function<std::vector<std::string>()> drain, const std::vector<step> &steps)
{
    (void)t;
    for (const step &s : steps) {
        SCOPED_TRACE(s.what);
        // The action runs before the drain, so each expected list covers exactly that action's
        // calls.
        EXPECT_EQ(s.act(), s.result);
        EXPECT_EQ(drain(), s.expected);
    }
}

TEST_F(menu_test, ScriptedInput)
{
    // ev turns an event type into an action that offers it; call wraps a void function to return
    // 0, matching step::act.
    auto ev = [this](enum event_type t) { return [this, t] { return offer(t); }; };
    auto call = [](std::function<void()> f) {
        return [f] {
            f();
            return 0;
        };
    };
    const std::vector<step> steps = {
        // Off: a push does nothing, the release opens the main menu, other
        // input the smart keys; the opening event reaches no one.
        {"push while off", ev(EVENT_PUSH), 0, {}},
        {"release opens the main menu", ev(EVENT_RELEASE), 0, {"main.defaults", "main.show", "state on"}},
        {"routed to the active menu", ev(EVENT_BUTTON_2_PRESS), 0, {"main.handle button-2-press"}},
        {"touch 1 closes", ev(EVENT_TOUCH_1), 0, {"main.hide", "state off"}},
        {"a scroll opens the smart keys", ev(EVENT_SCROLL_RIGHT), 0, {"smart.defaults", "smart.show", "state on"}},
        {"touch 1 closes again", ev(EVENT_TOUCH_1), 0, {"smart.hide", "state off"}},
        {"a button press opens them too", ev(EVENT_BUTTON_3_PRESS), 0, {"smart.defaults", "smart.show", "state on"}},
        {"its release is the smart keys'", ev(EVENT_BUTTON_3_RELEASE), 0, {"smart.handle button-3-release"}},
        // The wheel held down: scrolls go nowhere until cleared.
        {"push", ev(EVENT_PUSH), 0, {"smart.handle push"}},
        {"scroll while held", ev(EVENT_SCROLL_LEFT), 0, {}},
        {"cleared", call(menu_clear_pushed), 0, {}},
        {"scroll flows again", ev(EVENT_SCROLL_LEFT), 0, {"smart.handle scroll-left"}},
        {"release", ev(EVENT_RELEASE), 0, {"smart.handle release"}},
        {"swallow the next release", call(menu_swallow_next_release), 0, {}},
        {"swallowed", ev(EVENT_RELEASE), 0, {}},
        {"the one after is routed", ev(EVENT_RELEASE), 0, {"smart.handle release"}},
        // A release left to swallow that someone else took (the lock, a
        // dialog): the next press's release is still its own.
        {"swallow the next release again", call(menu_swallow_next_release), 0, {}},
        {"a new press", ev(EVENT_PUSH), 0, {"smart.handle push"}},
        {"its release is routed", ev(EVENT_RELEASE), 0, {"smart.handle release"}},
        {"a controller's result is the responder's: 0 passes on",
         [&] {
             // handle_result stays 0 for every later step; the closing touch-1 steps still expect
             // no handle call for touch-1.
             handle_result = 0;
             return offer(EVENT_TOUCH_2);
         },
         0,
         {"smart.handle touch-2", "passed touch-2"}},
        // Proximity: only the first covered sensor opens.
        {"close", ev(EVENT_TOUCH_1), 0, {"smart.hide", "state off"}},
        {"sensor 2 covered opens", ev(EVENT_PROX_2_IN), 0, {"smart.defaults", "smart.show", "state on"}},
        {"close with 2 covered", ev(EVENT_TOUCH_1), 0, {"smart.hide", "state off"}},
        {"a second sensor opens nothing", ev(EVENT_PROX_3_IN), 0, {}},
        {"2 uncovered", ev(EVENT_PROX_2_OUT), 0, {}},
        {"3 uncovered", ev(EVENT_PROX_3_OUT), 0, {}},
        {"ignored", call([] { menu_set_prox_ignore(1); }), 0, {}},
        {"prox-in passed on untouched", ev(EVENT_PROX_1_IN), 0, {"passed prox-1-in"}},
        {"noticed again", call([] { menu_set_prox_ignore(0); }), 0, {}},
        {"sensor 4 is the first covered", ev(EVENT_PROX_4_IN), 0, {"smart.defaults", "smart.show", "state on"}},
        // Idle close: never while a sensor is covered; 10 s after the last
        // input otherwise, through transition-off.
        {"covered: no close",
         [&] {
             // 667 idle ticks with sensor 4 covered and no close.
             wait_ms(20000);
             return 0;
         },
         0,
         {}},
        {"uncovered", ev(EVENT_PROX_4_OUT), 0, {}},
        {"10 s is not yet more than 10 s",
         [&] {
             // Counted from the prox-4-out input: 9990 ms is 333 ticks and still within 10 s.
             wait_ms(9990);
             return 0;
         },
         0,
         {}},
        {"then it fades",
         [&] {
             // This tick reaches 10020 ms, past 10000. The screen hides and the state goes to
             // transition-off, not yet off.
             wait_ms(30);
             return 0;
         },
         0,
         {"smart.hide", "state transition-off"}},
        {"input brings it back, consumed", ev(EVENT_SCROLL_RIGHT), 0, {"smart.show", "main.alpha 255", "state on"}},
        {"fades and closes a tick later",
         [&] {
             // With the input at 0, the first tick past 10 s is at 10020 (transition-off) and the
             // next at 10050 (off); both fall within 10100.
             wait_ms(10100);
             return 0;
         },
         0,
         {"smart.hide", "state transition-off", "state off"}},
    };
    run(
        this, [this] { return drain(); }, steps);
}

TEST_F(menu_test, IdleCloseWaitsForDialogsAndAsksTheScreen)
{
    // A release while off opens the main menu, as in the scripted run.
    offer(EVENT_RELEASE); // the main menu
    static const char *options[] = {"Yes", "No"};
    static confirm_ctrl_request req = {"Delete Look?", "Sure?", options, 2, 0, nullptr};
    ASSERT_EQ(confirm_ctrl_present(&req), 0);
    drain();
    // 30000 ms with the dialog up: no hide and no state move.
    wait_ms(30000);
    EXPECT_EQ(drain(), calls_t{}) << "a presented dialog keeps the menu on";
    offer(EVENT_PUSH); // the dialog takes them and closes
    offer(EVENT_RELEASE);
    EXPECT_FALSE(confirm_ctrl_is_presenting());
    EXPECT_EQ(drain(), calls_t{});
    // Measured from the dialog's end: 9990 ms is not past 10 s, and the next 30 ms tick is.
    wait_ms(9990);
    EXPECT_EQ(drain(), calls_t{}) << "the dialog's end counts as input";
    wait_ms(30);
    EXPECT_EQ(drain(), (calls_t{"main.hide", "state transition-off"}));
    wait_ms(30);
    EXPECT_EQ(drain(), calls_t{"state off"}) << "one tick later";

    // A screen with may_close decides for itself, input or not.
    menu_register_controller(&quick_ctrl);
    menu_controller_open_on("quick");
    drain();
    // 20000 ms with no input still closes nothing while quick_may returns 0.
    wait_ms(20000);
    EXPECT_EQ(drain(), calls_t{});
    quick_may_close = 1;
    wait_ms(30);
    EXPECT_EQ(drain(), (calls_t{"quick.hide", "state transition-off"}));

    // No fade: nothing closes.
    offer(EVENT_SCROLL_LEFT);
    // The scroll above brought the fading screen back on; with no fade set, 30000 ms of idling
    // then closes nothing.
    menu_set_no_fade(1);
    drain();
    wait_ms(30000);
    EXPECT_EQ(drain(), calls_t{});
    menu_set_no_fade(0);
    menu_unregister_controller(&quick_ctrl);
}

TEST_F(menu_test, ScrollAcceleration)
{
    struct expect {
        unsigned gap;
        int step;
    };
    // A run of events at a fixed gap settles on one step.
    for (const expect e : {expect{20, 11}, expect{29, 11}, expect{50, 6}, expect{84, 6}, expect{85, 1}, expect{100, 1},
                           expect{499, 1}}) {
        // Starting gap*1000 ms on puts each run's first call over 500 ms after the last run's
        // final call (for example 1020060 then 1029000), so it counts as after a pause. Only the
        // third call of each run is checked.
        unsigned t = 1000000 + e.gap * 1000;
        menu_scroll_accelerate(t, 1, 11); // after a pause
        int last = 0;
        for (int i = 0; i < 3; ++i)
            last = menu_scroll_accelerate(t += e.gap, 1, 11);
        EXPECT_EQ(last, e.step) << e.gap << " ms apart";
    }
    // The second argument is returned after a pause and on slow input, the third on fast input;
    // the table runs from 11 at gaps of 20-29 ms, through 6 at 50-84 ms, to 1 at 85 ms and more.
    EXPECT_EQ(menu_scroll_accelerate(2000000, 1, 11), 1) << "the first after 500 ms or more";
    // A pause enters the mean as 500: (20 + 500) / 2 = 260 ms, slow, so 1.
    EXPECT_EQ(menu_scroll_accelerate(2000020, 1, 11), 1) << "the pause still counts in the mean";
    // The last two gaps are 20 and 20, a mean of 20, so the fast value 11.
    EXPECT_EQ(menu_scroll_accelerate(2000040, 1, 11), 11);
    EXPECT_EQ(menu_scroll_accelerate(2000040 + 500, 10, 1), 10) << "500 ms is a pause";
    EXPECT_EQ(menu_scroll_accelerate(2000540 + 60, 10, 1), 10) << "mean (60 + 500) / 2";
    // Gaps 60 and 40 give a mean of 50; 10 + (-9) / 2 = 10 - 4 = 6, the same midpoint the table
    // gives for 50 ms.
    EXPECT_EQ(menu_scroll_accelerate(2000600 + 40, 10, 1), 10 + (1 - 10) / 2) << "mean 50, truncated towards 0";
}

TEST_F(menu_test, RegistryAndUnregistration)
{
    // A duplicate uid is logged and the first registration stays the one found.
    menu_register_controller(&smart_again);
    EXPECT_TRUE(log_.has("menu: controller with uid 'smart' already registered\n"));
    EXPECT_EQ(menu_find_controller("smart"), &smart_ctrl);
    EXPECT_EQ(drain(), calls_t{}) << "the second one is not even initialised";
    menu_register_controller(&refused_ctrl);
    EXPECT_EQ(drain(), calls_t{"refused.init"});
    EXPECT_EQ(menu_find_controller("refused"), nullptr);
    EXPECT_EQ(menu_find_menu_point("refused"), nullptr);
    // A registered controller's menu point carries the controller's title.
    const menu_point_t *p = menu_find_menu_point("main_menu");
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->title, "Main Menu");
    EXPECT_EQ(menu_find_controller("main"), nullptr) << "exact uids only";

    menu_controller_set_active("nowhere");
    EXPECT_TRUE(log_.has("menu: no controller for uid 'nowhere'\n"));
    // Opening smart and then naming an unknown uid hides smart, yet the state stays on with
    // nothing active, so routing fails with -1.
    menu_controller_open_on("smart");
    menu_controller_set_active("nowhere");
    EXPECT_EQ(drain(), (calls_t{"smart.defaults", "smart.show", "smart.hide", "state on"}))
        << "an unknown uid leaves none active";
    EXPECT_EQ(offer(EVENT_SCROLL_LEFT), -1);
    EXPECT_TRUE(log_.has("menu: no active controller in 'on' state\n"));

    // Unregistering the active screen hides it and stops routing to it.
    menu_controller_set_active("main_menu");
    drain();
    // Unregistering the active controller hides it and then deinitialises it.
    menu_unregister_controller(&main_ctrl);
    EXPECT_EQ(drain(), (calls_t{"main.hide", "main.deinit"}));
    EXPECT_EQ(offer(EVENT_SCROLL_LEFT), -1) << "nothing reaches the torn-down screen";
    EXPECT_EQ(drain(), calls_t{});
    EXPECT_EQ(menu_find_menu_point("main_menu"), nullptr);
    menu_unregister_controller(&main_ctrl); // twice: nothing
    EXPECT_EQ(drain(), calls_t{});

    // And the one remembered by a fading menu is not brought back.
    menu_controller_set_active("smart");
    // No input since the last offer; 10020 ms is the first tick past 10 s, so smart fades.
    wait_ms(10020);
    EXPECT_EQ(drain(), (calls_t{"smart.show", "smart.hide", "state transition-off"}));
    menu_unregister_controller(&smart_ctrl);
    // The input is consumed and the state returns to on, but the unregistered screen is not shown.
    EXPECT_EQ(offer(EVENT_SCROLL_LEFT), 0);
    EXPECT_EQ(drain(), (calls_t{"smart.deinit", "state on"})) << "consumed, and no screen comes back";
    // Registers both again so the fixture ends with its usual two controllers.
    menu_register_controller(&main_ctrl);
    menu_register_controller(&smart_ctrl);
}

TEST_F(menu_test, ListenersReachEveryController)
{
    comp_prop_val_t v{};
    v.integer = 40;
    // smart_ctrl alone has a prop listener and main_ctrl alone a func listener, so each change is
    // recorded once, in the order made.
    ASSERT_EQ(compctrl_set_prop_val(&p_level, &v), 0);
    ASSERT_EQ(compctrl_set_func_onoff(&f_tips, 0), 0);
    EXPECT_EQ(drain(), (calls_t{"smart.prop level", "main.func help_tips"}));

    // The property hook: a result other than 1 stops the change.
    v.integer = 7;
    // Hook result 0: returns 0, yet the value stays 5, as checked below.
    EXPECT_EQ(menu_set_prop_val(&p_guarded, &v), 0);
    hook_result = -1;
    EXPECT_EQ(menu_set_prop_val(&p_guarded, &v), -1);
    EXPECT_EQ(drain(), (calls_t{"hook 7", "hook 7"}));
    comp_prop_val_t now{};
    compctrl_get_prop_val(&p_guarded, &now);
    EXPECT_EQ(now.integer, 5);
    hook_result = 1;
    EXPECT_EQ(menu_set_prop_val(&p_guarded, &v), 0);
    compctrl_get_prop_val(&p_guarded, &now);
    EXPECT_EQ(now.integer, 7);
    v.integer = 60;
    // No hook row, so no "hook" call; the value is applied as given.
    EXPECT_EQ(menu_set_prop_val(&p_level, &v), 0) << "a row without a hook";
    compctrl_get_prop_val(&p_level, &now);
    EXPECT_EQ(now.integer, 60);

    EXPECT_EQ(menu_config_find_prop("level")->scroll_step, 5);
    EXPECT_EQ(menu_config_find_func("help_tips")->no_smart_key, 1);
    EXPECT_EQ(menu_config_find_layout("help_tips")->count, 1);
    // Lookups match whole names only; a prefix finds nothing.
    EXPECT_EQ(menu_config_find_prop("lev"), nullptr);
}

// The tip widgets by where they stand.
widget_t *tip_at(int x, int y)
{
    // Walks the z-order list and returns the first widget at exactly (x, y), or null.
    for (linked_node_t *n = widgets_zorder()->head; n; n = n->next) {
        auto *w = static_cast<widget_t *>(n->data);
        if (w->x == x && w->y == y)
            return w;
    }
    return nullptr;
}

TEST_F(menu_test, HelpTips)
{
    menu_show_tips(3);
    widget_t *always = tip_at(10, 20), *named = tip_at(50, 60);
    ASSERT_NE(always, nullptr);
    ASSERT_NE(named, nullptr);
    // The tip widget takes its size from the loaded image.
    EXPECT_EQ(always->w, 36) << "the widget of its image's size";
    EXPECT_EQ(tip_at(90, 90), nullptr) << "an image that does not load is skipped";
    EXPECT_TRUE(widget_get_enable(always));
    EXPECT_FALSE(widget_get_enable(named)) << "named tips wait to be enabled";
    menu_tip_enable("exit", 1);
    EXPECT_TRUE(widget_get_enable(named));
    menu_tip_enable("nothing", 1); // no such tip: nothing

    offer(EVENT_RELEASE); // on
    // Moving to off disables every tip, the enabled named one included; reopening restores both.
    menu_move_to_state(MENU_STATE_OFF);
    EXPECT_FALSE(widget_get_enable(always)) << "closing hides them";
    EXPECT_FALSE(widget_get_enable(named));
    offer(EVENT_RELEASE);
    EXPECT_TRUE(widget_get_enable(always)) << "opening shows them again, the enabled one too";
    EXPECT_TRUE(widget_get_enable(named));

    // Switching the setting off hides them at the next function change;
    // a change of another kind leaves them.
    config_ctrl_set_int("opt.help_tips.on", 0);
    menu_func_changed(&f_tips);
    EXPECT_FALSE(widget_get_enable(always));
    EXPECT_FALSE(widget_get_enable(named));
    menu_tip_enable("exit", 1);
    EXPECT_FALSE(widget_get_enable(named));
    config_ctrl_set_int("opt.help_tips.on", 1);
    menu_func_changed(&f_tips);
    EXPECT_TRUE(widget_get_enable(always));
    EXPECT_TRUE(widget_get_enable(named));
    // A second change with the setting still 1 keeps the tips shown.
    menu_func_changed(&f_tips); // unchanged setting: nothing hidden
    EXPECT_TRUE(widget_get_enable(always));

    // Another screen: the tips are made anew, named ones disabled.
    menu_show_tips(4);
    EXPECT_EQ(tip_at(10, 20), nullptr);
    ASSERT_NE(tip_at(300, 300), nullptr);
    menu_show_tips(3);
    EXPECT_FALSE(widget_get_enable(tip_at(50, 60)));
}

TEST_F(menu_test, Banners)
{
    // The expectations count width as characters times a22, the 22-size font's advance; th is the
    // height of "A".
    const int a22 = mono_advance(22);
    int th = 0;
    font_get_dimensions(mono(22), "A", nullptr, &th);
    menu_set_title("Main Menu");
    widget_t *title = widgets_zorder()->tail ? static_cast<widget_t *>(widgets_zorder()->tail->data) : nullptr;
    ASSERT_NE(title, nullptr);
    // The title band spans x 100 to 1180, 40 high, with its text centred: 9 characters give x
    // (1080 - 9 * a22) / 2.
    EXPECT_EQ(title->x, 100);
    EXPECT_EQ(title->y, 0);
    EXPECT_EQ(title->w, 1080);
    EXPECT_EQ(title->h, 40);
    EXPECT_TRUE(widget_get_enable(title));
    ASSERT_EQ(shown_texts(title).size(), 1u);
    EXPECT_EQ(shown_texts(title)[0]->x, (1080 - 9 * a22) / 2);
    EXPECT_EQ(text_color(shown_texts(title)[0]), 0xffffffffu);
    menu_set_title("Main Menu");
    // The same title text keeps the existing widget as the z-order tail.
    EXPECT_EQ(static_cast<widget_t *>(widgets_zorder()->tail->data), title) << "the same text: not made again";

    menu_set_hint("Press to select");
    widget_t *hint = static_cast<widget_t *>(widgets_zorder()->tail->data);
    EXPECT_EQ(hint->w, 15 * a22);
    EXPECT_EQ(hint->h, th);
    // The hint is centred horizontally and sits vertically centred in the bottom 40 pixels, at y
    // 760 + (40 - th) / 2.
    EXPECT_EQ(hint->x, (1280 - 15 * a22) / 2);
    EXPECT_EQ(hint->y, 800 - 40 + (40 - th) / 2);
    const std::string long_hint(200, 'h');
    menu_set_hint(long_hint.c_str());
    hint = static_cast<widget_t *>(widgets_zorder()->tail->data);
    // 200 characters are cut to fit within 1080, losing less than one character's width.
    EXPECT_LE(hint->w, 1080) << "cut to the screen less 200";
    EXPECT_GT(hint->w, 1080 - a22);
    menu_set_hint("%s%n");
    hint = static_cast<widget_t *>(widgets_zorder()->tail->data);
    // The text is taken literally, not as a format: "%s%n" is 4 characters wide.
    EXPECT_EQ(hint->w, 4 * a22) << "shown as it stands";

    auto count = [] {
        int n = 0;
        for (linked_node_t *node = widgets_zorder()->head; node; node = node->next)
            ++n;
        return n;
    };
    const int before = count();
    menu_set_title(nullptr);
    menu_set_hint(nullptr);
    // Clearing both banners with null removes their two widgets.
    EXPECT_EQ(count(), before - 2);
}

TEST_F(menu_test, LifecycleTakesEveryControllerDown)
{
    // A second menu_init fails with -1 while the first is up.
    EXPECT_EQ(menu_init(&kConfig, &skin_), -1);
    EXPECT_TRUE(log_.has("menu already initialized\n"));
    offer(EVENT_RELEASE);
    drain();
    menu_uninit();
    // menu_uninit deinitialises every registered controller, in registration order.
    EXPECT_EQ(drain(), (calls_t{"main.deinit", "smart.deinit"}));
    EXPECT_EQ(offer(EVENT_RELEASE), 0);
    EXPECT_EQ(drain(), calls_t{"passed release"}) << "the responder is gone";
    // After uninit, state moves are refused with a log line.
    menu_move_to_state(MENU_STATE_ON);
    EXPECT_TRUE(log_.has("menu not initialized\n"));
    menu_uninit(); // twice: nothing

    // Up again: no listener left over from the first life.
    ASSERT_EQ(menu_init(&kConfig, &skin_), 0);
    menu_register_controller(&main_ctrl);
    drain();
    ASSERT_EQ(compctrl_set_func_onoff(&f_tips, 0), 0);
    // After re-initialising with only main registered, one func change records once, so no
    // listener from the first life remains.
    EXPECT_EQ(drain(), calls_t{"main.func help_tips"});
    // Registering smart again leaves both controllers for the destructor's menu_uninit.
    menu_register_controller(&smart_ctrl);
}

} // namespace
