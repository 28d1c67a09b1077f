/*
 * Edits a private copy of the screen look as a menu. It lists the top buttons, one row per look
 * node with a panel of child actions, an Add Correction row and Save and Export. Each menu item's
 * user pointer holds a row record that owns its children and extra widgets. Focus moves either
 * among top-level items or among one row's children, and pressing a row moves it into its
 * children. Changes go back through look_apply with own_change raised, so the look listener does
 * not reload over them. The grade editor, node browser, save menu and confirm dialogs are opened
 * with callbacks into this file, and pending_index puts the focus back on the affected node when
 * the menu shows again.
 */
#include "app/menus/menu_lookedit.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/base/sdcard.h"
#include "app/base/tasks.h"
#include "app/color/look_ctrl.h"
#include "app/color/lut_bypass.h"
#include "app/config/config_ctrl.h"
#include "app/looks/lookstore_ctrl.h"
#include "app/menu/menu.h"
#include "app/menu/menu_hold.h"
#include "app/menu/menu_item_button.h"
#include "app/menu/menu_item_onoff.h"
#include "app/menu/menu_style.h"
#include "app/menu/nodebrowse_menu.h"
#include "app/menu/nodebrowser_provider_lookstore.h"
#include "app/menu/save_menu.h"
#include "app/menu/widget_grade_summary.h"
#include "app/menu/widget_menubutton.h"
#include "app/menus/menu_gradeedit.h"
#include "app/ui/confirm_ctrl.h"
#include "app/ui/sysmsg.h"
#include "app/ui/widgets/widget_box.h"
#include "app/ui/widgets/widget_button.h"
#include "app/ui/widgets/widget_parts.h"
#include "brenmar/base/log.h"

namespace
{

enum tag {
    TAG_ONOFF = 1,
    TAG_BACK = 2,
    TAG_SPLIT = 3,
    TAG_NODE = 4,
    TAG_ADD = 5,
    TAG_ADD_ACTION = 6,
    TAG_NODE_ACTION = 8,
    TAG_ENABLE = 9,
    TAG_SAVE = 10,
    TAG_EXPORT = 11,
};

// Set on child buttons only; child_pressed switches on it, while back and Enable children go by
// their tag.
enum action { ACT_NONE, ACT_EDIT, ACT_MOVE, ACT_DELETE, ACT_DESIGNER, ACT_EXISTING };

constexpr int kMaxNodes = 5;
constexpr int kHelpScreen = 9;
constexpr int kColumnX = 524;
constexpr uint32_t kWhite = 0xffffffff;
constexpr uint32_t kPanelBorder = 0x60999999;
// Provider slots 0..3 follow this order; kCreated and kSdcard index it, and the sdcard slot is
// last so counts of 3 or 1 leave it out while no card is mounted.
constexpr const char *kStores[4] = {"default_log_correction", "internal_created", "internal_copied", "sdcard"};
constexpr int kCreated = 1, kSdcard = 3;

// The editor's record of an item (item->user).
struct row {
    // Owned by this row: free_item frees the children recursively along with panel, arrow and
    // detail.
    std::vector<menu_item_t *> children;
    // Null for top-level items; focus_list and update_view use it to tell a child from a row.
    menu_item_t *parent = nullptr;
    widget_t *panel = nullptr; // behind the children
    look_node_t *node = nullptr;
    widget_t *arrow = nullptr;
    widget_t *detail = nullptr;
    action act = ACT_NONE;
};

struct lookedit_state {
    lookedit_skin_t skin{};
    bool registered = false;
    nodebrowser_provider_t *providers[4] = {};
    bool mounted = false;
    widget_t *panel = nullptr;
    widget_t *arrow_up = nullptr, *arrow_down = nullptr;
    std::vector<menu_item_t *> items;
    menu_item_t *focus = nullptr;
    // The copy under edit. After reload it is never null, since a failed copy is replaced by an
    // empty look.
    look_t *edited = nullptr;
    // own_change marks changes this menu pushes itself; reload_needed and rebuild_needed defer
    // work until the menu next shows.
    bool reload_needed = true, rebuild_needed = false, move_mode = false, shown = false, own_change = false;
    bool browsing = false, adding = false, save_open = false;
    // Node position to focus at the next show, or -1.
    int pending_index = -1;
    look_node_t *browse_node = nullptr; // the node whose look the browser replaces
    look_node_t *delete_node = nullptr; // the node the delete dialog asks about
    std::string save_path;
    int export_row = -1;
    std::string hint;
    menu_hold hold;
    // Set once a back-button hold is armed, so the release of that press is eaten instead of
    // pressing back.
    bool swallow = false;
    int alpha = 255;
};

lookedit_state _e;

row *row_of(menu_item_t *item) { return item ? static_cast<row *>(item->user) : nullptr; }

// Most rows have no detail, arrow or child panel.
void show_part(widget_t *widget, bool on)
{
    if (widget)
        widget_enable(widget, on);
}

// ---- dialogs ----

const char *const kDeleteOptions[] = {"Cancel", "Delete"};
const char *const kReplaceOptions[] = {"Cancel", "Replace"};

void delete_done(int option);
void replace_look_done(int option);
void replace_file_done(int option);

const confirm_ctrl_request delete_look_req = {
    "Delete Look?", "Are you sure you would like to delete this look?", kDeleteOptions, 2, 1, delete_done};
const confirm_ctrl_request delete_grade_req = {
    "Delete Grade?", "Are you sure you would like to delete this grade?", kDeleteOptions, 2, 1, delete_done};
const confirm_ctrl_request replace_look_req = {
    "Replace Look?",
    "A look with the selected name already exists. Would you like to replace the existing look?",
    kReplaceOptions,
    2,
    0,
    replace_look_done};
const confirm_ctrl_request replace_newer_look_req = {
    "Replace Look?",
    "A look with the selected name already exists. The existing look has been created by a newer software version "
    "and any new features will be lost if it is replaced. Would you like to replace the existing look?",
    kReplaceOptions,
    2,
    0,
    replace_look_done};
const confirm_ctrl_request replace_file_req = {
    "Replace File?",
    "A file with the selected name already exists. Would you like to replace the existing file?",
    kReplaceOptions,
    2,
    0,
    replace_file_done};

// The message of a failure code: the first row whose code matches, else
// the last row's text.
struct code_text {
    int code;
    const char *text;
};
template <size_t N> const char *text_for(int code, const code_text (&rows)[N])
{
    for (const code_text &r : rows)
        if (r.code == code)
            return r.text;
    // With no matching code the last row is the fallback, so each table ends with a catch-all row.
    return rows[N - 1].text;
}

// ---- items ----

void free_item(menu_item_t *item)
{
    row *r = row_of(item);
    if (r) {
        for (menu_item_t *child : r->children)
            free_item(child);
        widget_delete(r->panel);
        widget_delete(r->arrow);
        widget_delete(r->detail);
        delete r;
    }
    menu_item_free(item);
}

void free_items()
{
    _e.focus = nullptr;
    for (menu_item_t *item : _e.items)
        free_item(item);
    _e.items.clear();
}

void scroll_previous(menu_item_t *, const struct event *);
void scroll_next(menu_item_t *, const struct event *);

// Every item, top-level or child, gets the same scroll handlers and a new row record; a null item
// passes through so callers can chain creation.
menu_item_t *add_row(std::vector<menu_item_t *> &list, menu_item_t *item, int tag, menu_item_t *parent = nullptr)
{
    if (!item)
        return nullptr;
    item->tag = tag;
    item->navigate_previous = scroll_previous;
    item->navigate_next = scroll_next;
    auto *r = new row;
    r->parent = parent;
    item->user = r;
    list.push_back(item);
    return item;
}

// A look_changed call made while own_change is up only refreshes the on/off item, so the copy and
// the focus survive this menu's own changes.
void look_apply()
{
    _e.own_change = true;
    look_ctrl_set_look(LOOK_TARGET_SCREEN, _e.edited);
    _e.own_change = false;
}

int node_count() { return _e.edited && _e.edited->nodes ? linked_list_size(_e.edited->nodes) : 0; }

bool node_in_look(const look_node_t *node)
{
    return node && _e.edited && linked_list_find_data(_e.edited->nodes, const_cast<look_node_t *>(node));
}

// Zero-based position in the copy's node list; -1 for null or a node not in it.
int node_index(const look_node_t *node)
{
    int i = 0;
    for (linked_node_t *n = _e.edited ? _e.edited->nodes->head : nullptr; n; n = n->next, i++)
        if (n->data == node)
            return i;
    return -1;
}

void build_items();
void layout();
void update_view();

void redraw_if_shown()
{
    if (_e.shown)
        update_view();
}

void rebuild()
{
    free_items();
    build_items();
    layout();
}

// Leaves the focus unchanged when no node row has that index.
void focus_node_index(int index)
{
    for (menu_item_t *item : _e.items)
        if (item->tag == TAG_NODE && node_index(row_of(item)->node) == index) {
            _e.focus = item;
            return;
        }
}

// A saved look shows its display path, and an unsaved non-empty look shows "Unsaved Look";
// otherwise the hint is cleared.
void update_hint()
{
    char path[kLookPathMax] = "";
    _e.hint.clear();
    if (look_ctrl_get_look_state(LOOK_TARGET_SCREEN) == 1) {
        look_ctrl_get_look_path(LOOK_TARGET_SCREEN, path, sizeof(path));
        char text[kLookPathMax] = "";
        lookstore_ctrl_get_display_path(path, 1, text, sizeof(text));
        _e.hint = text;
    } else if (look_ctrl_get_look_state(LOOK_TARGET_SCREEN) == 2 && !look_ctrl_look_is_empty(LOOK_TARGET_SCREEN)) {
        _e.hint = "Unsaved Look";
    }
    if (_e.shown)
        menu_set_hint(_e.hint.empty() ? nullptr : _e.hint.c_str());
}

void reload()
{
    // Nodes an open dialog or the browser still names go with the old copy;
    // a node of the new copy may even sit at the same address.
    _e.delete_node = nullptr;
    _e.browse_node = nullptr;
    // The focus is dropped because rebuild frees every item it could point at.
    look_destroy(_e.edited);
    _e.edited = look_ctrl_copy_look(LOOK_TARGET_SCREEN);
    if (!_e.edited)
        _e.edited = look_new();
    _e.focus = nullptr;
    rebuild();
    _e.rebuild_needed = false;
}

// ---- the grade editor ----

void grade_changed(look_node_t *)
{
    // The node row's grade summary is filled only when built, so the list is rebuilt at the next
    // show.
    _e.rebuild_needed = true;
    look_apply();
}

void open_grade_editor(look_node_t *node)
{
    // The screen look is switched on first so that edits are seen while grading.
    if (!look_ctrl_get_screen_look_enabled())
        look_ctrl_set_screen_look_enabled(1);
    // Defaults go before the node so that the editor opens on Shadows with the new node's values
    // and the callback in place.
    menu_controller_set_defaults("gradeedit_menu");
    gradeedit_menu_set_node(node);
    gradeedit_menu_set_change_callback(grade_changed);
    menu_controller_set_active("gradeedit_menu");
}

// ---- the node browser ----

nodebrowser_provider_t *browse_provider(int index) { return index >= 0 && index < 4 ? _e.providers[index] : nullptr; }
// Only the sdcard store may be browsed one level deep.
int browse_max_depth(int index) { return index == kSdcard ? 1 : 0; }
int browse_count() { return _e.mounted ? 4 : 3; }

// Where the browser opens when replacing a node's look: the node's folder
// and file.
std::string browse_node_path()
{
    if (_e.adding || !node_in_look(_e.browse_node) || _e.browse_node->type != LOOK_NODE_LOOK)
        return "";
    const auto *ln = static_cast<const look_looknode_t *>(_e.browse_node->payload);
    return ln && ln->path ? ln->path : "";
}

void copy_out(const std::string &s, char *buffer, int size)
{
    if (buffer && size > 0)
        snprintf(buffer, static_cast<size_t>(size), "%s", s.c_str());
}

// The folder of the node's current file; a folder ending in ':' keeps its slash, e.g. "store:/a"
// gives "store:/" rather than "store:".
void browse_initial_container(char *buffer, int size)
{
    const std::string path = browse_node_path();
    const size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "" : path.substr(0, slash);
    if (!folder.empty() && folder.back() == ':')
        folder += '/';
    copy_out(folder, buffer, size);
}

void browse_initial_node(char *buffer, int size)
{
    const std::string path = browse_node_path();
    const size_t slash = path.rfind('/');
    copy_out(slash == std::string::npos ? "" : path.substr(slash + 1), buffer, size);
}

void browse_cancel() { _e.browsing = false; }
void look_selected(const char *path);

const nodebrowse_menu_request browse_req = {"Edit Look - Select Existing Look",
                                            "Look",
                                            0,
                                            browse_provider,
                                            browse_max_depth,
                                            browse_count,
                                            browse_initial_container,
                                            browse_initial_node,
                                            browse_cancel,
                                            look_selected,
                                            "lookedit_menu"};

void open_browser(bool adding, look_node_t *node)
{
    _e.adding = adding;
    _e.browse_node = node;
    _e.browsing = true;
    nodebrowse_menu_open(&browse_req);
    menu_controller_set_active("nodebrowse_menu");
}

// The browser's result, for both adding and replacing. A load failure only shows a notice; a
// partial load warns and carries on.
void look_selected(const char *path)
{
    _e.browsing = false;
    int result = 0;
    lut_t *lut = path ? lookstore_ctrl_load_lut(path, &result) : nullptr;
    if (!lut) {
        static const code_text texts[] = {{LOOK_ERR_UNSUPPORTED, "The file was not a supported look format."},
                                          {LOOK_ERR_FILE, "A file operation error occured when attempting to load "
                                                          "the look."},
                                          {LOOK_ERR_INVALID, "The file had an invalid format."},
                                          {0, "The selected file could not be loaded."}};
        confirm_ctrl_notice("Look Load Failed", text_for(result, texts));
        return;
    }
    if (result == LOOK_SUCCESS_PARTIAL)
        confirm_ctrl_notice(
            "Unsupported Features",
            "The selected file was successfully loaded but contained unsupported features. These features will not "
            "beincluded in the overall look.");
    look_node_t *node = nullptr;
    // A new look node goes on the end of the list, and the list is rebuilt at once so the node has
    // a row.
    if (_e.adding) {
        node = look_node_new(LOOK_NODE_LOOK);
        if (node) {
            node->payload = look_looknode_new();
            node->enabled = 1;
            linked_list_append(_e.edited->nodes, node);
        }
        _e.focus = nullptr;
        rebuild();
    } else if (node_in_look(_e.browse_node) && _e.browse_node->type == LOOK_NODE_LOOK) {
        // The node chosen when the browser opened: the focus was on its
        // "Select Look" action, not on the node itself.
        node = _e.browse_node;
    }
    // The load's reference is released here as on the normal path below.
    if (!node || !node->payload) {
        lut_unref(lut);
        return;
    }
    // Recorded before the menu returns, so lookedit_show puts the focus on this node.
    _e.pending_index = node_index(node);
    auto *ln = static_cast<look_looknode_t *>(node->payload);
    look_looknode_set_path(ln, path);
    look_looknode_set_lut(ln, lut);
    lut_unref(lut);
    _e.rebuild_needed = true;
    look_apply();
    redraw_if_shown();
}

// ---- save and export ----

nodebrowser_provider_t *save_provider(int index)
{
    // The save menu shows two locations, created looks then sdcard, the second only while mounted.
    return index == 0 ? _e.providers[kCreated] : index == 1 ? _e.providers[kSdcard] : nullptr;
}
int save_max_depth(int index) { return index == 0 ? 0 : 1; }
int save_count() { return _e.mounted ? 2 : 1; }
nodebrowser_provider_t *export_provider(int index) { return index == 0 ? _e.providers[kSdcard] : nullptr; }
int export_max_depth(int) { return 1; }
int export_count() { return _e.mounted ? 1 : 0; }

// The bare "sdcard" root depends on the mount; any other path is asked of the look store.
int location_check(const char *path)
{
    if (path && strcmp(path, "sdcard") == 0)
        return _e.mounted;
    return path ? lookstore_ctrl_path_exists(path) : 0;
}

void location_label(const char *location, char *buffer, int size)
{
    if (buffer && size > 0)
        lookstore_ctrl_get_display_path(location ? location : "", 1, buffer, static_cast<size_t>(size));
}

std::string screen_path()
{
    char path[kLookPathMax] = "";
    look_ctrl_get_look_path(LOOK_TARGET_SCREEN, path, sizeof(path));
    return path;
}

std::string file_part(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folder_part(const std::string &path)
{
    const size_t slash = path.rfind('/');
    // With no slash the whole path is returned, e.g. "sdcard" stays "sdcard".
    return slash == std::string::npos ? path : path.substr(0, slash);
}

// rfind from position 0 can only match at the start.
bool starts_with(const std::string &s, const char *prefix) { return s.rfind(prefix, 0) == 0; }

// A path kept from a cancelled replace wins, then the file of the current saved look, else an
// empty name.
void save_default_name(char *buffer, int size)
{
    if (!_e.save_path.empty())
        copy_out(file_part(_e.save_path), buffer, size);
    else if (look_ctrl_get_look_type(LOOK_TARGET_SCREEN) == LOOK_TYPE_LOOK)
        copy_out(file_part(screen_path()), buffer, size);
    else
        copy_out("", buffer, size);
}

void save_default_location(char *buffer, int size)
{
    const std::string path = screen_path();
    if (!_e.save_path.empty()) {
        copy_out(folder_part(_e.save_path), buffer, size);
    } else if (look_ctrl_get_look_type(LOOK_TARGET_SCREEN) == LOOK_TYPE_LOOK &&
               (starts_with(path, "internal_created") || starts_with(path, "sdcard"))) {
        copy_out(folder_part(path), buffer, size);
    } else {
        copy_out(config_ctrl_get_string("look.save_location").value_or("internal_created"), buffer, size);
    }
}

void save_cancel()
{
    _e.save_path.clear();
    _e.save_open = false;
}

// Runs as a queued task after the "Saving" message is set. own_change keeps the listener from
// reloading the copy over the save.
int save_completion(void *)
{
    _e.own_change = true;
    const int r = look_ctrl_screen_look_save(_e.save_path.c_str());
    _e.own_change = false;
    if (r < 0) {
        LOGMSG(LOG_err, "lookedit-menu: failed to save '%s': %s\n", _e.save_path.c_str(), look_result_text(r));
        static const code_text texts[] = {
            {LOOK_ERR_FILE, "A file operation error occured when attempting to save the look."},
            {LOOK_ERR_NO_SPACE, "There was not enough space to save the look."},
            {0, "The file could not be saved."}};
        confirm_ctrl_notice("Look Save Failed", text_for(r, texts));
    }
    // The path is cleared on success and failure alike, so the next Save starts from fresh
    // defaults.
    _e.save_path.clear();
    sysmsg_clear();
    update_hint();
    return 1;
}

void start_save()
{
    sysmsg_set_info("Saving look...", nullptr);
    tasks_add(save_completion, nullptr, 200, 0);
}

void save_selected(const char *path, const save_format_t *)
{
    _e.save_path = path ? path : "";
    _e.save_open = false;
    if (lookstore_ctrl_node_exists(_e.save_path.c_str())) {
        int result = 0;
        // A stored version above 1 picks the warning about losing newer features.
        const bool newer = lookstore_ctrl_get_look_version(_e.save_path.c_str(), &result) > 1;
        // save_path is kept while asking, so a Cancel reopens the save menu with it as the
        // default.
        confirm_ctrl_present(newer ? &replace_newer_look_req : &replace_look_req);
        return;
    }
    start_save();
}

void export_default_name(char *buffer, int size)
{
    std::string name;
    if (look_ctrl_get_look_type(LOOK_TARGET_SCREEN) == LOOK_TYPE_LOOK &&
        look_ctrl_get_look_state(LOOK_TARGET_SCREEN) == 1) {
        name = file_part(screen_path());
        if (const size_t dot = name.rfind('.'); dot != std::string::npos)
            name.erase(dot);
    }
    copy_out(name, buffer, size);
}

void export_default_location(char *buffer, int size) { copy_out("sdcard", buffer, size); }

// The row chosen last in this export wins, then the configured format key, then row 0.
int export_format_index()
{
    if (_e.export_row >= 0)
        return _e.export_row;
    const std::optional<std::string> key = config_ctrl_get_string("look.export_fmt");
    for (int i = 0; key && i < look_export_format_count; i++)
        if (*key == look_export_formats[i].key)
            return i;
    return 0;
}

void export_cancel()
{
    _e.save_path.clear();
    _e.export_row = -1;
    _e.save_open = false;
}

int export_completion(void *)
{
    // An out-of-range row falls back to the first export format.
    const int row_id = _e.export_row >= 0 && _e.export_row < look_export_format_count
                           ? look_export_formats[_e.export_row].format
                           : look_export_formats[0].format;
    const int r = lookstore_ctrl_save_look_as_lut(_e.edited, _e.save_path.c_str(), row_id);
    if (r < 0) {
        LOGMSG(LOG_err, "lookedit-menu: failed to export '%s': %s\n", _e.save_path.c_str(), look_result_text(r));
        static const code_text texts[] = {
            {LOOK_ERR_FILE, "A file operation error occured when attempting to export the look."},
            {LOOK_ERR_NO_SPACE, "There was not enough space to export the look."},
            {LOOK_ERR_INVALID, "This file format is not yet supported."},
            {0, "The file could not be exported."}};
        confirm_ctrl_notice("Look Export Failed", text_for(r, texts));
    }
    _e.save_path.clear();
    _e.export_row = -1;
    sysmsg_clear();
    return 1;
}

void start_export()
{
    sysmsg_set_info("Exporting look...", nullptr);
    tasks_add(export_completion, nullptr, 200, 0);
}

void export_selected(const char *path, const save_format_t *format)
{
    _e.save_path = path ? path : "";
    _e.export_row = 0;
    // A format matches by address or by format id; with several matches the last one wins.
    for (int i = 0; format && i < look_export_format_count; i++)
        if (&look_export_formats[i] == format || look_export_formats[i].format == format->format)
            _e.export_row = i;
    _e.save_open = false;
    if (lookstore_ctrl_node_exists(_e.save_path.c_str()))
        confirm_ctrl_present(&replace_file_req);
    else
        start_export();
}

const save_menu_request save_req = {nullptr,
                                    nullptr,
                                    &look_native_format,
                                    1,
                                    save_default_name,
                                    save_default_location,
                                    nullptr,
                                    location_check,
                                    save_count,
                                    save_provider,
                                    save_max_depth,
                                    location_label,
                                    save_cancel,
                                    save_selected,
                                    "lookedit_menu"};

const save_menu_request export_req = {"Export",
                                      "Export",
                                      look_export_formats,
                                      look_export_format_count,
                                      export_default_name,
                                      export_default_location,
                                      export_format_index,
                                      location_check,
                                      export_count,
                                      export_provider,
                                      export_max_depth,
                                      location_label,
                                      export_cancel,
                                      export_selected,
                                      "lookedit_menu"};

void open_save_dialog(const save_menu_request *req)
{
    // The label is set on the provider before the save menu opens.
    nodebrowser_provider_lookstore_set_label(_e.providers[kCreated], "On KT9");
    menu_controller_set_defaults("save_menu");
    save_menu_open(req);
    _e.save_open = true;
    menu_controller_set_active("save_menu");
}

void replace_look_done(int option)
{
    if (option == 1)
        start_save();
    else
        open_save_dialog(&save_req); // the path kept gives the defaults
}

void replace_file_done(int option)
{
    if (option == 1)
        start_export();
    else
        open_save_dialog(&export_req);
}

// ---- actions ----

void delete_done(int option)
{
    look_node_t *node = _e.delete_node;
    _e.delete_node = nullptr;
    // The copy may have been reloaded while the dialog was up.
    if (option != 1 || !node_in_look(node))
        return;
    // The index is taken before removal so that focus can go to the node that moves into that
    // place.
    const int index = node_index(node);
    linked_list_remove_data(_e.edited->nodes, node);
    // Each payload type has its own free, called before the node itself.
    if (node->type == LOOK_NODE_GRADE)
        look_gradenode_free(static_cast<look_gradenode_t *>(node->payload));
    else
        look_looknode_free(static_cast<look_looknode_t *>(node->payload));
    look_node_free(node);
    look_apply();
    rebuild();
    // The focus goes to the node now at the old index, else the one before, e.g. deleting the last
    // of three nodes (index 2) focuses index 1; with no nodes left update_view picks a default.
    _e.focus = nullptr;
    focus_node_index(index);
    if (!_e.focus && index > 0)
        focus_node_index(index - 1);
    redraw_if_shown();
}

void set_enable_image(menu_item_t *item, const look_node_t *node)
{
    button_widget_set_image(item->widget, 0, node->enabled ? _e.skin.nodeenable_on : _e.skin.nodeenable_off);
}

void child_pressed(menu_item_t *item, const struct event *)
{
    row *r = row_of(item);
    menu_item_t *parent = r->parent;
    look_node_t *node = row_of(parent)->node;
    // A child back button returns the focus to its row, which closes the row's panel.
    if (item->tag == TAG_BACK) {
        _e.focus = parent;
        redraw_if_shown();
        return;
    }
    if (item->tag == TAG_ENABLE) {
        node->enabled = !node->enabled;
        set_enable_image(item, node);
        look_apply();
        redraw_if_shown();
        return;
    }
    switch (r->act) {
    case ACT_EDIT:
        // Editing a disabled node enables it first, and the row's Enable button is updated to
        // match.
        if (!node->enabled) {
            node->enabled = 1;
            for (menu_item_t *sibling : row_of(parent)->children)
                if (sibling->tag == TAG_ENABLE)
                    set_enable_image(sibling, node);
            look_apply();
        }
        _e.pending_index = node_index(node);
        if (node->type == LOOK_NODE_GRADE)
            open_grade_editor(node);
        else
            open_browser(false, node);
        break;
    case ACT_MOVE:
        // Move mode rebuilds without the Add row and with every panel closed; move_mode_event then
        // takes all input.
        _e.move_mode = true;
        rebuild();
        focus_node_index(node_index(node));
        redraw_if_shown();
        break;
    case ACT_DELETE:
        _e.delete_node = node;
        confirm_ctrl_present(node->type == LOOK_NODE_GRADE ? &delete_grade_req : &delete_look_req);
        break;
    case ACT_DESIGNER: {
        // This action is offered only while there are fewer than kMaxNodes nodes.
        look_node_t *grade = look_node_new(LOOK_NODE_GRADE);
        if (!grade)
            break;
        grade->payload = look_gradenode_new();
        grade->enabled = 1;
        linked_list_append(_e.edited->nodes, grade);
        look_apply();
        rebuild();
        // Looked up after rebuild, with the new grade already last in the list.
        _e.pending_index = node_index(grade);
        open_grade_editor(grade);
        break;
    }
    case ACT_EXISTING: open_browser(true, nullptr); break;
    default: break;
    }
}

void parent_pressed(menu_item_t *item, const struct event *)
{
    row *r = row_of(item);
    if (!r->children.empty()) {
        _e.focus = r->children.front();
        redraw_if_shown();
    }
}

void top_pressed(menu_item_t *item, const struct event *)
{
    switch (item->tag) {
    // Only the top-level back button reaches here; child back buttons use child_pressed.
    case TAG_BACK: menu_controller_set_active("main_menu"); break;
    case TAG_SPLIT:
        lut_bypass_set_split(!lut_bypass_get_split());
        menubutton_widget_set_image(item->widget, 0, lut_bypass_get_split() ? _e.skin.split_on : _e.skin.split_off);
        break;
    case TAG_SAVE:
        _e.save_path.clear();
        open_save_dialog(&save_req);
        break;
    case TAG_EXPORT:
        if (!_e.mounted) {
            confirm_ctrl_notice("SD Card Required",
                                "An SD card is required to export looks. Please insert a card and try again.");
            break;
        }
        _e.save_path.clear();
        _e.export_row = -1;
        open_save_dialog(&export_req);
        break;
    default: break;
    }
}

// The list is not rebuilt; only this item's image is refreshed.
void onoff_pressed(menu_item_t *item, const struct event *)
{
    _e.own_change = true;
    look_ctrl_set_screen_look_enabled(!look_ctrl_get_screen_look_enabled());
    _e.own_change = false;
    menu_item_refresh(item);
}

comp_func_state onoff_state(menu_item_t *)
{
    return look_ctrl_get_screen_look_enabled() ? COMP_FUNC_ON : COMP_FUNC_OFF;
}

const menu_item_onoff_ops_t kOnoffOps = {onoff_pressed, onoff_state};

// ---- building ----

menu_item_t *child_button(row *parent_row, menu_item_t *parent, const char *label, int tag, action act)
{
    menu_item_t *item = menu_item_button_create(232, 36);
    if (!item)
        return nullptr;
    menu_style_button(item->widget);
    button_widget_set_label(item->widget, 0, _e.skin.label_font, WIDGET_H_ALIGN_LEFT, {10, 10, 0, 0}, kWhite, "%s",
                            label);
    menu_item_button_set_ops(item, child_pressed);
    add_row(parent_row->children, item, tag, parent);
    row_of(item)->act = act;
    return item;
}

// The panel fits all children plus 10 pixels around and between them, e.g. five 36-high buttons
// give 20 + 180 + 40 = 240, matching the child positions in layout.
void child_panel(row *r)
{
    const int n = static_cast<int>(r->children.size());
    int h = 20;
    for (menu_item_t *c : r->children)
        h += c->widget->h;
    h += 10 * (n - 1);
    r->panel = box_widget_create(252, h);
    if (r->panel) {
        menu_style_box_translucent(r->panel);
        box_widget_set_border_width(r->panel, 1);
        box_widget_set_border_color(r->panel, kPanelBorder);
        // Placed at the bottom so the child buttons draw over it.
        widget_place_on_bottom(r->panel);
    }
}

menu_item_t *list_button(int tag, image_t *image, const char *label)
{
    menu_item_t *item = menu_item_menubutton_create(232, 36);
    if (!item)
        return nullptr;
    menu_style_menubutton(item->widget);
    menubutton_widget_set_border_width(item->widget, 0, 3);
    menubutton_widget_set_image(item->widget, 0, image);
    menubutton_widget_set_label(item->widget, 0, _e.skin.label_font, WIDGET_H_ALIGN_LEFT, 10, 10, 10, 10, kWhite, "%s",
                                label);
    menu_item_menubutton_set_ops(item, parent_pressed);
    return add_row(_e.items, item, tag);
}

// A grade row shows a summary widget and a look row shows its file's display path; the Move child
// exists only when there are at least two nodes to swap.
void build_node(look_node_t *node, int count)
{
    const bool grade = node->type == LOOK_NODE_GRADE;
    menu_item_t *item =
        list_button(TAG_NODE, grade ? _e.skin.gradenode : _e.skin.looknode, grade ? "Custom Grade" : "Existing Look");
    if (!item)
        return;
    row *r = row_of(item);
    r->node = node;
    if (grade) {
        r->detail =
            grade_summary_widget_create(_e.skin.detail_font, _e.skin.grade_shadows, _e.skin.grade_midtones,
                                        _e.skin.grade_highlights, _e.skin.grade_overall, _e.skin.grade_saturation);
        grade_summary_widget_set_grade(r->detail, static_cast<const look_gradenode_t *>(node->payload));
    } else {
        const auto *ln = static_cast<const look_looknode_t *>(node->payload);
        char text[kLookPathMax] = "";
        lookstore_ctrl_get_display_path(ln && ln->path ? ln->path : "", 1, text, sizeof(text));
        r->detail = button_widget_create(248, 36);
        button_widget_set_bg_color(r->detail, 0, 0x7f000000);
        button_widget_set_border_width(r->detail, 0, 1);
        button_widget_set_border_color(r->detail, 0, 0x7fffffff);
        button_widget_set_label(r->detail, 0, _e.skin.detail_font, WIDGET_H_ALIGN_RIGHT, {10, 10, 10, 10}, kWhite, "%s",
                                text);
    }
    r->arrow = widget_parts_image_widget(_e.skin.nodearrow, 16, 14);
    child_button(r, item, grade ? "Edit Grade" : "Select Look", TAG_NODE_ACTION, ACT_EDIT);
    if (menu_item_t *enable = child_button(r, item, "Enable", TAG_ENABLE, ACT_NONE))
        set_enable_image(enable, node);
    if (count > 1)
        child_button(r, item, "Move", TAG_NODE_ACTION, ACT_MOVE);
    child_button(r, item, "Delete", TAG_NODE_ACTION, ACT_DELETE);
    if (menu_item_t *back = child_button(r, item, "", TAG_BACK, ACT_NONE))
        button_widget_set_image(back->widget, 0, _e.skin.back);
    child_panel(r);
}

void build_items()
{
    menu_item_t *back = menu_item_menubutton_create(50, 36);
    if (back) {
        menu_style_menubutton(back->widget);
        menubutton_widget_set_image(back->widget, 0, _e.skin.back);
        menu_item_menubutton_set_ops(back, top_pressed);
        add_row(_e.items, back, TAG_BACK);
    }
    menu_item_t *split = menu_item_menubutton_create(50, 36);
    if (split) {
        menu_style_menubutton(split->widget);
        menubutton_widget_set_image(split->widget, 0, lut_bypass_get_split() ? _e.skin.split_on : _e.skin.split_off);
        menu_item_menubutton_set_ops(split, top_pressed);
        add_row(_e.items, split, TAG_SPLIT);
    }
    menu_item_t *onoff = menu_item_onoff_create(_e.skin.label_font, _e.skin.onoff_on, _e.skin.onoff_off, nullptr);
    if (onoff) {
        menu_item_onoff_set_ops(onoff, &kOnoffOps);
        add_row(_e.items, onoff, TAG_ONOFF);
        menu_item_refresh(onoff);
    }
    // Counted once, before the rows are built, for the Move and Add decisions.
    const int count = node_count();
    for (linked_node_t *n = _e.edited ? _e.edited->nodes->head : nullptr; n; n = n->next)
        build_node(static_cast<look_node_t *>(n->data), count);
    if (!_e.move_mode && count < kMaxNodes) {
        if (menu_item_t *add = list_button(TAG_ADD, _e.skin.addnode, "Add Correction")) {
            menubutton_widget_set_bg_color(add->widget, 0, 0x7f000000);
            row *r = row_of(add);
            child_button(r, add, "Open Look Designer", TAG_ADD_ACTION, ACT_DESIGNER);
            child_button(r, add, "Add Existing Look", TAG_ADD_ACTION, ACT_EXISTING);
            if (menu_item_t *b = child_button(r, add, "", TAG_BACK, ACT_NONE))
                button_widget_set_image(b->widget, 0, _e.skin.back);
            child_panel(r);
        }
    }
    for (auto [tag, label] : {std::pair{TAG_SAVE, "Save"}, {TAG_EXPORT, "Export"}}) {
        menu_item_t *item = menu_item_button_create(232, 36);
        if (!item)
            continue;
        menu_style_button(item->widget);
        button_widget_set_label(item->widget, 0, _e.skin.label_font, WIDGET_H_ALIGN_CENTER, {0, 0, 0, 0}, kWhite, "%s",
                                label);
        menu_item_button_set_ops(item, top_pressed);
        add_row(_e.items, item, tag);
    }
    // Rebuilt items take on the menu's current fade right away.
    for (menu_item_t *item : _e.items)
        widget_set_alpha(item->widget, static_cast<uint8_t>(item->alpha * _e.alpha / 255));
}

void layout()
{
    // List rows start at y = 95 and step by their height plus 30, e.g. 36-high rows sit at 95,
    // 161, 227.
    int y = 95;
    for (menu_item_t *item : _e.items) {
        row *r = row_of(item);
        switch (item->tag) {
        case TAG_BACK: widget_move(item->widget, kColumnX, 49); break;
        case TAG_SPLIT: widget_move(item->widget, 584, 49); break;
        case TAG_ONOFF: widget_move(item->widget, 644, 49); break;
        case TAG_SAVE: widget_move(item->widget, kColumnX, 667); break;
        case TAG_EXPORT: widget_move(item->widget, kColumnX, 713); break;
        case TAG_NODE:
        case TAG_ADD: {
            widget_move(item->widget, kColumnX + item->x_offset, y);
            if (r->arrow)
                widget_move(r->arrow, 632, y + 48);
            if (r->detail)
                widget_move(r->detail, 474 - r->detail->w, y + 18 - r->detail->h / 2);
            if (r->panel)
                widget_move(r->panel, 776, y - 10);
            int cy = y;
            for (menu_item_t *c : r->children) {
                widget_move(c->widget, 786, cy);
                cy += c->widget->h + 10;
            }
            y += item->widget->h + 30;
            break;
        }
        default: break;
        }
    }
}

bool is_list_item(const menu_item_t *item) { return item->tag == TAG_NODE || item->tag == TAG_ADD; }

void set_emphasis(menu_item_t *item, bool strong)
{
    menubutton_widget_set_image_alpha(item->widget, 0, strong ? 255 : 127);
    menubutton_widget_set_bg_color(item->widget, 0, strong ? 0xff000000 : 0x7f000000);
}

void update_view()
{
    widget_enable(_e.panel, 1);
    if (_e.focus) {
        row *fr = row_of(_e.focus);
        // In move mode panels are closed, so a focus on a child is dropped.
        const bool visible = !fr->parent || !_e.move_mode;
        if (!visible)
            _e.focus = nullptr;
    }
    // Default focus: the first node row, else the Add row, else the first item.
    if (!_e.focus) {
        for (menu_item_t *item : _e.items)
            if (item->tag == TAG_NODE) {
                _e.focus = item;
                break;
            }
        for (menu_item_t *item : _e.items)
            if (!_e.focus && item->tag == TAG_ADD)
                _e.focus = item;
        if (!_e.focus && !_e.items.empty())
            _e.focus = _e.items.front();
    }
    menu_item_t *focus_parent = _e.focus ? row_of(_e.focus)->parent : nullptr;
    widget_enable(_e.arrow_up, 0);
    widget_enable(_e.arrow_down, 0);
    for (size_t i = 0; i < _e.items.size(); i++) {
        menu_item_t *item = _e.items[i];
        row *r = row_of(item);
        widget_enable(item->widget, 1);
        widget_focus(item->widget, item == _e.focus);
        if (is_list_item(item))
            set_emphasis(item, item == _e.focus || item == focus_parent);
        show_part(r->detail, 1);
        // An arrow joins a node row to the list row below it.
        const bool next_in_list = i + 1 < _e.items.size() && is_list_item(_e.items[i + 1]);
        show_part(r->arrow, !_e.move_mode && item->tag == TAG_NODE && next_in_list);
        const bool open = !_e.move_mode && item == focus_parent;
        show_part(r->panel, open);
        for (menu_item_t *c : r->children) {
            widget_enable(c->widget, open);
            widget_focus(c->widget, c == _e.focus);
        }
        // Move-mode arrows appear only where the focused node can move, above it when not first
        // and below it when not last.
        if (_e.move_mode && item == _e.focus && item->tag == TAG_NODE) {
            const int index = node_index(r->node);
            if (index > 0) {
                widget_move(_e.arrow_up, item->widget->x + 108, item->widget->y - 13);
                widget_enable(_e.arrow_up, 1);
            }
            if (index < node_count() - 1) {
                widget_move(_e.arrow_down, item->widget->x + 108, item->widget->y + 40);
                widget_enable(_e.arrow_down, 1);
            }
        }
    }
}

// The list the focus moves in: the top level, or the children of one item.
const std::vector<menu_item_t *> &focus_list()
{
    menu_item_t *parent = _e.focus ? row_of(_e.focus)->parent : nullptr;
    return parent ? row_of(parent)->children : _e.items;
}

// Focus stops at the ends of its list and does not wrap.
void move_focus(int dir)
{
    const auto &list = focus_list();
    auto it = std::find(list.begin(), list.end(), _e.focus);
    if (it == list.end())
        return;
    const long at = (it - list.begin()) + dir;
    if (at >= 0 && at < static_cast<long>(list.size()))
        _e.focus = list[at];
    redraw_if_shown();
}

void scroll_previous(menu_item_t *, const struct event *) { move_focus(-1); }
void scroll_next(menu_item_t *, const struct event *) { move_focus(1); }

// ---- the back button held down ----

void hold_clear()
{
    // Child back buttons have no hold bar, so only the image is reset on them.
    if (_e.focus && _e.focus->tag == TAG_BACK) {
        if (row_of(_e.focus)->parent)
            button_widget_set_image(_e.focus->widget, 0, _e.skin.back);
        else {
            menubutton_widget_set_image(_e.focus->widget, 0, _e.skin.back);
            menubutton_widget_set_hold_progress(_e.focus->widget, 0);
        }
    }
}

void hold_progress(void *, int percent)
{
    // Only the top-level back button shows hold progress.
    if (!_e.focus || _e.focus->tag != TAG_BACK || row_of(_e.focus)->parent)
        return;
    menubutton_widget_set_image(_e.focus->widget, 0, _e.skin.back_longpress);
    menubutton_widget_set_hold_progress(_e.focus->widget, percent);
}

void hold_armed(void *) { _e.swallow = true; }

void hold_complete(void *)
{
    // A completed hold turns the menu off, and the next release is handed to the menu to swallow.
    hold_clear();
    _e.swallow = false;
    menu_move_to_state(MENU_STATE_OFF);
    menu_swallow_next_release();
}

// The lock took the press's release: the swallow its arming set must not
// wait for the release of a later press on another row.
void hold_dropped(void *)
{
    hold_clear();
    _e.swallow = false;
}

const menu_hold_ops_t kBackHold = {hold_progress, hold_armed, hold_complete, hold_dropped};

// ---- input ----

int move_mode_event(const struct event *e)
{
    // Null when the focus is not on a node row, so a scroll then swaps nothing.
    look_node_t *node = _e.focus && _e.focus->tag == TAG_NODE ? row_of(_e.focus)->node : nullptr;
    if (e->type == EVENT_RELEASE) {
        _e.move_mode = false;
    } else if (e->type == EVENT_SCROLL_LEFT || e->type == EVENT_SCROLL_RIGHT) {
        linked_node_t *n = node ? linked_list_find_data(_e.edited->nodes, node) : nullptr;
        linked_node_t *other = n ? (e->type == EVENT_SCROLL_LEFT ? n->prev : n->next) : nullptr;
        if (other) {
            // The data pointers of adjacent list cells are swapped, so the node keeps its pointer
            // and only its position changes; left swaps with the previous cell.
            std::swap(n->data, other->data);
            look_apply();
        }
    } else {
        return 0;
    }
    // Any release or scroll rebuilds, then follows the node to its new index.
    rebuild();
    focus_node_index(node_index(node));
    redraw_if_shown();
    return 1;
}

int lookedit_handle_event(const struct event *e)
{
    if (_e.move_mode)
        return move_mode_event(e);
    // A press on a back button starts the hold timer; a release before it completes stops the hold
    // and restores the image.
    if (e->type == EVENT_PUSH && _e.focus && _e.focus->tag == TAG_BACK) {
        _e.swallow = false;
        _e.hold.start(&kBackHold, nullptr);
    } else if (e->type == EVENT_RELEASE && _e.hold.running()) {
        _e.hold.release();
        hold_clear();
    }
    // After arming, the press's release is eaten here so that back is not also pressed.
    if (e->type == EVENT_RELEASE && _e.swallow) {
        _e.swallow = false;
        return 1;
    }
    return _e.focus ? menu_item_handle_event(_e.focus, e) : 0;
}

// ---- listeners ----

void look_changed(void *)
{
    if (_e.shown) {
        // While shown, this menu's own changes refresh only the on/off item, and changes from
        // elsewhere reload the copy.
        if (_e.own_change) {
            for (menu_item_t *item : _e.items)
                if (item->tag == TAG_ONOFF)
                    menu_item_refresh(item);
        } else {
            reload();
            update_view();
        }
    } else {
        // While hidden, the reload waits for the next show; a save menu left open over a look that
        // became empty is closed back to this menu.
        _e.reload_needed = true;
        if (_e.save_open && look_ctrl_look_is_empty(LOOK_TARGET_SCREEN)) {
            _e.save_open = false;
            menu_controller_set_active("lookedit_menu");
        }
    }
    update_hint();
}

void mount_changed(int)
{
    _e.mounted = sdcard_mounted() != 0;
    redraw_if_shown();
    if (_e.browsing)
        nodebrowse_menu_refresh();
    // The browser and save menu counts depend on the mount, so they are refreshed while open.
    if (_e.save_open)
        save_menu_refresh();
}

// ---- controller slots ----

void delete_widgets()
{
    for (widget_t **w : {&_e.panel, &_e.arrow_up, &_e.arrow_down}) {
        widget_delete(*w);
        *w = nullptr;
    }
}

int lookedit_init()
{
    for (int i = 0; i < 4; i++)
        _e.providers[i] = nodebrowser_provider_lookstore_new(kStores[i]);
    sdcard_add_mount_listener(mount_changed);
    _e.mounted = sdcard_mounted() != 0;
    _e.alpha = 255;
    // Used as the screen size if widgets_get_screen_size leaves the values unset.
    int sw = 1280, sh = 800;
    widgets_get_screen_size(&sw, &sh);
    _e.panel = box_widget_create(252, sh - 80);
    if (_e.panel) {
        menu_style_box_translucent(_e.panel);
        box_widget_set_border_width(_e.panel, 1);
        box_widget_set_border_color(_e.panel, kPanelBorder);
        widget_move(_e.panel, 514, 40);
    }
    _e.arrow_up = widget_parts_image_widget(_e.skin.nodearrow_up, 16, 14);
    _e.arrow_down = widget_parts_image_widget(_e.skin.nodearrow, 16, 14);
    if (!_e.panel || !_e.arrow_up || !_e.arrow_down) {
        LOGMSG(LOG_err, "lookedit-menu: failed to create the menu's widgets\n");
        delete_widgets();
        return -1;
    }
    _e.reload_needed = true;
    look_ctrl_add_listener(look_changed, nullptr);
    return 0;
}

void lookedit_deinit()
{
    // The hold and both listeners are stopped before the state they use is freed.
    _e.hold.stop();
    look_ctrl_remove_listener(look_changed);
    sdcard_remove_mount_listener(mount_changed);
    for (auto &p : _e.providers) {
        nodebrowser_provider_lookstore_free(p);
        p = nullptr;
    }
    free_items();
    delete_widgets();
    look_destroy(_e.edited);
    _e.edited = nullptr;
    _e.save_path.clear();
    _e.hint.clear();
    _e.shown = false;
}

void lookedit_show()
{
    if (_e.shown)
        return;
    // reload rebuilds too, so rebuild_needed alone only rebuilds; either way pending_index is
    // applied afterwards, against the new items.
    if (_e.reload_needed) {
        reload();
        _e.reload_needed = false;
    }
    if (_e.rebuild_needed) {
        _e.focus = nullptr;
        rebuild();
        _e.rebuild_needed = false;
    }
    if (_e.pending_index >= 0) {
        focus_node_index(_e.pending_index);
        _e.pending_index = -1;
    }
    for (menu_item_t *item : _e.items)
        menu_item_refresh(item);
    _e.shown = true;
    menu_show_tips(kHelpScreen);
    menu_set_title("Edit Look");
    update_hint();
    update_view();
}

void lookedit_hide()
{
    _e.hold.stop();
    hold_clear();
    menu_set_title(nullptr);
    menu_set_hint(nullptr);
    widget_enable(_e.panel, 0);
    widget_enable(_e.arrow_up, 0);
    widget_enable(_e.arrow_down, 0);
    for (menu_item_t *item : _e.items) {
        row *r = row_of(item);
        widget_enable(item->widget, 0);
        show_part(r->arrow, 0);
        show_part(r->detail, 0);
        show_part(r->panel, 0);
        for (menu_item_t *c : r->children)
            widget_enable(c->widget, 0);
    }
    _e.shown = false;
}

void lookedit_set_defaults()
{
    _e.pending_index = -1;
    _e.focus = nullptr;
    _e.move_mode = false;
    redraw_if_shown();
}

int lookedit_may_close() { return 0; }

// Each item's alpha is scaled by the menu's, e.g. item alpha 255 and menu alpha 128 give 128.
void lookedit_set_alpha(int alpha)
{
    _e.alpha = alpha;
    widget_set_alpha(_e.panel, static_cast<uint8_t>(alpha));
    widget_set_alpha(_e.arrow_up, static_cast<uint8_t>(alpha));
    widget_set_alpha(_e.arrow_down, static_cast<uint8_t>(alpha));
    for (menu_item_t *item : _e.items) {
        widget_set_alpha(item->widget, static_cast<uint8_t>(item->alpha * alpha / 255));
        for (menu_item_t *c : row_of(item)->children)
            widget_set_alpha(c->widget, static_cast<uint8_t>(c->alpha * alpha / 255));
    }
}

menu_controller_t lookedit_ctrl = {"lookedit_menu", "Edit Look",        lookedit_init,         lookedit_deinit,
                                   lookedit_show,   lookedit_hide,      lookedit_set_defaults, nullptr,
                                   nullptr,         lookedit_may_close, lookedit_handle_event, nullptr,
                                   nullptr,         lookedit_set_alpha};

} // namespace

// The skin is copied; success needs the menu to find this controller under its name afterwards.
int lookedit_menu_register(const lookedit_skin_t *skin)
{
    if (_e.registered)
        return 0;
    _e.skin = skin ? *skin : lookedit_skin_t{};
    menu_register_controller(&lookedit_ctrl);
    _e.registered = menu_find_controller("lookedit_menu") == &lookedit_ctrl;
    return _e.registered ? 0 : -1;
}

void lookedit_menu_unregister(void)
{
    if (!_e.registered)
        return;
    menu_unregister_controller(&lookedit_ctrl);
    _e.registered = false;
}
