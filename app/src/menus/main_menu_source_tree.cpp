// The main menu's "tree" sections: the rows of a tree source as options.
#include "app/menus/main_menu_sources.h"

#include <cstring>
#include <memory>
#include <vector>

#include "app/features/compctrl.h"
#include "app/menu/menu.h"
#include "app/menus/edit_menu.h"
#include "app/menus/menus_toggle.h"
#include "app/ui/ui_resources.h"
#include "brenmar/base/log.h"

namespace
{

// Turns the rows of a tree definition into main menu options, one for each offered, visible row
// that resolves to a component function, a container or a menu point. The options sit in one list
// that is split into two columns at the first row flagged TREE_ROW_NEXT_COLUMN, or else at about
// the half-way point. The ops ask the component controller for on/off state and, for single-range
// functions, a number, while each function's menu configuration decides whether a press toggles it
// in place or opens the edit menu. A component-controller listener carrying the source marks
// options changed, and destroy removes it before freeing.
struct tree_source_private {
    const tree_source_def_t *def = nullptr;
    std::vector<std::unique_ptr<main_menu_option_t>> options;
    image_t *top = nullptr, *bottom = nullptr;
    compctrl_listener_t listener{};
};

// Passed to `tree_row_offered` while the options are built; it is set at registration, before any
// source can be created.
int dev_flag;
image_t *go_image;
image_t *edit_image;

const char *const kTips[] = {"skassign", "long-press", nullptr};

tree_source_private *priv_of(const main_menu_source_t *source)
{
    return static_cast<tree_source_private *>(source->priv);
}

const tree_row_t *row_of(const main_menu_option_t *o) { return static_cast<const tree_row_t *>(o->row); }

// The function of a component option, or NULL.
const comp_func_t *func_of(const main_menu_option_t *o)
{
    const tree_component_ref_t *c = tree_row_component(row_of(o));
    // Only components of the function type resolve; every other type gives null.
    return c && c->type == TREE_COMPONENT_FUNC ? compctrl_find_func(c->name) : nullptr;
}

const menu_config_func_t *func_row_of(const main_menu_option_t *o)
{
    const comp_func_t *f = func_of(o);
    return f ? menu_config_find_func(f->name) : nullptr;
}

// The one range property of a single-range function.
const comp_prop_t *single_range(const comp_func_t *f)
{
    // Gives the first range property of a function the controller treats as single-range, or null
    // when the function is null, is not single-range, or has no such property.
    if (!f || !compctrl_func_is_single_range(f))
        return nullptr;
    for (int i = 0; i < f->item_count; ++i)
        if (f->items[i].kind == COMP_ITEM_PROP && f->items[i].prop->type == COMP_PROP_RANGE)
            return f->items[i].prop;
    return nullptr;
}

int has_state(const main_menu_option_t *o)
{
    const comp_func_t *f = o->kind == TREE_ROW_COMPONENT ? func_of(o) : nullptr;
    // Only component rows whose function is toggleable show a state.
    return f && f->toggleable;
}

int state(const main_menu_option_t *o)
{
    const comp_func_t *f = func_of(o);
    comp_func_state st{};
    // Gives -1 when there is no function or the query fails; otherwise the state value as an int.
    if (!f || compctrl_get_func_onoff_state(f, &st) != 0)
        return -1;
    return int(st);
}

int enabled(const main_menu_option_t *o)
{
    if (o->kind != TREE_ROW_COMPONENT)
        return 0;
    const menu_config_func_t *row = func_row_of(o);
    // Container and menu-point rows report 0. A component counts as enabled when it has no
    // configuration, no enabled callback, or a callback that returns nonzero.
    return !row || !row->enabled || row->enabled(row);
}

int can_be_off(const main_menu_option_t *o)
{
    const menu_config_func_t *row = o->kind == TREE_ROW_COMPONENT ? func_row_of(o) : nullptr;
    // The option cannot be off only when its component's configuration is marked `input`.
    return row && row->input ? 0 : 1;
}

int numeral(const main_menu_option_t *o)
{
    const comp_prop_t *prop = single_range(func_of(o));
    comp_prop_val_t value{};
    // A string value is treated like a failed read: it is logged and shown as 0.
    if (!prop || compctrl_get_prop_val(prop, &value) != 0 || value.is_string) {
        LOGMSG(LOG_err, "menu-main-source-tree: failed to get property value\n");
        return 0;
    }
    return value.integer;
}

int assignable(const main_menu_option_t *o)
{
    // Containers are never assignable and menu points always are; components are assignable unless
    // their configuration sets `no_smart_key`.
    if (o->kind == TREE_ROW_CONTAINER)
        return 0;
    if (o->kind == TREE_ROW_MENUPOINT)
        return 1;
    const menu_config_func_t *row = func_row_of(o);
    return row && row->no_smart_key ? 0 : 1;
}

int get_link(const main_menu_option_t *o, smart_link_t *link)
{
    *link = {};
    if (o->kind == TREE_ROW_COMPONENT) {
        const comp_func_t *f = func_of(o);
        if (!f)
            return -1;
        link->type = SMART_LINK_FUNC;
        link->func = f;
        return 0;
    }
    if (o->kind == TREE_ROW_MENUPOINT) {
        const menu_point_t *point = menu_find_menu_point(o->id.c_str());
        if (!point)
            return -1;
        link->type = SMART_LINK_MENUPOINT;
        link->menu_point = point;
        return 0;
    }
    return -1;
}

image_t *background_image(const main_menu_option_t *o)
{
    if (o->kind != TREE_ROW_COMPONENT)
        return go_image;
    const menu_config_func_t *row = func_row_of(o);
    // Toggle-in-place functions draw no background, other components the edit image, and
    // non-component rows the go image.
    return row && row->toggle_in_place ? nullptr : edit_image;
}

void open_edit_menu(const tree_row_t *row, bool assign)
{
    edit_menu_set_subject(row);
    menu_controller_open("edit_menu");
    if (assign)
        menu_controller_set_skassign_mode("edit_menu");
}

void handle_func_toggle(const main_menu_option_t *o)
{
    const comp_func_t *f = func_of(o);
    if (!f)
        return;
    const menu_config_func_t *row = menu_config_find_func(f->name);
    // A function with no configuration or no in-place toggle opens the edit menu; an in-place
    // toggle whose enabled callback returns 0 does nothing.
    if (!row || !row->toggle_in_place) {
        open_edit_menu(row_of(o), false);
        return;
    }
    if (row->enabled && !row->enabled(row))
        return;
    menus_toggle_func(f, "menu-tree");
}

void press(main_menu_option_t *o)
{
    switch (o->kind) {
    case TREE_ROW_COMPONENT: handle_func_toggle(o); break;
    case TREE_ROW_CONTAINER: open_edit_menu(row_of(o), false); break;
    case TREE_ROW_MENUPOINT: menu_controller_open(o->id.c_str()); break;
    default: break;
    }
}

void long_press(main_menu_option_t *o)
{
    if (o->kind == TREE_ROW_COMPONENT) {
        open_edit_menu(row_of(o), true);
    } else if (o->kind == TREE_ROW_MENUPOINT) {
        // A long press on a menu point opens it and then switches that same menu into skassign
        // mode; container rows ignore a long press.
        menu_controller_open(o->id.c_str());
        menu_controller_set_skassign_mode(o->id.c_str());
    }
}

// The two tables differ only in the numeral slot; `make_option` picks `kNumeralOps` for
// single-range functions.
const main_menu_option_ops_t kOps = {has_state,        state,   enabled, can_be_off, nullptr, assignable, get_link,
                                     background_image, nullptr, press,   long_press};
const main_menu_option_ops_t kNumeralOps = {
    has_state, state, enabled, can_be_off, numeral, assignable, get_link, background_image, nullptr, press, long_press};

// A source with fewer than two options shows a single column.
int column_count(const main_menu_source_t *source) { return priv_of(source)->options.size() < 2 ? 1 : 2; }

int column0_count(const tree_source_private *p)
{
    const int n = int(p->options.size());
    for (int i = 0; i < n; ++i)
        if (row_of(p->options[size_t(i)].get())->flags & TREE_ROW_NEXT_COLUMN)
            return i;
    // With no flagged row, 5 options give 5 - 2 = 3 in column 0 and 2 in column 1; a flag on the
    // first row leaves column 0 empty.
    return n - n / 2;
}

int option_count(const main_menu_source_t *source, int column)
{
    const tree_source_private *p = priv_of(source);
    const int first = column0_count(p);
    return column == 0 ? first : column == 1 ? int(p->options.size()) - first : 0;
}

main_menu_option_t *option_at(const main_menu_source_t *source, int column, int index)
{
    tree_source_private *p = priv_of(source);
    // Column 1 indices are offset by the size of column 0 inside the one shared list.
    const int i = column == 1 ? column0_count(p) + index : index;
    return i >= 0 && i < int(p->options.size()) ? p->options[size_t(i)].get() : nullptr;
}

image_t *label_image(const main_menu_source_t *source, int which)
{
    return which == 0 ? priv_of(source)->top : priv_of(source)->bottom;
}

bool watches(const menu_config_func_t *row, const char *name)
{
    // `enabled_watch` is a null-terminated list of function names; a null row or a null list
    // watches nothing.
    for (const char *const *w = row ? row->enabled_watch : nullptr; w && *w; ++w)
        if (std::strcmp(*w, name) == 0)
            return true;
    return false;
}

void tree_func_changed(const comp_func_t *func, void *user)
{
    auto *source = static_cast<main_menu_source_t *>(user);
    for (auto &o : priv_of(source)->options) {
        const comp_func_t *f = o->kind == TREE_ROW_COMPONENT ? func_of(o.get()) : nullptr;
        // An option is refreshed when its own function changed or when its configuration lists the
        // changed function in `enabled_watch`.
        if (f && (f == func || watches(menu_config_find_func(f->name), func->name)))
            main_menu_option_changed(source, o.get());
    }
}

void tree_prop_changed(const comp_prop_t *prop, const comp_prop_val_t *, void *user)
{
    auto *source = static_cast<main_menu_source_t *>(user);
    for (auto &o : priv_of(source)->options) {
        const comp_prop_t *range = o->kind == TREE_ROW_COMPONENT ? single_range(func_of(o.get())) : nullptr;
        // Options are matched to the changed property by name, and only through their single range
        // property.
        if (range && std::strcmp(range->name, prop->name) == 0)
            main_menu_option_changed(source, o.get());
    }
}

// An option for the row, or NULL when the row has none here.
std::unique_ptr<main_menu_option_t> make_option(const tree_row_t *row, main_menu_source_t *source)
{
    auto o = std::make_unique<main_menu_option_t>();
    o->kind = row->kind;
    o->row = row;
    o->source = source;
    o->ops = &kOps;
    if (const tree_component_ref_t *c = tree_row_component(row)) {
        // Non-function components are logged and skipped rather than shown.
        if (c->type != TREE_COMPONENT_FUNC) {
            LOGMSG(LOG_warn, "main-menu: unsupported component type\n");
            return nullptr;
        }
        const comp_func_t *f = compctrl_find_func(c->name);
        if (!f)
            return nullptr;
        const menu_config_func_t *frow = menu_config_find_func(f->name);
        // A configuration's `available` callback can hide a function from the menu altogether.
        if (frow && frow->available && !frow->available(frow))
            return nullptr;
        o->id = f->name;
        // The function's name stands in for a missing label, just as the uid does for a menu point
        // with no title.
        o->label = f->label ? f->label : f->name;
        if (single_range(f))
            o->ops = &kNumeralOps;
    } else if (const tree_container_t *k = tree_row_container(row)) {
        o->id = k->name;
        o->label = k->label;
    } else if (const char *uid = tree_row_menu_point(row)) {
        const menu_point_t *point = menu_find_menu_point(uid);
        if (!point)
            return nullptr;
        o->id = uid;
        o->label = point->title ? point->title : uid;
    } else {
        return nullptr;
    }
    return o;
}

void tree_source_destroy(main_menu_source_t *source)
{
    if (!source)
        return;
    auto *p = priv_of(source);
    if (p) {
        // The listener lives inside `p` and carries the source, so it is removed before either is
        // freed.
        compctrl_remove_listener(&p->listener);
        delete p;
    }
    delete source;
}

main_menu_source_t *add_options(const void *data)
{
    auto *def = static_cast<const tree_source_def_t *>(data);
    if (!def)
        return nullptr;
    auto *source = new main_menu_source_t{};
    auto *p = new tree_source_private{};
    source->priv = p;
    p->def = def;
    const hw_model model = hw_get_model();
    for (int i = 0; i < def->count; ++i) {
        const tree_row_t *row = &def->rows[i];
        // Rows are filtered first by hardware model and the dev flag, then by their own `visible`
        // callback; rows that fail to resolve are dropped by `make_option`.
        if (!tree_row_offered(row, model, dev_flag))
            continue;
        if (row->visible && !row->visible(row))
            continue;
        if (auto o = make_option(row, source))
            p->options.push_back(std::move(o));
    }
    p->top = def->top_label_image ? ui_resources_image(def->top_label_image) : nullptr;
    p->bottom = def->bottom_label_image ? ui_resources_image(def->bottom_label_image) : nullptr;
    source->provider_uid = "tree";
    source->title = def->title;
    source->uid = def->uid;
    source->tips = kTips;
    source->show_hint = 0;
    source->column_count = column_count;
    source->option_count = option_count;
    source->option_at = option_at;
    source->label_image = label_image;
    // The listener is added only after every option is built, since its callbacks walk the option
    // list.
    p->listener = {tree_prop_changed, tree_func_changed, source};
    compctrl_add_listener(&p->listener);
    return source;
}

const main_menu_provider_t kProvider = {"tree", add_options, tree_source_destroy};

} // namespace

int tree_provider_register(int dev_mode)
{
    dev_flag = dev_mode;
    go_image = ui_resources_image("../graphics/main_menu_option_bg_go.tga");
    edit_image = ui_resources_image("../graphics/main_menu_option_bg_edit.tga");
    return main_menu_add_source_provider(&kProvider);
}
