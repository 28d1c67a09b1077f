/*
 * Runs a menu screen that lets the user pick a look from one look-store folder and bind it to a
 * single smart key, or clear that key. All state lives in the file-scope _l: look_skedit_set_key
 * stores the key, target and folder and rebuilds the rows, and the registered controller table
 * drives show, hide, defaults, events and alpha. Rows are menu items tagged back, look, pager or
 * delete, and each look row carries a look_item in item->user. Pressing a look starts an
 * asynchronous load into the target slot, and the key is bound only from the load callback on
 * success. A marker image sits beside the row whose path matches the slot's loaded look.
 */
#include "app/smartkeys/menu_skedit_look.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/color/look_ctrl.h"
#include "app/looks/lookstore_ctrl.h"
#include "app/menu/menu.h"
#include "app/menu/menu_item.h"
#include "app/menu/menu_item_button.h"
#include "app/menu/menu_item_pager.h"
#include "app/menu/menu_style.h"
#include "app/menu/widget_menubutton.h"
#include "app/smartkeys/menu_smart.h"
#include "app/smartkeys/skedit_common.h"
#include "brenmar/base/log.h"
#include "brenmar/gui/widget_label.h"

namespace
{

constexpr int kFirstY = 141;
// A look's page is its number divided by this, so number 23 is on page 2 (0-based).
constexpr int kPerPage = 11;
constexpr int kPagerY = 654;
// The marker is placed this many pixels left of the matching row, at the same y.
constexpr int kMarkerGap = 46;
constexpr uint32_t kWhite = 0xffffffff, kBlack = 0xff000000;
constexpr int kHelpScreen = 2;

enum tag {
    TAG_BACK = 1,
    TAG_LOOK = 2,
    TAG_DELETE = 3,
    TAG_PAGER = 4,
};

struct look_item {
    std::string name;
    int type = LOOK_TYPE_UNKNOWN;
    int number = 0; // position among the looks
};

// Screen state, kept in the single instance _l; items and privs together own every row and its
// look_item.
struct look_skedit_state {
    const look_skedit_skin_t *skin = nullptr;
    // -1 means no valid key; key_ok then makes the press handlers do nothing.
    int index = -1;
    int target = LOOK_TARGET_SCREEN;
    std::string look_folder;
    // When set_key gets a null folder this is false, and build_items makes no rows at all, not
    // even back.
    bool has_folder = false;
    std::string selected;
    std::string title;
    widget_t *label = nullptr;
    widget_t *marker = nullptr;
    std::vector<menu_item_t *> items;
    std::vector<look_item *> privs;
    menu_item_t *focused = nullptr;
    std::string hint;
    // Counts only look rows actually added, so their numbers run 0..look_count-1 without gaps.
    int look_count = 0;
    int page = 0;
    bool shown = false;
    int alpha = 255;
    int held_button = -1;
    // The key's new look while it loads: bound only once it is in its
    // slot, so that a look that cannot be read leaves the key as it was.
    struct {
        bool waiting = false;
        int index = -1;
        int target = LOOK_TARGET_SCREEN;
        int type = LOOK_TYPE_UNKNOWN;
        std::string path, name, location;
    } binding;
};

look_skedit_state _l;

// Falls back to a default-constructed skin when registration passed null, so callers never check
// the skin pointer itself.
const look_skedit_skin_t &skin()
{
    static const look_skedit_skin_t none{};
    return _l.skin ? *_l.skin : none;
}

bool key_ok() { return _l.index >= 0 && _l.index < kSmartKeyCount; }

look_item *priv_of(menu_item_t *item) { return item ? static_cast<look_item *>(item->user) : nullptr; }

// Compared as a string against slot_path, so the marker and delete only match when both give the
// same folder + "/" + name form.
std::string item_path(const look_item &l) { return _l.look_folder + "/" + l.name; }

// Empty unless the slot's look state is 1; an empty result hides the marker and stops delete from
// unloading.
std::string slot_path()
{
    if (look_ctrl_get_look_state(_l.target) != 1)
        return "";
    char path[kLookPathMax];
    look_ctrl_get_look_path(_l.target, path, sizeof(path));
    return path;
}

void navigate_previous(menu_item_t *, const struct event *);
void navigate_next(menu_item_t *, const struct event *);
void back_pressed(menu_item_t *, const struct event *);
void look_item_pressed(menu_item_t *, const struct event *);
void delete_pressed(menu_item_t *, const struct event *);
void redraw();
void layout();

// Takes ownership of priv: if the item is null, priv is deleted here and null is returned, which
// build_items uses to count only added rows. Every added item shares the same up/down navigation.
menu_item_t *add_item(menu_item_t *item, int tag, int inset, look_item *priv)
{
    if (!item) {
        delete priv;
        return nullptr;
    }
    item->tag = tag;
    item->x_offset = inset;
    item->user = priv;
    item->navigate_previous = navigate_previous;
    item->navigate_next = navigate_next;
    if (priv)
        _l.privs.push_back(priv);
    _l.items.push_back(item);
    return item;
}

// Clamps the page to the last one before choosing rows: 23 looks give last page (22/11)=2, and 0
// looks give 0. Non-look rows are always shown.
void refresh_visibility()
{
    const int last = _l.look_count > 0 ? (_l.look_count - 1) / kPerPage : 0;
    _l.page = std::min(_l.page, last);
    for (menu_item_t *item : _l.items)
        item->shown = item->tag != TAG_LOOK || priv_of(item)->number / kPerPage == _l.page ? 1 : 0;
}

// Only reached when a pager exists, so look_count is at least 12 here; 12 looks give 2 pages.
int pager_count(menu_item_t *) { return (_l.look_count - 1) / kPerPage + 1; }
int pager_current(menu_item_t *) { return _l.page + 1; }
void pager_set(menu_item_t *, int page)
{
    // Pages arrive 1-based: with 23 looks, page 3 passes since 2*11=22 < 23, and page 4 is refused
    // since 44 >= 23.
    if ((page - 1) * kPerPage >= _l.look_count || page < 1)
        return;
    _l.page = page - 1;
    refresh_visibility();
    layout();
    if (_l.shown)
        redraw();
}
const menu_item_pager_ops_t kPagerOps = {pager_count, pager_current, pager_set};

// Rows go in the order back, looks in node-list order, pager, delete, which layout and focus
// search rely on. Nodes that are not items or whose button fails are skipped without using up a
// number.
void build_items()
{
    if (!_l.has_folder)
        return;
    const look_skedit_skin_t &s = skin();
    if (menu_item_t *back = skedit_button(50, 36, s.back_black_clear, s.back_clear)) {
        menu_item_menubutton_set_ops(back, back_pressed);
        add_item(back, TAG_BACK, 0, nullptr);
    }
    _l.look_count = 0;
    if (linked_list_t *nodes = lookstore_ctrl_get_nodes(_l.look_folder.c_str())) {
        for (linked_node_t *n = nodes->head; n; n = n->next) {
            const auto *node = static_cast<const lookstore_node_t *>(n->data);
            if (!node->is_item)
                continue;
            menu_item_t *item = skedit_button(232, 36, s.skedit_lut, s.skedit_lut_hl);
            if (!item)
                continue;
            // Label 0 is black text and label 1 white; both show the node's label, or its name
            // when it has none.
            menubutton_widget_set_label(item->widget, 0, s.font20, WIDGET_H_ALIGN_LEFT, 10, 0, 0, 0, kBlack, "%s",
                                        node->label ? node->label : node->name);
            menubutton_widget_set_label(item->widget, 1, s.font20, WIDGET_H_ALIGN_LEFT, 10, 0, 0, 0, kWhite, "%s",
                                        node->label ? node->label : node->name);
            menu_item_menubutton_set_ops(item, look_item_pressed);
            auto *priv = new look_item{node->name, node->type, _l.look_count};
            if (add_item(item, TAG_LOOK, 0, priv))
                ++_l.look_count;
        }
        lookstore_ctrl_free_nodes(nodes);
    }
    // A pager is added only when the looks need more than one page.
    if (_l.look_count > kPerPage) {
        menu_item_t *pager = menu_item_pager_create(0, s.font20, s.skedit_pager_bg, s.skedit_pager_bg_hl,
                                                    s.skedit_pager_forward, s.skedit_pager_back, kWhite);
        menu_item_pager_set_ops(pager, &kPagerOps);
        add_item(pager, TAG_PAGER, -30, nullptr);
    }
    if (menu_item_t *del = skedit_delete_button(s.sk_delete, s.font20)) {
        menu_item_menubutton_set_ops(del, delete_pressed);
        add_item(del, TAG_DELETE, 0, nullptr);
    }
    refresh_visibility();
    for (menu_item_t *item : _l.items)
        menu_item_refresh(item);
}

// Drops widget focus before the focused item is freed, and deletes each look_item only after the
// items that point at it.
void free_items()
{
    if (_l.focused)
        widget_focus(_l.focused->widget, 0);
    _l.focused = nullptr;
    for (menu_item_t *item : _l.items)
        menu_item_free(item);
    _l.items.clear();
    for (look_item *p : _l.privs)
        delete p;
    _l.privs.clear();
}

// Back, delete and pager have fixed places, with the pager shifted by its -30 inset; shown look
// rows stack from kFirstY, each y taken from skedit_place_row. Hidden rows keep their old place
// and are disabled in redraw.
void layout()
{
    int y = kFirstY;
    for (menu_item_t *item : _l.items) {
        if (item->tag == TAG_BACK)
            widget_move(item->widget, kSkeditColumnX, kSkeditBackY);
        else if (item->tag == TAG_DELETE)
            widget_move(item->widget, kSkeditColumnX, kSkeditDeleteY);
        else if (item->tag == TAG_PAGER)
            widget_move(item->widget, kSkeditColumnX + item->x_offset, kPagerY);
        else if (item->shown)
            y = skedit_place_row(item, y);
    }
}

// Stops when skedit_move_focus reports false; otherwise the hint is cleared and, for a look row,
// becomes the look's display path. It reaches the menu only while shown.
void focus(menu_item_t *item)
{
    if (!skedit_move_focus(&_l.focused, item))
        return;
    _l.hint.clear();
    if (!item)
        return;
    if (const look_item *l = priv_of(item)) {
        char text[kLookPathMax];
        lookstore_ctrl_get_display_path(item_path(*l).c_str(), 0, text, sizeof(text));
        _l.hint = text;
    }
    if (_l.shown)
        menu_set_hint(_l.hint.empty() ? nullptr : _l.hint.c_str());
}

void move_focus(int delta)
{
    if (menu_item_t *next = skedit_next_shown(_l.items, _l.focused, delta))
        focus(next);
}

void navigate_previous(menu_item_t *, const struct event *) { move_focus(-1); }
void navigate_next(menu_item_t *, const struct event *) { move_focus(1); }

// With nothing focused, the first visible look row is focused, or else the first item. Item alpha
// is menu alpha times item alpha over 255, so 128 and 128 give 64. The marker shows only when the
// loaded look's row is on the current page.
void redraw()
{
    if (!_l.focused) {
        const auto first_look = std::find_if(_l.items.begin(), _l.items.end(),
                                             [](menu_item_t *i) { return i->tag == TAG_LOOK && i->shown; });
        if (first_look != _l.items.end())
            focus(*first_look);
        else if (!_l.items.empty())
            focus(_l.items.front());
    }
    widget_enable(_l.label, 1);
    if (_l.shown)
        menu_set_hint(_l.hint.empty() ? nullptr : _l.hint.c_str());
    widget_enable(_l.marker, 0);
    const std::string on = slot_path();
    for (menu_item_t *item : _l.items) {
        widget_set_alpha(item->widget, static_cast<uint8_t>(_l.alpha * item->alpha / 255));
        widget_enable(item->widget, item->shown);
        const look_item *l = priv_of(item);
        if (l && item->shown && !on.empty() && item_path(*l) == on) {
            int x = 0, y = 0, w = 0, h = 0;
            widget_get_location(item->widget, &x, &y, &w, &h);
            widget_move(_l.marker, x - kMarkerGap, y);
            widget_enable(_l.marker, 1);
        }
    }
}

void to_smart()
{
    smart_set_mode(SMART_MODE_NORMAL);
    menu_controller_set_active("smart");
}

void back_pressed(menu_item_t *, const struct event *) { to_smart(); }

// Binds from the copies in binding, not from _l, so the key chosen at press time is the one bound.
// A failed load logs and leaves the key as it was; after deinit waiting is false, so a late
// callback does nothing.
void selected_look_loaded(int loaded, void *)
{
    if (!_l.binding.waiting)
        return;
    _l.binding.waiting = false;
    if (!loaded) {
        LOGMSG(LOG_err, "menu-skedit-look: failed to load selected look\n");
        return;
    }
    const auto &b = _l.binding;
    if (sk_look_info_t *info = sk_look_info_new(b.path.c_str(), b.type, b.target, b.name.c_str(), b.location.c_str())) {
        smart_assign_look(b.index, info);
        sk_look_info_free(info);
    }
    if (_l.shown)
        redraw();
}

// Records the name for delete_pressed and fills binding before the load starts; waiting is set
// only once the load call is accepted, and a refused call logs and leaves waiting false.
void look_item_pressed(menu_item_t *item, const struct event *)
{
    const look_item *l = priv_of(item);
    if (!l || !key_ok())
        return;
    _l.selected = l->name;
    const std::string path = item_path(*l);
    // The short forms: key labels are cut to a little over 180 pixels.
    char name[1024];
    char location[kLookPathMax];
    lookstore_ctrl_get_display_name(path.c_str(), 0, name, sizeof(name));
    lookstore_ctrl_get_display_path(_l.look_folder.c_str(), 0, location, sizeof(location));
    // A choice of ours still loading is replaced, which ends it at once: it
    // must not bind this one.
    _l.binding.waiting = false;
    _l.binding.index = _l.index;
    _l.binding.target = _l.target;
    _l.binding.type = l->type;
    _l.binding.path = path;
    _l.binding.name = name;
    _l.binding.location = location;
    if (look_ctrl_load_look_then(_l.target, path.c_str(), selected_look_loaded, nullptr) != 0) {
        LOGMSG(LOG_err, "menu-skedit-look: failed to load selected look\n");
        return;
    }
    _l.binding.waiting = true;
    redraw();
}

// Unloads the slot only when it holds this screen's selected look, then clears the key, returns to
// the smart menu and flashes it; index is copied first.
void delete_pressed(menu_item_t *, const struct event *)
{
    if (!key_ok())
        return;
    const int index = _l.index;
    if (!_l.selected.empty() && slot_path() == _l.look_folder + "/" + _l.selected)
        look_ctrl_set_look(_l.target, nullptr);
    smart_clear_key(index);
    to_smart();
    smart_flash_key(index);
}

// ---- controller slots and listeners ----

int look_skedit_handle_event(const struct event *e)
{
    return skedit_event(_l.index, &_l.held_button, _l.focused, to_smart, e);
}

// Repeated calls do nothing. Show builds no rows, so rows exist only after set_key or a store
// change has rebuilt them.
void look_skedit_show()
{
    if (_l.shown)
        return;
    _l.shown = true;
    menu_show_tips(kHelpScreen);
    redraw();
    smart_set_mode(SMART_MODE_SINGLE);
    smart_set_single_key(_l.index);
    skedit_smart_show(true);
    menu_set_title(_l.title.c_str());
}

// Frees every row; focus is cleared first because _l.focused points into them.
void look_skedit_hide()
{
    focus(nullptr);
    _l.hint.clear();
    free_items();
    widget_enable(_l.label, 0);
    widget_enable(_l.marker, 0);
    menu_set_title(nullptr);
    menu_set_hint(nullptr);
    skedit_smart_show(false);
    _l.shown = false;
    _l.held_button = -1;
}

// Returns to the first page and drops focus, so the next redraw focuses the first look on it.
void look_skedit_set_defaults()
{
    _l.page = 0;
    refresh_visibility();
    for (menu_item_t *item : _l.items)
        menu_item_refresh(item);
    layout();
    if (_l.shown)
        redraw();
    focus(nullptr);
}

// Focus is cleared before freeing, as the focused item would otherwise outlive its row.
void rebuild()
{
    focus(nullptr);
    free_items();
    build_items();
    layout();
    if (_l.shown)
        redraw();
}

// Rebuilds only when a folder has been set, as build_items makes nothing without one.
void stores_changed(void *)
{
    if (_l.has_folder)
        rebuild();
}

void look_changed(void *)
{
    if (_l.shown)
        redraw();
}

// Out-of-range values are clamped, so 300 becomes 255 and -5 becomes 0.
void look_skedit_set_alpha(int alpha)
{
    _l.alpha = std::clamp(alpha, 0, 255);
    widget_set_alpha(_l.label, static_cast<uint8_t>(_l.alpha));
    widget_set_alpha(_l.marker, static_cast<uint8_t>(_l.alpha));
    for (menu_item_t *item : _l.items)
        widget_set_alpha(item->widget, static_cast<uint8_t>(_l.alpha * item->alpha / 255));
}

int look_skedit_init()
{
    // The marker takes the size of the assign image's surface, or 36 by 36 without one.
    image_t *mark = skin().sk_assign;
    _l.marker = widget_create(0, 0, mark && mark->surface ? mark->surface->w : 36,
                              mark && mark->surface ? mark->surface->h : 36);
    _l.label = label_widget_create(232, 36);
    // If either widget fails, both are deleted and no listeners are added.
    if (!_l.marker || !_l.label) {
        widget_delete(_l.marker);
        widget_delete(_l.label);
        _l.marker = _l.label = nullptr;
        return -1;
    }
    if (mark)
        widget_add_image(_l.marker, 0, 0, mark);
    menu_style_label(_l.label);
    widget_move(_l.label, kSkeditColumnX, 95);
    look_ctrl_add_listener(look_changed, nullptr);
    lookstore_ctrl_add_listener(nullptr, stores_changed, nullptr);
    return 0;
}

// Listeners go first, then waiting is cleared so any pending load callback does nothing.
void look_skedit_deinit()
{
    look_ctrl_remove_listener(look_changed);
    lookstore_ctrl_remove_listener(stores_changed);
    _l.binding.waiting = false;
    free_items();
    widget_delete(_l.marker);
    widget_delete(_l.label);
    _l.marker = _l.label = nullptr;
    _l.look_folder.clear();
    _l.has_folder = false;
    _l.selected.clear();
    _l.title.clear();
    _l.hint.clear();
    _l.index = -1;
    _l.shown = false;
}

// The name here must match the one register looks up.
menu_controller_t look_skedit_ctrl = {"look_skedit_menu",
                                      "Edit Look Smart Key",
                                      look_skedit_init,
                                      look_skedit_deinit,
                                      look_skedit_show,
                                      look_skedit_hide,
                                      look_skedit_set_defaults,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      look_skedit_handle_event,
                                      nullptr,
                                      nullptr,
                                      look_skedit_set_alpha};

} // namespace

// Returns 0 only when the lookup finds this exact table.
int look_skedit_menu_register(const look_skedit_skin_t *skin)
{
    _l.skin = skin;
    menu_register_controller(&look_skedit_ctrl);
    return menu_find_controller("look_skedit_menu") == &look_skedit_ctrl ? 0 : -1;
}

void look_skedit_menu_unregister(void) { menu_unregister_controller(&look_skedit_ctrl); }

// An out-of-range index is stored as -1, and a null folder leaves the screen with no rows. The
// title uses the folder's display path, and the page resets before rebuild.
void look_skedit_set_key(int index, int target, const char *folder, const char *file)
{
    _l.index = index >= 0 && index < kSmartKeyCount ? index : -1;
    _l.target = target;
    _l.has_folder = folder != nullptr;
    _l.look_folder = folder ? folder : "";
    _l.selected = file ? file : "";
    char display[kLookPathMax];
    lookstore_ctrl_get_display_path(_l.look_folder.c_str(), 0, display, sizeof(display));
    _l.title = std::string("Edit \"") + display + "\" Smart Key";
    if (_l.label)
        label_widget_set_label(_l.label, skin().font20, WIDGET_H_ALIGN_LEFT, widget_insets{10, 0, 10, 0}, kWhite, "%s",
                               display);
    _l.page = 0;
    rebuild();
}
