// The edit menu.
#include "app/menus/edit_menu.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "app/base/sdcard.h"
#include "app/bindings/smart_keys.h"
#include "app/features/compctrl.h"
#include "app/menu/menu.h"
#include "app/menu/menu_hold.h"
#include "app/menu/menu_item.h"
#include "app/menu/menu_item_button.h"
#include "app/menu/menu_item_color.h"
#include "app/menu/menu_item_location.h"
#include "app/menu/menu_item_onoff.h"
#include "app/menu/menu_item_range.h"
#include "app/menu/menu_item_select.h"
#include "app/menu/menu_item_selectsingle.h"
#include "app/menu/menu_style.h"
#include "app/menu/nodebrowse_menu.h"
#include "app/menu/nodebrowser_provider_fs.h"
#include "app/menu/widget_menubutton.h"
#include "app/menus/edit_frame.h"
#include "app/menus/menus_toggle.h"
#include "app/menus/skassign.h"
#include "app/ui/display_text.h"
#include "brenmar/base/log.h"

namespace
{

// Each tag is stored in menu_item_t::tag. layout_list uses it to decide placement, redraw uses it
// to pick the default focus and the frame hints, and button_pressed and edit_menu_handle_event use
// it to decide what a press does.
enum item_tag {
    TAG_BACK = 0,
    TAG_ONOFF = 2,
    TAG_LINK = 3,
    TAG_RANGE = 4,
    TAG_CHOICE = 5,
    TAG_OPTION = 6,
    TAG_COLOR = 7,
    TAG_BOOL = 8,
    TAG_LOCATION = 9,
    TAG_ACTION = 10,
    TAG_CONTAINER = 11,
};

constexpr uint32_t kWhite = 0xffffffff;
// initial_container and initial_node leave their buffer empty when the browsed value is this many
// characters or longer.
constexpr int kPathMax = 4096;

struct em_item;
using item_list = std::vector<std::unique_ptr<em_item>>;

// An em_item wraps one menu_item_t. add() sets mi->user to point back at the em_item, so the C
// callbacks can recover it with item_of(). Each em_item is owned by its parent's children list, or
// by s.items if it is top level.
struct em_item {
    menu_item_t *mi = nullptr;
    em_item *parent = nullptr;
    item_list children;
    std::string label;
    const comp_prop_t *prop = nullptr;
    const comp_func_t *func = nullptr;
    const comp_action_t *action = nullptr;
    const menu_config_prop_t *prop_row = nullptr;
    int option = -1;          // the option of an option-list item
    bool enters_edit = false; // the inline slider of a single range
    bool visible = true;      // by the property row's shown-if
    // layout() sets this to false for every top-level item after the link button. Such items are
    // then neither shown nor reachable by navigate().
    bool placed = true;       // after "New Smart Key" nothing is placed

    // The children are cleared before this item's own menu_item is freed, so nested items are
    // released first.
    ~em_item()
    {
        children.clear();
        if (mi)
            menu_item_free(mi);
    }
};

// This single file-scope state is shared by every callback, because the item callbacks only
// receive a menu_item_t.
struct edit_state {
    const edit_menu_skin_t *skin = nullptr;
    int dev = 0;
    const tree_row_t *subject = nullptr;
    item_list items;
    // focus points into the items tree. clear_items() calls focus(nullptr) before it frees the
    // items.
    em_item *focus = nullptr;
    bool shown = false;
    int alpha = 255;
    bool skassign = false;
    bool assign_only = false;
    skassign_handler assign;
    bool browsing = false;
    bool sd_mounted = false;
    const comp_prop_t *browsed = nullptr;
    // providers and provider_depths are parallel vectors: index i of one matches index i of the
    // other. build_providers pushes to both together, and free_providers clears both.
    std::vector<nodebrowser_provider_t *> providers;
    std::vector<int> provider_depths;
    std::string request_title;
    edit_frame frame;
    menu_back_hold back_hold;
} s;

em_item *item_of(menu_item_t *mi) { return mi ? static_cast<em_item *>(mi->user) : nullptr; }
// Returns the sibling list that navigation moves through. Top-level items have no parent and live
// in s.items.
item_list &list_of(em_item *it) { return it->parent ? it->parent->children : s.items; }

// Returns a function only when the subject row refers to a function component. Container subjects,
// and no subject at all, give nullptr.
const comp_func_t *subject_func()
{
    const tree_component_ref_t *c = tree_row_component(s.subject);
    return c && c->type == TREE_COMPONENT_FUNC ? compctrl_find_func(c->name) : nullptr;
}

// ---------------------------------------------------------------------------
// Values.

bool read_value(const comp_prop_t *prop, comp_prop_val_t *value)
{
    *value = {};
    // The value is reset before the read, so a failed read leaves callers with an empty value. A
    // null prop counts as a failure.
    return prop && compctrl_get_prop_val(prop, value) == 0;
}

// Returns 0 and logs an error when the read fails or the value is a string. A failed read
// therefore looks like a stored 0.
int read_int(const em_item *it)
{
    comp_prop_val_t value;
    if (!read_value(it->prop, &value) || value.is_string) {
        LOGMSG(LOG_err, "menu-edit: failed to get value for property '%s'\n", it->prop ? it->prop->name : "");
        return 0;
    }
    return value.integer;
}

// Returns an empty string and logs an error when the read fails, the value is not a string, or its
// pointer is null.
std::string read_string(const em_item *it)
{
    comp_prop_val_t value;
    if (!read_value(it->prop, &value) || !value.is_string || !value.string) {
        LOGMSG(LOG_err, "menu-edit: failed to get value for property '%s'\n", it->prop ? it->prop->name : "");
        return "";
    }
    return value.string;
}

void set_int(const comp_prop_t *prop, int v)
{
    comp_prop_val_t value{};
    value.integer = v;
    menu_set_prop_val(prop, &value);
}

void set_string(const comp_prop_t *prop, const char *v)
{
    comp_prop_val_t value{};
    value.is_string = 1;
    value.string = v;
    menu_set_prop_val(prop, &value);
}

const comp_select_t *select_of(const comp_prop_t *prop) { return static_cast<const comp_select_t *>(prop->constraint); }

// ---------------------------------------------------------------------------
// Item callbacks.

int bool_is_selected(menu_item_t *mi) { return read_int(item_of(mi)) != 0; }
// Toggles the value between 0 and 1. Any nonzero value counts as on, so a stored 5 becomes 0.
void bool_selected(menu_item_t *mi, const struct event *)
{
    em_item *it = item_of(mi);
    set_int(it->prop, 1 - (read_int(it) != 0));
}
const menu_item_select_ops_t kBoolOps = {bool_selected, bool_is_selected};

int option_is_selected(menu_item_t *mi)
{
    em_item *it = item_of(mi);
    comp_prop_val_t value;
    if (!read_value(it->prop, &value) || !value.is_string || !value.string) {
        LOGMSG(LOG_err, "menu-edit: failed to get value for property '%s'\n", it->prop->name);
        return -1;
    }
    // Reports whether the stored key equals this item's own option key. Returns -1 if the value
    // cannot be read.
    return std::strcmp(value.string, select_of(it->prop)->options[it->option].key) == 0;
}
void option_selected(menu_item_t *mi, const struct event *)
{
    em_item *it = item_of(mi);
    set_string(it->prop, select_of(it->prop)->options[it->option].key);
}
const menu_item_select_ops_t kOptionOps = {option_selected, option_is_selected};

// The index of the current option of a choice; -1 when the value is none
// of them.
int choice_index(const em_item *it)
{
    comp_prop_val_t value;
    const comp_select_t *sel = select_of(it->prop);
    if (!read_value(it->prop, &value) || !value.is_string || !value.string) {
        LOGMSG(LOG_err, "menu-edit: failed to get property\n");
        return -1;
    }
    for (int i = 0; i < sel->count; ++i)
        if (std::strcmp(value.string, sel->options[i].key) == 0)
            return i;
    return -1;
}

void choice_step(menu_item_t *mi, int step)
{
    em_item *it = item_of(mi);
    const comp_select_t *sel = select_of(it->prop);
    if (sel->count <= 0)
        return;
    const int i = choice_index(it);
    // Steps with wrap-around. With count 3, index 0 and step -1 gives (0 - 1 + 3) % 3 = 2. A value
    // that matches no option jumps to option 0 whichever way the user steps.
    const int next = i < 0 ? 0 : (i + step + sel->count) % sel->count;
    set_string(it->prop, sel->options[next].key);
}
void choice_previous(menu_item_t *mi) { choice_step(mi, -1); }
void choice_next(menu_item_t *mi) { choice_step(mi, 1); }
const char *choice_value(menu_item_t *mi)
{
    em_item *it = item_of(mi);
    const comp_select_t *sel = select_of(it->prop);
    if (sel->count <= 0)
        return nullptr;
    const int i = choice_index(it);
    // A value that matches no option is shown with option 0's label.
    return sel->options[i < 0 ? 0 : i].label;
}
const menu_item_selectsingle_ops_t kChoiceOps = {choice_previous, choice_next, choice_value};

void range_updated(menu_item_t *mi, int value) { set_int(item_of(mi)->prop, value); }
int range_value(menu_item_t *mi) { return read_int(item_of(mi)); }
const menu_item_range_ops_t kRangeOps = {range_updated, range_value};

// Keeps the string alive after color_value returns, so the c_str() pointer stays valid until the
// next call.
std::string color_cache;
void color_updated(menu_item_t *mi, const char *value, int) { set_string(item_of(mi)->prop, value); }
const char *color_value(menu_item_t *mi)
{
    color_cache = read_string(item_of(mi));
    return color_cache.c_str();
}
const menu_item_color_ops_t kColorOps = {color_updated, color_value};

void location_pressed(menu_item_t *mi, const struct event *);
void location_value(menu_item_t *mi, char *buffer, int size)
{
    const std::string value = read_string(item_of(mi));
    path_to_display_str(value.c_str(), buffer, size_t(size));
}
const menu_item_location_ops_t kLocationOps = {location_pressed, location_value};

// Toggles the subject function, whichever on/off item was pressed.
void onoff_pressed(menu_item_t *, const struct event *) { menus_toggle_func(subject_func(), "menu-edit"); }
comp_func_state onoff_state(menu_item_t *)
{
    comp_func_state state = COMP_FUNC_OFF;
    if (const comp_func_t *f = subject_func())
        compctrl_get_func_onoff_state(f, &state);
    return state;
}
const menu_item_onoff_ops_t kOnOffOps = {onoff_pressed, onoff_state};

void action_pressed(menu_item_t *mi, const struct event *)
{
    if (em_item *it = item_of(mi); it && it->action)
        compctrl_exec_action(it->action);
}

void button_pressed(menu_item_t *mi, const struct event *);
void navigate(menu_item_t *mi, int step);
void navigate_previous(menu_item_t *mi, const struct event *) { navigate(mi, -1); }
void navigate_next(menu_item_t *mi, const struct event *) { navigate(mi, 1); }

// ---------------------------------------------------------------------------
// Building.

em_item *add(item_list &list, em_item *parent, menu_item_t *mi, int tag, const std::string &label)
{
    if (!mi)
        return nullptr;
    auto it = std::make_unique<em_item>();
    it->mi = mi;
    it->parent = parent;
    it->label = label;
    mi->tag = tag;
    mi->user = it.get();
    mi->navigate_previous = navigate_previous;
    mi->navigate_next = navigate_next;
    list.push_back(std::move(it));
    return list.back().get();
}

// The same image is set for both button states, 0 and 1. A label is drawn only when text is
// non-null. The default press handler is button_pressed.
menu_item_t *labelled_button(int w, int h, image_t *image, int text_x, int text_y, const char *text)
{
    menu_item_t *mi = menu_item_menubutton_create(w, h);
    if (!mi)
        return nullptr;
    menu_style_menubutton(mi->widget);
    for (int state = 0; state < 2; ++state) {
        menubutton_widget_set_image(mi->widget, state, image);
        if (text)
            menubutton_widget_set_label(mi->widget, state, s.skin->label_font, WIDGET_H_ALIGN_LEFT, text_x, 10, text_y,
                                        h - text_y - 20, kWhite, "%s", text);
    }
    menu_item_menubutton_set_ops(mi, button_pressed);
    return mi;
}

void add_back(item_list &list, em_item *parent)
{
    add(list, parent, labelled_button(50, 36, s.skin->back_clear, 0, 0, nullptr), TAG_BACK, "back");
}

void add_action(item_list &list, em_item *parent, const comp_action_t *action)
{
    // The button is created with button_pressed as its press handler, which is then replaced by
    // action_pressed.
    menu_item_t *mi = labelled_button(232, 36, nullptr, 10, 10, action->label);
    if (mi)
        menu_item_menubutton_set_ops(mi, action_pressed);
    if (em_item *it = add(list, parent, mi, TAG_ACTION, action->label))
        it->action = action;
}

void set_visibility(em_item *it)
{
    // An item is visible unless it has a property row whose shown_if callback returns 0.
    it->visible = !it->prop_row || !it->prop_row->shown_if || it->prop_row->shown_if(it->prop_row) != 0;
}

// Picks the kind of menu item from the property's type. Only range properties require a config
// row; the other kinds accept a null row.
void add_prop_items(item_list &list, em_item *parent, const comp_prop_t *prop, const comp_func_t *func)
{
    const menu_config_prop_t *row = menu_config_find_prop(prop->name);
    const font_t *unused = s.skin->font22;
    (void)unused;
    font_t *font = s.skin->label_font;
    const std::string label = prop->label ? prop->label : "";
    // Attaches the property, function and config row to the item, applies the horizontal inset,
    // and computes the item's initial visibility. Value-editing items use an inset of -25.
    auto finish = [&](em_item *it, int inset) {
        if (!it)
            return;
        it->prop = prop;
        it->func = func;
        it->prop_row = row;
        it->mi->x_offset = inset;
        set_visibility(it);
    };
    switch (prop->type) {
    case COMP_PROP_BOOL: {
        menu_item_t *mi =
            menu_item_select_create(0, font, s.skin->bool_on, nullptr, s.skin->bool_off, nullptr, "%s", label.c_str());
        if (mi)
            menu_item_select_set_ops(mi, &kBoolOps);
        finish(add(list, parent, mi, TAG_BOOL, label), 0);
        break;
    }
    case COMP_PROP_RANGE: {
        if (!row) {
            LOGMSG(LOG_err, "menu-edit: failed to get config for property '%s\n", prop->name);
            return;
        }
        auto *range = static_cast<const comp_range_t *>(prop->constraint);
        // A function whose only member is a range gets an inline slider. Its enters_edit flag
        // makes focus() switch it straight into editing.
        const bool inline_slider = func && compctrl_func_is_single_range(func);
        menu_item_t *mi =
            inline_slider
                ? menu_item_range_create_inline(0, font, s.skin->range_hl, s.skin->range_scale, s.skin->range_pointer,
                                                range->min, range->max, row->scroll_step, row->percent)
                : menu_item_range_create(0, font, s.skin->value_focus, s.skin->range_scale, s.skin->range_pointer,
                                         range->min, range->max, row->scroll_step, row->percent, kWhite, label.c_str());
        if (mi)
            menu_item_range_set_ops(mi, &kRangeOps);
        em_item *it = add(list, parent, mi, TAG_RANGE, label);
        finish(it, -25);
        if (it)
            it->enters_edit = inline_slider;
        break;
    }
    case COMP_PROP_SELECT: {
        const comp_select_t *sel = select_of(prop);
        // Only selects whose source is 0 are built; any other source is logged and skipped.
        if (!sel || sel->source != 0) {
            LOGMSG(LOG_warn, "menu-edit: unsupported select property type\n");
            return;
        }
        // When the function has one member and that select has no label, the select becomes one
        // item per offered option. it->option stores the index into the full options array, even
        // when some options are skipped.
        if (func && func->item_count == 1 && label.empty()) {
            const hw_model model = hw_get_model();
            for (int i = 0; i < sel->count; ++i) {
                if (!comp_select_option_offered(&sel->options[i], model, s.dev))
                    continue;
                menu_item_t *mi = menu_item_select_create(0, font, s.skin->option_on, nullptr, nullptr, nullptr, "%s",
                                                          sel->options[i].label);
                if (mi)
                    menu_item_select_set_ops(mi, &kOptionOps);
                em_item *it = add(list, parent, mi, TAG_OPTION, sel->options[i].label);
                finish(it, 0);
                if (it)
                    it->option = i;
            }
            return;
        }
        menu_item_t *mi =
            menu_item_selectsingle_create(0, font, s.skin->value_focus, s.skin->choice_edit, label.c_str());
        if (mi)
            menu_item_selectsingle_set_ops(mi, &kChoiceOps);
        finish(add(list, parent, mi, TAG_CHOICE, label), -25);
        break;
    }
    case COMP_PROP_COLOR: {
        auto *color = static_cast<const comp_color_t *>(prop->constraint);
        menu_item_t *mi = menu_item_color_create(0, font, s.skin->value_focus, s.skin->color_pointer,
                                                 color ? color->options : nullptr,
                                                 color ? std::min(color->count, 8) : 0, kWhite, label.c_str());
        if (mi)
            menu_item_color_set_ops(mi, &kColorOps);
        finish(add(list, parent, mi, TAG_COLOR, label), -25);
        break;
    }
    case COMP_PROP_LOCATION: {
        menu_item_t *mi = menu_item_location_create(0, font, s.skin->location_go, kWhite, label.c_str());
        if (mi)
            menu_item_location_set_ops(mi, &kLocationOps);
        finish(add(list, parent, mi, TAG_LOCATION, label), -25);
        break;
    }
    default: LOGMSG(LOG_warn, "menu-edit: unsupported item type\n"); break;
    }
}

void add_container(item_list &list, em_item *parent, const tree_container_t *container);

// Rows whose visible callback returns 0 are skipped, and nested containers recurse. Properties
// here are added with a null function, so they never get an inline slider or the option expansion.
void add_container_child_items(item_list &list, em_item *parent, const tree_container_t *container)
{
    for (int i = 0; i < container->count; ++i) {
        const tree_row_t *row = &container->rows[i];
        if (row->visible && !row->visible(row))
            continue;
        if (const tree_container_t *k = tree_row_container(row)) {
            add_container(list, parent, k);
        } else if (const tree_component_ref_t *c = tree_row_component(row)) {
            if (c->type == TREE_COMPONENT_PROP) {
                if (const comp_prop_t *prop = compctrl_find_any_prop(c->name))
                    add_prop_items(list, parent, prop, nullptr);
            } else if (c->type == TREE_COMPONENT_ACTION) {
                if (const comp_action_t *action = compctrl_find_action(c->name))
                    add_action(list, parent, action);
            } else {
                LOGMSG(LOG_warn, "menu-edit: unsupported component type within container\n");
            }
        }
    }
}

void add_container(item_list &list, em_item *parent, const tree_container_t *container)
{
    // A container becomes a button. Its rows become children, and the list ends with the
    // container's own back item.
    em_item *it = add(list, parent, labelled_button(232, 36, s.skin->container_bg, 10, 10, container->label),
                      TAG_CONTAINER, container->label);
    if (!it)
        return;
    add_container_child_items(it->children, it, container);
    add_back(it->children, it);
}

void add_function_members(const comp_func_t *func)
{
    // When a layout config exists, it replaces the function's own member order. Props are looked
    // up by name, and extra rows may be containers or actions.
    const menu_config_layout_t *layout = menu_config_find_layout(func->name);
    if (layout) {
        for (int i = 0; i < layout->count; ++i) {
            const menu_config_layout_member_t &m = layout->members[i];
            if (m.kind == MENU_LAYOUT_PROP) {
                if (const comp_prop_t *p = compctrl_find_func_prop(func, static_cast<const char *>(m.pointer)))
                    add_prop_items(s.items, nullptr, p, func);
                continue;
            }
            auto *row = static_cast<const tree_row_t *>(m.pointer);
            if (m.kind == MENU_LAYOUT_EXTRA && row && (!row->visible || row->visible(row))) {
                const tree_component_ref_t *c = tree_row_component(row);
                if (const tree_container_t *k = tree_row_container(row)) {
                    add_container(s.items, nullptr, k);
                    continue;
                }
                if (c && c->type == TREE_COMPONENT_ACTION) {
                    if (const comp_action_t *action = compctrl_find_action(c->name))
                        add_action(s.items, nullptr, action);
                    continue;
                }
            }
            LOGMSG(LOG_warn, "menu-edit: unsupported function member type\n");
        }
        return;
    }
    for (int i = 0; i < func->item_count; ++i) {
        const comp_func_item_t &item = func->items[i];
        if (item.kind == COMP_ITEM_PROP)
            add_prop_items(s.items, nullptr, item.prop, func);
        else if (item.kind == COMP_ITEM_ACTION)
            add_action(s.items, nullptr, item.action);
        else
            LOGMSG(LOG_warn, "menu-edit: unsupported function member type\n");
    }
}

// Build order: back, then on/off, then container rows, then function members, then the link button
// last. redraw's default focus of items[1] and layout's after-link pass both depend on this order.
void items_add()
{
    add_back(s.items, nullptr);
    const comp_func_t *func = subject_func();
    if (func && func->toggleable) {
        menu_item_t *mi =
            menu_item_onoff_create(s.skin->label_font, s.skin->onoff_on, s.skin->onoff_off, s.skin->onoff_suppressed);
        if (mi)
            menu_item_onoff_set_ops(mi, &kOnOffOps);
        add(s.items, nullptr, mi, TAG_ONOFF, "on/off");
    }
    if (const tree_container_t *k = tree_row_container(s.subject))
        add_container_child_items(s.items, nullptr, k);
    if (func) {
        add_function_members(func);
        const menu_config_func_t *row = menu_config_find_func(func->name);
        // The Smart Key link is added unless the function's config row sets no_smart_key.
        if (!row || !row->no_smart_key)
            if (menu_item_t *mi = skassign_link_button(s.skin->label_font, s.skin->link)) {
                menu_item_menubutton_set_ops(mi, button_pressed);
                add(s.items, nullptr, mi, TAG_LINK, "New Smart Key");
            }
    }
}

// ---------------------------------------------------------------------------
// Layout and drawing.

int height_of(const em_item *it)
{
    int x, y, w, h;
    widget_get_location(it->mi->widget, &x, &y, &w, &h);
    return h;
}

// Visible items are stacked from y = 95 with a 10 px gap. The top-level back button and the on/off
// item are pinned to the header row at y = 49. Children go in a second column at x = 776 and start
// again at y = 95. Invisible items take no space.
void layout_list(item_list &list, int x)
{
    int y = 95;
    for (auto &it : list) {
        // placed is reset on every pass so that layout() can recompute it.
        it->placed = true;
        if (it->mi->tag == TAG_BACK && !it->parent) {
            widget_move(it->mi->widget, 524, 49);
            continue;
        }
        if (it->mi->tag == TAG_ONOFF) {
            widget_move(it->mi->widget, 644, 49);
            continue;
        }
        if (!it->visible)
            continue;
        widget_move(it->mi->widget, x + it->mi->x_offset, y);
        y += height_of(it.get()) + 10;
        if (!it->children.empty())
            layout_list(it->children, 776);
    }
}

// After stacking, the link button is moved to y = 700. Every top-level item that follows it is
// marked unplaced, which hides it and takes it out of navigation.
void layout()
{
    layout_list(s.items, 524);
    bool after_link = false;
    for (auto &it : s.items) {
        if (after_link)
            it->placed = false;
        if (it->mi->tag == TAG_LINK) {
            widget_move(it->mi->widget, 524, 700);
            after_link = true;
        }
    }
}

bool focus_inside(const em_item *container) { return s.focus && s.focus->parent == container; }

// The old item leaves editing mode before it loses focus. The new item enters editing only if it
// is an inline slider.
void focus(em_item *it)
{
    if (s.focus) {
        menu_item_set_editing(s.focus->mi, 0);
        widget_focus(s.focus->mi->widget, 0);
    }
    s.focus = it;
    if (!it)
        return;
    widget_focus(it->mi->widget, 1);
    if (it->enters_edit)
        menu_item_set_editing(it->mi, 1);
}

// The item's alpha is scaled by the menu-wide alpha. For example, 176 with s.alpha = 128 gives 176
// * 128 / 255 = 88.
void show_item(em_item *it, bool on, int alpha)
{
    widget_enable(it->mi->widget, on);
    if (on) {
        widget_set_alpha(it->mi->widget, uint8_t(alpha * s.alpha / 255));
        menu_item_refresh(it->mi);
    }
}

void hide_items(item_list &list)
{
    for (auto &it : list) {
        widget_enable(it->mi->widget, 0);
        hide_items(it->children);
    }
}

void redraw()
{
    // The default focus is picked even while the menu is hidden. The order of preference is the
    // on/off item, then an inline slider, then items[1] (the first item after back), and only back
    // itself when it is the only item.
    if (!s.focus) {
        em_item *pick = nullptr;
        for (auto &it : s.items)
            if (!pick && it->mi->tag == TAG_ONOFF)
                pick = it.get();
        for (auto &it : s.items)
            if (!pick && it->enters_edit)
                pick = it.get();
        if (!pick && !s.items.empty())
            pick = s.items[s.items.size() > 1 ? 1 : 0].get();
        focus(pick);
    }
    if (!s.shown)
        return;
    const smart_screen_t *smart = smart_screen();
    // In assign mode the frame shows only back. All items are hidden, then the placed top-level
    // property items are shown again dimmed to 176. The smart screen is switched to assign mode
    // and shown.
    if (s.skassign) {
        s.frame.show_assign();
        hide_items(s.items);
        for (auto &it : s.items)
            if (it->prop && it->placed)
                show_item(it.get(), it->visible, 176);
        if (smart)
            smart->set_mode(SMART_MODE_ASSIGN);
        menu_show_tips(5);
        if (smart)
            smart->show();
        return;
    }
    // The frame's side hints appear only while the focused item is a back item.
    s.frame.show_list(s.focus && s.focus->mi->tag == TAG_BACK);
    // When focus is inside a container, the top-level items are dimmed to 176. Children are shown
    // only for the container that holds the focus.
    const bool in_container = s.focus && s.focus->parent;
    for (auto &it : s.items) {
        show_item(it.get(), it->visible && it->placed, in_container ? 176 : 255);
        for (auto &child : it->children)
            show_item(child.get(), child->visible && focus_inside(it.get()), 255);
    }
    menu_show_tips(4);
    if (smart)
        smart->hide();
}

// Finds the item's index in its sibling list, then moves by step and skips items that are hidden
// or unplaced. At either end it stops without wrapping, and focus stays where it was.
void navigate(menu_item_t *mi, int step)
{
    em_item *it = item_of(mi);
    if (!it)
        return;
    item_list &list = list_of(it);
    int i = 0;
    while (i < int(list.size()) && list[size_t(i)].get() != it)
        ++i;
    for (i += step; i >= 0 && i < int(list.size()); i += step)
        if (list[size_t(i)]->visible && list[size_t(i)]->placed) {
            focus(list[size_t(i)].get());
            redraw();
            return;
        }
}

void enter_skassign()
{
    s.skassign = true;
    s.assign.reset();
    redraw();
}

void leave_skassign()
{
    s.skassign = false;
    s.assign_only = false;
    s.assign.reset();
}

// A back item inside a container returns focus to the container's button. The top-level back item
// activates main_menu. A container moves focus to its first child.
void button_pressed(menu_item_t *mi, const struct event *)
{
    em_item *it = item_of(mi);
    if (!it)
        return;
    switch (mi->tag) {
    case TAG_BACK:
        if (it->parent) {
            focus(it->parent);
            redraw();
        } else {
            menu_controller_set_active("main_menu");
        }
        break;
    case TAG_CONTAINER:
        if (!it->children.empty()) {
            focus(it->children.front().get());
            redraw();
        }
        break;
    // The link button enters assign mode.
    case TAG_LINK: enter_skassign(); break;
    default: break;
    }
}

// ---------------------------------------------------------------------------
// Location browsing.

void free_providers()
{
    for (nodebrowser_provider_t *p : s.providers)
        nodebrowser_provider_fs_free(p);
    s.providers.clear();
    s.provider_depths.clear();
}

const comp_location_t *location_of(const comp_prop_t *prop)
{
    return prop ? static_cast<const comp_location_t *>(prop->constraint) : nullptr;
}

// Builds one filesystem provider for each location option whose available callback allows it. A
// depth is pushed only when its provider is created, so the two vectors stay aligned.
void build_providers()
{
    free_providers();
    const comp_location_t *loc = location_of(s.browsed);
    for (int i = 0; loc && i < loc->count; ++i) {
        const comp_location_option_t &o = loc->options[i];
        if (o.available && !o.available())
            continue;
        if (nodebrowser_provider_t *p = nodebrowser_provider_fs_new(o.label, o.key, o.root, loc->extensions)) {
            s.providers.push_back(p);
            s.provider_depths.push_back(o.max_depth);
        }
    }
}

// Out-of-range indexes give nullptr here, and -1 from provider_max_depth.
nodebrowser_provider_t *get_provider(int i)
{
    return i >= 0 && i < int(s.providers.size()) ? s.providers[size_t(i)] : nullptr;
}
int provider_max_depth(int i)
{
    return i >= 0 && i < int(s.provider_depths.size()) ? s.provider_depths[size_t(i)] : -1;
}
int provider_count() { return int(s.providers.size()); }

std::string browsed_value()
{
    comp_prop_val_t value;
    if (!read_value(s.browsed, &value) || !value.is_string || !value.string)
        return "";
    return value.string;
}

// Writes the part of the value before its last slash: "/a/b/c.txt" gives "/a/b". A value with no
// slash is copied whole.
void initial_container(char *buffer, int size)
{
    if (size <= 0)
        return;
    buffer[0] = 0;
    const std::string v = browsed_value();
    if (v.size() >= size_t(kPathMax))
        return;
    const size_t slash = v.rfind('/');
    const std::string part = slash == std::string::npos ? v : v.substr(0, slash);
    std::snprintf(buffer, size_t(size), "%s", part.c_str());
}

// Writes the part after the last slash: "/a/b/c.txt" gives "c.txt". A value with no slash leaves
// the buffer empty.
void initial_node(char *buffer, int size)
{
    if (size <= 0)
        return;
    buffer[0] = 0;
    const std::string v = browsed_value();
    if (v.size() >= size_t(kPathMax))
        return;
    const size_t slash = v.rfind('/');
    if (slash != std::string::npos)
        std::snprintf(buffer, size_t(size), "%s", v.c_str() + slash + 1);
}

// Both the cancel and select paths free the providers and end browsing. Only the select path
// writes the chosen path into the browsed property.
void location_cancelled()
{
    free_providers();
    s.browsing = false;
}

void location_selected(const char *path)
{
    free_providers();
    if (s.browsed && path)
        set_string(s.browsed, path);
    s.browsing = false;
}

// The title, header and folder_only fields are filled in by location_pressed before each open. The
// remaining fields are fixed callbacks.
nodebrowse_menu_request request = {nullptr,
                                   nullptr,
                                   0,
                                   get_provider,
                                   provider_max_depth,
                                   provider_count,
                                   initial_container,
                                   initial_node,
                                   location_cancelled,
                                   location_selected,
                                   "edit_menu"};

// The property is remembered in s.browsed for the browser callbacks. The title is copied into
// s.request_title so its pointer stays valid while the browser is open.
void location_pressed(menu_item_t *mi, const struct event *)
{
    em_item *it = item_of(mi);
    const comp_location_t *loc = it ? location_of(it->prop) : nullptr;
    if (!loc)
        return;
    s.browsed = it->prop;
    build_providers();
    menu_controller_set_defaults("nodebrowse_menu");
    s.request_title = it->prop->label ? it->prop->label : "";
    request.title = s.request_title.c_str();
    request.folder_only = loc->folder_only;
    request.header = loc->folder_only ? "Folder" : "Selection";
    nodebrowse_menu_open(&request);
    menu_controller_set_active("nodebrowse_menu");
    s.browsing = true;
}

// On a mount change the visible list is redrawn. If browsing, the providers are rebuilt and the
// browser refreshed so it reflects the change.
void sdcard_changed(int)
{
    s.sd_mounted = sdcard_mounted() != 0;
    if (s.shown)
        redraw();
    if (s.browsing) {
        build_providers();
        nodebrowse_menu_refresh();
    }
}

// ---------------------------------------------------------------------------
// The controller.

int handle_skassign(const struct event *e)
{
    // A link is passed only when the subject is a function; otherwise the handler gets nullptr.
    // Every event is reported as consumed.
    smart_link_t link{};
    link.type = SMART_LINK_FUNC;
    link.func = subject_func();
    switch (s.assign.handle(e, link.func ? &link : nullptr, true)) {
    case skassign_handler::leave:
        // When assign mode was entered through edit_menu_set_skassign_mode, leaving goes back to
        // main_menu instead of the list.
        if (s.assign_only) {
            leave_skassign();
            menu_controller_set_active("main_menu");
        } else {
            leave_skassign();
            redraw();
        }
        return 1;
    // Binding leaves assign mode without a redraw here.
    case skassign_handler::bound: leave_skassign(); return 1;
    default: return 1;
    }
}

// In assign mode every event goes to the assign handler. With no focus the event is left
// unhandled. A push on a back item starts the hold, and a release is consumed if it ends an active
// hold. Everything else goes to the focused item.
int edit_menu_handle_event(const struct event *e)
{
    if (s.skassign)
        return handle_skassign(e);
    if (!s.focus)
        return 0;
    if (e->type == EVENT_PUSH && s.focus->mi->tag == TAG_BACK) {
        s.back_hold.press(s.focus->mi->widget, s.skin->back_clear, s.skin->back_held);
        return 1;
    }
    if (e->type == EVENT_RELEASE && s.back_hold.release())
        return 1;
    return menu_item_handle_event(s.focus->mi, e);
}

// The back hold is cancelled and focus dropped before the items are freed, so neither keeps a
// pointer into freed items.
void clear_items()
{
    s.back_hold.cancel();
    focus(nullptr);
    s.items.clear();
}

void rebuild_items()
{
    clear_items();
    if (s.subject)
        items_add();
    layout();
}

void edit_menu_show()
{
    s.shown = true;
    redraw();
    const char *title = "Unknown";
    if (const comp_func_t *f = subject_func())
        title = f->long_label ? f->long_label : f->short_label ? f->short_label : f->label;
    else if (const tree_container_t *k = tree_row_container(s.subject))
        title = k->label;
    menu_set_title(title);
}

void edit_menu_hide()
{
    s.back_hold.cancel();
    menu_set_title(nullptr);
    s.frame.hide();
    hide_items(s.items);
    if (const smart_screen_t *smart = smart_screen())
        smart->hide();
    s.shown = false;
}

// Focus is cleared so that redraw picks the default focus again.
void edit_menu_set_defaults()
{
    s.skassign = false;
    s.assign_only = false;
    s.assign.reset();
    focus(nullptr);
    redraw();
}

int edit_menu_refresh()
{
    rebuild_items();
    redraw();
    return 0;
}

void edit_menu_set_skassign_mode()
{
    // Sets assign_only before entering assign mode, so that leaving it returns to main_menu.
    s.assign_only = true;
    enter_skassign();
}

// Refreshes items bound to prop and re-evaluates the visibility of items whose shown_watch names
// prop, recursing into children. Any visibility change is reported through visibility_changed.
void refresh_list(item_list &list, const comp_prop_t *prop, bool &visibility_changed)
{
    for (auto &it : list) {
        if (it->prop == prop)
            menu_item_refresh(it->mi);
        if (it->prop_row && it->prop_row->shown_watch && std::strcmp(it->prop_row->shown_watch, prop->name) == 0) {
            const bool before = it->visible;
            set_visibility(it.get());
            visibility_changed |= before != it->visible;
        }
        refresh_list(it->children, prop, visibility_changed);
    }
}

void edit_menu_prop_changed(const comp_prop_t *prop)
{
    if (!prop)
        return;
    bool changed = false;
    refresh_list(s.items, prop, changed);
    // Layout and redraw run only when some visibility actually changed and the menu is shown.
    if (changed && s.shown) {
        layout();
        redraw();
    }
}

void edit_menu_func_changed(const comp_func_t *func)
{
    // Only the on/off items are refreshed, and only when the changed function is the subject.
    if (func && func == subject_func())
        for (auto &it : s.items)
            if (it->mi->tag == TAG_ONOFF)
                menu_item_refresh(it->mi);
}

void edit_menu_set_alpha(int alpha)
{
    s.alpha = std::clamp(alpha, 0, 255);
    s.frame.set_alpha(s.alpha);
    if (s.shown)
        redraw();
}

void edit_menu_deinit()
{
    sdcard_remove_mount_listener(sdcard_changed);
    clear_items();
    s.frame.destroy();
    free_providers();
    s.shown = false;
}

int edit_menu_init()
{
    // Reads fonts and images from s.skin, so edit_menu_register must have set it first. Returns -1
    // when the frame cannot be created.
    if (s.frame.create(s.skin->hold_count_font, s.skin->hold_text_font, s.skin->hold_exit, s.skin->back_clear) != 0)
        return -1;
    s.alpha = 255;
    sdcard_add_mount_listener(sdcard_changed);
    s.sd_mounted = sdcard_mounted() != 0;
    return 0;
}

menu_controller_t controller = {"edit_menu",
                                "Edit",
                                edit_menu_init,
                                edit_menu_deinit,
                                edit_menu_show,
                                edit_menu_hide,
                                edit_menu_set_defaults,
                                edit_menu_refresh,
                                edit_menu_set_skassign_mode,
                                nullptr,
                                edit_menu_handle_event,
                                edit_menu_func_changed,
                                edit_menu_prop_changed,
                                edit_menu_set_alpha};

// Reports only enabled widgets, but still recurses into the children of disabled items.
void collect(item_list &list, std::vector<edit_menu_item_view> &out)
{
    for (auto &it : list) {
        if (widget_get_enable(it->mi->widget)) {
            edit_menu_item_view v{it->label, 0, 0, 0, 0};
            widget_get_location(it->mi->widget, &v.x, &v.y, &v.w, &v.h);
            out.push_back(v);
        }
        collect(it->children, out);
    }
}

} // namespace

int edit_menu_register(const edit_menu_skin_t *skin, int dev_mode)
{
    if (!skin)
        return -1;
    s.skin = skin;
    s.dev = dev_mode;
    menu_register_controller(&controller);
    // Registration counts as successful only if a lookup by name finds this exact controller.
    return menu_find_controller("edit_menu") == &controller ? 0 : -1;
}

void edit_menu_unregister(void)
{
    menu_unregister_controller(&controller);
    s.subject = nullptr;
}

void edit_menu_set_subject(const tree_row_t *row)
{
    // The items are rebuilt immediately for the new subject; a redraw follows only while the menu
    // is shown.
    s.subject = row;
    rebuild_items();
    if (s.shown)
        redraw();
}

std::vector<edit_menu_item_view> edit_menu_shown_items(void)
{
    std::vector<edit_menu_item_view> out;
    collect(s.items, out);
    return out;
}
