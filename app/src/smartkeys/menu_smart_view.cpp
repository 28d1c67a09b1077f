// The smart-key menu's view: where each key sits in the two layouts, what a
// key and its detail lines show, and which keys the four modes show.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "app/color/look_ctrl.h"
#include "app/config/config_ctrl.h"
#include "app/controls/lookstat_ctrl.h"
#include "app/features/compctrl.h"
#include "app/looks/lookstore_ctrl.h"
#include "app/ui/display_text.h"
#include "app/ui/widgets/widget_keydetail.h"
#include "app/ui/widgets/widget_pospages.h"
#include "app/ui/widgets/widget_smart_pages.h"
#include "app/ui/widgets/widget_smartkey.h"
#include "brenmar/base/log.h"
#include "menu_smart_internal.h"

namespace menu_smart_internal
{

namespace
{

// Width of a key's button; share_top_strip asks the look status strip to keep this much free on
// any side where a key covers it.
constexpr int kKeyW = 260;
// Width of a detail line and of the range bar. On the right column they start at kScreenW -
// kLineW, so their right edges meet the screen edge.
constexpr int kLineW = 226;
// A key whose button y is less than this overlaps the strip.
constexpr int kTopStripH = 40; // the look status strip
// Vertical step between stacked detail lines; a bottom key's last line ends one step above the
// button.
constexpr int kLineGap = 34;
// Most detail lines a function key gets from add_func_details.
constexpr int kMaxDetails = 3;

// Positions 0–3 sit at x 0 and 4–7 at x 1020. Within each column the first two places are top
// places (y 2 and 210) and the last two are bottom places (y 540 and 748).
const place kNormal[kPositions] = {
    {0, 2, true, true, 1},     {0, 210, true, true, 2},     {0, 540, false, true, 3},     {0, 748, false, true, 4},
    {1020, 2, true, false, 5}, {1020, 210, true, false, 6}, {1020, 540, false, false, 7}, {1020, 748, false, false, 8},
};
// Four places, one top and one bottom on each side, used while sunhood mode is on.
const place kSunhood[4] = {
    {0, 140, true, true, 2},
    {0, 610, false, true, 3},
    {1020, 140, true, false, 6},
    {1020, 610, false, false, 7},
};
// Maps a key's place within its group of eight to a sunhood place. In-page indices 0 and 2 share
// place 0, 1 and 3 share place 1, 4 and 6 share 2, and 5 and 7 share 3. layout_of puts 2, 3, 6 and
// 7 on the following page, so they do not collide.
const int kSunhoodPosition[8] = {0, 1, 0, 1, 2, 3, 2, 3};

bool sunhood() { return smart_get_sunhood_mode() != 0; }

// k.label is kept beside the widget text because smart_key_view_get reports the label from
// k.label.
void set_label(smart_key &k, const std::string &text)
{
    k.label = text;
    smartkey_widget_set_label(k.button, text.c_str());
}

// An indicator of -1 marks a key with no state; smart_key_view_get passes it on as it is.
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

// The text goes through "%s", so a value such as "50%" is printed as written and not read as a
// format.
void set_line_text(detail_line &d, const std::string &text)
{
    d.text = text;
    keydetail_text_widget_set_text(d.widget, "%s", text.c_str());
}

// Top keys stack their lines downward from 52 below the button. Example: at y 2 with three lines
// they sit at 54, 88 and 122. Bottom keys stack upward so the last line ends one gap above the
// button: at y 748 with three lines they sit at 646, 680 and 714. Left keys' lines start at x 0,
// right keys' lines at kScreenW - kLineW.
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
    // Page and position are derived again from the index because they depend on sunhood mode, so
    // this must run after that mode changes.
    layout_of(k.index, &k.page, &k.position);
    const place &pl = place_of(k.position);
    widget_move(k.button, pl.x, pl.y);
    // The range bar takes the place the first detail line would have.
    widget_move(k.range_bar, pl.left ? 0 : kScreenW - kLineW, pl.top ? pl.y + 52 : pl.y - 34);
    layout_details(k);
}

// A property counts as shown when it has no config row, its row has no shown_if hook, or the hook
// returns nonzero.
bool prop_row_shown(const comp_prop_t *prop)
{
    const menu_config_prop_t *row = prop_row(prop);
    return !row || !row->shown_if || row->shown_if(row) != 0;
}

// The value is a string list. Each option whose key appears in it is counted: none gives "None",
// one gives that option's label, two or more give "Multiple". A property with no constraint also
// gives "None".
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

// Returns the label of the option whose value equals `value`. A null value or no match falls back
// to the first option's label, and a constraint with no options gives an empty string.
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

void key_detail_update(smart_key &k, detail_line &d)
{
    // A custom line asks its own text hook; a missing hook or a null result blanks the line.
    if (d.kind == SMART_DETAIL_CUSTOM) {
        const char *text = d.custom && d.custom->text ? d.custom->text() : nullptr;
        set_line_text(d, text ? text : "");
        return;
    }
    if (!d.prop || !k.link().func)
        return;
    comp_prop_val_t v{};
    // If the value cannot be read, the line keeps whatever text it showed before. The same holds
    // for property types the switch does not list.
    if (sk_details_prop_get(k.index, k.link().func, d.prop, &v) != 0)
        return;
    switch (d.prop->type) {
    case COMP_PROP_BOOL: set_line_text(d, v.integer ? "On" : "Off"); break;
    case COMP_PROP_RANGE: set_line_text(d, std::to_string(v.integer) + percent_suffix(d.prop)); break;
    case COMP_PROP_SELECT: set_line_text(d, option_label_containing(d.prop, v.string)); break;
    case COMP_PROP_COLOR: set_line_text(d, color_label(d.prop, v.string)); break;
    case COMP_PROP_LOCATION: {
        // path_to_display_str cuts the text to fit this buffer.
        char text[1024];
        path_to_display_str(v.string ? v.string : "", text, sizeof(text));
        set_line_text(d, text);
        break;
    }
    }
}

// A null info leaves the key as it was. Otherwise the info is freed on the single path that
// follows.
void key_update_look(smart_key &k)
{
    sk_look_info_t *info = sk_look_info_get(k.index);
    if (!info)
        return;
    // Display mode swaps the two texts: the location name goes on the key and the look name on the
    // line below it. The other modes do the reverse.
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

// The disabled flag is cleared first, so a function with no config row, or a row with neither
// hook, always ends up enabled. An available hook returning 0 disables the key before the enabled
// hook is asked.
void update_availability(smart_key &k)
{
    k.disabled = 0;
    const menu_config_func_t *row = menu_config_find_func(k.link().func->name);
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
    // The entry must be "func_" followed by exactly the function's name. For example "func_zoom"
    // matches zoom, but "func_zoom2" does not. A key with no entry never matches.
    const std::optional<std::string> id = smart_key_entry(k.index);
    return id && id->starts_with("func_") && id->compare(5, std::string::npos, k.link().func->name) == 0;
}

// The key's current side sets the text alignment. On failure the line is not added, and callers go
// on, so the key just shows fewer lines. A new line gets the current alpha and keeps empty text
// until key_detail_update fills it.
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

// Linear search of the configured detail rows by function name; rows with no name are skipped, and
// a miss returns null.
const smart_detail_config_t *detail_row(const char *func_name)
{
    for (int i = 0; i < _s.row_count; ++i)
        if (_s.rows[i].func_name && std::strcmp(_s.rows[i].func_name, func_name) == 0)
            return &_s.rows[i];
    return nullptr;
}

// Up to three lines of a toggleable or action function: its detail row's,
// or its first properties whose rows show them.
void add_func_details(smart_key &k, const comp_func_t *f)
{
    if (const smart_detail_config_t *row = detail_row(f->name)) {
        // Custom entries are always added. A property entry is added only when the function has
        // that property and its row shows it. Entries past the third line are not read.
        for (int i = 0; i < row->count && static_cast<int>(k.details.size()) < kMaxDetails; ++i) {
            const smart_detail_entry_t &e = row->entries[i];
            if (e.kind == SMART_DETAIL_CUSTOM) {
                add_detail(k, SMART_DETAIL_CUSTOM, nullptr, e.custom);
            } else if (const comp_prop_t *p = compctrl_find_func_prop(f, e.prop_name); p && prop_row_shown(p)) {
                add_detail(k, SMART_DETAIL_PROP, p, nullptr);
            }
        }
    } else {
        // With no detail row, only property items are taken, in item order.
        for (int i = 0; i < f->item_count && static_cast<int>(k.details.size()) < kMaxDetails; ++i)
            if (f->items[i].kind == COMP_ITEM_PROP && prop_row_shown(f->items[i].prop))
                add_detail(k, SMART_DETAIL_PROP, f->items[i].prop, nullptr);
    }
}

} // namespace

// A sunhood page holds four keys, half of a normal page, so twice as many pages are needed.
int page_count() { return sunhood() ? 6 : 3; }
int position_count() { return sunhood() ? 4 : kPositions; }
const place &place_of(int position) { return sunhood() ? kSunhood[position] : kNormal[position]; }

// Example: index 13 has in_page 5, so normally it is page 1, position 5. In sunhood mode it is
// page 2 (not a lower half), position 3. Index 14 has in_page 6, so in sunhood mode it is lower:
// page 3, position 2.
void layout_of(int index, int *page, int *position)
{
    const int in_page = index % 8;
    if (sunhood()) {
        const bool lower = in_page == 2 || in_page == 3 || in_page == 6 || in_page == 7;
        *page = 2 * (index / 8) + (lower ? 1 : 0);
        *position = kSunhoodPosition[in_page];
    } else {
        *page = index / 8;
        *position = in_page;
    }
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

// Only the function's first item is considered, and only if it is a property. Any other case gives
// null.
const comp_prop_t *single_range_prop(const comp_func_t *func)
{
    return func && func->item_count > 0 && func->items[0].kind == COMP_ITEM_PROP ? func->items[0].prop : nullptr;
}

std::string percent_suffix(const comp_prop_t *prop)
{
    const menu_config_prop_t *row = prop_row(prop);
    return row && row->percent ? "%" : "";
}

// A look counts as on only when its target reports state 1 and the path loaded there equals this
// look's path.
bool look_is_on(const sk_look_info_t *info)
{
    if (!info || look_ctrl_get_look_state(info->target) != 1)
        return false;
    char path[kLookPathMax];
    look_ctrl_get_look_path(info->target, path, sizeof(path));
    return std::strcmp(path, info->path) == 0;
}

void delete_details(smart_key &k)
{
    for (detail_line &d : k.details)
        widget_delete(d.widget);
    k.details.clear();
}

// Lines are rebuilt from the key's link. Toggle and action functions get property or custom lines.
// A single-range function gets no lines, only the bar's bounds. A look gets one line with no
// property, which key_update_look fills. key_update then draws the values.
void key_rebuild(smart_key &k)
{
    delete_details(k);
    const smart_link_t &link = k.link();
    if (link.type == SMART_LINK_FUNC) {
        const comp_func_t *f = link.func;
        if (f->toggleable || compctrl_func_is_action(f)) {
            add_func_details(k, f);
            layout_details(k);
        } else if (compctrl_func_is_single_range(f)) {
            const comp_prop_t *p = single_range_prop(f);
            if (const auto *range = static_cast<const comp_range_t *>(p ? p->constraint : nullptr))
                keydetail_range_widget_set_range(k.range_bar, range->min, range->max);
        } else {
            // Such a key shows its label and does nothing when tapped.
            LOGMSG(LOG_err, "menu-smart: unsupported function type\n");
        }
    } else if (link.type == SMART_LINK_LOOK) {
        add_detail(k, SMART_DETAIL_PROP, nullptr, nullptr);
        layout_details(k);
    }
    key_update(k);
}

void key_update(smart_key &k)
{
    const smart_link_t &link = k.link();
    // While a function key's binding is not current, nothing is redrawn, not even the disabled
    // state.
    if (link.type == SMART_LINK_FUNC && !func_binding_current(k))
        return;
    switch (link.type) {
    case SMART_LINK_EMPTY:
        set_label(k, "(Empty)");
        clear_state(k);
        break;
    case SMART_LINK_MENUPOINT:
        set_label(k, link.menu_point && link.menu_point->title ? link.menu_point->title : "");
        clear_state(k);
        k.disabled = 0;
        break;
    case SMART_LINK_FUNC: {
        const comp_func_t *f = link.func;
        set_label(k, f->short_label ? f->short_label : f->label);
        bool drawn = true;
        if (f->toggleable) {
            // If the key's details do not match the function, it shows Off without asking the
            // function for its state.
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
            // Both the property's config row and its value are needed. For example, 75 on a
            // percent row shows "75%" on the key and moves the bar to 75.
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
        // When the key could not be drawn, its earlier disabled flag stays.
        if (drawn)
            update_availability(k);
        break;
    }
    case SMART_LINK_LOOK: key_update_look(k); break;
    default: LOGMSG(LOG_err, "menu-smart: unsupported link type\n"); break;
    }
    // Keys are greyed out only in normal mode; in the other modes a disabled key looks like any
    // other.
    smartkey_widget_set_disabled(k.button, k.disabled && _s.mode == SMART_MODE_NORMAL ? 1 : 0);
}

// Hiding a key also hides its range bar. Showing it does not show the bar; smart_update_view
// enables the bar only for the active key.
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

// Each side gets a margin as soon as one enabled button there starts above the strip's height.
// Example: normal position 0 at y 2, x 0 sets left to 260. Sunhood top keys sit at y 140, so they
// leave no margin.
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
    // Dot widgets exist only in display mode, and only for positions the current layout uses. Each
    // one is reset, moved and first hidden. Only positions that hold a key bound to the target are
    // shown again, with that key's page marked.
    for (int p = 0; p < kPositions; ++p) {
        widget_t *dots = _s.dots[p];
        if (!display || p >= position_count()) {
            widget_enable(dots, 0);
            continue;
        }
        const place &pl = place_of(p);
        pospages_set_page_count(dots, page_count());
        pospages_clear(dots);
        widget_move(dots, pl.left ? (sunhood() ? 78 : 174) : 1020, pl.top ? pl.y + 60 : pl.y - 32);
        widget_enable(dots, 0);
    }
    if (display) {
        for (smart_key &k : _s.keys)
            if (smart_link_equal(&k.link(), &_s.target)) {
                pospages_enable_page(_s.dots[k.position], k.page, 1);
                widget_enable(_s.dots[k.position], 1);
            }
    }

    // Display mode shows only keys bound to the target. Single mode shows only the chosen key,
    // with lines for a look key. The remaining modes show the current page. Empty keys are hidden
    // there unless assigning, and detail lines appear in advanced detail mode, in assign mode, or
    // for look keys.
    switch (_s.mode) {
    case SMART_MODE_DISPLAY:
        for (smart_key &k : _s.keys) {
            show_details(k, false);
            smartkey_widget_set_assign_mode(k.button, 0);
            set_highlight(k, false);
            show_key(k, smart_link_equal(&k.link(), &_s.target) != 0);
        }
        widget_enable(_s.pages, 0);
        break;
    case SMART_MODE_SINGLE:
        for (smart_key &k : _s.keys) {
            const bool it = k.index == _s.single;
            smartkey_widget_set_assign_mode(k.button, 0);
            set_highlight(k, it);
            show_key(k, it);
            show_details(k, it && k.link().type == SMART_LINK_LOOK);
        }
        widget_enable(_s.pages, 0);
        break;
    default: {
        const bool assign = _s.mode == SMART_MODE_ASSIGN;
        const bool advanced = smart_get_detail() != 0;
        for (smart_key &k : _s.keys) {
            if (!assign && k.link().type == SMART_LINK_EMPTY) {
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
            show_details(k, shown && (advanced || assign || k.link().type == SMART_LINK_LOOK));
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

// Out-of-range alpha is clamped; for example 300 becomes 255.
void smart_set_alpha(int alpha)
{
    _s.alpha = std::clamp(alpha, 0, 255);
    const auto a = static_cast<uint8_t>(_s.alpha);
    for (smart_key &k : _s.keys) {
        widget_set_alpha(k.button, a);
        widget_set_alpha(k.range_bar, a);
        if (k.link().type == SMART_LINK_FUNC)
            for (detail_line &d : k.details)
                widget_set_alpha(d.widget, a);
    }
    widget_set_alpha(_s.pages, a);
}

} // namespace menu_smart_internal

using namespace menu_smart_internal;

// Uses widget focus, not the key's highlighted flag. It is ignored for a bad index or before
// registration.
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

void smart_update_all_keys(void)
{
    if (_s.registered)
        for (smart_key &k : _s.keys)
            key_update(k);
}

// Fills a snapshot of one key and returns -1 for a bad index, a null out or no registration. Texts
// are cut to the fields' sizes, and at most as many lines as out->details holds are copied.
// details_shown looks only at the first line.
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
    out->link_type = k.link().type;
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
