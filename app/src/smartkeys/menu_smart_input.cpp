// The smart-key menu's input: taps, holds and the wheel in normal mode,
// paging, the close deadline and the output look's confirmation.
#include <cstdint>
#include <cstring>

#include "app/color/look_ctrl.h"
#include "app/config/config_ctrl.h"
#include "app/controls/lock_ctrl.h"
#include "app/features/compctrl.h"
#include "app/looks/lookstore_ctrl.h"
#include "app/smartkeys/menu_skedit.h"
#include "app/smartkeys/menu_skedit_look.h"
#include "app/ui/confirm_ctrl.h"
#include "app/ui/widgets/widget_keydetail.h"
#include "app/ui/widgets/widget_smart_pages.h"
#include "app/ui/widgets/widget_smartkey.h"
#include "brenmar/base/log.h"
#include "menu_smart_internal.h"

namespace menu_smart_internal
{

namespace
{

// A hold opens the editor after 1250 ms, checked every 100 ms, so it fires between 1250 and 1350
// ms. A tap keeps its pressed look for at least 50 ms. Wheel adjusting keeps the menu open for at
// least 3000 ms.
constexpr uint32_t kHoldMs = 1250;
constexpr int kHoldTickMs = 100;
constexpr uint32_t kMinFocusMs = 50;
constexpr int kAdjustMinMs = 3000;

// Maps press and release events of buttons 1 to 8 to 1 to 8, and everything else to 0; it relies
// on each range being contiguous. For example, EVENT_BUTTON_3_RELEASE gives 3.
int button_of_event(enum event_type t)
{
    if (t >= EVENT_BUTTON_1_PRESS && t <= EVENT_BUTTON_8_PRESS)
        return t - EVENT_BUTTON_1_PRESS + 1;
    if (t >= EVENT_BUTTON_1_RELEASE && t <= EVENT_BUTTON_8_RELEASE)
        return t - EVENT_BUTTON_1_RELEASE + 1;
    return 0;
}

bool is_release(enum event_type t) { return t >= EVENT_BUTTON_1_RELEASE && t <= EVENT_BUTTON_8_RELEASE; }
bool is_press(enum event_type t) { return t >= EVENT_BUTTON_1_PRESS && t <= EVENT_BUTTON_8_PRESS; }

// Finds the key on the current page whose position is wired to the event's button. It returns null
// for non-button events or an empty slot.
smart_key *key_from_event(const struct event *e)
{
    const int button = button_of_event(e->type);
    if (button == 0)
        return nullptr;
    for (int p = 0; p < position_count(); ++p) {
        if (place_of(p).button != button)
            continue;
        for (smart_key &k : _s.keys)
            if (k.position == p && k.page == _s.page)
                return &k;
    }
    return nullptr;
}

// May wrap; smart_may_close compares it in a way that survives the wrap.
void set_deadline(uint32_t delay) { _s.deadline = now_ms() + delay; }

// One-shot tasks carry the key's index: a task that runs after the menu
// went down finds no key.
void *task_arg(const smart_key &k) { return reinterpret_cast<void *>(static_cast<uintptr_t>(k.index)); }

smart_key *task_key(void *arg)
{
    // Null once the menu is unregistered or the index is invalid, so late tasks find nothing to
    // act on.
    const auto index = static_cast<int>(reinterpret_cast<uintptr_t>(arg));
    return _s.registered && index_ok(index) ? &_s.keys[static_cast<size_t>(index)] : nullptr;
}

int key_press_end(void *arg)
{
    if (smart_key *k = task_key(arg))
        widget_focus(k->button, 0);
    return 1;
}

// Switches with error logs; false ends the work.
bool switch_func(const comp_func_t *f, int on)
{
    if (compctrl_set_func_onoff(f, on) != 0) {
        LOGMSG(LOG_err, "menu-smart: failed to set function on/off\n");
        return false;
    }
    return true;
}

// With an error log; false ends the work.
bool read_onoff(const comp_func_t *f, comp_func_state *state)
{
    if (compctrl_get_func_onoff_state(f, state) == 0)
        return true;
    LOGMSG(LOG_err, "menu-smart: failed to get function on/off\n");
    return false;
}

bool toggle_off_disabled(const comp_func_t *f)
{
    const menu_config_func_t *row = menu_config_find_func(f->name);
    return row && row->toggle_off_disabled;
}

// A tap on a toggleable function that is on with this key's details switches it off, unless config
// disables switching it off. If it is on with other details, it goes off, takes the key's details
// and comes on again. If it is off, it takes the details and comes on. An action takes the details
// and runs its first item.
int key_press_work(void *arg)
{
    smart_key *k = task_key(arg);
    if (!k || k->link().type != SMART_LINK_FUNC)
        return 1;
    const comp_func_t *f = k->link().func;
    if (f->toggleable) {
        comp_func_state state = COMP_FUNC_OFF;
        if (!read_onoff(f, &state))
            return 1;
        if (state == COMP_FUNC_ON && sk_details_match(k->index, f)) {
            if (toggle_off_disabled(f))
                LOGMSG(LOG_dbg, "menu-smart: function toggle off disabled\n");
            else if (!switch_func(f, 0))
                return 1;
        } else if (state == COMP_FUNC_ON) {
            if (!switch_func(f, 0))
                return 1;
            sk_details_apply(k->index, f);
            if (!switch_func(f, 1))
                return 1;
        } else {
            sk_details_apply(k->index, f);
            if (!switch_func(f, 1))
                return 1;
        }
    } else if (compctrl_func_is_action(f)) {
        sk_details_apply(k->index, f);
        compctrl_exec_action(f->items[0].action);
    }
    // Holds the pressed look for at least 50 ms after the press. If the work runs 20 ms after the
    // press, focus ends in a task 30 ms later.
    const uint32_t since = now_ms() - k->press_time;
    if (since < kMinFocusMs)
        tasks_add(key_press_end, task_arg(*k), static_cast<int>(kMinFocusMs - since), 0);
    else
        widget_focus(k->button, 0);
    update_disable_delay(DELAY_TAP);
    return 1;
}

// The menu point opens 50 ms after release, so the pressed look shows first.
int menupoint_open_work(void *arg)
{
    smart_key *k = task_key(arg);
    if (!k || k->link().type != SMART_LINK_MENUPOINT || !k->link().menu_point)
        return 1;
    widget_focus(k->button, 0);
    menu_controller_open(k->link().menu_point->uid);
    return 1;
}

// A look that is on is cleared from its target. A look that is off loads only if its file still
// exists; otherwise nothing happens.
void look_key_toggle(smart_key &k)
{
    sk_look_info_t *info = sk_look_info_get(k.index);
    if (!info)
        return;
    if (look_is_on(info))
        look_ctrl_set_look(info->target, nullptr);
    else if (lookstore_ctrl_path_exists(info->path))
        look_ctrl_load_look(info->target, info->path);
    sk_look_info_free(info);
}

int handle_look_key_selection_edit(smart_key &k)
{
    if (!smart_key_entry(k.index)) {
        LOGMSG(LOG_err, "menu-smart: failed to get key config (id)\n");
        return -1;
    }
    sk_look_info_t *info = sk_look_info_get(k.index);
    if (!info)
        return -1;
    // A hold loads the look first if it is off and its file exists. The path splits at its last
    // slash, so "looks/day/warm" gives folder "looks/day" and file "warm"; with no slash, the
    // whole path is the folder.
    if (!look_is_on(info) && lookstore_ctrl_path_exists(info->path))
        look_ctrl_load_look(info->target, info->path);
    const std::string path = info->path;
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? path : path.substr(0, slash);
    const std::string file = slash == std::string::npos ? "" : path.substr(slash + 1);
    look_skedit_set_key(k.index, info->target, folder.c_str(), file.c_str());
    sk_look_info_free(info);
    menu_controller_open("look_skedit_menu");
    return 0;
}

const char *const kConfirmOptions[] = {"Cancel", "Change"};
void output_look_confirm_done(int option);
const confirm_ctrl_request output_confirm = {
    "Output Look Change",    "Are you sure you want to change the output look?", kConfirmOptions, 2, 1,
    output_look_confirm_done};

// Output safety counts as on only when the setting reads exactly 1.
bool output_safety_on() { return config_ctrl_get_int("opt.luts_output_safety.on") == 1; }

void ask_output_change(smart_key &k, bool from_hold)
{
    // Remembers the key and whether a hold or a tap asked, for output_look_confirm_done.
    _s.confirm_key = &k;
    _s.confirm_from_hold = from_hold;
    confirm_ctrl_present(&output_confirm);
}

void output_look_confirm_done(int option)
{
    // Cleared before any check, so a repeated answer finds no key. Option 1 is "Change"; any other
    // option does nothing.
    smart_key *k = _s.confirm_key;
    _s.confirm_key = nullptr;
    // The key may have been rebound while the dialog was open.
    if (option != 1 || !k || !_s.registered || k->link().type != SMART_LINK_LOOK)
        return;
    if (_s.confirm_from_hold)
        handle_look_key_selection_edit(*k);
    else
        look_key_toggle(*k);
}

bool output_key_while_linked(const smart_key &k)
{
    // While looks are linked, an output look key takes no taps or holds.
    return k.link().type == SMART_LINK_LOOK && k.link().look_target == LOOK_TARGET_OUTPUT &&
           look_ctrl_get_looks_linked();
}

int long_press_work(void *)
{
    smart_key *k = _s.held;
    if (!k || !_s.registered) {
        _s.hold_task = nullptr;
        return 1;
    }
    // The lock is checked on every tick, so locking mid-hold ends the hold without acting.
    if (lock_ctrl_is_locked()) {
        // Locked while the key was held: the hold is not input the lock
        // sees, and would switch the key's function on under the lock.
        widget_focus(k->button, 0);
        _s.held = nullptr;
        _s.hold_task = nullptr;
        return 1;
    }
    // Before 1250 ms the task keeps running; after that the hold ends and any active key is
    // dropped.
    if (now_ms() - _s.held_since < kHoldMs)
        return 0;
    widget_focus(k->button, 0);
    _s.held = nullptr;
    _s.hold_task = nullptr;
    _s.active = nullptr;
    // A look key asks for confirmation or opens its look editor. A function key that is not
    // disabled first switches on with the key's details (an action only takes the details). Then
    // any other key opens the key editor.
    if (k->link().type == SMART_LINK_LOOK) {
        if (k->link().look_target == LOOK_TARGET_OUTPUT && output_safety_on())
            ask_output_change(*k, true);
        else
            handle_look_key_selection_edit(*k);
        return 1;
    }
    if (k->link().type == SMART_LINK_FUNC && !k->disabled) {
        const comp_func_t *f = k->link().func;
        if (f->toggleable) {
            comp_func_state state = COMP_FUNC_OFF;
            if (!read_onoff(f, &state))
                return 1;
            if (state != COMP_FUNC_ON || !sk_details_match(k->index, f)) {
                sk_details_apply(k->index, f);
                if (!switch_func(f, 1))
                    return 1;
            }
        } else if (compctrl_func_is_action(f)) {
            sk_details_apply(k->index, f);
        }
    }
    skedit_set_key(k->index, &k->link());
    menu_controller_open("skedit");
    return 1;
}

// Wheel step on the active range key: it adds or subtracts scroll_step from the current value. A
// result outside the range is ignored but still returns 1; for example, 10 plus a step of 5 with a
// maximum of 12 gives 15, which is rejected. Without a constraint there is no bound.
int step_active_key(bool up)
{
    smart_key &k = *_s.active;
    if (k.link().type != SMART_LINK_FUNC) {
        LOGMSG(LOG_err, "menu-smart: non-function linked keys should not be active\n");
        return -1;
    }
    const comp_prop_t *p = single_range_prop(k.link().func);
    const menu_config_prop_t *row = prop_row(p);
    if (!row) {
        LOGMSG(LOG_err, "menu-smart: failed to get config for range property\n");
        return -1;
    }
    comp_prop_val_t v{};
    if (compctrl_get_prop_val(p, &v) != 0) {
        LOGMSG(LOG_err, "menu-smart: failed to get range property value\n");
        return -1;
    }
    const auto *range = static_cast<const comp_range_t *>(p->constraint);
    const int next = v.integer + (up ? row->scroll_step : -row->scroll_step);
    if (range && (next < range->min || next > range->max))
        return 1;
    const comp_prop_val_t nv = {0, {next}};
    if (menu_set_prop_val(p, &nv) != 0) {
        LOGMSG(LOG_err, "menu-smart: failed to set range property value\n");
        return -1;
    }
    update_disable_delay(DELAY_ADJUST);
    key_update(k);
    return 1;
}

void key_released(smart_key &k)
{
    widget_focus(k.button, 0);
    switch (k.link().type) {
    case SMART_LINK_MENUPOINT:
        widget_focus(k.button, 1);
        tasks_add(menupoint_open_work, task_arg(k), 50, 0);
        break;
    case SMART_LINK_FUNC: {
        const comp_func_t *f = k.link().func;
        // Disabled function keys ignore taps.
        if (k.disabled)
            break;
        if (f->toggleable || compctrl_func_is_action(f)) {
            widget_focus(k.button, 1);
            // The press time feeds the 50 ms minimum focus; the work runs in a task 1 ms later.
            k.press_time = now_ms();
            tasks_add(key_press_work, task_arg(k), 1, 0);
        } else if (compctrl_func_is_single_range(f)) {
            // A single-range key becomes active, and the wheel steps it until its release, another
            // key, or EVENT_RELEASE.
            _s.active = &k;
            widget_focus(k.button, 1);
            widget_enable(k.range_bar, 1);
            LOGMSG(LOG_info, "menu-smart: active key set to '%d'\n", k.index + 1);
            update_disable_delay(DELAY_ADJUST);
        }
        break;
    }
    case SMART_LINK_LOOK: {
        sk_look_info_t *info = sk_look_info_get(k.index);
        if (!info)
            break;
        // A look key is ignored when its look is off and its file is gone.
        const bool gone = !look_is_on(info) && !lookstore_ctrl_path_exists(info->path);
        sk_look_info_free(info);
        if (gone || output_key_while_linked(k))
            break;
        if (k.link().look_target == LOOK_TARGET_OUTPUT && output_safety_on())
            ask_output_change(k, false);
        else
            look_key_toggle(k);
        break;
    }
    default: break;
    }
}

} // namespace

// Sets the close deadline by kind. Display and tap use the user timeout; a press uses at least
// 1350 ms; adjusting uses at least 3000 ms; an unknown kind uses 3000 ms. For example, a 1000 ms
// timeout gives a press 1350 ms.
void update_disable_delay(int type)
{
    const int display_ms = smart_get_timeout();
    switch (type) {
    case DELAY_DISPLAY:
    case DELAY_TAP: set_deadline(static_cast<uint32_t>(display_ms)); break;
    case DELAY_PRESS:
        // A shorter display time would hide the keys, and cancel the hold,
        // before a held key could ever open its editor.
        set_deadline(std::max(static_cast<uint32_t>(display_ms), kHoldMs + kHoldTickMs));
        break;
    case DELAY_ADJUST: set_deadline(static_cast<uint32_t>(std::max(display_ms, kAdjustMinMs))); break;
    default:
        LOGMSG(LOG_err, "menu-smart: unsupported delay type\n");
        set_deadline(static_cast<uint32_t>(kAdjustMinMs));
        break;
    }
}

void deactivate_key()
{
    if (!_s.active)
        return;
    widget_focus(_s.active->button, 0);
    widget_enable(_s.active->range_bar, 0);
    _s.active = nullptr;
}

void cancel_long_press()
{
    if (_s.hold_task) {
        tasks_stop(_s.hold_task);
        _s.hold_task = nullptr;
    }
    // The held key loses focus unless it is also the active key, which keeps its pressed look.
    if (_s.held && _s.held != _s.active)
        widget_focus(_s.held->button, 0);
    _s.held = nullptr;
}

int smart_handle_event(const struct event *e)
{
    // Only normal mode takes input; other modes return -1.
    if (_s.mode != SMART_MODE_NORMAL)
        return -1;
    smart_key *k = key_from_event(e);
    // The release of a different key while one is held is swallowed, so it does not cancel the
    // hold.
    if (is_release(e->type) && _s.held && _s.held != k)
        return 1;
    cancel_long_press();

    // With an active key, its own release or EVENT_RELEASE ends the adjusting. Another key drops
    // the active key and its event is handled below. The wheel steps the value, and other non-key
    // events are swallowed.
    if (_s.active) {
        const bool own_release = is_release(e->type) && k == _s.active;
        if (own_release || e->type == EVENT_RELEASE) {
            deactivate_key();
            return 1;
        }
        if (k && k != _s.active) {
            deactivate_key();
        } else if (e->type == EVENT_SCROLL_LEFT || e->type == EVENT_SCROLL_RIGHT) {
            return step_active_key(e->type == EVENT_SCROLL_RIGHT);
        } else if (!k) {
            return 1;
        }
    }

    // The wheel and swipes change page. EVENT_RELEASE resets the main menu and makes it the active
    // menu.
    switch (e->type) {
    case EVENT_SCROLL_LEFT:
    case EVENT_TOUCH_SWIPE_1: smart_move_page(0); return 1;
    case EVENT_SCROLL_RIGHT:
    case EVENT_TOUCH_SWIPE_2: smart_move_page(1); return 1;
    case EVENT_RELEASE:
        menu_controller_set_defaults("main_menu");
        menu_controller_set_active("main_menu");
        return 1;
    default: break;
    }
    if (!k)
        return 1;
    if (is_press(e->type)) {
        // Empty keys, and output look keys while looks are linked, ignore presses.
        if (k->link().type == SMART_LINK_EMPTY || output_key_while_linked(*k))
            return 1;
        widget_focus(k->button, 1);
        smartkey_widget_start_hold_animation(k->button);
        _s.held = k;
        _s.held_since = now_ms();
        if (!_s.hold_task)
            _s.hold_task = tasks_add(long_press_work, nullptr, kHoldTickMs, 1);
        update_disable_delay(DELAY_PRESS);
    } else if (is_release(e->type)) {
        key_released(*k);
    }
    return 1;
}

// The unsigned difference read as signed turns positive once now passes the deadline, and stays
// correct across the clock wrap for gaps under 2^31 ms.
int smart_may_close() { return static_cast<int32_t>(now_ms() - _s.deadline) > 0 ? 1 : 0; }

} // namespace menu_smart_internal

using namespace menu_smart_internal;

// The index of the key a button event hits on the current page, or -1.
int smart_key_index_from_event(const struct event *e)
{
    if (!e || !_s.registered)
        return -1;
    const smart_key *k = key_from_event(e);
    return k ? k->index : -1;
}

void smart_move_page(int forward)
{
    // Display and single modes refuse paging.
    if (_s.mode == SMART_MODE_DISPLAY || _s.mode == SMART_MODE_SINGLE) {
        LOGMSG(LOG_warn, "menu-smart: shouldn't force page advance in display & single modes\n");
        return;
    }
    smart_pages_widget_show_number(_s.pages, 1);
    const int n = page_count();
    // Going back adds n - 1 instead of subtracting, so the modulo stays non-negative: with 4
    // pages, page 0 goes back to 3.
    _s.page = (_s.page + (forward ? 1 : n - 1)) % n;
    update_disable_delay(DELAY_DISPLAY);
    cancel_long_press();
    LOGMSG(LOG_info, "menu-smart: advanced to page: %d\n", _s.page + 1);
    if (_s.registered)
        smart_update_view();
}
