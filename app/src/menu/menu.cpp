/*
 * Runs the menus: it keeps the registered controllers, one of which is active at a time, moves a
 * state machine between off, on and transition-off, and takes user input as a responder.
 * process_event filters presses, releases, scrolls and proximity events, opens a menu when off,
 * hands the rest to the active controller when on, and brings the remembered controller back on
 * input during transition-off. An idle task every 30 ms closes an idle menu, first to
 * transition-off and on the next run to off. It also keeps per-screen help tips, the title and
 * hint banners, scroll acceleration and lookups in the config tables. menu_init must come first;
 * menu_uninit deinitializes every controller and resets everything.
 */
#include "app/menu/menu.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/base/listeners.h"
#include "app/base/tasks.h"
#include "app/config/config_ctrl.h"
#include "app/features/compctrl.h"
#include "app/ui/confirm_ctrl.h"
#include "app/ui/response_ctrl.h"
#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/gui/widget_label.h"

namespace
{

// Config key read for whether help tips are on.
constexpr char kTipsKey[] = "opt.help_tips.on";
// Idle time after which an active controller with no may_close hook lets the menu close.
constexpr uint32_t kIdleCloseMs = 10000;
constexpr int kIdleTickMs = 30;
constexpr int kBannerH = 40;

// Owns the strings the point's pointers refer to; held by unique_ptr so the record, and those
// pointers, stay put when the vector grows.
struct point_record {
    std::string uid, title;
    menu_point_t point{};
};

// A tip row of the config with its loaded image and widget, both owned; enabled matters only for
// named rows.
struct tip {
    const menu_config_tip_t *row = nullptr;
    image_t *image = nullptr;
    widget_t *widget = nullptr;
    int enabled = 0;
};

// set tells a banner given "" apart from no banner at all.
struct banner {
    std::string text;
    widget_t *widget = nullptr;
    bool set = false;
};

struct menu_module {
    const menu_config_t *config = nullptr;
    const menu_skin_t *skin = nullptr;
    // Prop and func changes reach controllers in this order.
    std::vector<menu_controller_t *> controllers; // registration order
    std::vector<std::unique_ptr<point_record>> points;
    std::vector<tip> tips;
    menu_controller_t *active = nullptr;
    // The controller hidden on entering transition-off, shown again if input comes before off.
    menu_controller_t *remembered = nullptr; // for transition-off
    menu_state state = MENU_STATE_OFF;
    uint32_t last_input_ms = 0;
    uint32_t transition_ms = 0;
    // no_fade stops idle closing, prox_ignore drops prox-in events, swallow_release drops the next
    // release, pushed is set between a push and its release.
    int no_fade = 0, prox_ignore = 0, swallow_release = 0, pushed = 0;
    // One flag per proximity sensor, 1 to 4.
    int prox_covered[4] = {0, 0, 0, 0};
    task_t *idle_task = nullptr;
    // tips_on comes from config, tips_shown follows the state, tip_screen is the screen whose tips
    // are loaded, -1 for none.
    int tips_on = 0, tips_shown = 0, tip_screen = -1;
    banner title, hint;
    // Time of the last scroll and the gap before it, for menu_scroll_accelerate.
    uint32_t last_scroll_ms = 0, last_scroll_gap = 0;
    listeners<void (*)(void)> close_listeners;
    bool initialized = false;
};

menu_module _m;

const char *state_name(int state)
{
    switch (state) {
    case MENU_STATE_OFF: return "off";
    case MENU_STATE_ON: return "on";
    case MENU_STATE_TRANSITION_OFF: return "transition-off";
    default: return "unknown";
    }
}

int process_event(struct event *e);

// The event types the responder receives.
const enum event_type kTypes[] = {
    EVENT_SCROLL_LEFT,      EVENT_SCROLL_RIGHT,     EVENT_PUSH,
    EVENT_RELEASE,          EVENT_BUTTON_1_PRESS,   EVENT_BUTTON_2_PRESS,
    EVENT_BUTTON_3_PRESS,   EVENT_BUTTON_4_PRESS,   EVENT_BUTTON_5_PRESS,
    EVENT_BUTTON_6_PRESS,   EVENT_BUTTON_7_PRESS,   EVENT_BUTTON_8_PRESS,
    EVENT_BUTTON_1_RELEASE, EVENT_BUTTON_2_RELEASE, EVENT_BUTTON_3_RELEASE,
    EVENT_BUTTON_4_RELEASE, EVENT_BUTTON_5_RELEASE, EVENT_BUTTON_6_RELEASE,
    EVENT_BUTTON_7_RELEASE, EVENT_BUTTON_8_RELEASE, EVENT_PROX_1_IN,
    EVENT_PROX_2_IN,        EVENT_PROX_3_IN,        EVENT_PROX_4_IN,
    EVENT_PROX_1_OUT,       EVENT_PROX_2_OUT,       EVENT_PROX_3_OUT,
    EVENT_PROX_4_OUT,       EVENT_TOUCH_SWIPE_1,    EVENT_TOUCH_SWIPE_2,
    EVENT_TOUCH_SWIPE_3,    EVENT_TOUCH_SWIPE_4,    EVENT_TOUCH_1,
    EVENT_TOUCH_2,          EVENT_TOUCH_3,
};
static_assert(std::size(kTypes) == 35, "user input from the wheel to the third touch area");

// Pushed onto the responders in menu_init and removed in menu_uninit.
responder_t menu_responder = {"menu", EVENT_CATEGORY_USER_INPUT, kTypes, static_cast<int>(std::size(kTypes)),
                              process_event};

// Forwards framework changes to menu_prop_changed and menu_func_changed.
void listener_prop(const comp_prop_t *prop, const comp_prop_val_t *, void *) { menu_prop_changed(prop); }
void listener_func(const comp_func_t *func, void *) { menu_func_changed(func); }
compctrl_listener_t menu_listener = {listener_prop, listener_func, nullptr};

// ---- help tips ----

void tip_apply(const tip &t)
{
    // Visible only when tips are on, the menu shows tips, and the row is unnamed or has been
    // enabled.
    const bool show = _m.tips_on != 0 && _m.tips_shown && (!t.row->name || t.enabled);
    widget_enable(t.widget, show ? 1 : 0);
}

void tips_hide_all()
{
    for (const tip &t : _m.tips)
        widget_enable(t.widget, 0);
}

void tips_delete_all()
{
    for (tip &t : _m.tips) {
        widget_delete(t.widget);
        image_delete(t.image);
    }
    _m.tips.clear();
}

// The state machine switched the tips on or off.
void menu_tips_update(int shown)
{
    _m.tips_shown = shown;
    if (!shown) {
        tips_hide_all();
        return;
    }
    for (const tip &t : _m.tips)
        tip_apply(t);
}

// ---- banners ----

// False when the banner already shows `text`. Drops the old widget.
bool banner_replace(banner &b, const char *text)
{
    // Nothing changes when both are null, or both set to equal text; otherwise the old widget is
    // deleted. A banner showing "A" set to null loses its widget, and true is returned.
    if (b.set == (text != nullptr) && (!text || b.text == text))
        return false;
    if (b.widget)
        widget_delete(b.widget);
    b.widget = nullptr;
    b.set = text != nullptr;
    b.text = text ? text : "";
    return true;
}

// Transparent, centred and enabled at once; null if the label cannot be made.
widget_t *banner_label(const char *text, int x, int y, int w, int h)
{
    widget_t *l = label_widget_create(w, h);
    if (!l)
        return nullptr;
    label_widget_set_bg_color(l, 0);
    label_widget_set_label(l, _m.skin ? _m.skin->banner_font : nullptr, WIDGET_H_ALIGN_CENTER, widget_insets_zero,
                           0xffffffff, "%s", text);
    widget_move(l, x, y);
    widget_enable(l, 1);
    return l;
}

void banner_delete(banner &b)
{
    if (b.widget)
        widget_delete(b.widget);
    b = banner{};
}

// ---- state ----

void controllers_set_alpha(int alpha)
{
    // Iterates over a copy, so a callback that registers or unregisters controllers leaves the
    // loop intact.
    for (menu_controller_t *c : std::vector<menu_controller_t *>(_m.controllers))
        if (c->set_alpha)
            c->set_alpha(alpha);
}

bool any_prox_covered()
{
    return std::any_of(std::begin(_m.prox_covered), std::end(_m.prox_covered), [](int c) { return c != 0; });
}

// Nothing closes while no_fade is set, a sensor is covered or a confirm dialog is up. With no
// active controller the menu may close at once; one with may_close decides; others close after 10
// s without input. Transition-off always becomes off on the next run, about 30 ms later.
int menu_idle_work(void *)
{
    if (_m.no_fade)
        return 0;
    if (_m.state == MENU_STATE_ON) {
        if (any_prox_covered())
            return 0;
        bool may_close;
        if (!_m.active)
            may_close = true;
        else if (_m.active->may_close)
            may_close = _m.active->may_close() != 0;
        else
            may_close = static_cast<uint32_t>(plat_monotonic_ms() - _m.last_input_ms) > kIdleCloseMs;
        if (may_close && !confirm_ctrl_is_presenting())
            menu_move_to_state(MENU_STATE_TRANSITION_OFF);
    } else if (_m.state == MENU_STATE_TRANSITION_OFF) {
        menu_move_to_state(MENU_STATE_OFF);
    }
    return 0;
}

// A dialog that opens or closes counts as input: the menu under it is not
// closed just after it.
void menu_dialog_changed(void *) { _m.last_input_ms = plat_monotonic_ms(); }

// Relies on the four prox-in types, then the four prox-out types, being contiguous in the enum.
bool is_prox(enum event_type t) { return t >= EVENT_PROX_1_IN && t <= EVENT_PROX_4_OUT; }
bool is_prox_in(enum event_type t) { return t >= EVENT_PROX_1_IN && t <= EVENT_PROX_4_IN; }

int process_event(struct event *e)
{
    if (!_m.initialized) {
        LOGMSG(LOG_err, "menu not initialized\n");
        return -1;
    }
    // Only prox-in is dropped; prox-out still clears a sensor.
    if (_m.prox_ignore && is_prox_in(e->type)) {
        LOGMSG(LOG_dbg, "menu: prox-in ignored\n");
        return 0;
    }
    // A push clears a stale swallow flag; a release ends the push and is dropped if a completed
    // hold asked for it; scrolls while pushed are dropped.
    if (e->type == EVENT_PUSH) {
        _m.pushed = 1;
        // The release a completed hold left to swallow was taken by someone
        // else (the lock, a dialog): this press's release is its own.
        _m.swallow_release = 0;
    } else if (e->type == EVENT_RELEASE) {
        _m.pushed = 0;
        if (_m.swallow_release) {
            _m.swallow_release = 0;
            return 1;
        }
    } else if (_m.pushed && (e->type == EVENT_SCROLL_LEFT || e->type == EVENT_SCROLL_RIGHT)) {
        return 1;
    }
    // Only input that got this far keeps the menu from closing.
    _m.last_input_ms = plat_monotonic_ms();

    // A sensor's flag is set or cleared by its offset: PROX_3_IN sets index 2. The smart menu
    // opens only when the first sensor gets covered while off.
    if (is_prox(e->type)) {
        const bool none_before = !any_prox_covered();
        if (is_prox_in(e->type))
            _m.prox_covered[e->type - EVENT_PROX_1_IN] = 1;
        else
            _m.prox_covered[e->type - EVENT_PROX_1_OUT] = 0;
        if (_m.state == MENU_STATE_OFF && none_before && any_prox_covered())
            menu_controller_open_on("smart");
        return 1;
    }

    // In off a push is taken but opens nothing.
    switch (_m.state) {
    case MENU_STATE_OFF:
        // The opening event is not handed to the menu it opened.
        if (e->type == EVENT_RELEASE)
            menu_controller_open_on("main_menu");
        else if (e->type != EVENT_PUSH)
            menu_controller_open_on("smart");
        return 1;
    case MENU_STATE_ON:
        // The first touch area closes the menu outright.
        if (e->type == EVENT_TOUCH_1) {
            menu_move_to_state(MENU_STATE_OFF);
            return 1;
        }
        if (!_m.active) {
            LOGMSG(LOG_warn, "menu: no active controller in 'on' state\n");
            return -1;
        }
        return _m.active->handle_event ? _m.active->handle_event(e) : 0;
    // Any input during transition-off brings the remembered controller back at full alpha and is
    // not passed on.
    case MENU_STATE_TRANSITION_OFF:
        if (menu_controller_t *back = _m.remembered) {
            _m.remembered = nullptr;
            menu_controller_set_active(back->uid);
        }
        controllers_set_alpha(255);
        menu_move_to_state(MENU_STATE_ON);
        return 1;
    default: LOGMSG(LOG_dbg, "menu: can't handle events in state: %s\n\n", state_name(_m.state)); return 0;
    }
}

std::vector<menu_controller_t *>::iterator find_registered(const menu_controller_t *ctrl)
{
    return std::find(_m.controllers.begin(), _m.controllers.end(), ctrl);
}

// The controller of `uid`, or NULL after saying there is none.
menu_controller_t *known_controller(const char *uid)
{
    menu_controller_t *c = menu_find_controller(uid);
    if (!c)
        LOGMSG(LOG_err, "menu: no controller for uid '%s'\n", uid ? uid : "(null)");
    return c;
}

// First row with that name, by linear search; rows without a name are skipped.
template <typename Row> const Row *find_row(const Row *rows, int count, const char *name)
{
    if (!rows || !name)
        return nullptr;
    for (int i = 0; i < count; ++i)
        if (rows[i].name && std::string(rows[i].name) == name)
            return &rows[i];
    return nullptr;
}

} // namespace

// A second call fails until menu_uninit; the idle task and listeners are set up before initialized
// is true.
int menu_init(const menu_config_t *config, const menu_skin_t *skin)
{
    if (_m.initialized) {
        LOGMSG(LOG_err, "menu already initialized\n");
        return -1;
    }
    _m.config = config;
    _m.skin = skin;
    compctrl_add_listener(&menu_listener);
    response_ctrl_push_responder(&menu_responder);
    _m.idle_task = tasks_add(menu_idle_work, nullptr, kIdleTickMs, 1);
    _m.tips_on = config_ctrl_get_int(kTipsKey);
    confirm_ctrl_add_listener(menu_dialog_changed, nullptr);
    _m.last_input_ms = plat_monotonic_ms();
    _m.initialized = true;
    return 0;
}

void menu_uninit(void)
{
    if (!_m.initialized)
        return;
    banner_delete(_m.title);
    banner_delete(_m.hint);
    confirm_ctrl_remove_listener(menu_dialog_changed);
    response_ctrl_remove_responder(&menu_responder);
    if (_m.idle_task)
        tasks_stop(_m.idle_task);
    // Left registered, the listener would tell a framework that is gone,
    // and a second init would add it twice.
    compctrl_remove_listener(&menu_listener);
    // A copy again, in case a deinit unregisters.
    for (menu_controller_t *c : std::vector<menu_controller_t *>(_m.controllers))
        if (c->deinit)
            c->deinit();
    tips_delete_all();
    // Resets every field, including initialized, so menu_init can run again.
    _m = menu_module{};
}

// A null uid, a uid already registered or a failing init leave nothing registered; the point
// record is built first and dropped on failure.
void menu_register_controller(menu_controller_t *ctrl)
{
    if (!ctrl || !ctrl->uid)
        return;
    if (menu_find_controller(ctrl->uid)) {
        LOGMSG(LOG_err, "menu: controller with uid '%s' already registered\n", ctrl->uid);
        return;
    }
    auto point = std::make_unique<point_record>();
    point->uid = ctrl->uid;
    point->title = ctrl->title ? ctrl->title : "";
    point->point = {point->uid.c_str(), point->title.c_str()};
    if (ctrl->init && ctrl->init() < 0)
        return;
    _m.controllers.push_back(ctrl);
    _m.points.push_back(std::move(point));
}

// Each registered controller has a point record with its uid, added alongside it by
// menu_register_controller.
void menu_unregister_controller(menu_controller_t *ctrl)
{
    auto it = find_registered(ctrl);
    if (!ctrl || it == _m.controllers.end())
        return;
    // A screen taken down must not be shown, told of input or faded later.
    if (_m.active == ctrl) {
        _m.active = nullptr;
        if (ctrl->hide)
            ctrl->hide();
    }
    if (_m.remembered == ctrl)
        _m.remembered = nullptr;
    _m.points.erase(std::find_if(_m.points.begin(), _m.points.end(),
                                 [ctrl](const std::unique_ptr<point_record> &p) { return p->uid == ctrl->uid; }));
    _m.controllers.erase(it);
    if (ctrl->deinit)
        ctrl->deinit();
}

// Linear search by string comparison; null finds nothing.
menu_controller_t *menu_find_controller(const char *uid)
{
    if (!uid)
        return nullptr;
    for (menu_controller_t *c : _m.controllers)
        if (std::string(c->uid) == uid)
            return c;
    return nullptr;
}

const menu_point_t *menu_find_menu_point(const char *uid)
{
    if (!uid)
        return nullptr;
    for (const auto &p : _m.points)
        if (p->uid == uid)
            return &p->point;
    return nullptr;
}

// The old controller is hidden, with active already cleared, before the new one is shown; a null
// or unknown uid leaves no controller active.
void menu_controller_set_active(const char *uid)
{
    if (menu_controller_t *old = _m.active) {
        _m.active = nullptr;
        if (old->hide)
            old->hide();
    }
    if (!uid) {
        LOGMSG(LOG_dbg, "menu: active controller cleared\n");
        return;
    }
    menu_controller_t *c = known_controller(uid);
    if (!c)
        return;
    _m.active = c;
    if (c->show)
        c->show();
    LOGMSG(LOG_dbg, "menu: set active controller: %s\n", uid);
}

void menu_controller_set_defaults(const char *uid)
{
    if (menu_controller_t *c = known_controller(uid); c && c->set_defaults)
        c->set_defaults();
}

// Defaults first, so a controller shows in its starting state.
void menu_controller_open(const char *uid)
{
    menu_controller_set_defaults(uid);
    menu_controller_set_active(uid);
}

// Opens the controller and switches the menu on.
void menu_controller_open_on(const char *uid)
{
    menu_controller_open(uid);
    menu_move_to_state(MENU_STATE_ON);
}

void menu_controller_set_skassign_mode(const char *uid)
{
    if (menu_controller_t *c = known_controller(uid); c && c->set_skassign_mode)
        c->set_skassign_mode();
}

void menu_refresh_active(void)
{
    if (_m.active && _m.active->refresh)
        _m.active->refresh();
}

// Asking for the current state does nothing. Close listeners run only on moving to off, after the
// state is stored.
void menu_move_to_state(menu_state state)
{
    if (!_m.initialized) {
        LOGMSG(LOG_err, "menu not initialized\n");
        return;
    }
    if (state == _m.state)
        return;
    switch (state) {
    case MENU_STATE_OFF:
        if (_m.tips_shown)
            menu_tips_update(0);
        menu_controller_set_active(nullptr);
        break;
    case MENU_STATE_ON:
        if (!_m.tips_shown)
            menu_tips_update(1);
        break;
    case MENU_STATE_TRANSITION_OFF:
        // Kept so input during the transition can restore it.
        _m.remembered = _m.active;
        menu_controller_set_active(nullptr);
        _m.transition_ms = plat_monotonic_ms();
        break;
    default: LOGMSG(LOG_err, "menu: unsupported state: %s\n\n", state_name(state)); break;
    }
    _m.state = state;
    LOGMSG(LOG_info, "menu: moved to state: %s\n", state_name(state));
    if (state == MENU_STATE_OFF)
        _m.close_listeners.notify([](void (*fn)(void)) { fn(); });
}

// A null or already added listener is not added.
void menu_add_close_listener(void (*fn)(void))
{
    if (fn && !_m.close_listeners.contains(fn))
        _m.close_listeners.add(fn);
}

void menu_remove_close_listener(void (*fn)(void)) { _m.close_listeners.remove(fn); }

// pushed is cleared too, so scrolls after a completed hold are not dropped.
void menu_swallow_next_release(void)
{
    _m.swallow_release = 1;
    _m.pushed = 0;
}

void menu_clear_pushed(void) { _m.pushed = 0; }

void menu_set_no_fade(int on) { _m.no_fade = on ? 1 : 0; }

void menu_set_prox_ignore(int on) { _m.prox_ignore = on ? 1 : 0; }

// A gap of 500 ms or more gives slow; otherwise the mean of this gap and the one before decides:
// 29 ms or less fast, 85 ms or more slow, between them halfway. Gaps of 20 and 30 ms average 25,
// giving fast; with slow 1 and fast 2 the halfway step is 1.
int menu_scroll_accelerate(unsigned time_ms, int slow, int fast)
{
    const uint32_t gap = static_cast<uint32_t>(time_ms) - _m.last_scroll_ms;
    int step;
    if (gap >= 500) {
        step = slow;
    } else {
        // In 64 bits: the gap before a pause can be anything.
        const uint64_t mean = (static_cast<uint64_t>(gap) + _m.last_scroll_gap) / 2;
        if (mean <= 29)
            step = fast;
        else if (mean >= 85)
            step = slow;
        else
            step = slow + (fast - slow) / 2;
    }
    _m.last_scroll_gap = gap;
    _m.last_scroll_ms = static_cast<uint32_t>(time_ms);
    return step;
}

// A null text only removes the banner; the title fills the top band less 100 pixels each side.
void menu_set_title(const char *text)
{
    if (!banner_replace(_m.title, text) || !text)
        return;
    int sw = 0;
    widgets_get_screen_size(&sw, nullptr);
    _m.title.widget = banner_label(text, 100, 0, sw - 200, kBannerH);
}

// Measured with a width limit of the screen less 200, centred across and in the bottom band: on a
// screen 480 high a hint 20 high sits at 480 - 40 + 10 = 450.
void menu_set_hint(const char *text)
{
    if (!banner_replace(_m.hint, text) || !text)
        return;
    int sw = 0, sh = 0, tw = 0, th = 0;
    widgets_get_screen_size(&sw, &sh);
    font_t *font = _m.skin ? _m.skin->banner_font : nullptr;
    if (font)
        font_get_dimensions_limit(font, text, &tw, &th, sw - 200);
    _m.hint.widget = banner_label(text, (sw - tw) / 2, sh - kBannerH + (kBannerH - th) / 2, tw, th);
}

// A new screen rebuilds the tips from its config rows, skipping rows whose image or widget cannot
// be made; named tips start disabled. The same screen with tips already shown changes nothing.
void menu_show_tips(int screen_id)
{
    if (screen_id != _m.tip_screen) {
        _m.tip_screen = screen_id;
        tips_delete_all();
        const menu_config_t *cfg = _m.config;
        for (int i = 0; cfg && cfg->tips && i < cfg->tip_count; ++i) {
            const menu_config_tip_t &row = cfg->tips[i];
            if (row.screen_id != screen_id)
                continue;
            image_t *image = image_load(row.image_path);
            if (!image)
                continue;
            int w = 0, h = 0;
            image_info(image, &w, &h);
            widget_t *widget = widget_create(row.x, row.y, w, h);
            if (!widget) {
                image_delete(image);
                continue;
            }
            widget_add_image(widget, 0, 0, image);
            _m.tips.push_back({&row, image, widget, 0});
        }
    } else if (_m.tips_shown) {
        return;
    }
    menu_tips_update(1);
}

// Changes only the first tip with that name.
void menu_tip_enable(const char *name, int enable)
{
    if (!name)
        return;
    for (tip &t : _m.tips)
        if (t.row->name && std::string(t.row->name) == name) {
            t.enabled = enable;
            widget_enable(t.widget, enable && _m.tips_on && _m.tips_shown ? 1 : 0);
            return;
        }
}

void menu_prop_changed(const comp_prop_t *prop)
{
    for (menu_controller_t *c : std::vector<menu_controller_t *>(_m.controllers))
        if (c->prop_changed)
            c->prop_changed(prop);
}

// The tips setting is read again on every func change, and the tips are shown or hidden if it
// changed, before the controllers are told.
void menu_func_changed(const comp_func_t *func)
{
    const int on = config_ctrl_get_int(kTipsKey);
    if (on != _m.tips_on) {
        _m.tips_on = on;
        if (on && _m.tips_shown)
            menu_tips_update(1);
        else
            tips_hide_all();
    }
    for (menu_controller_t *c : std::vector<menu_controller_t *>(_m.controllers))
        if (c->func_onoff_changed)
            c->func_onoff_changed(func);
}

const menu_config_func_t *menu_config_find_func(const char *name)
{
    return _m.config ? find_row(_m.config->funcs, _m.config->func_count, name) : nullptr;
}

const menu_config_prop_t *menu_config_find_prop(const char *name)
{
    return _m.config ? find_row(_m.config->props, _m.config->prop_count, name) : nullptr;
}

const menu_config_layout_t *menu_config_find_layout(const char *name)
{
    return _m.config ? find_row(_m.config->layouts, _m.config->layout_count, name) : nullptr;
}

// A config row's set hook handles the value first; only a result of 1 passes it on to compctrl,
// other results are returned as they are.
int menu_set_prop_val(const comp_prop_t *prop, const comp_prop_val_t *value)
{
    if (!prop)
        return -1;
    if (const menu_config_prop_t *row = menu_config_find_prop(prop->name); row && row->set) {
        const int result = row->set(value);
        if (result != 1)
            return result;
    }
    return compctrl_set_prop_val(prop, value);
}
