/*
 * A menu controller for editing one smart key: for the function the key links to it builds a row
 * per property (toggle, range, choice or option list, colour, location), with a back button first
 * and a delete button last. Each row reads its value from the key's stored details and writes
 * changes back there, then applies them live so the picture shows the result. All state sits in
 * `_e`: skedit_menu_register sets the skin, skedit_init builds the bare buttons, and
 * skedit_set_key replaces the link and rebuilds every row. Location rows open the node browser
 * with one provider per available storage, rebuilt when the SD card mounts or unmounts.
 */
#include "app/smartkeys/menu_skedit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/base/sdcard.h"
#include "app/features/compctrl.h"
#include "app/looks/lookstore_ctrl.h"
#include "app/menu/menu.h"
#include "app/menu/menu_item.h"
#include "app/menu/menu_item_button.h"
#include "app/menu/menu_item_color.h"
#include "app/menu/menu_item_location.h"
#include "app/menu/menu_item_range.h"
#include "app/menu/menu_item_select.h"
#include "app/menu/menu_item_selectsingle.h"
#include "app/menu/menu_style.h"
#include "app/menu/nodebrowse_menu.h"
#include "app/menu/nodebrowser_provider_fs.h"
#include "app/menu/widget_menubutton.h"
#include "app/smartkeys/menu_smart.h"
#include "app/smartkeys/skedit_common.h"
#include "app/ui/display_text.h"
#include "brenmar/base/log.h"
#include "brenmar/unit/hw_types.h"

namespace
{

// The y at which layout places the first property row; each row placed returns the y of the next.
constexpr int kFirstY = 95;
// x offset given to range, choice, colour and location rows; toggle and option rows and the two
// buttons get 0.
constexpr int kRowInset = -25;
constexpr uint32_t kWhite = 0xffffffff;
// At most this many of a colour property's options are offered.
constexpr int kMaxColors = 8;
constexpr int kHelpScreen = 2;

// Stored in each item's tag; layout pins TAG_BACK and TAG_DELETE at fixed places and stacks every
// other shown item.
enum tag {
    TAG_BACK = 0,
    TAG_DELETE = 1,
    TAG_RANGE = 2,
    TAG_CHOICE = 3,
    TAG_OPTION = 4,
    TAG_COLOR = 5,
    TAG_BOOL = 6,
    TAG_LOCATION = 7,
};

// What a row edits, reached through the item's user pointer and owned by `_e.privs`; `option` is
// set only for TAG_OPTION rows, one row per listed option.
struct prop_item {
    const comp_func_t *func = nullptr;
    const comp_prop_t *prop = nullptr;
    const comp_select_option_t *option = nullptr;
};

// The editor's single state: one key, one link, the rows built for it and the location browse in
// progress.
struct skedit_state {
    const skedit_skin_t *skin = nullptr;
    int development = 0;
    // -1 means no key; key_ok guards every write to stored details.
    int index = -1;
    smart_link_t link{};
    // In build order: back first, property rows, delete last, so redraw's default focus on
    // items[1] lands on the first row after back.
    std::vector<menu_item_t *> items;
    // Owns every prop_item pointed to by an item; cleared together with `items` in free_items.
    std::vector<std::unique_ptr<prop_item>> privs;
    menu_item_t *focused = nullptr;
    bool shown = false;
    int alpha = 255;
    // Handed to skedit_event by pointer; reset to -1 on hide.
    int held_button = -1;
    // Backs the pointer choice_text returns, which stays valid only until its next call.
    std::string choice_text;
    // Location browsing.
    const comp_func_t *browse_func = nullptr;
    const comp_prop_t *browse_prop = nullptr;
    // Parallel to provider_depths: entry i of each belongs to the same storage.
    std::vector<nodebrowser_provider_t *> providers;
    std::vector<int> provider_depths;
    // True from location_pressed until browse_cancel or browse_select.
    bool browsing = false;
    bool sd_mounted = false;
};

skedit_state _e;

bool key_ok() { return _e.index >= 0 && _e.index < kSmartKeyCount; }

// A default-constructed skin stands in until skedit_menu_register supplies one.
const skedit_skin_t &skin()
{
    static const skedit_skin_t none{};
    return _e.skin ? *_e.skin : none;
}

// Null for items without a property, such as the back and delete buttons.
prop_item *priv_of(menu_item_t *item) { return item ? static_cast<prop_item *>(item->user) : nullptr; }

// ---- the key's values ----

bool read_value(const prop_item &p, comp_prop_val_t *out)
{
    // Reads the key's stored value, not the live one; on failure logs and returns false, and
    // callers then fall back to 0, null or an empty string.
    if (sk_details_prop_get(_e.index, p.func, p.prop, out) == 0)
        return true;
    LOGMSG(LOG_err, "menu-skedit: failed to get value for property '%s'\n", p.prop->name);
    return false;
}

// Stores the value as the key's own, then applies it so the picture shows
// what the key will do.
void write_and_apply(const prop_item &p, const comp_prop_val_t &value)
{
    // The string may point into the key's own stored value, which the write
    // replaces.
    comp_prop_val_t v = value;
    std::string copy;
    if (v.is_string) {
        copy = v.string ? v.string : "";
        v.string = copy.c_str();
    }
    // With no valid key nothing is stored and nothing is applied live either.
    if (!key_ok() || sk_details_prop_set(_e.index, p.prop, &v) != 0) {
        LOGMSG(LOG_err, "menu-skedit: failed to set value for property '%s'\n", p.prop->name);
        return;
    }
    // Applies the same copy, so the live value matches what was just stored.
    menu_set_prop_val(p.prop, &v);
}

// Development-only options are hidden outside development; an option with no model flags, or any
// option on an unknown model, is listed; otherwise the current model's flag must be set.
bool option_listed(const comp_select_option_t &o)
{
    if ((o.flags & COMP_OPTION_DEV_ONLY) && !_e.development)
        return false;
    const int model_bits = o.flags & (COMP_OPTION_OLED | COMP_OPTION_SB | COMP_OPTION_HB);
    const hw_model model = hw_get_model();
    if (!model_bits || model == HW_MODEL_UNKNOWN)
        return true;
    return (model == HW_MODEL_OLED && (model_bits & COMP_OPTION_OLED)) ||
           (model == HW_MODEL_SB && (model_bits & COMP_OPTION_SB)) ||
           (model == HW_MODEL_HB && (model_bits & COMP_OPTION_HB));
}

// A property without a select constraint gives an empty list.
std::vector<const comp_select_option_t *> listed_options(const comp_prop_t *prop)
{
    std::vector<const comp_select_option_t *> out;
    const auto *select = static_cast<const comp_select_t *>(prop->constraint);
    for (int i = 0; select && i < select->count; ++i)
        if (option_listed(select->options[i]))
            out.push_back(&select->options[i]);
    return out;
}

// ---- item callbacks ----

void bool_selected(menu_item_t *item, const struct event *)
{
    // Flips the live value only: a stored 0 becomes 1 and any nonzero integer, say 2, becomes 0.
    const prop_item *p = priv_of(item);
    comp_prop_val_t v{};
    if (!p || !read_value(*p, &v))
        return;
    // The key's own value follows through the property listener.
    const comp_prop_val_t next = {0, {v.integer ? 0 : 1}};
    menu_set_prop_val(p->prop, &next);
}

// Checked only when the stored value is exactly integer 1; a failed read or a string counts as
// off.
int bool_is_selected(menu_item_t *item)
{
    const prop_item *p = priv_of(item);
    comp_prop_val_t v{};
    return p && read_value(*p, &v) && !v.is_string ? (v.integer == 1 ? 1 : 0) : 0;
}

void range_updated(menu_item_t *item, int value)
{
    if (const prop_item *p = priv_of(item))
        write_and_apply(*p, comp_prop_val_t{0, {value}});
}

// 0 when the value cannot be read or is a string.
int range_value(menu_item_t *item)
{
    const prop_item *p = priv_of(item);
    comp_prop_val_t v{};
    return p && read_value(*p, &v) && !v.is_string ? v.integer : 0;
}

const menu_item_range_ops_t kRangeOps = {range_updated, range_value};

// Steps the key's choice, wrapping at both ends; a value not in the list
// becomes the first option.
void choice_step(menu_item_t *item, int delta)
{
    const prop_item *p = priv_of(item);
    if (!p)
        return;
    const std::vector<const comp_select_option_t *> options = listed_options(p->prop);
    if (options.empty())
        return;
    comp_prop_val_t v{};
    const std::string current = read_value(*p, &v) && v.is_string && v.string ? v.string : "";
    const auto found =
        std::find_if(options.begin(), options.end(), [&](const comp_select_option_t *o) { return current == o->key; });
    const int n = static_cast<int>(options.size());
    // Example with three options: the value at index 0 stepped by -1 gives ((0 - 1) % 3 + 3) % 3 =
    // 2, the last; an unknown value goes to index 0 whatever the step.
    const int at = found == options.end() ? 0 : ((static_cast<int>(found - options.begin()) + delta) % n + n) % n;
    write_and_apply(*p, comp_prop_val_t{1, {.string = options[static_cast<size_t>(at)]->key}});
}

void choice_previous(menu_item_t *item) { choice_step(item, -1); }
void choice_next(menu_item_t *item) { choice_step(item, 1); }

const char *choice_text(menu_item_t *item)
{
    const prop_item *p = priv_of(item);
    if (!p)
        return nullptr;
    const std::vector<const comp_select_option_t *> options = listed_options(p->prop);
    if (options.empty())
        return nullptr;
    comp_prop_val_t v{};
    const std::string current = read_value(*p, &v) && v.is_string && v.string ? v.string : "";
    // Defaulting to the first label makes an unknown value show as the option choice_step would
    // pick; with duplicate keys the last match wins.
    _e.choice_text = options[0]->label;
    for (const comp_select_option_t *o : options)
        if (current == o->key)
            _e.choice_text = o->label;
    return _e.choice_text.c_str();
}

const menu_item_selectsingle_ops_t kChoiceOps = {choice_previous, choice_next, choice_text};

// After writing, every row of the same property is refreshed so the row that was selected before
// shows as cleared.
void option_selected(menu_item_t *item, const struct event *)
{
    const prop_item *p = priv_of(item);
    if (p && p->option)
        write_and_apply(*p, comp_prop_val_t{1, {.string = p->option->key}});
    for (menu_item_t *other : _e.items)
        if (priv_of(other) && priv_of(other)->prop == (p ? p->prop : nullptr))
            menu_item_refresh(other);
}

int option_is_selected(menu_item_t *item)
{
    const prop_item *p = priv_of(item);
    comp_prop_val_t v{};
    if (!p || !p->option || !read_value(*p, &v) || !v.is_string || !v.string)
        return 0;
    // Checked when the stored string equals this row's option key exactly.
    return std::strcmp(v.string, p->option->key) == 0 ? 1 : 0;
}

const menu_item_select_ops_t kBoolOps = {bool_selected, bool_is_selected};
const menu_item_select_ops_t kOptionOps = {option_selected, option_is_selected};

// A null colour string is ignored; the third argument is unused.
void color_updated(menu_item_t *item, const char *value, int)
{
    if (const prop_item *p = priv_of(item); p && value)
        write_and_apply(*p, comp_prop_val_t{1, {.string = value}});
}

const char *color_value(menu_item_t *item)
{
    const prop_item *p = priv_of(item);
    comp_prop_val_t v{};
    return p && read_value(*p, &v) && v.is_string ? v.string : nullptr;
}

const menu_item_color_ops_t kColorOps = {color_updated, color_value};

// ---- location browsing ----

void free_providers()
{
    for (nodebrowser_provider_t *p : _e.providers)
        nodebrowser_provider_fs_free(p);
    _e.providers.clear();
    _e.provider_depths.clear();
}

// One provider per storage of the location that is offered now.
void build_providers()
{
    // Rebuilt from scratch; storages whose availability check returns 0 and providers that fail to
    // be created are both skipped, so provider indexes need not match option indexes.
    free_providers();
    const auto *loc = _e.browse_prop ? static_cast<const comp_location_t *>(_e.browse_prop->constraint) : nullptr;
    for (int i = 0; loc && i < loc->count; ++i) {
        const comp_location_option_t &o = loc->options[i];
        if (o.available && o.available() == 0)
            continue;
        if (nodebrowser_provider_t *p = nodebrowser_provider_fs_new(o.label, o.key, o.root, loc->extensions)) {
            _e.providers.push_back(p);
            _e.provider_depths.push_back(o.max_depth);
        }
    }
}

// Indexes outside the list give null, and provider_max_depth gives -1.
nodebrowser_provider_t *get_provider(int index)
{
    return index >= 0 && index < static_cast<int>(_e.providers.size()) ? _e.providers[static_cast<size_t>(index)]
                                                                       : nullptr;
}

int provider_max_depth(int index)
{
    return index >= 0 && index < static_cast<int>(_e.provider_depths.size())
               ? _e.provider_depths[static_cast<size_t>(index)]
               : -1;
}

int provider_count() { return static_cast<int>(_e.providers.size()); }

// The key's value split at its last '/': the folder to open and the node
// to mark there.
std::string browse_value()
{
    // The browsed property is kept in `_e`, apart from the rows, so a temporary prop_item is made
    // for the read.
    const prop_item p = {_e.browse_func, _e.browse_prop, nullptr};
    comp_prop_val_t v{};
    if (!_e.browse_prop || !read_value(p, &v) || !v.is_string || !v.string)
        return "";
    const std::string value = v.string;
    // A value of kLookPathMax characters or more is treated as no value.
    return value.size() < kLookPathMax ? value : "";
}

// snprintf truncates to size - 1 characters and terminates; size 0 or less leaves the buffer
// untouched.
void copy_out(const std::string &text, char *buffer, int size)
{
    if (size > 0)
        snprintf(buffer, static_cast<size_t>(size), "%s", text.c_str());
}

// For "a/b/c" the container is "a/b" and initial_node gives "c"; with no slash the whole value is
// the container and the node is empty.
void initial_container(char *buffer, int size)
{
    const std::string value = browse_value();
    const size_t slash = value.rfind('/');
    copy_out(slash == std::string::npos ? value : value.substr(0, slash), buffer, size);
}

void initial_node(char *buffer, int size)
{
    const std::string value = browse_value();
    const size_t slash = value.rfind('/');
    copy_out(slash == std::string::npos ? "" : value.substr(slash + 1), buffer, size);
}

// Both endings free the providers and end browsing; only a select with a path writes it as the
// key's string value.
void browse_cancel()
{
    free_providers();
    _e.browsing = false;
}

void browse_select(const char *path)
{
    free_providers();
    _e.browsing = false;
    if (_e.browse_prop && path)
        write_and_apply(prop_item{_e.browse_func, _e.browse_prop, nullptr}, comp_prop_val_t{1, {.string = path}});
}

// Title, header and folder flag are filled in by location_pressed before each opening; the
// remaining entries are the callbacks the browser uses.
nodebrowse_menu_request browse_request = {nullptr,
                                          nullptr,
                                          0,
                                          get_provider,
                                          provider_max_depth,
                                          provider_count,
                                          initial_container,
                                          initial_node,
                                          browse_cancel,
                                          browse_select,
                                          "skedit"};

// Nothing happens without a valid key, or, with a logged error, when no node browser controller is
// registered.
void location_pressed(menu_item_t *item, const struct event *)
{
    const prop_item *p = priv_of(item);
    if (!p || !key_ok())
        return;
    if (!menu_find_controller("nodebrowse_menu")) {
        LOGMSG(LOG_err, "menu-skedit: no node browser to pick a location\n");
        return;
    }
    const auto *loc = static_cast<const comp_location_t *>(p->prop->constraint);
    _e.browse_func = p->func;
    _e.browse_prop = p->prop;
    // Providers must exist before the browser is opened, since it reads them through get_provider
    // and provider_count.
    build_providers();
    menu_controller_set_defaults("nodebrowse_menu");
    browse_request.title = p->prop->label;
    browse_request.folder_only = loc ? loc->folder_only : 0;
    // Folder-only locations are headed "Folder", others "Selection".
    browse_request.header = browse_request.folder_only ? "Folder" : "Selection";
    _e.browsing = true;
    nodebrowse_menu_open(&browse_request);
    menu_controller_set_active("nodebrowse_menu");
}

// Mount listener: shown rows are refreshed, and while browsing the providers are rebuilt so the
// browser's storages follow the card.
void sdcard_changed(int)
{
    _e.sd_mounted = sdcard_mounted() != 0;
    if (_e.shown) {
        for (menu_item_t *item : _e.items)
            menu_item_refresh(item);
    }
    if (_e.browsing) {
        build_providers();
        nodebrowse_menu_refresh();
    }
}

void location_value(menu_item_t *item, char *buffer, int size)
{
    const prop_item *p = priv_of(item);
    comp_prop_val_t v{};
    if (size <= 0)
        return;
    // Emptied first so a failed read shows an empty location.
    buffer[0] = '\0';
    if (p && read_value(*p, &v) && v.is_string)
        path_to_display_str(v.string ? v.string : "", buffer, static_cast<size_t>(size));
}

const menu_item_location_ops_t kLocationOps = {location_pressed, location_value};

// ---- building ----

void leave();
// Declared ahead because add_item and back_pressed refer to them before their definitions.
void delete_pressed(menu_item_t *, const struct event *);
void navigate_previous(menu_item_t *, const struct event *);
void navigate_next(menu_item_t *, const struct event *);

void back_pressed(menu_item_t *, const struct event *) { leave(); }

// A null item from a failed create is returned as null and not recorded; otherwise every item gets
// the up/down navigation, and a prop_item only when a property is given.
menu_item_t *add_item(menu_item_t *item, int tag, int inset, const comp_func_t *f, const comp_prop_t *p,
                      const comp_select_option_t *o)
{
    if (!item)
        return nullptr;
    item->tag = tag;
    item->x_offset = inset;
    item->navigate_previous = navigate_previous;
    item->navigate_next = navigate_next;
    if (p) {
        auto priv = std::make_unique<prop_item>();
        priv->func = f;
        priv->prop = p;
        priv->option = o;
        item->user = priv.get();
        // Ownership moves to privs, so item->user stays valid until free_items clears both.
        _e.privs.push_back(std::move(priv));
    }
    _e.items.push_back(item);
    return item;
}

void add_property(const comp_func_t *f, const comp_prop_t *p)
{
    const skedit_skin_t &s = skin();
    switch (p->type) {
    case COMP_PROP_BOOL: {
        menu_item_t *item =
            menu_item_select_create(0, s.font20, s.skedit_sel_multi_option_bg_on, s.skedit_sel_multi_option_bg_focus_on,
                                    s.skedit_sel_multi_option_bg, s.skedit_sel_multi_option_bg_focus, "%s", p->label);
        menu_item_select_set_ops(item, &kBoolOps);
        add_item(item, TAG_BOOL, 0, f, p, nullptr);
        break;
    }
    case COMP_PROP_RANGE: {
        // A range needs its config row for scroll step and percent display; without it or its
        // constraint no row is built.
        const menu_config_prop_t *row = menu_config_find_prop(p->name);
        const auto *range = static_cast<const comp_range_t *>(p->constraint);
        if (!row || !range) {
            LOGMSG(LOG_err, "menu-skedit: failed to get config for property '%s\n", p->name);
            break;
        }
        menu_item_t *item =
            menu_item_range_create(0, s.font20, s.skedit_val_std_hl, s.range_scale, s.range_pointer, range->min,
                                   range->max, row->scroll_step, row->percent, kWhite, p->label);
        menu_item_range_set_ops(item, &kRangeOps);
        add_item(item, TAG_RANGE, kRowInset, f, p, nullptr);
        break;
    }
    case COMP_PROP_SELECT: {
        const auto *select = static_cast<const comp_select_t *>(p->constraint);
        // Only selects with source 0 are supported; others are logged and skipped.
        if (!select || select->source != 0) {
            LOGMSG(LOG_err, "menu-skedit: unsupported select property type\n");
            break;
        }
        // A labelled select, or one in a function with several items, becomes one stepping row; an
        // unlabelled sole item is shown as one toggle row per listed option.
        if (f->item_count > 1 || (p->label && *p->label)) {
            menu_item_t *item =
                menu_item_selectsingle_create(0, s.font20, s.skedit_val_std_hl, s.skedit_sel_single_edit, p->label);
            menu_item_selectsingle_set_ops(item, &kChoiceOps);
            add_item(item, TAG_CHOICE, kRowInset, f, p, nullptr);
            break;
        }
        for (const comp_select_option_t *o : listed_options(p)) {
            menu_item_t *item = menu_item_select_create(0, s.font20, s.skedit_sel_single_option_bg_on,
                                                        s.s2_sel_single_option_bg_on, nullptr, nullptr, "%s", o->label);
            menu_item_select_set_ops(item, &kOptionOps);
            add_item(item, TAG_OPTION, 0, f, p, o);
        }
        break;
    }
    case COMP_PROP_COLOR: {
        const auto *color = static_cast<const comp_color_t *>(p->constraint);
        if (!color)
            break;
        menu_item_t *item = menu_item_color_create(0, s.font20, s.skedit_val_std_hl, s.s2_color_pointer, color->options,
                                                   std::min(color->count, kMaxColors), kWhite, p->label);
        menu_item_color_set_ops(item, &kColorOps);
        add_item(item, TAG_COLOR, kRowInset, f, p, nullptr);
        break;
    }
    case COMP_PROP_LOCATION: {
        menu_item_t *item = menu_item_location_create(0, s.font20, s.location_go, kWhite, p->label);
        menu_item_location_set_ops(item, &kLocationOps);
        add_item(item, TAG_LOCATION, kRowInset, f, p, nullptr);
        break;
    }
    // Other property types are logged and get no row.
    default: LOGMSG(LOG_warn, "menu-skedit: unsupported item type\n"); break;
    }
}

void build_items()
{
    const skedit_skin_t &s = skin();
    if (menu_item_t *back = skedit_button(50, 36, s.back_black_clear, s.back_clear)) {
        menu_item_menubutton_set_ops(back, back_pressed);
        add_item(back, TAG_BACK, 0, nullptr, nullptr, nullptr);
    }
    const comp_func_t *f = _e.link.type == SMART_LINK_FUNC ? _e.link.func : nullptr;
    // Single-range functions and menu-point links get no property rows, only the two buttons.
    if (f && !compctrl_func_is_single_range(f))
        for (int i = 0; i < f->item_count; ++i)
            if (f->items[i].kind == COMP_ITEM_PROP)
                add_property(f, f->items[i].prop);
    if (menu_item_t *del = skedit_delete_button(s.sk_delete, s.font20)) {
        menu_item_menubutton_set_ops(del, delete_pressed);
        add_item(del, TAG_DELETE, 0, nullptr, nullptr, nullptr);
    }
}

// The focused widget is unfocused before the items are freed; privs are cleared after them so no
// item outlives its prop_item.
void free_items()
{
    if (_e.focused)
        widget_focus(_e.focused->widget, 0);
    _e.focused = nullptr;
    for (menu_item_t *item : _e.items)
        menu_item_free(item);
    _e.items.clear();
    _e.privs.clear();
}

// Rows without a property are always visible; a property row is hidden only when its config row
// has a shown_if that returns 0.
bool visible(const menu_item_t *item)
{
    const prop_item *p = static_cast<const prop_item *>(item->user);
    if (!p)
        return true;
    const menu_config_prop_t *row = menu_config_find_prop(p->prop->name);
    return !row || !row->shown_if || row->shown_if(row) != 0;
}

// Hidden rows take no space: only shown rows advance y, while back and delete keep fixed
// positions.
void layout()
{
    int y = kFirstY;
    for (menu_item_t *item : _e.items) {
        item->shown = visible(item) ? 1 : 0;
        if (item->tag == TAG_BACK)
            widget_move(item->widget, kSkeditColumnX, kSkeditBackY);
        else if (item->tag == TAG_DELETE)
            widget_move(item->widget, kSkeditColumnX, kSkeditDeleteY);
        else if (item->shown)
            y = skedit_place_row(item, y);
    }
}

void focus(menu_item_t *item) { skedit_move_focus(&_e.focused, item); }

// When skedit_next_shown finds no row the focus stays where it is.
void move_focus(int delta)
{
    if (menu_item_t *next = skedit_next_shown(_e.items, _e.focused, delta))
        focus(next);
}

void navigate_previous(menu_item_t *, const struct event *) { move_focus(-1); }
void navigate_next(menu_item_t *, const struct event *) { move_focus(1); }

// The editor's alpha scales the item's: 128 with an item alpha of 255 gives 128 * 255 / 255 = 128.
void apply_alpha(menu_item_t *item)
{
    widget_set_alpha(item->widget, static_cast<uint8_t>(_e.alpha * item->alpha / 255));
}

void redraw()
{
    menu_show_tips(kHelpScreen);
    for (menu_item_t *item : _e.items) {
        item->alpha = 255;
        apply_alpha(item);
        widget_enable(item->widget, item->shown);
        menu_item_refresh(item);
    }
    // With nothing focused, the first row after the back button takes focus, if there is one.
    if (!_e.focused && _e.items.size() > 1)
        focus(_e.items[1]);
    smart_set_mode(SMART_MODE_SINGLE);
    smart_set_single_key(_e.index);
    skedit_smart_show(true);
}

// A menu point's title, else the function's long, short or plain label, the first that is set;
// else empty.
std::string title()
{
    if (_e.link.type == SMART_LINK_MENUPOINT && _e.link.menu_point)
        return _e.link.menu_point->title;
    if (_e.link.type == SMART_LINK_FUNC && _e.link.func) {
        const comp_func_t *f = _e.link.func;
        return f->long_label ? f->long_label : f->short_label ? f->short_label : f->label;
    }
    return "";
}

// Rows stay freed until skedit_set_key builds them again, since only skedit_init and
// skedit_set_key call build_items.
void leave()
{
    focus(nullptr);
    free_items();
    smart_set_mode(SMART_MODE_NORMAL);
    menu_controller_set_active("smart");
}

void delete_pressed(menu_item_t *, const struct event *)
{
    // Without a key the editor was opened by no key: nothing to empty.
    if (!key_ok())
        return;
    const int index = _e.index;
    // A toggleable function is switched off when the key is deleted, unless its config row forbids
    // turning it off.
    if (_e.link.type == SMART_LINK_FUNC && _e.link.func && _e.link.func->toggleable) {
        const menu_config_func_t *row = menu_config_find_func(_e.link.func->name);
        if (!row || !row->toggle_off_disabled)
            compctrl_set_func_onoff(_e.link.func, 0);
    }
    smart_clear_key(index);
    leave();
    // The index taken before leaving is flashed once the editor has gone.
    smart_flash_key(index);
}

// ---- controller slots ----

int skedit_handle_event(const struct event *e) { return skedit_event(_e.index, &_e.held_button, _e.focused, leave, e); }

// Called when a live property changes: its value is copied into the key's stored details, its rows
// are refreshed, and rows shown on condition of it are checked for a change in visibility.
void update_sk_func_props_for_func_prop_change(const comp_prop_t *prop)
{
    // Skipped with nothing focused, no valid key, no linked function or a single-range one.
    if (!_e.focused || !prop || !key_ok() || _e.link.type != SMART_LINK_FUNC || !_e.link.func ||
        compctrl_func_is_single_range(_e.link.func))
        return;
    const comp_func_t *f = _e.link.func;
    for (int i = 0; i < f->item_count; ++i) {
        if (f->items[i].kind != COMP_ITEM_PROP || std::strcmp(f->items[i].prop->name, prop->name) != 0)
            continue;
        comp_prop_val_t current{};
        if (compctrl_get_prop_val(f->items[i].prop, &current) == 0)
            sk_details_prop_set(_e.index, f->items[i].prop, &current);
    }
    bool changed = false;
    for (menu_item_t *item : _e.items) {
        const prop_item *p = priv_of(item);
        if (!p)
            continue;
        if (std::strcmp(p->prop->name, prop->name) == 0)
            menu_item_refresh(item);
        const menu_config_prop_t *row = menu_config_find_prop(p->prop->name);
        if (row && row->shown_if && row->shown_watch && std::strcmp(row->shown_watch, prop->name) == 0)
            changed = changed || (visible(item) ? 1 : 0) != item->shown;
    }
    // Only a change in visibility while shown needs a new layout and redraw.
    if (changed && _e.shown) {
        layout();
        redraw();
    }
}

void skedit_show()
{
    // A second show while shown does nothing.
    if (_e.shown)
        return;
    redraw();
    menu_set_title(("Edit \"" + title() + "\" Smart Key").c_str());
    _e.shown = true;
}

void skedit_hide()
{
    // Rows are disabled, not freed, so a later show reuses them.
    for (menu_item_t *item : _e.items)
        widget_enable(item->widget, 0);
    menu_set_title(nullptr);
    skedit_smart_show(false);
    _e.shown = false;
    _e.held_button = -1;
}

void skedit_set_defaults() { focus(nullptr); }

void skedit_func_onoff_changed(const comp_func_t *) {}

void skedit_set_alpha(int alpha)
{
    // Clamped to 0..255 and applied to every row at once.
    _e.alpha = std::clamp(alpha, 0, 255);
    for (menu_item_t *item : _e.items)
        apply_alpha(item);
}

int skedit_init()
{
    // No key yet and a cleared link, so only the back and delete buttons are built.
    sdcard_add_mount_listener(sdcard_changed);
    _e.sd_mounted = sdcard_mounted() != 0;
    _e.index = -1;
    smart_link_clear(&_e.link);
    build_items();
    layout();
    return 0;
}

// Undoes skedit_init and any browse in progress, leaving no key and nothing shown.
void skedit_deinit()
{
    sdcard_remove_mount_listener(sdcard_changed);
    free_providers();
    _e.browsing = false;
    free_items();
    smart_link_clear(&_e.link);
    _e.index = -1;
    _e.shown = false;
}

// The controller the menu system drives: lifecycle, show and hide, events, property changes and
// alpha.
menu_controller_t skedit_ctrl = {"skedit",
                                 "Edit Smart Key",
                                 skedit_init,
                                 skedit_deinit,
                                 skedit_show,
                                 skedit_hide,
                                 skedit_set_defaults,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 skedit_handle_event,
                                 skedit_func_onoff_changed,
                                 update_sk_func_props_for_func_prop_change,
                                 skedit_set_alpha};

} // namespace

// Returns 0 only when a lookup by name finds this controller after registering.
int skedit_menu_register(const skedit_skin_t *skin, int development)
{
    _e.skin = skin;
    _e.development = development;
    menu_register_controller(&skedit_ctrl);
    return menu_find_controller("skedit") == &skedit_ctrl ? 0 : -1;
}

void skedit_menu_unregister(void) { menu_unregister_controller(&skedit_ctrl); }

void skedit_set_key(int index, const smart_link_t *link)
{
    // An index outside the key range is kept as -1, so the editor shows but stores nothing.
    _e.index = index >= 0 && index < kSmartKeyCount ? index : -1;
    smart_link_set(&_e.link, link);
    focus(nullptr);
    // The old rows are freed and new ones built for the new link; a shown editor is redrawn at
    // once.
    free_items();
    build_items();
    layout();
    if (_e.shown)
        redraw();
}
