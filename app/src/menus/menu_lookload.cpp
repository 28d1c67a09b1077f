/*
 * Runs the "Load Look" menu, which lists the looks of one store folder and loads one on the target
 * slot when its row is pressed. The list pages through up to kPerPage looks at a time, reusing one
 * set of rows. Holding a row offers to copy it (sdcard folders) or delete it, and an assign mode
 * binds a look to a smart key. All state lives in the single `_l`: registration installs the
 * controller, init creates the widgets and listeners, set_folder and show rebuild the rows through
 * read_rows, build_items and layout, and update_view redraws everything from that state. Events
 * reach the hold, assign or item handlers through lookload_handle_event, while store and look
 * listeners rebuild or redraw.
 */
#include "app/menus/menu_lookload.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/bindings/smart_keys.h"
#include "app/color/look_ctrl.h"
#include "app/looks/lookstore_ctrl.h"
#include "app/menu/menu.h"
#include "app/menu/menu_hold.h"
#include "app/menu/menu_item_button.h"
#include "app/menu/menu_item_pager.h"
#include "app/menu/menu_style.h"
#include "app/menu/widget_hold_hint.h"
#include "app/menu/widget_menubutton.h"
#include "app/menus/skassign.h"
#include "app/ui/confirm_ctrl.h"
#include "app/ui/widgets/widget_box.h"
#include "app/ui/widgets/widget_parts.h"
#include "brenmar/base/log.h"
#include "brenmar/gui/widget_label.h"
#include "brenmar/gui/widget_text.h"

namespace
{

// Item kinds: layout, list_position and focus restoring switch on these, and only TAG_LOOK items
// carry a place in `user`.
enum tag { TAG_BACK = 1, TAG_LOOK = 3, TAG_ASSIGN = 4, TAG_PAGER = 5 };

// Rows per page: page p shows looks p*11 to p*11+10, so 25 looks make 3 pages and the last one
// shows looks 22 to 24.
constexpr int kPerPage = 11;
constexpr int kColumnX = 524;
constexpr uint32_t kWhite = 0xffffffff;
// Tip screens passed to menu_show_tips by update_view: 5 in assign mode, 8 otherwise.
constexpr int kTipsNormal = 8, kTipsAssign = 5;

// A look of the folder. The folder may hold tens of thousands: the menu
// keeps these records for all of them and rows (items with widgets) for
// one page only, which show the page's looks.
struct look_row {
    // File name inside the folder; path_of joins it to the folder, and it is the key that keeps
    // focus across rebuilds.
    std::string file;
    std::string label;
    int type = LOOK_TYPE_UNKNOWN;
};

// Shared by every function of the menu; the order of `items` (set by build_items) is what
// list_position and at_list_position count on.
struct lookload_state {
    lookload_skin_t skin{};
    bool registered = false;
    // With no folder, read_rows yields no rows and stores_changed does not rebuild.
    std::string folder; // empty: none
    int target = LOOK_TARGET_SCREEN;
    std::vector<look_row> rows;
    // Back, one row for each place of a page, pager, "New Smart Key".
    std::vector<menu_item_t *> items;
    // Points into `items`, so free_items nulls it; focus_file and focus_text are cached by
    // set_focus and outlive a rebuild.
    menu_item_t *focus = nullptr;
    std::string focus_file, focus_text;
    // The look whose load, once it is on the slot, starts the preview.
    std::string preview_file;
    // `looks` equals rows.size() after read_rows; `page` counts from 0 while the pager shows it
    // from 1.
    int looks = 0, page = 0;
    // assign sends every event to the assigner; assign_only makes leaving go back to the main
    // menu; preview shows only the focused row; shown gates every redraw.
    bool assign = false, assign_only = false, preview = false, shown = false;
    // Base opacity 0 to 255, scaled by each item's own alpha when applied.
    int alpha = 255;
    menu_hold hold;
    // Set once a hold is armed, so that the release ending it does not also press the row.
    bool swallow = false;
    std::string copy_dest;
    std::string dialog_path; // the look a copy or delete dialog asks about
    skassign_handler assigner;
    widget_t *panel = nullptr, *info = nullptr, *top_back = nullptr, *on_label = nullptr, *marker = nullptr;
    widget_t *folder_label = nullptr;
    widget_t *sides[2] = {}, *hints[2] = {};
};

// One state for the one controller this file registers.
lookload_state _l;

// The place on the page of a look row (0 to kPerPage - 1).
int place_of(const menu_item_t *item) { return static_cast<int>(reinterpret_cast<intptr_t>(item->user)); }

// The index in the folder of the look a row shows, -1 when it shows none
// on this page.
int index_of(const menu_item_t *item)
{
    if (!item || item->tag != TAG_LOOK)
        return -1;
    // Page 2, place 4 gives look 26; with 25 rows that is past the end, so the row shows nothing
    // and is hidden.
    const int k = _l.page * kPerPage + place_of(item);
    return k < static_cast<int>(_l.rows.size()) ? k : -1;
}

const look_row *row_of(const menu_item_t *item)
{
    const int k = index_of(item);
    return k < 0 ? nullptr : &_l.rows[static_cast<size_t>(k)];
}

std::string path_of(const look_row *r) { return _l.folder + "/" + r->file; }

bool starts_with(const std::string &s, const char *prefix) { return s.rfind(prefix, 0) == 0; }

// Only true when the slot reports state 1, the slot's look type matches the row's, and the slot's
// path equals this folder's path for the row.
bool look_on(const look_row *r)
{
    if (!r || look_ctrl_get_look_state(_l.target) != 1 || look_ctrl_get_look_type(_l.target) != r->type)
        return false;
    char path[kLookPathMax] = "";
    look_ctrl_get_look_path(_l.target, path, sizeof(path));
    return path_of(r) == path;
}

void update_view();
// Every state change goes through this, so a hidden menu never touches the screen.
void redraw_if_shown()
{
    if (_l.shown)
        update_view();
}

// ---- dialogs ----

const char *const kCopyOptions[] = {"Cancel", "Copy"};
const char *const kDeleteOptions[] = {"Cancel", "Delete"};
// Filled by offer_copy right before the copy dialog opens; copy_req refers to this buffer.
char copy_message[512];

void copy_result(int option);
void delete_result(int option);

// copy_result and delete_result take option 1 ("Copy" or "Delete") as the confirmation.
const confirm_ctrl_request copy_req = {"Copy Look?", copy_message, kCopyOptions, 2, 1, copy_result};
const confirm_ctrl_request delete_req = {
    "Delete Look?", "Are you sure you would like to delete this look?", kDeleteOptions, 2, 1, delete_result};

void copy_result(int option)
{
    // The path was taken when the dialog opened: a rebuild of the list
    // meanwhile must not make it copy another look.
    const std::string source = _l.dialog_path, dest = "internal_copied/" + _l.copy_dest;
    _l.dialog_path.clear();
    _l.copy_dest.clear();
    // Cancel, or a path already cleared, does nothing; the state was cleared above either way.
    if (option != 1 || source.empty())
        return;
    const int r = lookstore_ctrl_copy_node(source.c_str(), dest.c_str());
    // A negative result is a failure; no-space and file errors get their own notice text, any
    // other one the generic text.
    if (r < 0) {
        LOGMSG(LOG_err, "lookload-menu: failed to copy '%s'\n", source.c_str());
        confirm_ctrl_notice("Copy Failed", r == LOOK_ERR_NO_SPACE ? "There was not enough space to store the look."
                                           : r == LOOK_ERR_FILE   ? "A file operation error occured when attempting to "
                                                                    "copy the file."
                                                                  : "The file could not be copied.");
    }
}

void delete_result(int option)
{
    // As with copying, the path is the one captured when the dialog opened and is cleared before
    // acting.
    const std::string path = _l.dialog_path;
    _l.dialog_path.clear();
    if (option != 1 || path.empty())
        return;
    const int r = lookstore_ctrl_delete_node(path.c_str());
    if (r < 0) {
        LOGMSG(LOG_err, "lookload-menu: failed to delete '%s': %s\n", path.c_str(), look_result_text(r));
        confirm_ctrl_notice("Delete Failed", "The file could not be deleted.");
    }
}

// The first free name for a copy of `file` in "internal_copied": the name
// itself, then base_1.ext up to base_9999.ext. Empty when none is free.
std::string copy_destination(const std::string &file)
{
    // For "sunset.cube" the base is "sunset" and the extension "cube"; if "sunset.cube" exists the
    // next tries are "sunset_1.cube", "sunset_2.cube", and so on.
    const size_t dot = file.rfind('.');
    const std::string base = dot == std::string::npos ? file : file.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : file.substr(dot + 1);
    // Very long names or extensions are refused outright, and the first free name is refused too
    // if it reaches 512 characters, the size of copy_message.
    if (file.size() >= 4096 || ext.size() > 127)
        return "";
    for (int n = 0; n <= 9999; n++) {
        const std::string name = n == 0 ? base + "." + ext : base + "_" + std::to_string(n) + "." + ext;
        if (lookstore_ctrl_path_exists(("internal_copied/" + name).c_str()))
            continue;
        return name.size() < 512 ? name : "";
    }
    return "";
}

void offer_copy(const look_row *r)
{
    _l.copy_dest = copy_destination(r->file);
    // Without a free name no dialog is shown and only a log line remains.
    if (_l.copy_dest.empty()) {
        LOGMSG(LOG_err, "menu-lookload: failed to find copy destination name\n");
        return;
    }
    // Captured now so copy_result copies this look even if the list is rebuilt while the dialog is
    // up.
    _l.dialog_path = path_of(r);
    snprintf(copy_message, sizeof(copy_message), "This look will be copied to \"Stored from SD\" with the name \"%s\"",
             _l.copy_dest.c_str());
    confirm_ctrl_present(&copy_req);
}

// ---- items ----

void free_items()
{
    // `user` is cleared before each item is freed, and focus is nulled because it points into this
    // list.
    for (menu_item_t *item : _l.items) {
        item->user = nullptr;
        menu_item_free(item);
    }
    _l.items.clear();
    _l.focus = nullptr;
}

// Back, pager and link are always visible; a look row only when its place holds a look on the
// current page.
bool item_visible(const menu_item_t *item) { return item->tag != TAG_LOOK || index_of(item) >= 0; }

// The rows show the looks of the current page.
void label_rows()
{
    // Rows past the last look keep their old labels, but item_visible hides them.
    for (menu_item_t *item : _l.items)
        if (const look_row *r = row_of(item))
            menubutton_widget_set_label(item->widget, 0, _l.skin.label_font, WIDGET_H_ALIGN_LEFT, 10, 30, 0, 0, kWhite,
                                        "%s", r->label.c_str());
}

// A null item or one that is not a look leaves focus_file and focus_text empty, so update_view
// shows no hint.
void set_focus(menu_item_t *item)
{
    _l.focus = item;
    _l.focus_file.clear();
    _l.focus_text.clear();
    if (const look_row *r = row_of(item)) {
        _l.focus_file = r->file;
        char text[kLookPathMax] = "";
        lookstore_ctrl_get_display_path(path_of(r).c_str(), 1, text, sizeof(text));
        _l.focus_text = text;
    }
}

void move_focus(int dir)
{
    // Does nothing if focus is not in the list or the walk reaches either end; hidden rows are
    // skipped.
    auto it = std::find(_l.items.begin(), _l.items.end(), _l.focus);
    if (it == _l.items.end())
        return;
    for (long i = (it - _l.items.begin()) + dir; i >= 0 && i < static_cast<long>(_l.items.size()); i += dir)
        if (item_visible(_l.items[i])) {
            // Moving away drops a pending preview, so a load that finishes later does not start
            // one on the old row.
            _l.preview_file.clear();
            set_focus(_l.items[i]);
            redraw_if_shown();
            return;
        }
}

void scroll_previous(menu_item_t *, const struct event *) { move_focus(-1); }
void scroll_next(menu_item_t *, const struct event *) { move_focus(1); }

// A null item passes straight through, so callers can test the result of a create call in one
// step; each item gets the wheel handlers.
menu_item_t *add_item(menu_item_t *item, int tag)
{
    if (!item)
        return nullptr;
    item->tag = tag;
    item->navigate_previous = scroll_previous;
    item->navigate_next = scroll_next;
    _l.items.push_back(item);
    return item;
}

void back_pressed(menu_item_t *, const struct event *) { menu_controller_set_active("main_menu"); }

// Pressing the row of the look already on the slot unloads it; any other row loads its look.
void look_pressed(menu_item_t *item, const struct event *)
{
    const look_row *r = row_of(item);
    if (!r || !item_visible(item))
        return;
    if (look_on(r)) {
        look_ctrl_set_look(_l.target, nullptr);
        return;
    }
    const std::string path = path_of(r);
    // The preview waits for the look to be on: a file that does not load
    // leaves the list, and the look on the slot, as they were.
    if (_l.target == LOOK_TARGET_SCREEN && !_l.preview)
        _l.preview_file = r->file;
    look_ctrl_load_look(_l.target, path.c_str());
}

void assign_pressed(menu_item_t *, const struct event *)
{
    _l.assign = true;
    redraw_if_shown();
}

// With 25 looks this is 24 / 11 + 1 = 3; the pager exists only when there are more than 11 looks.
int pager_count(menu_item_t *) { return (_l.looks - 1) / kPerPage + 1; }
int pager_current(menu_item_t *) { return _l.page + 1; }
void layout();
// The page's rows take the places of the last page's, so that every row the
// wheel can reach is one on the screen.
void pager_set(menu_item_t *, int page)
{
    // Rejects pages outside 1 to the last: with 25 looks, page 4 starts at 33 and is refused,
    // while page 3 starts at 22 and is taken.
    if ((page - 1) * kPerPage >= _l.looks || page < 1)
        return;
    _l.page = page - 1;
    label_rows();
    layout();
    redraw_if_shown();
}
const menu_item_pager_ops_t kPagerOps = {pager_count, pager_current, pager_set};

void read_rows()
{
    // Only item nodes become rows; other nodes are skipped, and a missing short label falls back
    // to the name.
    _l.rows = {}; // its memory too: a folder may hold tens of thousands
    linked_list_t *nodes = _l.folder.empty() ? nullptr : lookstore_ctrl_get_nodes(_l.folder.c_str());
    for (linked_node_t *n = nodes ? nodes->head : nullptr; n; n = n->next) {
        const auto *node = static_cast<const lookstore_node_t *>(n->data);
        if (node->is_item)
            _l.rows.push_back({node->name, node->short_label ? node->short_label : node->name, node->type});
    }
    lookstore_ctrl_free_nodes(nodes);
    // `looks` is what paging, list positions and the pager count read.
    _l.looks = static_cast<int>(_l.rows.size());
}

// Builds the items in this order: back, up to 11 look rows, the pager only above 11 looks, then
// the assign link only when there is a look. The rows are built once per folder and relabelled per
// page.
void build_items()
{
    free_items();
    read_rows();
    if (menu_item_t *back = add_item(menu_item_menubutton_create(50, 36), TAG_BACK)) {
        menu_style_menubutton(back->widget);
        menubutton_widget_set_image(back->widget, 0, _l.skin.back);
        menu_item_menubutton_set_ops(back, back_pressed);
    }
    for (int place = 0; place < std::min(_l.looks, kPerPage); ++place) {
        menu_item_t *item = add_item(menu_item_menubutton_create(232, 36), TAG_LOOK);
        if (!item)
            continue;
        menu_style_menubutton(item->widget);
        menubutton_widget_set_image(item->widget, 0, _l.skin.lut);
        menu_item_menubutton_set_ops(item, look_pressed);
        item->user = reinterpret_cast<void *>(static_cast<intptr_t>(place));
    }
    if (_l.looks > kPerPage) {
        menu_item_t *pager = menu_item_pager_create(0, _l.skin.label_font, _l.skin.pager_bg, nullptr,
                                                    _l.skin.pager_forward, _l.skin.pager_back, kWhite);
        if (add_item(pager, TAG_PAGER)) {
            pager->x_offset = -30;
            menu_item_pager_set_ops(pager, &kPagerOps);
            menu_item_refresh(pager);
        }
    }
    if (_l.looks > 0) {
        if (menu_item_t *link = add_item(skassign_link_button(_l.skin.label_font, _l.skin.link), TAG_ASSIGN))
            menu_item_menubutton_set_ops(link, assign_pressed);
    }
    // Falls back to page 0 when the folder shrank below the current page: page 2 starts at 22, so
    // with 20 looks it resets; with no looks max(…, 1) keeps page 0.
    if (_l.page * kPerPage >= std::max(_l.looks, 1))
        _l.page = 0;
    label_rows();
}

// The row that shows look `k` of the folder, turning to its page.
menu_item_t *row_showing(int k)
{
    // Only relabels; since the visible rows change with the page, callers lay out afterwards.
    _l.page = k / kPerPage;
    label_rows();
    for (menu_item_t *item : _l.items)
        if (item->tag == TAG_LOOK && place_of(item) == k % kPerPage)
            return item;
    return nullptr;
}

// Where an item stands in the whole list, every look counted: back, the
// looks, pager, "New Smart Key".
long list_position(const menu_item_t *item)
{
    if (!item)
        return 0;
    if (item->tag == TAG_LOOK)
        return 1 + index_of(item);
    const long i = std::find(_l.items.begin(), _l.items.end(), item) - _l.items.begin();
    return i == 0 ? 0 : i - std::min(_l.looks, kPerPage) + _l.looks;
}

// The item at a place of the whole list, looks and all (at most the last,
// at least the first).
menu_item_t *at_list_position(long position)
{
    // Same example: total is 14 - 11 + 25 = 28, and position 26 gives item 26 - 25 + 11 = 12, the
    // pager. Clamping puts a position past the end after a shrink on the last item.
    const long total = static_cast<long>(_l.items.size()) - std::min(_l.looks, kPerPage) + _l.looks;
    if (total <= 0)
        return nullptr;
    position = std::clamp<long>(position, 0, total - 1);
    if (position >= 1 && position <= _l.looks)
        return row_showing(static_cast<int>(position - 1));
    const long i = position == 0 ? 0 : position - _l.looks + std::min(_l.looks, kPerPage);
    return _l.items[static_cast<size_t>(i)];
}

// Rebuilds the rows and puts the focus back on the same row: by tag, by
// file name for a look, else by position.
void rebuild_keeping_focus()
{
    // Tag, position and file are taken before build_items frees the items, and list_position must
    // read the old page and items.
    const int tag = _l.focus ? _l.focus->tag : -1;
    const long position = list_position(_l.focus);
    const std::string file = _l.focus_file;
    build_items();
    _l.focus = nullptr;
    // A look is found again by file name, since rows may reorder; a deleted look falls through to
    // its old position, which then names the next look.
    if (tag == TAG_LOOK) {
        for (size_t k = 0; k < _l.rows.size(); ++k)
            if (_l.rows[k].file == file) {
                set_focus(row_showing(static_cast<int>(k)));
                break;
            }
    } else if (tag >= 0) {
        for (menu_item_t *item : _l.items)
            if (item->tag == tag) {
                set_focus(item);
                break;
            }
    }
    // With no focus before (tag -1) focus stays null, and update_view later picks the first
    // visible look.
    if (!_l.focus && tag >= 0)
        set_focus(at_list_position(position));
}

void layout()
{
    // Visible look rows stack downward from y 141, each taking its height plus 10; hidden rows
    // take no space, and the other items have fixed places.
    int y = 141;
    for (menu_item_t *item : _l.items) {
        switch (item->tag) {
        case TAG_BACK: widget_move(item->widget, kColumnX, 49); break;
        case TAG_PAGER: widget_move(item->widget, kColumnX + item->x_offset, 654); break;
        case TAG_ASSIGN: widget_move(item->widget, kColumnX, 700); break;
        case TAG_LOOK:
            if (item_visible(item)) {
                widget_move(item->widget, kColumnX + item->x_offset, y);
                y += item->widget->h + 10;
            }
            break;
        default: break;
        }
    }
}

// ---- view ----

void set_tips(int screen)
{
    // Shows the screen's tip set, then turns off all six named tips; update_view enables those
    // that fit the current mode.
    menu_show_tips(screen);
    for (const char *tip : {"select", "hold", "stored", "skassign", "preview1", "preview2"})
        menu_tip_enable(tip, 0);
}

void show_hold_hints(image_t *image)
{
    for (widget_t *h : _l.hints) {
        hold_hint_widget_set_image(h, image);
        widget_enable(h, 1);
    }
    for (widget_t *s : _l.sides)
        widget_enable(s, 1);
}

void place_on_label(menu_item_t *item)
{
    const look_row *r = row_of(item);
    if (!r || !item_visible(item) || !look_on(r))
        return;
    // The ON label sits 252 pixels right of the row, level with it.
    widget_move(_l.on_label, item->widget->x + 252, item->widget->y);
    widget_enable(_l.on_label, 1);
}

// Disables every optional widget, then enables them again for one of three modes: preview, assign
// or normal list. With no focus it takes the first visible look row, else the first item (back).
void update_view()
{
    set_tips(_l.assign ? kTipsAssign : kTipsNormal);
    if (!_l.focus) {
        for (menu_item_t *item : _l.items)
            if (item->tag == TAG_LOOK && item_visible(item)) {
                set_focus(item);
                break;
            }
        if (!_l.focus && !_l.items.empty())
            set_focus(_l.items.front());
    }
    widget_enable(_l.on_label, 0);
    widget_enable(_l.marker, 0);
    // The info text appears only for an empty internal_copied folder.
    widget_enable(_l.info, _l.folder == "internal_copied" && _l.looks == 0);
    for (widget_t *w : _l.sides)
        widget_enable(w, 0);
    for (widget_t *w : _l.hints)
        widget_enable(w, 0);
    menu_set_hint(nullptr);
    // Assign mode dims the items: alpha 255 gives 176, alpha 128 gives 176 * 128 / 255 = 88.
    const int item_alpha = _l.assign ? 176 * _l.alpha / 255 : _l.alpha;
    // Preview shows only the focused item, with its hint, the ON label and the marker 10 pixels
    // left of and 20 above the row.
    if (_l.preview) {
        menu_set_title(nullptr);
        widget_enable(_l.folder_label, 0);
        menu_set_hint(_l.focus_text.empty() ? nullptr : _l.focus_text.c_str());
        widget_enable(_l.top_back, 0);
        widget_enable(_l.panel, 0);
        menu_tip_enable("preview1", 1);
        menu_tip_enable("preview2", 1);
        for (menu_item_t *item : _l.items) {
            widget_enable(item->widget, item == _l.focus);
            widget_focus(item->widget, item == _l.focus);
        }
        if (_l.focus && _l.focus->tag == TAG_LOOK && item_visible(_l.focus)) {
            place_on_label(_l.focus);
            widget_move(_l.marker, _l.focus->widget->x - 10, _l.focus->widget->y - 20);
            widget_enable(_l.marker, 1);
        }
        return;
    }
    menu_set_title("Load Look");
    widget_enable(_l.folder_label, 1);
    const smart_screen_t *smart = smart_screen();
    // Assign mode shows only look rows, dimmed and unfocused, and hands the smart screen its
    // assign mode.
    if (_l.assign) {
        widget_enable(_l.top_back, 1);
        widget_enable(_l.panel, 0);
        for (menu_item_t *item : _l.items) {
            widget_enable(item->widget, item->tag == TAG_LOOK && item_visible(item));
            widget_focus(item->widget, 0);
            widget_set_alpha(item->widget, static_cast<uint8_t>(item_alpha * item->alpha / 255));
        }
        if (smart) {
            smart->set_mode(SMART_MODE_ASSIGN);
            smart->show();
        }
        return;
    }
    menu_set_hint(_l.focus_text.empty() ? nullptr : _l.focus_text.c_str());
    menu_tip_enable("select", 1);
    menu_tip_enable("stored", starts_with(_l.folder, "internal_copied"));
    menu_tip_enable("skassign", _l.looks > 0);
    widget_enable(_l.top_back, 0);
    widget_enable(_l.panel, 1);
    // The default_log_correction folder gets no hold hint; sdcard folders show the store image
    // (hold copies), other folders the delete image.
    if (_l.focus && _l.focus->tag == TAG_LOOK && _l.folder != "default_log_correction") {
        show_hold_hints(starts_with(_l.folder, "sdcard") ? _l.skin.hold_store : _l.skin.hold_delete);
        menu_tip_enable("hold", 1);
    } else if (_l.focus && _l.focus->tag == TAG_BACK) {
        show_hold_hints(_l.skin.hold_exit);
    }
    for (menu_item_t *item : _l.items) {
        widget_enable(item->widget, item_visible(item));
        widget_focus(item->widget, item == _l.focus);
        widget_set_alpha(item->widget, static_cast<uint8_t>(_l.alpha * item->alpha / 255));
        place_on_label(item);
    }
    if (smart)
        smart->hide();
}

// ---- holding a row ----

void hold_reset()
{
    if (!_l.focus)
        return;
    // Clears the hold bar and puts back the normal back image swapped in by hold_progress.
    menubutton_widget_set_hold_progress(_l.focus->widget, 0);
    if (_l.focus->tag == TAG_BACK)
        menubutton_widget_set_image(_l.focus->widget, 0, _l.skin.back);
}

void hold_progress(void *, int percent)
{
    if (!_l.focus)
        return;
    menubutton_widget_set_hold_progress(_l.focus->widget, percent);
    if (_l.focus->tag == TAG_BACK)
        menubutton_widget_set_image(_l.focus->widget, 0, _l.skin.back_longpress);
}

// From here the release that ends the hold is swallowed.
void hold_armed(void *) { _l.swallow = true; }

void hold_complete(void *)
{
    hold_reset();
    // A look row under sdcard offers a copy; one anywhere else asks to delete it.
    if (const look_row *r = row_of(_l.focus)) {
        menu_clear_pushed();
        if (starts_with(_l.folder, "sdcard")) {
            offer_copy(r);
        } else {
            _l.dialog_path = path_of(r);
            confirm_ctrl_present(&delete_req);
        }
    } else if (_l.focus && _l.focus->tag == TAG_BACK) {
        _l.swallow = false;
        menu_move_to_state(MENU_STATE_OFF);
        menu_swallow_next_release();
    }
}

void hold_dropped(void *) { hold_reset(); }

const menu_hold_ops_t kHold = {hold_progress, hold_armed, hold_complete, hold_dropped};

// Back can always be held; a look row only when its folder's store allows deleting or the folder
// is under sdcard.
bool holdable(const menu_item_t *item)
{
    if (!item)
        return false;
    if (item->tag == TAG_BACK)
        return true;
    if (item->tag != TAG_LOOK)
        return false;
    char uid[64] = "";
    lookstore_ctrl_path_store_uid(_l.folder.c_str(), uid, sizeof(uid));
    return lookstore_ctrl_store_can_delete(uid) || starts_with(_l.folder, "sdcard");
}

// ---- smart-key assignment ----

int bind_look(int key, void *)
{
    // Binds the look on the slot if this folder has it, else the first row; -1 when there are no
    // rows or no info could be made.
    if (_l.rows.empty())
        return -1;
    const look_row *chosen = &_l.rows.front();
    for (const look_row &r : _l.rows)
        if (look_on(&r)) {
            chosen = &r;
            break;
        }
    const std::string path = path_of(chosen);
    // The short forms, as the look-key editor binds them: key labels are
    // cut to a little over 180 pixels.
    char name[1024] = "", location[4096] = "";
    lookstore_ctrl_get_display_name(path.c_str(), 0, name, sizeof(name));
    lookstore_ctrl_get_display_path(_l.folder.c_str(), 0, location, sizeof(location));
    sk_look_info_t *info = sk_look_info_new(path.c_str(), chosen->type, _l.target, name, location);
    const int r = info ? smart_assign_look(key, info) : -1;
    sk_look_info_free(info);
    return r;
}

// Consumes every event in assign mode: `leave` goes back to the main menu for assign_only,
// otherwise back to the list; `bound` ends both flags.
int assign_event(const struct event *e)
{
    smart_link_t link = {SMART_LINK_LOOK, nullptr, nullptr, _l.target, const_cast<char *>(_l.folder.c_str())};
    // An empty folder has no look to bind: its key's release binds nothing.
    const smart_link_t *target = _l.looks > 0 ? &link : nullptr;
    switch (_l.assigner.handle(e, target, true, bind_look, nullptr)) {
    case skassign_handler::leave:
        if (_l.assign_only) {
            menu_controller_set_active("main_menu");
        } else {
            _l.assign = false;
            redraw_if_shown();
        }
        break;
    case skassign_handler::no_target: LOGMSG(LOG_warn, "menu-lookload: no look to assign\n"); break;
    case skassign_handler::bound: _l.assign = _l.assign_only = false; break;
    default: break;
    }
    return 1;
}

// ---- controller slots ----

int lookload_handle_event(const struct event *e)
{
    // Assign mode takes all events before hold and preview handling.
    if (_l.assign)
        return assign_event(e);
    if (_l.preview) {
        // A scroll ends preview and then falls through, so it also moves focus; other events
        // except releases are eaten so that a running hold can still end.
        if (e->type == EVENT_SCROLL_LEFT || e->type == EVENT_SCROLL_RIGHT) {
            _l.preview = false;
            redraw_if_shown();
        } else if (e->type != EVENT_RELEASE) {
            return 1;
        }
    }
    if (e->type == EVENT_PUSH) {
        _l.swallow = false;
        // A push starts a hold only on a holdable focus and only when none is running.
        if (!_l.hold.running() && holdable(_l.focus))
            _l.hold.start(&kHold, nullptr);
    } else if (e->type == EVENT_RELEASE) {
        if (_l.hold.running()) {
            _l.hold.stop();
            hold_reset();
        }
        // The release after an armed hold is eaten here so the row is not also pressed.
        if (_l.swallow) {
            _l.swallow = false;
            return 1;
        }
    }
    return _l.focus ? menu_item_handle_event(_l.focus, e) : 0;
}

// Rebuilds on any store change while a folder is set, then leaves for the main menu, refreshing it
// first, if the shown folder no longer exists.
void stores_changed(void *)
{
    if (!_l.folder.empty()) {
        rebuild_keeping_focus();
        layout();
        redraw_if_shown();
    }
    if (_l.shown && !_l.folder.empty() && !lookstore_ctrl_path_exists(_l.folder.c_str())) {
        if (menu_controller_t *main = menu_find_controller("main_menu"); main && main->refresh)
            main->refresh();
        menu_controller_set_active("main_menu");
    }
}

void look_changed(void *)
{
    const look_row *focused = row_of(_l.focus);
    // A pending preview starts only if focus is still on that look and the look is now on the
    // slot.
    if (!_l.preview_file.empty() && focused && focused->file == _l.preview_file && look_on(focused)) {
        _l.preview = true;
        _l.preview_file.clear();
    }
    // Preview ends as soon as the focused look is not on the slot, including when nothing is
    // focused.
    if (_l.preview && !look_on(focused))
        _l.preview = false;
    redraw_if_shown();
}

widget_t *side_box(int x, int y)
{
    widget_t *w = box_widget_create(138, 66);
    if (w) {
        menu_style_box_translucent(w);
        widget_move(w, x, y);
    }
    return w;
}

void delete_widgets()
{
    // Pointers are nulled so a later deinit or failed init never deletes a widget twice.
    for (widget_t **w : {&_l.panel, &_l.info, &_l.top_back, &_l.on_label, &_l.marker, &_l.folder_label, &_l.sides[0],
                         &_l.sides[1], &_l.hints[0], &_l.hints[1]}) {
        widget_delete(*w);
        *w = nullptr;
    }
}

int lookload_init()
{
    int sw = 1280, sh = 800;
    widgets_get_screen_size(&sw, &sh);
    _l.alpha = 255;
    _l.panel = box_widget_create(252, sh - 80);
    if (_l.panel) {
        menu_style_box_translucent(_l.panel);
        widget_move(_l.panel, 514, 40);
    }
    _l.info = text_widget_create(230, 500);
    if (_l.info) {
        text_widget_set_text(_l.info, _l.skin.label_font, WIDGET_H_ALIGN_LEFT, widget_insets_zero, kWhite, "%s",
                             "Press-and-hold on any look in your SD card to store them in this folder (on the "
                             "KT9's internal memory).");
        text_widget_fit_height_to_text(_l.info);
        widget_move(_l.info, 525, 150);
    }
    // Side boxes are centred vertically: with a height of 800 they sit at y 367, the right one at
    // x 1152 when the width is 1280.
    _l.sides[0] = side_box(-10, (sh - 66) / 2);
    _l.sides[1] = side_box(sw - 128, (sh - 66) / 2);
    for (int side = 0; side < 2; side++) {
        _l.hints[side] = hold_hint_widget_create(_l.skin.hold_large, _l.skin.hold_small, side);
        if (_l.hints[side])
            widget_move(_l.hints[side], side == 0 ? 14 : sw - _l.hints[side]->w - 14, (sh - _l.hints[side]->h) / 2);
    }
    _l.top_back = menubutton_widget_create(50, 36);
    if (_l.top_back) {
        menu_style_menubutton(_l.top_back);
        menubutton_widget_set_image(_l.top_back, 0, _l.skin.back);
        widget_focus(_l.top_back, 1);
        widget_move(_l.top_back, 524, 49);
    }
    _l.on_label = label_widget_create(62, 36);
    if (_l.on_label) {
        label_widget_set_bg_color(_l.on_label, 0xff17e600);
        label_widget_set_border_width(_l.on_label, 3);
        label_widget_set_border_color(_l.on_label, 0xff333333);
        label_widget_set_label(_l.on_label, _l.skin.label_font, WIDGET_H_ALIGN_CENTER, widget_insets_zero, 0xff000000,
                               "%s", "ON");
    }
    _l.marker = widget_parts_image_widget(_l.skin.preview, 30, 30);
    _l.folder_label = label_widget_create(232, 36);
    if (_l.folder_label) {
        menu_style_label(_l.folder_label);
        widget_move(_l.folder_label, 524, 95);
    }
    // One failed widget removes them all and fails init before any listener is added.
    if (!_l.panel || !_l.info || !_l.sides[0] || !_l.sides[1] || !_l.hints[0] || !_l.hints[1] || !_l.top_back ||
        !_l.on_label || !_l.marker || !_l.folder_label) {
        LOGMSG(LOG_err, "menu-lookload: failed to create the menu's widgets\n");
        delete_widgets();
        return -1;
    }
    lookstore_ctrl_add_listener(nullptr, stores_changed, nullptr);
    look_ctrl_add_listener(look_changed, nullptr);
    return 0;
}

void lookload_deinit()
{
    // The hold is stopped and listeners removed first, so no callback runs on freed items.
    _l.hold.stop();
    lookstore_ctrl_remove_listener(stores_changed);
    look_ctrl_remove_listener(look_changed);
    free_items();
    _l.rows = {}; // its memory too: a folder may hold tens of thousands
    delete_widgets();
    _l.folder.clear();
    _l.focus_file.clear();
    _l.focus_text.clear();
    _l.shown = false;
}

void lookload_show()
{
    if (_l.shown)
        return;
    // Rebuilds only when hide freed the items and a folder is set; a second show does nothing.
    if (_l.items.empty() && !_l.folder.empty()) {
        rebuild_keeping_focus();
        layout();
    }
    _l.shown = true;
    update_view();
}

void lookload_hide()
{
    _l.hold.stop();
    // Hiding frees the rows and items and resets page and preview, so a later show rebuilds from
    // the store.
    free_items();
    _l.rows = {}; // its memory too: a folder may hold tens of thousands
    _l.page = 0;
    _l.preview = false;
    _l.preview_file.clear();
    menu_set_title(nullptr);
    menu_set_hint(nullptr);
    for (widget_t *w : {_l.panel, _l.info, _l.top_back, _l.on_label, _l.marker, _l.folder_label, _l.sides[0],
                        _l.sides[1], _l.hints[0], _l.hints[1]})
        widget_enable(w, 0);
    // The smart screen is hidden only if this menu had been shown.
    if (const smart_screen_t *smart = smart_screen(); smart && _l.shown)
        smart->hide();
    _l.shown = false;
}

void lookload_set_defaults()
{
    // Leaves assign mode and returns to page 0; focus is cleared so update_view picks the first
    // visible look.
    _l.assign = _l.assign_only = false;
    _l.assigner.reset();
    _l.page = 0;
    label_rows();
    layout();
    _l.focus = nullptr;
    _l.focus_file.clear();
    redraw_if_shown();
}

void lookload_set_skassign_mode()
{
    // assign_only makes leaving assign mode return to the main menu rather than to the list.
    _l.assign = _l.assign_only = true;
    _l.assigner.reset();
    redraw_if_shown();
}

void lookload_set_alpha(int alpha)
{
    _l.alpha = alpha;
    // Applies the alpha at once; items get it scaled by their own alpha, and update_view reapplies
    // it on the next redraw.
    for (widget_t *w : {_l.folder_label, _l.top_back, _l.panel, _l.info, _l.on_label, _l.marker, _l.sides[0],
                        _l.sides[1], _l.hints[0], _l.hints[1]})
        widget_set_alpha(w, static_cast<uint8_t>(alpha));
    for (menu_item_t *item : _l.items)
        widget_set_alpha(item->widget, static_cast<uint8_t>(alpha * item->alpha / 255));
}

// The menu system reaches init, deinit, show, hide, defaults, assign mode, events and alpha
// through this table.
menu_controller_t lookload_ctrl = {"lookload_menu",
                                   "Load Look",
                                   lookload_init,
                                   lookload_deinit,
                                   lookload_show,
                                   lookload_hide,
                                   lookload_set_defaults,
                                   nullptr,
                                   lookload_set_skassign_mode,
                                   nullptr,
                                   lookload_handle_event,
                                   nullptr,
                                   nullptr,
                                   lookload_set_alpha};

} // namespace

int lookload_menu_register(const lookload_skin_t *skin)
{
    // Registers once; the skin is copied, and a null skin gives a default-initialised one.
    if (_l.registered)
        return 0;
    _l.skin = skin ? *skin : lookload_skin_t{};
    menu_register_controller(&lookload_ctrl);
    // Counts as registered only if the lookup finds this very controller.
    _l.registered = menu_find_controller("lookload_menu") == &lookload_ctrl;
    return _l.registered ? 0 : -1;
}

void lookload_menu_unregister(void)
{
    if (!_l.registered)
        return;
    menu_unregister_controller(&lookload_ctrl);
    _l.registered = false;
}

void lookload_menu_set_target(int target)
{
    // Only redraws: the rows do not depend on the slot, but look_on and loads do.
    _l.target = target;
    redraw_if_shown();
}

void lookload_menu_set_folder(const char *folder)
{
    _l.folder = folder ? folder : "";
    // The folder label exists only after init; without it only the rows are rebuilt.
    if (_l.folder_label) {
        char name[512] = "";
        lookstore_ctrl_get_display_name(_l.folder.c_str(), 1, name, sizeof(name));
        label_widget_set_label(_l.folder_label, _l.skin.label_font, WIDGET_H_ALIGN_LEFT, {10, 10, 10, 10}, kWhite, "%s",
                               name);
    }
    // focus_file survives the change, so a look of the same file name in the new folder keeps
    // focus.
    rebuild_keeping_focus();
    layout();
    redraw_if_shown();
}
