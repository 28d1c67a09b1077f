#include "app/smartkeys/menu_smart.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/base/tasks.h"
#include "app/catalog/comp_handlers.h"
#include "app/color/look_ctrl.h"
#include "app/config/config_ctrl.h"
#include "app/controls/datareset_ctrl.h"
#include "app/controls/lookstat_ctrl.h"
#include "app/features/compctrl.h"
#include "app/looks/lookstore_ctrl.h"
#include "app/menu/menu.h"
#include "app/menus/menus_peers.h"
#include "app/smartkeys/menu_skedit.h"
#include "app/smartkeys/menu_skedit_look.h"
#include "app/ui/confirm_ctrl.h"
#include "app/ui/display_text.h"
#include "app/ui/widgets/widget_keydetail.h"
#include "app/ui/widgets/widget_pospages.h"
#include "app/ui/widgets/widget_smart_pages.h"
#include "app/ui/widgets/widget_smartkey.h"
#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"

namespace
{

constexpr int kScreenW = 1280;
constexpr int kScreenH = 800;
constexpr int kKeyW = 260;
constexpr int kLineW = 226;
constexpr int kTopStripH = 40; // the look status strip
constexpr int kLineGap = 34;
constexpr int kPagesW = 281;
constexpr int kPagesH = 109;
constexpr int kMaxDetails = 3;
constexpr int kPositions = 8;
constexpr uint32_t kHoldMs = 1250;
constexpr int kHoldTickMs = 100;
constexpr int kBlinkTickMs = 30;
constexpr uint32_t kBlinkMs = 500;
constexpr uint32_t kMinFocusMs = 50;
constexpr int kAdjustMinMs = 3000;

// The menu points the main menu offers for a key; anything else in the
// configuration could open a screen that was never set up.
const char *const kBindableMenuPoints[] = {"activefunc", "lookedit_menu"};

struct place {
    int x, y;
    bool top, left;
    int button; // 1..8
};

const place kNormal[kPositions] = {
    {0, 2, true, true, 1},     {0, 210, true, true, 2},     {0, 540, false, true, 3},     {0, 748, false, true, 4},
    {1020, 2, true, false, 5}, {1020, 210, true, false, 6}, {1020, 540, false, false, 7}, {1020, 748, false, false, 8},
};
const place kSunhood[4] = {
    {0, 140, true, true, 2},
    {0, 610, false, true, 3},
    {1020, 140, true, false, 6},
    {1020, 610, false, false, 7},
};
const int kSunhoodPosition[8] = {0, 1, 0, 1, 2, 3, 2, 3};

struct detail_line {
    widget_t *widget = nullptr;
    int kind = SMART_DETAIL_PROP;
    const comp_prop_t *prop = nullptr; // NULL for a look key's line
    const smart_custom_detail_t *custom = nullptr;
    std::string text;
};

struct smart_key {
    widget_t *button = nullptr;
    widget_t *range_bar = nullptr;
    int index = 0;
    int position = 0;
    int page = 0;
    int disabled = 0;
    smart_link_t link{};
    std::vector<detail_line> details;
    uint32_t press_time = 0;
    // What the button shows, for the view query.
    std::string label;
    int indicator = -1;
    bool highlighted = false;
};

enum delay_type {
    DELAY_DISPLAY = 0,
    DELAY_ADJUST = 1,
    DELAY_TAP = 2,
    DELAY_PRESS = 3,
};

struct smart_state {
    const smart_skin_t *skin = nullptr;
    const smart_detail_config_t *rows = nullptr;
    int row_count = 0;
    std::array<smart_key, kSmartKeyCount> keys;
    widget_t *pages = nullptr;
    std::array<widget_t *, kPositions> dots{};
    smart_link_t target{};
    int single = -1;
    int mode = SMART_MODE_NORMAL;
    int page = 0;
    smart_key *active = nullptr;
    uint32_t last_blink = 0;
    int advanced = 0;
    bool keys_need_redraw = false;
    bool shown = false;
    smart_key *held = nullptr;
    uint32_t held_since = 0;
    task_t *hold_task = nullptr;
    task_t *blink_task = nullptr;
    uint32_t deadline = 0;
    int display_ms = 3000;
    bool sunhood = false;
    smart_key *confirm_key = nullptr;
    bool confirm_from_hold = false;
    int alpha = 255;
    bool registered = false;
};

smart_state _s;

int smart_init();
void smart_deinit();
void smart_show();
void smart_hide();
void smart_set_defaults();
int smart_may_close();
int smart_handle_event(const struct event *e);
void smart_func_onoff_changed(const comp_func_t *func);
void smart_prop_changed(const comp_prop_t *prop);
void smart_set_alpha(int alpha);

menu_controller_t smart_ctrl = {"smart",
                                "Smart Menu",
                                smart_init,
                                smart_deinit,
                                smart_show,
                                smart_hide,
                                smart_set_defaults,
                                nullptr,
                                nullptr,
                                smart_may_close,
                                smart_handle_event,
                                smart_func_onoff_changed,
                                smart_prop_changed,
                                smart_set_alpha};

// ---- helpers ----

uint32_t now_ms() { return static_cast<uint32_t>(plat_monotonic_ms()); }

bool index_ok(int index) { return index >= 0 && index < kSmartKeyCount; }

int page_count() { return _s.sunhood ? 6 : 3; }
int position_count() { return _s.sunhood ? 4 : kPositions; }
const place &place_of(int position) { return _s.sunhood ? kSunhood[position] : kNormal[position]; }

std::string key_id_path(int index) { return "sk." + std::to_string(index + 1) + ".id"; }

void layout_of(int index, int *page, int *position)
{
    const int in_page = index % 8;
    if (_s.sunhood) {
        const bool lower = in_page == 2 || in_page == 3 || in_page == 6 || in_page == 7;
        *page = 2 * (index / 8) + (lower ? 1 : 0);
        *position = kSunhoodPosition[in_page];
    } else {
        *page = index / 8;
        *position = in_page;
    }
}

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

void set_deadline(uint32_t delay) { _s.deadline = now_ms() + delay; }

void update_disable_delay(int type)
{
    switch (type) {
    case DELAY_DISPLAY:
    case DELAY_TAP:
    case DELAY_PRESS: set_deadline(static_cast<uint32_t>(_s.display_ms)); break;
    case DELAY_ADJUST: set_deadline(static_cast<uint32_t>(std::max(_s.display_ms, kAdjustMinMs))); break;
    default:
        LOGMSG(LOG_err, "menu-smart: unsupported delay type\n");
        set_deadline(static_cast<uint32_t>(kAdjustMinMs));
        break;
    }
}

// ---- what a key shows ----

void set_label(smart_key &k, const std::string &text)
{
    k.label = text;
    smartkey_widget_set_label(k.button, text.c_str());
}

void clear_state(smart_key &k)
{
    k.indicator = -1;
    smartkey_widget_clear_state(k.button);
}

void set_onoff(smart_key &k, int state)
{
    k.indicator = state;
    smartkey_widget_set_onoff_state(k.button, state);
}

void set_look_state(smart_key &k, int state)
{
    k.indicator = state;
    smartkey_widget_set_look_state(k.button, state);
}

void set_highlight(smart_key &k, bool on)
{
    k.highlighted = on;
    smartkey_widget_set_highlight(k.button, on ? 1 : 0);
}

void set_line_text(detail_line &d, const std::string &text)
{
    d.text = text;
    keydetail_text_widget_set_text(d.widget, "%s", text.c_str());
}

void delete_details(smart_key &k)
{
    for (detail_line &d : k.details)
        widget_delete(d.widget);
    k.details.clear();
}

// Drops a link and what came with it (detail lines, a look folder).
void drop_link(smart_key &k)
{
    delete_details(k);
    smart_link_clear(&k.link);
}

void layout_details(smart_key &k)
{
    const place &pl = place_of(k.position);
    const int x = pl.left ? 0 : kScreenW - kLineW;
    const int n = static_cast<int>(k.details.size());
    for (int i = 0; i < n; ++i) {
        const int y = pl.top ? pl.y + 52 + kLineGap * i : pl.y - kLineGap - kLineGap * (n - 1 - i);
        widget_move(k.details[i].widget, x, y);
    }
}

void layout_key(smart_key &k)
{
    layout_of(k.index, &k.page, &k.position);
    const place &pl = place_of(k.position);
    widget_move(k.button, pl.x, pl.y);
    widget_move(k.range_bar, pl.left ? 0 : kScreenW - kLineW, pl.top ? pl.y + 52 : pl.y - 34);
    layout_details(k);
}

void smart_layout_keys()
{
    for (smart_key &k : _s.keys)
        layout_key(k);
}

const menu_config_prop_t *prop_row(const comp_prop_t *prop)
{
    return prop ? menu_config_find_prop(prop->name) : nullptr;
}

bool prop_row_shown(const comp_prop_t *prop)
{
    const menu_config_prop_t *row = prop_row(prop);
    return !row || !row->shown_if || row->shown_if(row) != 0;
}

const comp_prop_t *single_range_prop(const comp_func_t *func)
{
    return func && func->item_count > 0 && func->items[0].kind == COMP_ITEM_PROP ? func->items[0].prop : nullptr;
}

std::string option_label_containing(const comp_prop_t *prop, const char *value)
{
    const auto *select = static_cast<const comp_select_t *>(prop->constraint);
    if (!select)
        return "None";
    const char *found = nullptr;
    int count = 0;
    for (int i = 0; i < select->count; ++i)
        if (config_strlist_contains(value, select->options[i].key)) {
            found = select->options[i].label;
            ++count;
        }
    return count == 0 ? "None" : count > 1 ? "Multiple" : found;
}

std::string color_label(const comp_prop_t *prop, const char *value)
{
    const auto *color = static_cast<const comp_color_t *>(prop->constraint);
    if (!color || color->count == 0)
        return "";
    for (int i = 0; i < color->count; ++i)
        if (value && std::strcmp(color->options[i].value, value) == 0)
            return color->options[i].label;
    return color->options[0].label;
}

std::string percent_suffix(const comp_prop_t *prop)
{
    const menu_config_prop_t *row = prop_row(prop);
    return row && row->percent ? "%" : "";
}

void key_detail_update(smart_key &k, detail_line &d)
{
    if (d.kind == SMART_DETAIL_CUSTOM) {
        const char *text = d.custom && d.custom->text ? d.custom->text() : nullptr;
        set_line_text(d, text ? text : "");
        return;
    }
    if (!d.prop || !k.link.func)
        return;
    comp_prop_val_t v{};
    if (sk_details_prop_get(k.index, k.link.func, d.prop, &v) != 0)
        return;
    switch (d.prop->type) {
    case COMP_PROP_BOOL: set_line_text(d, v.integer ? "On" : "Off"); break;
    case COMP_PROP_RANGE: set_line_text(d, std::to_string(v.integer) + percent_suffix(d.prop)); break;
    case COMP_PROP_SELECT: set_line_text(d, option_label_containing(d.prop, v.string)); break;
    case COMP_PROP_COLOR: set_line_text(d, color_label(d.prop, v.string)); break;
    case COMP_PROP_LOCATION: {
        char text[1024];
        path_to_display_str(v.string ? v.string : "", text, sizeof(text));
        set_line_text(d, text);
        break;
    }
    }
}

bool look_is_on(const sk_look_info_t *info)
{
    if (!info || look_ctrl_get_look_state(info->target) != 1)
        return false;
    char path[kLookPathMax];
    look_ctrl_get_look_path(info->target, path, sizeof(path));
    return std::strcmp(path, info->path) == 0;
}

void key_update_look(smart_key &k)
{
    sk_look_info_t *info = sk_look_info_get(k.index);
    if (!info)
        return;
    const bool display = _s.mode == SMART_MODE_DISPLAY;
    set_label(k, display ? info->location_name : info->name);
    if (!k.details.empty())
        set_line_text(k.details[0], display ? info->name : info->location_name);
    const bool on = look_is_on(info);
    if (info->target == LOOK_TARGET_OUTPUT)
        set_look_state(k, on ? SMARTKEY_LOOK_OUTPUT_ON : SMARTKEY_LOOK_OUTPUT_OFF);
    else
        set_look_state(k, on ? SMARTKEY_LOOK_SCREEN_ON : SMARTKEY_LOOK_SCREEN_OFF);
    // A target no slot accepts can never be loaded.
    k.disabled = !lookstore_ctrl_path_exists(info->path) ||
                 (info->target == LOOK_TARGET_OUTPUT && look_ctrl_get_looks_linked()) ||
                 (info->target != LOOK_TARGET_SCREEN && info->target != LOOK_TARGET_OUTPUT);
    sk_look_info_free(info);
}

void update_availability(smart_key &k)
{
    k.disabled = 0;
    const menu_config_func_t *row = menu_config_find_func(k.link.func->name);
    if (!row)
        return;
    if (row->available && row->available(row) == 0)
        k.disabled = 1;
    else if (row->enabled)
        k.disabled = row->enabled(row) == 0 ? 1 : 0;
}

// False while the configuration under a function key names another
// binding: a factory reset or a loaded profile replaced it and tells the
// components before the keys are bound again. Reading the key's details
// then would write the old function's values beside the new binding's.
bool func_binding_current(const smart_key &k)
{
    const char *id = config_ctrl_get_str(key_id_path(k.index).c_str());
    return id && std::strncmp(id, "func_", 5) == 0 && std::strcmp(id + 5, k.link.func->name) == 0;
}

void key_update(smart_key &k)
{
    if (k.link.type == SMART_LINK_FUNC && !func_binding_current(k))
        return;
    switch (k.link.type) {
    case SMART_LINK_EMPTY:
        set_label(k, "(Empty)");
        clear_state(k);
        break;
    case SMART_LINK_MENUPOINT:
        set_label(k, k.link.menu_point && k.link.menu_point->title ? k.link.menu_point->title : "");
        clear_state(k);
        k.disabled = 0;
        break;
    case SMART_LINK_FUNC: {
        const comp_func_t *f = k.link.func;
        set_label(k, f->short_label ? f->short_label : f->label);
        bool drawn = true;
        if (f->toggleable) {
            if (!sk_details_match(k.index, f)) {
                set_onoff(k, SMARTKEY_ONOFF_OFF);
            } else {
                comp_func_state state = COMP_FUNC_OFF;
                if (compctrl_get_func_onoff_state(f, &state) != 0)
                    LOGMSG(LOG_err, "menu-smart: failed to get function on/off state\n");
                else
                    set_onoff(k, state == COMP_FUNC_ON           ? SMARTKEY_ONOFF_ON
                                 : state == COMP_FUNC_SUPPRESSED ? SMARTKEY_ONOFF_SUPPRESSED
                                                                 : SMARTKEY_ONOFF_OFF);
            }
            for (detail_line &d : k.details)
                key_detail_update(k, d);
        } else if (compctrl_func_is_action(f)) {
            clear_state(k);
            for (detail_line &d : k.details)
                key_detail_update(k, d);
        } else if (compctrl_func_is_single_range(f)) {
            const comp_prop_t *p = single_range_prop(f);
            comp_prop_val_t v{};
            if (!prop_row(p)) {
                LOGMSG(LOG_err, "menu-smart: failed to get config for range property\n");
                drawn = false;
            } else if (compctrl_get_prop_val(p, &v) != 0) {
                LOGMSG(LOG_err, "menu-smart: failed to get property value\n");
                drawn = false;
            } else {
                k.indicator = v.integer;
                smartkey_widget_set_value(k.button, "%d%s", v.integer, percent_suffix(p).c_str());
                keydetail_range_widget_set_value(k.range_bar, v.integer);
            }
        } else {
            // Nothing to switch or adjust: the key names its function and a
            // tap does nothing.
            clear_state(k);
            drawn = false;
        }
        if (drawn)
            update_availability(k);
        break;
    }
    case SMART_LINK_LOOK: key_update_look(k); break;
    default: LOGMSG(LOG_err, "menu-smart: unsupported link type\n"); break;
    }
    smartkey_widget_set_disabled(k.button, k.disabled && _s.mode == SMART_MODE_NORMAL ? 1 : 0);
}

bool add_detail(smart_key &k, int kind, const comp_prop_t *prop, const smart_custom_detail_t *custom)
{
    widget_t *w = keydetail_text_widget_create(_s.skin ? _s.skin->detail_font : nullptr,
                                               place_of(k.position).left ? SMARTKEY_SIDE_LEFT : SMARTKEY_SIDE_RIGHT);
    if (!w) {
        LOGMSG(LOG_err, "menu-smart: failed to create smart key detail widget\n");
        return false;
    }
    widget_set_alpha(w, static_cast<uint8_t>(_s.alpha));
    detail_line d;
    d.widget = w;
    d.kind = kind;
    d.prop = prop;
    d.custom = custom;
    k.details.push_back(d);
    return true;
}

const smart_detail_config_t *detail_row(const char *func_name)
{
    for (int i = 0; i < _s.row_count; ++i)
        if (_s.rows[i].func_name && std::strcmp(_s.rows[i].func_name, func_name) == 0)
            return &_s.rows[i];
    return nullptr;
}

void key_set_func(smart_key &k, const comp_func_t *f)
{
    drop_link(k);
    k.link.type = SMART_LINK_FUNC;
    k.link.func = f;
    if (f->toggleable || compctrl_func_is_action(f)) {
        if (const smart_detail_config_t *row = detail_row(f->name)) {
            for (int i = 0; i < row->count && static_cast<int>(k.details.size()) < kMaxDetails; ++i) {
                const smart_detail_entry_t &e = row->entries[i];
                if (e.kind == SMART_DETAIL_CUSTOM) {
                    add_detail(k, SMART_DETAIL_CUSTOM, nullptr, e.custom);
                } else if (const comp_prop_t *p = compctrl_find_func_prop(f, e.prop_name); p && prop_row_shown(p)) {
                    add_detail(k, SMART_DETAIL_PROP, p, nullptr);
                }
            }
        } else {
            for (int i = 0; i < f->item_count && static_cast<int>(k.details.size()) < kMaxDetails; ++i)
                if (f->items[i].kind == COMP_ITEM_PROP && prop_row_shown(f->items[i].prop))
                    add_detail(k, SMART_DETAIL_PROP, f->items[i].prop, nullptr);
        }
        layout_details(k);
    } else if (compctrl_func_is_single_range(f)) {
        const comp_prop_t *p = single_range_prop(f);
        if (const auto *range = static_cast<const comp_range_t *>(p ? p->constraint : nullptr))
            keydetail_range_widget_set_range(k.range_bar, range->min, range->max);
    }
    key_update(k);
}

void key_set_look(smart_key &k, const sk_look_info_t *info)
{
    drop_link(k);
    const std::string path = info->path;
    if (path.size() < kLookPathMax) {
        const size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? path : path.substr(0, slash);
        const smart_link_t link = {SMART_LINK_LOOK, nullptr, nullptr, info->target, const_cast<char *>(folder.c_str())};
        smart_link_set(&k.link, &link);
        add_detail(k, SMART_DETAIL_PROP, nullptr, nullptr);
        layout_details(k);
    }
    key_update(k);
}

void key_set_from_conf(smart_key &k)
{
    const char *id_raw = config_ctrl_get_str(key_id_path(k.index).c_str());
    if (!id_raw) {
        LOGMSG(LOG_err, "menu-smart: failed to get key function config\n");
        return;
    }
    const std::string id = id_raw;
    if (id.empty()) {
        drop_link(k);
    } else if (id == "look" || id == "lut") {
        sk_look_info_t *info = sk_look_info_get(k.index);
        if (!info) {
            LOGMSG(LOG_err, "menu-smart: failed to get look info for key conf\n");
            return;
        }
        key_set_look(k, info);
        sk_look_info_free(info);
        return;
    } else if (id.rfind("func_", 0) == 0) {
        const comp_func_t *f = compctrl_find_func(id.c_str() + 5);
        if (!f) {
            LOGMSG(LOG_err, "menu-smart: failed to get function for key conf\n");
            return;
        }
        key_set_func(k, f);
        return;
    } else if (id.rfind("menu_", 0) == 0) {
        const char *uid = id.c_str() + 5;
        const menu_point_t *mp = smart_menu_point_bindable(uid) ? menu_find_menu_point(uid) : nullptr;
        if (!mp) {
            LOGMSG(LOG_err, "menu-smart: failed to get menu point for key conf\n");
            return;
        }
        drop_link(k);
        k.link.type = SMART_LINK_MENUPOINT;
        k.link.menu_point = mp;
    } else {
        return;
    }
    key_update(k);
}

// ---- the view ----

void show_key(smart_key &k, bool show)
{
    widget_enable(k.button, show ? 1 : 0);
    if (!show)
        widget_enable(k.range_bar, 0);
}

void show_details(smart_key &k, bool show)
{
    for (detail_line &d : k.details)
        widget_enable(d.widget, show ? 1 : 0);
}

// The look status strip along the top gives up the corners a shown key
// stands in, so that neither hides the other.
void share_top_strip()
{
    int left = 0, right = 0;
    for (const smart_key &k : _s.keys) {
        if (!k.button || !k.button->enabled || k.button->y >= kTopStripH)
            continue;
        (k.button->x < kScreenW / 2 ? left : right) = kKeyW;
    }
    lookstat_ctrl_set_margins(left, right);
}

void smart_update_view()
{
    const bool display = _s.mode == SMART_MODE_DISPLAY;
    for (int p = 0; p < kPositions; ++p) {
        widget_t *dots = _s.dots[p];
        if (!display || p >= position_count()) {
            widget_enable(dots, 0);
            continue;
        }
        const place &pl = place_of(p);
        pospages_set_page_count(dots, page_count());
        pospages_clear(dots);
        widget_move(dots, pl.left ? (_s.sunhood ? 78 : 174) : 1020, pl.top ? pl.y + 60 : pl.y - 32);
        widget_enable(dots, 0);
    }
    if (display) {
        for (smart_key &k : _s.keys)
            if (smart_link_equal(&k.link, &_s.target)) {
                pospages_enable_page(_s.dots[k.position], k.page, 1);
                widget_enable(_s.dots[k.position], 1);
            }
    }

    switch (_s.mode) {
    case SMART_MODE_DISPLAY:
        for (smart_key &k : _s.keys) {
            show_details(k, false);
            smartkey_widget_set_assign_mode(k.button, 0);
            set_highlight(k, false);
            show_key(k, smart_link_equal(&k.link, &_s.target) != 0);
        }
        widget_enable(_s.pages, 0);
        break;
    case SMART_MODE_SINGLE:
        for (smart_key &k : _s.keys) {
            const bool it = k.index == _s.single;
            smartkey_widget_set_assign_mode(k.button, 0);
            set_highlight(k, it);
            show_key(k, it);
            show_details(k, it && k.link.type == SMART_LINK_LOOK);
        }
        widget_enable(_s.pages, 0);
        break;
    default: {
        const bool assign = _s.mode == SMART_MODE_ASSIGN;
        for (smart_key &k : _s.keys) {
            if (!assign && k.link.type == SMART_LINK_EMPTY) {
                show_key(k, false);
                show_details(k, false);
                continue;
            }
            smartkey_widget_set_assign_mode(k.button, assign ? 1 : 0);
            set_highlight(k, false);
            const bool shown = k.page == _s.page;
            show_key(k, shown);
            if (shown && &k == _s.active)
                widget_enable(k.range_bar, 1);
            show_details(k, shown && (_s.advanced || assign || k.link.type == SMART_LINK_LOOK));
        }
        smart_pages_widget_set_page(_s.pages, _s.page);
        break;
    }
    }
    share_top_strip();
}

void redraw_all_keys(bool hide_state)
{
    for (smart_key &k : _s.keys) {
        key_update(k);
        smartkey_widget_set_hide_state(k.button, hide_state ? 1 : 0);
    }
}

// ---- long press and taps ----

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
    if (_s.held && _s.held != _s.active)
        widget_focus(_s.held->button, 0);
    _s.held = nullptr;
}

// One-shot tasks carry the key's index: a task that runs after the menu
// went down finds no key.
void *task_arg(const smart_key &k) { return reinterpret_cast<void *>(static_cast<uintptr_t>(k.index)); }

smart_key *task_key(void *arg)
{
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

int key_press_work(void *arg)
{
    smart_key *k = task_key(arg);
    if (!k || k->link.type != SMART_LINK_FUNC)
        return 1;
    const comp_func_t *f = k->link.func;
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
    const uint32_t since = now_ms() - k->press_time;
    if (since < kMinFocusMs)
        tasks_add(key_press_end, task_arg(*k), static_cast<int>(kMinFocusMs - since), 0);
    else
        widget_focus(k->button, 0);
    update_disable_delay(DELAY_TAP);
    return 1;
}

int menupoint_open_work(void *arg)
{
    smart_key *k = task_key(arg);
    if (!k || k->link.type != SMART_LINK_MENUPOINT || !k->link.menu_point)
        return 1;
    widget_focus(k->button, 0);
    menu_controller_open(k->link.menu_point->uid);
    return 1;
}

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
    if (!config_ctrl_get_str(key_id_path(k.index).c_str())) {
        LOGMSG(LOG_err, "menu-smart: failed to get key config (id)\n");
        return -1;
    }
    sk_look_info_t *info = sk_look_info_get(k.index);
    if (!info)
        return -1;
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

const char *kConfirmOptions[] = {"Cancel", "Change"};
void output_look_confirm_done(int option);
confirm_ctrl_request output_confirm = {
    "Output Look Change",    "Are you sure you want to change the output look?", kConfirmOptions, 2, 1,
    output_look_confirm_done};

bool output_safety_on() { return config_ctrl_get_int("opt.luts_output_safety.on") == 1; }

void ask_output_change(smart_key &k, bool from_hold)
{
    _s.confirm_key = &k;
    _s.confirm_from_hold = from_hold;
    confirm_ctrl_present(&output_confirm);
}

void output_look_confirm_done(int option)
{
    smart_key *k = _s.confirm_key;
    _s.confirm_key = nullptr;
    // The key may have been rebound while the dialog was open.
    if (option != 1 || !k || !_s.registered || k->link.type != SMART_LINK_LOOK)
        return;
    if (_s.confirm_from_hold)
        handle_look_key_selection_edit(*k);
    else
        look_key_toggle(*k);
}

bool output_key_while_linked(const smart_key &k)
{
    return k.link.type == SMART_LINK_LOOK && k.link.look_target == LOOK_TARGET_OUTPUT && look_ctrl_get_looks_linked();
}

int long_press_work(void *)
{
    smart_key *k = _s.held;
    if (!k || !_s.registered) {
        _s.hold_task = nullptr;
        return 1;
    }
    if (now_ms() - _s.held_since < kHoldMs)
        return 0;
    widget_focus(k->button, 0);
    _s.held = nullptr;
    _s.hold_task = nullptr;
    _s.active = nullptr;
    if (k->link.type == SMART_LINK_LOOK) {
        if (k->link.look_target == LOOK_TARGET_OUTPUT && output_safety_on())
            ask_output_change(*k, true);
        else
            handle_look_key_selection_edit(*k);
        return 1;
    }
    if (k->link.type == SMART_LINK_FUNC && !k->disabled) {
        const comp_func_t *f = k->link.func;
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
    skedit_set_key(k->index, &k->link);
    menu_controller_open("skedit");
    return 1;
}

// ---- input ----

int step_active_key(bool up)
{
    smart_key &k = *_s.active;
    if (k.link.type != SMART_LINK_FUNC) {
        LOGMSG(LOG_err, "menu-smart: non-function linked keys should not be active\n");
        return -1;
    }
    const comp_prop_t *p = single_range_prop(k.link.func);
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
    switch (k.link.type) {
    case SMART_LINK_MENUPOINT:
        widget_focus(k.button, 1);
        tasks_add(menupoint_open_work, task_arg(k), 50, 0);
        break;
    case SMART_LINK_FUNC: {
        const comp_func_t *f = k.link.func;
        if (k.disabled)
            break;
        if (f->toggleable || compctrl_func_is_action(f)) {
            widget_focus(k.button, 1);
            k.press_time = now_ms();
            tasks_add(key_press_work, task_arg(k), 1, 0);
        } else if (compctrl_func_is_single_range(f)) {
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
        const bool gone = !look_is_on(info) && !lookstore_ctrl_path_exists(info->path);
        sk_look_info_free(info);
        if (gone || output_key_while_linked(k))
            break;
        if (k.link.look_target == LOOK_TARGET_OUTPUT && output_safety_on())
            ask_output_change(k, false);
        else
            look_key_toggle(k);
        break;
    }
    default: break;
    }
}

int smart_handle_event(const struct event *e)
{
    if (_s.mode != SMART_MODE_NORMAL)
        return -1;
    smart_key *k = key_from_event(e);
    if (is_release(e->type) && _s.held && _s.held != k)
        return 1;
    cancel_long_press();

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
        if (k->link.type == SMART_LINK_EMPTY || output_key_while_linked(*k))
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

int smart_may_close() { return static_cast<int32_t>(now_ms() - _s.deadline) > 0 ? 1 : 0; }

// ---- lifecycle and listeners ----

int smart_blink_work(void *)
{
    if (_s.mode != SMART_MODE_ASSIGN)
        return 0;
    const uint32_t now = now_ms();
    if (now - _s.last_blink > kBlinkMs) {
        for (smart_key &k : _s.keys)
            smartkey_widget_toggle_blink(k.button);
        _s.last_blink = now;
    }
    return 0;
}

void smart_look_changed(void *)
{
    if (!_s.shown) {
        _s.keys_need_redraw = true;
        return;
    }
    for (smart_key &k : _s.keys)
        if (k.link.type == SMART_LINK_LOOK)
            key_update(k);
    smart_update_view();
}

void smart_update_look_keys(void *)
{
    for (smart_key &k : _s.keys)
        if (k.link.type == SMART_LINK_LOOK)
            key_update(k);
}

// A factory reset or a loaded profile replaced the configuration under the
// keys: each is bound again from it, as at start, and a key whose entry
// no longer resolves ends up empty rather than keeping its old binding.
void smart_reload_keys(void *, void *, listener_t *)
{
    if (!_s.registered)
        return;
    cancel_long_press();
    deactivate_key();
    // An output-look question still open was about a binding that may be gone.
    _s.confirm_key = nullptr;
    for (smart_key &k : _s.keys) {
        drop_link(k);
        k.disabled = 0;
        key_set_from_conf(k);
        if (k.link.type == SMART_LINK_EMPTY)
            key_update(k);
    }
    smart_layout_keys();
    if (_s.shown)
        smart_update_view();
}

listener_t reset_listener = {smart_reload_keys, nullptr, nullptr};

void delete_widgets()
{
    for (smart_key &k : _s.keys) {
        drop_link(k);
        widget_delete(k.button);
        widget_delete(k.range_bar);
        k.button = k.range_bar = nullptr;
    }
    for (widget_t *&d : _s.dots) {
        widget_delete(d);
        d = nullptr;
    }
    widget_delete(_s.pages);
    _s.pages = nullptr;
}

int smart_init()
{
    const smart_skin_t *sk = _s.skin;
    const smart_skin_t none{};
    if (!sk)
        sk = &none;
    _s.pages = smart_pages_widget_create(sk->page_font, sk->pages, sk->pages6, sk->pages_arrows, sk->pages_arrows6,
                                         sk->pages_marker);
    if (!_s.pages)
        return -1;
    widget_move(_s.pages, (kScreenW - kPagesW) / 2, kScreenH - 8 - kPagesH);
    smart_pages_widget_set_sunhood(_s.pages, _s.sunhood ? 1 : 0);
    for (int i = 0; i < kSmartKeyCount; ++i) {
        smart_key &k = _s.keys[static_cast<size_t>(i)];
        k = smart_key{};
        k.index = i;
        layout_of(i, &k.page, &k.position);
        const bool left = place_of(k.position).left;
        k.button = smartkey_widget_create(sk->label_font, sk->detail_font, sk->key_bg_assignmode,
                                          left ? sk->key_assignmode_arrow_l : sk->key_assignmode_arrow_r,
                                          sk->on_suppressed, sk->key_lut_on, sk->key_lut_off, sk->key_lut_off_edit,
                                          sk->key_lut_output, left ? SMARTKEY_SIDE_LEFT : SMARTKEY_SIDE_RIGHT);
        k.range_bar = keydetail_range_widget_create(sk->detail_font, sk->range_scale, sk->range_pointer,
                                                    left ? SMARTKEY_SIDE_LEFT : SMARTKEY_SIDE_RIGHT);
        if (!k.button || !k.range_bar) {
            delete_widgets();
            return -1;
        }
    }
    for (widget_t *&d : _s.dots)
        if (!(d = pospages_create(sk->pospages_bg, sk->pospages_fg))) {
            delete_widgets();
            return -1;
        }
    _s.registered = true;
    for (smart_key &k : _s.keys) {
        key_set_from_conf(k);
        if (k.link.type == SMART_LINK_EMPTY)
            key_update(k);
    }
    smart_layout_keys();
    _s.blink_task = tasks_add(smart_blink_work, nullptr, kBlinkTickMs, 1);
    look_ctrl_add_listener(smart_look_changed, nullptr);
    lookstore_ctrl_add_listener(nullptr, smart_update_look_keys, nullptr);
    datareset_ctrl_add_listener(&reset_listener);
    return 0;
}

void smart_deinit()
{
    datareset_ctrl_remove_listener(&reset_listener);
    look_ctrl_remove_listener(smart_look_changed);
    lookstore_ctrl_remove_listener(smart_update_look_keys);
    if (_s.blink_task)
        tasks_stop(_s.blink_task);
    _s.blink_task = nullptr;
    cancel_long_press();
    _s.active = nullptr;
    _s.confirm_key = nullptr;
    delete_widgets();
    smart_link_clear(&_s.target);
    _s.registered = false;
    _s.shown = false;
}

// Menu points registered after this menu resolve on the next show.
void resolve_late_menu_points()
{
    for (smart_key &k : _s.keys) {
        if (k.link.type != SMART_LINK_EMPTY)
            continue;
        const char *id = config_ctrl_get_str(key_id_path(k.index).c_str());
        if (id && std::strncmp(id, "menu_", 5) == 0 && smart_menu_point_bindable(id + 5) &&
            menu_find_menu_point(id + 5))
            key_set_from_conf(k);
    }
}

void smart_show()
{
    if (_s.shown || !_s.registered)
        return;
    resolve_late_menu_points();
    if (_s.keys_need_redraw) {
        for (smart_key &k : _s.keys)
            key_update(k);
        _s.keys_need_redraw = false;
    }
    smart_pages_widget_show_number(_s.pages, 0);
    switch (_s.mode) {
    case SMART_MODE_NORMAL:
        update_disable_delay(DELAY_DISPLAY);
        smart_pages_widget_show_arrows(_s.pages, 1);
        widget_enable(_s.pages, 1);
        widget_place_on_top(_s.pages);
        smart_update_view();
        menu_show_tips(1);
        break;
    case SMART_MODE_DISPLAY:
    case SMART_MODE_SINGLE:
        smart_pages_widget_show_arrows(_s.pages, 0);
        widget_enable(_s.pages, 1);
        widget_place_on_top(_s.pages);
        smart_update_view();
        break;
    case SMART_MODE_ASSIGN:
        smart_pages_widget_show_arrows(_s.pages, 1);
        widget_enable(_s.pages, 1);
        widget_place_on_top(_s.pages);
        for (smart_key &k : _s.keys)
            smartkey_widget_set_blink(k.button, 1);
        _s.last_blink = now_ms();
        smart_update_view();
        break;
    default: LOGMSG(LOG_err, "menu-smart: unsupported mode: %d\n", _s.mode); break;
    }
    _s.shown = true;
}

void smart_hide()
{
    cancel_long_press();
    if (!_s.registered)
        return;
    for (smart_key &k : _s.keys) {
        show_key(k, false);
        show_details(k, false);
    }
    for (widget_t *d : _s.dots)
        widget_enable(d, 0);
    widget_enable(_s.pages, 0);
    share_top_strip();
    _s.shown = false;
}

void reshow()
{
    if (_s.shown) {
        smart_hide();
        smart_show();
    }
}

void smart_set_defaults()
{
    _s.mode = SMART_MODE_NORMAL;
    cancel_long_press();
    redraw_all_keys(false);
    reshow();
    smart_link_clear(&_s.target);
    if (_s.shown)
        smart_update_view();
    deactivate_key();
}

bool func_row_watches(const comp_func_t *key_func, const char *name)
{
    const menu_config_func_t *row = menu_config_find_func(key_func->name);
    if (!row || !row->enabled_watch)
        return false;
    for (const char *const *w = row->enabled_watch; *w; ++w)
        if (std::strcmp(*w, name) == 0)
            return true;
    return false;
}

void smart_func_onoff_changed(const comp_func_t *func)
{
    if (!func || !_s.registered)
        return;
    for (smart_key &k : _s.keys)
        if (k.link.type == SMART_LINK_FUNC &&
            (std::strcmp(k.link.func->name, func->name) == 0 || func_row_watches(k.link.func, func->name)))
            key_update(k);
}

void smart_prop_changed(const comp_prop_t *prop)
{
    if (!prop || !_s.registered)
        return;
    bool rebuilt = false;
    for (smart_key &k : _s.keys) {
        if (k.link.type != SMART_LINK_FUNC)
            continue;
        const comp_func_t *f = k.link.func;
        if (f->toggleable || compctrl_func_is_action(f)) {
            bool redraw = false, rebuild = false;
            for (int i = 0; i < f->item_count; ++i) {
                if (f->items[i].kind != COMP_ITEM_PROP)
                    continue;
                const comp_prop_t *p = f->items[i].prop;
                if (std::strcmp(p->name, prop->name) == 0)
                    redraw = true;
                const menu_config_prop_t *row = prop_row(p);
                if (row && row->shown_if && row->shown_watch && std::strcmp(row->shown_watch, prop->name) == 0)
                    rebuild = true;
            }
            if (rebuild) {
                key_set_func(k, f);
                rebuilt = true;
            } else if (redraw) {
                key_update(k);
            }
        } else if (compctrl_func_is_single_range(f)) {
            const comp_prop_t *p = single_range_prop(f);
            if (p && std::strcmp(p->name, prop->name) == 0)
                key_update(k);
        }
    }
    if (rebuilt && _s.shown)
        smart_update_view();
}

void smart_set_alpha(int alpha)
{
    _s.alpha = std::clamp(alpha, 0, 255);
    const auto a = static_cast<uint8_t>(_s.alpha);
    for (smart_key &k : _s.keys) {
        widget_set_alpha(k.button, a);
        widget_set_alpha(k.range_bar, a);
        if (k.link.type == SMART_LINK_FUNC)
            for (detail_line &d : k.details)
                widget_set_alpha(d.widget, a);
    }
    widget_set_alpha(_s.pages, a);
}

const comph_smart_hooks kHooks = {smart_set_timeout, smart_set_detail, smart_set_sunhood_mode};
int assign_look_details(int index, const char *path, int type, int target, const char *name, const char *location_name)
{
    sk_look_info_t *info = sk_look_info_new(path, type, target, name, location_name);
    const int r = info ? smart_assign_look(index, info) : -1;
    sk_look_info_free(info);
    return r;
}

const menus_smart_ops_t kMenusOps = {
    smart_set_mode,  smart_set_target_link,   smart_count_link_keys,      smart_assign_link,     smart_flash_key,
    smart_move_page, smart_set_key_highlight, smart_key_index_from_event, smart_update_all_keys, assign_look_details};

} // namespace

int smart_menu_register(const smart_skin_t *skin, const smart_detail_config_t *rows, int row_count)
{
    if (_s.registered)
        return 0;
    _s.skin = skin;
    _s.rows = rows;
    _s.row_count = rows ? row_count : 0;
    _s.mode = SMART_MODE_NORMAL;
    _s.page = 0;
    _s.single = -1;
    _s.display_ms = 3000;
    _s.advanced = 0;
    _s.sunhood = false;
    _s.alpha = 255;
    comp_handlers_set_smart_hooks(&kHooks);
    menu_register_controller(&smart_ctrl);
    if (menu_find_controller("smart") == &smart_ctrl) {
        menus_set_smart_ops(&kMenusOps);
        return 0;
    }
    comp_handlers_set_smart_hooks(nullptr);
    return -1;
}

void smart_menu_unregister(void)
{
    if (menus_smart() == &kMenusOps)
        menus_set_smart_ops(nullptr);
    comp_handlers_set_smart_hooks(nullptr);
    menu_unregister_controller(&smart_ctrl);
}

void smart_set_detail(int advanced)
{
    _s.advanced = advanced ? 1 : 0;
    if (_s.shown)
        smart_update_view();
}

void smart_set_timeout(int ms) { _s.display_ms = ms > 0 ? ms : 10000; }

void smart_set_sunhood_mode(int on)
{
    const bool next = on != 0;
    if (next == _s.sunhood)
        return;
    _s.sunhood = next;
    _s.page = next ? _s.page * 2 : _s.page / 2;
    if (!_s.registered)
        return;
    smart_pages_widget_set_sunhood(_s.pages, next ? 1 : 0);
    smart_pages_widget_set_page(_s.pages, _s.page);
    smart_layout_keys();
    if (_s.shown)
        smart_update_view();
}

void smart_set_mode(int mode)
{
    _s.mode = mode;
    cancel_long_press();
    if (!_s.registered)
        return;
    redraw_all_keys(mode == SMART_MODE_DISPLAY);
    reshow();
}

void smart_set_target_link(const smart_link_t *link)
{
    smart_link_clear(&_s.target);
    if (link && (link->type < SMART_LINK_MENUPOINT || link->type > SMART_LINK_LOOK))
        LOGMSG(LOG_err, "menu-smart: unsupported link type\n");
    else if (link)
        smart_link_set(&_s.target, link);
    if (_s.shown)
        smart_update_view();
}

void smart_set_single_key(int index)
{
    if (!index_ok(index))
        return;
    _s.single = index;
    if (_s.shown)
        smart_update_view();
}

void smart_set_key_highlight(int index, int on)
{
    if (index_ok(index) && _s.registered)
        widget_focus(_s.keys[static_cast<size_t>(index)].button, on ? 1 : 0);
}

void smart_flash_key(int index)
{
    if (index_ok(index) && _s.registered)
        smartkey_widget_start_press_animation(_s.keys[static_cast<size_t>(index)].button);
}

int smart_count_link_keys(const smart_link_t *link)
{
    if (!link)
        return 0;
    return static_cast<int>(std::count_if(_s.keys.begin(), _s.keys.end(),
                                          [link](const smart_key &k) { return smart_link_equal(&k.link, link); }));
}

void smart_update_all_keys(void)
{
    if (_s.registered)
        for (smart_key &k : _s.keys)
            key_update(k);
}

int smart_key_index_from_event(const struct event *e)
{
    if (!e || !_s.registered)
        return -1;
    const smart_key *k = key_from_event(e);
    return k ? k->index : -1;
}

void smart_move_page(int forward)
{
    if (_s.mode == SMART_MODE_DISPLAY || _s.mode == SMART_MODE_SINGLE) {
        LOGMSG(LOG_warn, "menu-smart: shouldn't force page advance in display & single modes\n");
        return;
    }
    smart_pages_widget_show_number(_s.pages, 1);
    const int n = page_count();
    _s.page = (_s.page + (forward ? 1 : n - 1)) % n;
    update_disable_delay(DELAY_DISPLAY);
    cancel_long_press();
    LOGMSG(LOG_info, "menu-smart: advanced to page: %d\n", _s.page + 1);
    if (_s.registered)
        smart_update_view();
}

namespace
{

void key_assign_menupoint(smart_key &k, const menu_point_t *mp)
{
    config_ctrl_set_str(key_id_path(k.index).c_str(), mp ? (std::string("menu_") + mp->uid).c_str() : "");
    drop_link(k);
    if (mp) {
        k.link.type = SMART_LINK_MENUPOINT;
        k.link.menu_point = mp;
    }
    key_update(k);
    if (mp)
        LOGMSG(LOG_info, "menu-smart: key '%d' assigned with menu point '%s'\n", k.index + 1, mp->title);
    else
        LOGMSG(LOG_info, "menu-smart: key '%d' menu point cleared\n", k.index + 1);
}

void key_assign_func(smart_key &k, const comp_func_t *f)
{
    if (!f) {
        LOGMSG(LOG_err, "menu-smart: attempted to assign null func\n");
        return;
    }
    config_ctrl_set_str(key_id_path(k.index).c_str(), (std::string("func_") + f->name).c_str());
    sk_details_store_func(k.index, f);
    key_set_func(k, f);
    LOGMSG(LOG_info, "menu-smart: key '%d' assigned with function '%s'\n", k.index + 1, f->label);
}

bool assign_index_ok(int index)
{
    if (index_ok(index) && _s.registered)
        return true;
    LOGMSG(LOG_warn, "menu-smart: invalid event for key assign\n");
    return false;
}

} // namespace

int smart_assign_link(int index, const smart_link_t *link)
{
    if (!assign_index_ok(index))
        return -1;
    smart_key &k = _s.keys[static_cast<size_t>(index)];
    if (link && link->type == SMART_LINK_MENUPOINT) {
        key_assign_menupoint(k, link->menu_point);
    } else if (link && link->type == SMART_LINK_FUNC) {
        key_assign_func(k, link->func);
    } else {
        LOGMSG(LOG_err, "menu-smart: unsupported link type\n");
        return -1;
    }
    if (_s.shown)
        smart_update_view();
    return 0;
}

int smart_assign_look(int index, const sk_look_info_t *info)
{
    if (!assign_index_ok(index))
        return -1;
    if (!info) {
        LOGMSG(LOG_err, "menu-smart: attempted to assign null look\n");
        return -1;
    }
    // Details that cannot be stored as they are must not leave the key
    // half bound.
    if (!info->path || !lookstore_ctrl_path_valid(info->path) || sk_look_info_set(index, info) != 0)
        return -1;
    smart_key &k = _s.keys[static_cast<size_t>(index)];
    config_ctrl_set_str(key_id_path(index).c_str(), "look");
    key_set_look(k, info);
    LOGMSG(LOG_info, "menu-smart: key '%d' assigned with look '%s'\n", index + 1, info->name ? info->name : "");
    if (_s.shown)
        smart_update_view();
    return 0;
}

void smart_clear_key(int index)
{
    if (!index_ok(index) || !_s.registered)
        return;
    smart_key &k = _s.keys[static_cast<size_t>(index)];
    if (_s.active == &k)
        deactivate_key();
    drop_link(k);
    config_ctrl_set_str(key_id_path(index).c_str(), "");
    sk_details_clear(index);
    key_set_from_conf(k);
    key_update(k);
    if (_s.shown)
        smart_update_view();
}

int smart_menu_point_bindable(const char *uid)
{
    if (!uid)
        return 0;
    for (const char *ok : kBindableMenuPoints)
        if (std::strcmp(ok, uid) == 0)
            return 1;
    return 0;
}

int smart_key_view_get(int index, smart_key_view_t *out)
{
    if (!index_ok(index) || !out || !_s.registered)
        return -1;
    const smart_key &k = _s.keys[static_cast<size_t>(index)];
    *out = smart_key_view_t{};
    out->shown = widget_get_enable(k.button);
    out->page = k.page;
    out->position = k.position;
    int w = 0, h = 0;
    widget_get_location(k.button, &out->x, &out->y, &w, &h);
    out->disabled = k.disabled && _s.mode == SMART_MODE_NORMAL ? 1 : 0;
    out->link_type = k.link.type;
    out->indicator = k.indicator;
    out->details_shown = !k.details.empty() && widget_get_enable(k.details[0].widget);
    snprintf(out->label, sizeof(out->label), "%s", k.label.c_str());
    out->detail_count = static_cast<int>(std::min(k.details.size(), std::size(out->details)));
    for (int i = 0; i < out->detail_count; ++i)
        snprintf(out->details[i], sizeof(out->details[i]), "%s", k.details[static_cast<size_t>(i)].text.c_str());
    out->highlighted = k.highlighted ? 1 : 0;
    return 0;
}

int smart_get_page(void) { return _s.page; }
int smart_get_mode(void) { return _s.mode; }
