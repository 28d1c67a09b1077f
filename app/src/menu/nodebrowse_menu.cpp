/*
 * Runs a menu controller that lets a caller browse the folders and nodes of the request's
 * providers and hand back one chosen path. nodebrowse_menu_open stores the request and resolves
 * its initial container and node into a current provider, a chain of entered folders and a mark. A
 * rebuild then makes the rows, either at once or when the browser is next shown. At the root these
 * are the back button and the providers; node rows exist only for the page shown, followed by a
 * page row and, in folder_only mode, New Folder and Select. All state lives in the single
 * file-scope _b, and each row's index is stored in its item->user. choose and finish answer the
 * request, while cancel, closing menus and nodebrowse_menu_refresh end or reset it.
 */
#include "app/menu/nodebrowse_menu.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/base/tasks.h"
#include "app/menu/keyboard_menu.h"
#include "app/menu/menu.h"
#include "app/menu/menu_hold.h"
#include "app/menu/menu_item_button.h"
#include "app/menu/menu_item_pager.h"
#include "app/menu/menu_item_select.h"
#include "app/menu/menu_name.h"
#include "app/menu/menu_style.h"
#include "app/menu/widget_menubutton.h"
#include "app/ui/confirm_ctrl.h"
#include "app/ui/widgets/widget_box.h"
#include "app/ui/widgets/widget_parts.h"
#include "brenmar/base/log.h"
#include "brenmar/gui/widget_label.h"

namespace
{

// kPathMax bounds _b.path and any path handed to select. kFooterMax bounds the hint text built by
// update_footer.
constexpr size_t kPathMax = 4095, kFooterMax = 1023;
constexpr int kColumnX = 524, kRowGap = 10, kRowH = 36, kRowW = 232;
constexpr int kSelectDelayMs = 500;
constexpr uint32_t kWhite = 0xffffffff;

// The order of the values matters: make_page_rows inserts node rows before the first row whose tag
// is above TAG_NODE. Back and provider rows must stay below TAG_NODE, and the page, New Folder and
// Select rows above it.
enum row_tag {
    TAG_BACK = 1,
    TAG_PROVIDER = 2,
    TAG_NODE = 3,
    TAG_PAGER = 4,
    TAG_NEW_FOLDER = 5,
    TAG_SELECT = 6,
};

// One entry of the list. Its position in _b.rows is written into item->user, so callbacks that
// only get the item can find it again.
struct row {
    menu_item_t *item = nullptr;
    int tag = 0;
    std::string name;    // provider or node name
    std::string display; // node display name or name
    int container = 0;
    int provider = -1; // provider rows: the index
    int node = -1;     // node rows: the position among all node rows
};

using node_ptr = std::unique_ptr<nodebrowser_node_t, void (*)(nodebrowser_node_t *)>;

struct browser {
    const nodebrowse_menu_skin *skin = nullptr;
    const nodebrowse_menu_request *request = nullptr;
    // The rows that exist: the back button, the providers, the node rows of
    // the page shown, then the page row and the buttons. A folder may hold
    // thousands of nodes; each row is a widget with its own surface, so
    // only the page's rows are made, as the page turns.
    std::vector<row> rows;
    // Owned here and freed with nodebrowser_node_free. Node rows copy only names and labels, and
    // refer back by their node index.
    std::vector<node_ptr> nodes;      // every node the list shows, in order
    std::vector<menu_item_t *> items; // the rows' items, for navigation
    // Index into _b.rows, -1 for none. It is reset wherever rows are freed or reordered, because a
    // stale index would point at another row.
    int focused = -1;
    int focus_tag = 0; // the row to focus after the next rebuild, 0: none
    // Matched against a provider row's name for TAG_PROVIDER, or against a node's name for
    // TAG_NODE.
    std::string focus_name;
    int provider = -1; // index of the current provider, -1: none
    std::string provider_name;
    std::vector<node_ptr> chain; // the folders entered, outermost first
    std::string path;            // provider name, then '/' and each folder
    // The mark: the folder path and the node name in it. node_is_selected needs both to match.
    // select_pressed hands on the path alone when the name is empty.
    std::string selected_path, selected_name;
    // The number of nodes listed, counted across all pages, not the number of rows made.
    int node_rows = 0;
    int page = 0;
    int opacity = 255;
    // shown gates every widget_enable and chooses between an immediate rebuild and a pending one.
    int shown = 0;
    int rebuild_pending = 0;
    // handling is set while a row's item handles an event. A rebuild asked for then is remembered
    // in rebuild_deferred and done afterwards.
    int handling = 0, rebuild_deferred = 0;
    menu_hold hold;
    task_t *select_task = nullptr;
    // While set, handle_event swallows all input until select_delay_over runs or stop_select_delay
    // clears it.
    int select_delay = 0;
    // Set while the folder-name keyboard is active, so that a refresh can bring the browser back.
    int keyboard_open = 0;
    widget_t *box = nullptr, *location_label = nullptr, *header_label = nullptr;
    widget_t *separator[2] = {nullptr, nullptr};
    char error_message[256] = "";
};

// The one browser that the single controller below works on.
browser _b;

void rebuild();
void layout();
void make_page_rows();

// ---- providers and paths ----

int provider_count() { return _b.request && _b.request->provider_count ? _b.request->provider_count() : 0; }

// Bounds are checked against provider_count on every call. A missing request or callback gives
// nullptr.
nodebrowser_provider_t *provider_at(int index)
{
    if (!_b.request || !_b.request->get_provider || index < 0 || index >= provider_count())
        return nullptr;
    return _b.request->get_provider(index);
}

nodebrowser_provider_t *current_provider() { return provider_at(_b.provider); }

// Below 0: no limit.
int max_depth()
{
    // A negative result from the request means no limit, just as no request or no provider does.
    if (!_b.request || !_b.request->provider_max_depth || _b.provider < 0)
        return -1;
    return _b.request->provider_max_depth(_b.provider);
}

bool may_go_deeper()
{
    // For example, with a maximum depth of 2 and two folders entered, this is false, so build_rows
    // hides further containers.
    const int depth = max_depth();
    return depth < 0 || static_cast<int>(_b.chain.size()) < depth;
}

std::string chain_path()
{
    // The path within the provider, without its name. Folders a and b give "a/b", and an empty
    // chain gives "".
    std::string out;
    for (const node_ptr &n : _b.chain) {
        if (!out.empty())
            out += '/';
        out += n->name;
    }
    return out;
}

// False, with the path as it was, when it would not fit.
bool rebuild_path()
{
    // For example, provider "sd" with folders a and b gives "sd/a/b".
    std::string path = _b.provider_name;
    for (const node_ptr &n : _b.chain) {
        path += '/';
        path += n->name;
    }
    if (path.size() > kPathMax) {
        LOGMSG(LOG_err, "menu-nodebrowser: path too long\n");
        return false;
    }
    _b.path = path;
    return true;
}

void make_current(nodebrowser_provider_t *provider)
{
    // The provider is found by pointer identity among the current providers. Its index is stored,
    // while its name is kept for refresh to match later.
    int index = -1;
    for (int i = 0, n = provider_count(); provider && i < n; ++i)
        if (provider_at(i) == provider) {
            index = i;
            break;
        }
    if (index < 0) {
        // No provider at all (an empty request) is not the caller's mistake.
        if (provider)
            LOGMSG(LOG_err, "menu-nodebrowser: attempted to set invalid provider\n");
        _b.provider = -1;
        _b.provider_name.clear();
        return;
    }
    // Another listing begins at its first page.
    if (index != _b.provider || _b.provider_name != provider->name)
        _b.page = 0;
    // The page is reset only when the index or the name changes, so re-making the same provider
    // current keeps its page.
    _b.provider = index;
    _b.provider_name = provider->name;
    rebuild_path();
    // With the mark's path at the new folder and no name, Select picks the folder itself.
    _b.selected_path = _b.path;
}

// The nodes of the current folder; empty when it cannot be listed.
std::vector<node_ptr> list_current()
{
    std::vector<node_ptr> out;
    nodebrowser_provider_t *p = current_provider();
    if (!p || !p->get_nodes)
        return out;
    // Lists the folder given by the chain entered so far. Each entry's data is taken into a
    // node_ptr that frees it, then the list is destroyed.
    linked_list_t *nodes = p->get_nodes(p, chain_path().c_str());
    if (!nodes)
        return out;
    for (linked_node_t *n = nodes->head; n; n = n->next)
        out.emplace_back(static_cast<nodebrowser_node_t *>(n->data), nodebrowser_node_free);
    linked_list_destroy(nodes);
    return out;
}

// Enters `path` (within the current provider) folder by folder: true when
// every element was found.
bool enter_path(const std::string &path)
{
    // The chain grows one folder per element, and each list_current call lists the folder just
    // entered. Empty elements are skipped, so "a//b/" enters a then b.
    _b.chain.clear();
    bool found = true;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const std::string element = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // After the last element, start goes past the end of the string, which ends the loop.
        start = slash == std::string::npos ? path.size() + 1 : slash + 1;
        if (element.empty())
            continue;
        node_ptr match(nullptr, nodebrowser_node_free);
        // Only containers can match, and the first one with that name is taken. The other listed
        // nodes are freed when the temporary vector goes.
        for (node_ptr &n : list_current())
            if (n->container && element == n->name) {
                match = std::move(n);
                break;
            }
        if (!match) {
            found = false;
            break;
        }
        _b.chain.push_back(std::move(match));
    }
    // A chain whose path would pass kPathMax is dropped whole, and the result reports failure.
    if (!rebuild_path()) {
        // The folders found so far would not fit a path: stay at the root.
        _b.chain.clear();
        rebuild_path();
        found = false;
    }
    return found;
}

// ---- pages ----

int rows_per_page()
{
    // At the root the providers take rows from the 11. For example, 3 providers give 8 rows;
    // folder_only makes that 7; and 20 nodes, which need a page row, make it 6.
    int rows = _b.chain.empty() ? 11 - provider_count() : 13;
    if (_b.request && _b.request->folder_only)
        rows -= 1;
    if (_b.node_rows > rows)
        rows -= 1; // room for the page row
    // However many providers there are, a page holds at least one row.
    return std::max(rows, 1);
}

// For example, 20 nodes at 6 per page give (19)/6+1 = 4 pages. With no nodes there is still 1
// page.
int page_count() { return _b.node_rows > 0 ? (_b.node_rows - 1) / rows_per_page() + 1 : 1; }

// Rows that are not node rows belong to no page and give -1.
int page_of(const row &r) { return r.node >= 0 ? r.node / rows_per_page() : -1; }

// ---- focus and footer ----

void update_footer()
{
    // The hint is shown only for node rows. It joins the provider label, each folder's label and
    // the focused row's display with " / ". Text too long for kFooterMax leaves the hint
    // unchanged.
    if (!_b.shown)
        return;
    if (_b.focused < 0 || _b.rows[_b.focused].tag != TAG_NODE) {
        menu_set_hint(nullptr);
        return;
    }
    nodebrowser_provider_t *p = current_provider();
    std::string footer = std::string(p && p->label ? p->label : "") + " / ";
    for (const node_ptr &n : _b.chain)
        footer += std::string(nodebrowser_node_label(n.get())) + " / ";
    footer += _b.rows[_b.focused].display;
    if (footer.size() > kFooterMax) {
        LOGMSG(LOG_err, "menu-nodebrowser: path too long\n");
        return;
    }
    menu_set_hint(footer.c_str());
}

// An index outside the rows, such as -1 from rebuild when nothing matched, changes nothing.
void focus_row(int index)
{
    if (index < 0 || index >= static_cast<int>(_b.rows.size()))
        return;
    if (_b.focused >= 0 && _b.focused != index)
        widget_focus(_b.rows[_b.focused].item->widget, 0);
    _b.focused = index;
    widget_focus(_b.rows[index].item->widget, 1);
    update_footer();
}

void navigate(menu_item_t *item, int step)
{
    // item->user is the row's index. Because _b.items is kept in the same order as _b.rows, the
    // index found is also a row index.
    const int from = static_cast<int>(reinterpret_cast<intptr_t>(item->user));
    const int to = menu_item_find_shown(_b.items.data(), static_cast<int>(_b.items.size()), from, step, false);
    if (to >= 0)
        focus_row(to);
}

void navigate_previous(menu_item_t *item, const struct event *) { navigate(item, -1); }
void navigate_next(menu_item_t *item, const struct event *) { navigate(item, 1); }

// ---- ending ----

void stop_select_delay()
{
    // Stopping the task keeps a pending choose from firing. Clearing select_delay lets input
    // through again.
    if (_b.select_task)
        tasks_stop(_b.select_task);
    _b.select_task = nullptr;
    _b.select_delay = 0;
}

// The return menu takes over (which hides the browser). The request is
// only promised to live while the browser is open: a storage change
// afterwards must neither call into it nor pull the user back.
void finish()
{
    // The request is cleared before the return menu is activated, so nodebrowse_menu_refresh and
    // the other paths that check _b.request find none from then on.
    const nodebrowse_menu_request *request = _b.request;
    _b.request = nullptr;
    _b.keyboard_open = 0;
    if (request && request->return_menu)
        menu_controller_set_active(request->return_menu);
}

// Hands `path` to the request's select and ends; a path that does not fit
// is refused and the browser stays.
void choose(const std::string &path)
{
    // A path over the limit is refused before select runs, and the browser stays open.
    if (path.size() > kPathMax) {
        LOGMSG(LOG_err, "menu-nodebrowser: path too long\n");
        return;
    }
    // select is called before finish clears the request, while the request is still promised to
    // live.
    if (_b.request && _b.request->select)
        _b.request->select(path.c_str());
    finish();
}

// The menus closed under the browser (or under its keyboard): the request
// ends unanswered, as the caller's cancel is for the user's own way back,
// and a storage change afterwards finds none.
void menus_closed()
{
    // Cancel is not called here. The pending choose is stopped so that it cannot answer a request
    // that has gone.
    stop_select_delay();
    _b.request = nullptr;
    _b.keyboard_open = 0;
}

// The chosen path is built from the mark as it stands when the delay ends.
int select_delay_over(void *)
{
    // A one-shot task is gone after this run.
    _b.select_task = nullptr;
    _b.select_delay = 0;
    choose(_b.selected_path + "/" + _b.selected_name);
    return 1;
}

// ---- rebuilding ----

// Rebuilds now when shown (or after the event being handled), else when
// the browser is shown next.
void request_rebuild()
{
    // During handle_event, rebuilding at once would free the item still handling the event.
    if (_b.handling)
        _b.rebuild_deferred = 1;
    else if (_b.shown)
        rebuild();
    else
        _b.rebuild_pending = 1;
}

int row_of(menu_item_t *item) { return static_cast<int>(reinterpret_cast<intptr_t>(item->user)); }

void back_pressed(menu_item_t *, const struct event *)
{
    // At the root, back cancels the request. Inside a folder it leaves that folder instead.
    if (_b.chain.empty()) {
        if (_b.request && _b.request->cancel)
            _b.request->cancel();
        finish();
        return;
    }
    // The folder just left is focused by name. For example, with chain a,b the browser returns to
    // a and the focus goes to the node named b.
    _b.focus_tag = TAG_NODE;
    _b.focus_name = _b.chain.back()->name;
    _b.chain.pop_back();
    rebuild_path();
    request_rebuild();
}

void provider_selected(menu_item_t *item, const struct event *)
{
    // r refers into _b.rows, so its name is copied into focus_name before request_rebuild can free
    // the rows.
    const row &r = _b.rows[row_of(item)];
    make_current(provider_at(r.provider));
    // A mark made under another provider does not carry over, and the mark's path is the new
    // provider's root.
    _b.selected_name.clear();
    _b.focus_tag = TAG_PROVIDER;
    _b.focus_name = r.name;
    request_rebuild();
}

int provider_is_selected(menu_item_t *item) { return _b.rows[row_of(item)].provider == _b.provider ? 1 : 0; }

void node_selected(menu_item_t *item, const struct event *)
{
    // Every node row is refreshed, so the old mark clears and the new one shows.
    _b.selected_path = _b.path;
    _b.selected_name = _b.rows[row_of(item)].name;
    for (const row &r : _b.rows)
        if (r.tag == TAG_NODE)
            menu_item_refresh(r.item);
    // In folder_only mode selecting only marks the node; the Select button does the choosing.
    if (_b.request && _b.request->folder_only)
        return;
    // The user sees the mark before the browser goes; input waits.
    _b.select_delay = 1;
    _b.select_task = tasks_add(select_delay_over, nullptr, kSelectDelayMs, 0);
    if (!_b.select_task)
        _b.select_delay = 0;
}

int node_is_selected(menu_item_t *item)
{
    // Both parts must match, so a node with the same name in another folder is not marked.
    return _b.path == _b.selected_path && _b.rows[row_of(item)].name == _b.selected_name ? 1 : 0;
}

void container_pressed(menu_item_t *item, const struct event *)
{
    const row &r = _b.rows[row_of(item)];
    // A new node is made from the row's name and label, because the rebuild will free _b.nodes. A
    // label equal to the name is passed as nullptr.
    node_ptr node(nodebrowser_node_new(1, r.name.c_str(), r.display == r.name ? nullptr : r.display.c_str()),
                  nodebrowser_node_free);
    if (!node)
        return;
    _b.chain.push_back(std::move(node));
    // A folder whose path would pass kPathMax is not entered, and the chain is left as it was.
    if (!rebuild_path()) {
        _b.chain.pop_back();
        return;
    }
    // With no focus remembered, rebuild falls back to the first node, since there are no provider
    // rows inside a folder.
    _b.page = 0;
    _b.focus_tag = 0;
    request_rebuild();
}

int pager_count(menu_item_t *) { return page_count(); }
int pager_current(menu_item_t *) { return _b.page + 1; }
// Pages are numbered from 1. Pages past the nodes are ignored: with 20 nodes at 6 per page, page 5
// gives 24 >= 20 and is refused.
void pager_set(menu_item_t *, int page)
{
    if (page < 1 || (page - 1) * rows_per_page() >= _b.node_rows)
        return;
    _b.page = page - 1;
    // Only the node rows are replaced; the rest of the list stays as built.
    make_page_rows();
    layout();
}

// ---- new folder ----

int folder_name_valid(const char *text) { return menu_name_valid(text); }
// Only the flag is cleared; the keyboard's cancel leaves the browser's state as it was.
void folder_cancelled() { _b.keyboard_open = 0; }
void folder_done(const char *text);

const keyboard_menu_request kFolderRequest = {nullptr,     folder_name_valid, folder_cancelled,
                                              folder_done, "Folder name:",    "nodebrowse_menu"};

void folder_done(const char *text)
{
    // The name is checked again here, and the flag is cleared before anything can fail.
    _b.keyboard_open = 0;
    const std::string name = menu_name_trim(text);
    // The new folder's path within the provider. For example, inside folder a, the name "x" gives
    // "a/x".
    const std::string within = _b.chain.empty() ? name : chain_path() + "/" + name;
    nodebrowser_provider_t *p = current_provider();
    int err = 0;
    int result = -1;
    // An invalid name gives EINVAL and a provider that cannot create folders gives EROFS.
    // Otherwise err comes from create_container, and any result other than 0 counts as a failure.
    if (!menu_name_valid(text))
        err = EINVAL;
    else if (!p || !p->create_container)
        err = EROFS;
    else
        result = p->create_container(p, within.c_str(), &err);
    if (result != 0) {
        snprintf(_b.error_message, sizeof(_b.error_message), "Failed to create folder '%s'. Error details: %s",
                 name.c_str(), strerror(err));
        confirm_ctrl_notice("Folder Creation Failed", _b.error_message);
        return;
    }
    // The new folder is focused by name once the rebuild lists it.
    _b.focus_tag = TAG_NODE;
    _b.focus_name = name;
    request_rebuild();
}

void new_folder_pressed(menu_item_t *, const struct event *)
{
    // Defaults are set before the request is opened, and the keyboard is then made active.
    // keyboard_open marks that the keyboard sits over the browser.
    menu_controller_set_defaults("keyboard_menu");
    keyboard_menu_open(&kFolderRequest);
    menu_controller_set_active("keyboard_menu");
    _b.keyboard_open = 1;
}

void select_pressed(menu_item_t *, const struct event *)
{
    // An empty mark path means nothing was set, so nothing is chosen.
    if (_b.selected_path.empty())
        return;
    choose(_b.selected_name.empty() ? _b.selected_path : _b.selected_path + "/" + _b.selected_name);
}

// ---- the list ----

const menu_item_select_ops_t kProviderOps = {provider_selected, provider_is_selected};
const menu_item_select_ops_t kNodeOps = {node_selected, node_is_selected};
const menu_item_pager_ops_t kPagerOps = {pager_count, pager_current, pager_set};

// Without a skin both give nullptr, so rows are made without a font or images.
font_t *text_font() { return _b.skin ? _b.skin->text_font : nullptr; }
// field names which image of the skin to read.
image_t *skin_image(image_t *nodebrowse_menu_skin::*field) { return _b.skin ? _b.skin->*field : nullptr; }

// _b.nodes is cleared together with the rows, since node rows refer to it by index.
void free_rows()
{
    for (row &r : _b.rows)
        menu_item_free(r.item);
    _b.rows.clear();
    _b.nodes.clear();
    _b.items.clear();
    _b.focused = -1;
}

// A row whose item could not be made is left out, so every row in _b.rows has an item that layout
// and focus can use.
void add_row(menu_item_t *item, row r)
{
    if (!item)
        return;
    // The index is stored before the push, so it equals the row's position.
    item->user = reinterpret_cast<void *>(static_cast<intptr_t>(_b.rows.size()));
    item->navigate_previous = navigate_previous;
    item->navigate_next = navigate_next;
    item->shown = 1;
    r.item = item;
    _b.rows.push_back(std::move(r));
    _b.items.push_back(item);
}

// Creation failures give nullptr, which add_row then skips.
menu_item_t *button(int w, const char *text, widget_h_align align, int left, int right, menu_item_event_fn pressed)
{
    menu_item_t *item = menu_item_menubutton_create(w, kRowH);
    if (!item)
        return nullptr;
    menu_item_menubutton_set_ops(item, pressed);
    menu_style_menubutton(item->widget);
    if (text)
        menubutton_widget_set_label(item->widget, 0, text_font(), align, left, right, 0, 0, kWhite, "%s", text);
    return item;
}

menu_item_t *select_row(const std::string &text, const menu_item_select_ops_t *ops)
{
    // The skin's option_selected image is passed to every select row.
    menu_item_t *item = menu_item_select_create(0, text_font(), skin_image(&nodebrowse_menu_skin::option_selected),
                                                nullptr, nullptr, nullptr, "%s", text.c_str());
    menu_item_select_set_ops(item, ops);
    return item;
}

void build_rows()
{
    // Builds every row except the node rows, which make_page_rows inserts after the providers.
    const int folder_only = _b.request && _b.request->folder_only;
    row back;
    back.tag = TAG_BACK;
    menu_item_t *b = button(50, nullptr, WIDGET_H_ALIGN_LEFT, 0, 0, back_pressed);
    if (b)
        menubutton_widget_set_image(b->widget, 0, skin_image(&nodebrowse_menu_skin::back));
    add_row(b, back);

    // Providers are offered only at the root. A provider that is missing is skipped.
    if (_b.chain.empty())
        for (int i = 0, n = provider_count(); i < n; ++i) {
            nodebrowser_provider_t *p = provider_at(i);
            if (!p)
                continue;
            row r;
            r.tag = TAG_PROVIDER;
            r.name = p->name ? p->name : "";
            r.provider = i;
            add_row(select_row(p->label ? p->label : "", &kProviderOps), r);
        }

    _b.nodes.clear();
    // Containers are kept only while the depth limit allows entering them, and other nodes are
    // dropped in folder_only mode. In folder_only mode at the maximum depth, nothing is listed.
    const bool deeper = may_go_deeper();
    for (node_ptr &n : list_current())
        if (n->container ? deeper : !folder_only)
            _b.nodes.push_back(std::move(n));
    _b.node_rows = static_cast<int>(_b.nodes.size());

    // page_count depends on node_rows, which is set just above.
    if (page_count() > 1) {
        row r;
        r.tag = TAG_PAGER;
        menu_item_t *item = menu_item_pager_create(0, text_font(), skin_image(&nodebrowse_menu_skin::pager_focus),
                                                   nullptr, skin_image(&nodebrowse_menu_skin::pager_forward),
                                                   skin_image(&nodebrowse_menu_skin::pager_back), kWhite);
        if (item) {
            // layout adds x_offset to kColumnX, so the page row sits 30 to the left of the column.
            item->x_offset = -30;
            menu_item_pager_set_ops(item, &kPagerOps);
        }
        add_row(item, r);
    }
    if (folder_only) {
        nodebrowser_provider_t *p = current_provider();
        // New Folder appears only when the provider can create folders and the depth limit leaves
        // room for one more.
        if (p && p->create_container && deeper) {
            row r;
            r.tag = TAG_NEW_FOLDER;
            add_row(button(kRowW, "New Folder", WIDGET_H_ALIGN_CENTER, 10, 10, new_folder_pressed), r);
        }
        row r;
        r.tag = TAG_SELECT;
        add_row(button(kRowW, "Select", WIDGET_H_ALIGN_CENTER, 10, 10, select_pressed), r);
    }
    for (row &r : _b.rows)
        menu_item_refresh(r.item);
}

// The row of node `index` (a position in _b.nodes).
menu_item_t *node_item(int index, row *r)
{
    // Fills r from node index as well as making its item, so the row can be matched to its node
    // later.
    const nodebrowser_node_t *n = _b.nodes[static_cast<size_t>(index)].get();
    const int folder_only = _b.request && _b.request->folder_only;
    r->tag = TAG_NODE;
    r->name = n->name;
    r->display = nodebrowser_node_label(n);
    r->container = n->container;
    r->node = index;
    // Outside folder_only mode a container becomes a button that enters it. In folder_only mode it
    // becomes a select row, so a folder can be marked.
    if (n->container && !folder_only) {
        menu_item_t *item = button(kRowW, r->display.c_str(), WIDGET_H_ALIGN_LEFT, 10, 25, container_pressed);
        if (item)
            menubutton_widget_set_image(item->widget, 0, skin_image(&nodebrowse_menu_skin::container));
        return item;
    }
    return select_row(r->display, &kNodeOps);
}

// Makes the node rows those of the current page: the rows of another page
// go and the page's rows take their place (after the providers, before the
// page row). The focus stays on its item when that item is kept.
void make_page_rows()
{
    // For example, on page 2 at 6 per page with 20 nodes, first is 12 and last is 18; on page 3
    // they are 18 and 20.
    const int per_page = rows_per_page();
    const int first = std::min(_b.page * per_page, _b.node_rows);
    const int last = std::min(first + per_page, _b.node_rows);
    // When the node rows already hold exactly first..last-1 in order, the items are kept and
    // nothing is done.
    int expected = first;
    bool current = true;
    for (const row &r : _b.rows)
        if (r.tag == TAG_NODE)
            current = current && r.node == expected++;
    if (current && expected == last)
        return;

    // When the focused item is a node row that is freed, the focus is dropped. Otherwise it is
    // found again after the renumbering.
    menu_item_t *focused = _b.focused >= 0 ? _b.rows[_b.focused].item : nullptr;
    std::vector<row> rows;
    rows.reserve(_b.rows.size() + static_cast<size_t>(last - first));
    for (row &r : _b.rows) {
        if (r.tag != TAG_NODE) {
            rows.push_back(std::move(r));
            continue;
        }
        if (r.item == focused)
            focused = nullptr;
        menu_item_free(r.item);
    }
    std::vector<row> page;
    for (int i = first; i < last; ++i) {
        row r;
        r.item = node_item(i, &r);
        if (r.item)
            page.push_back(std::move(r));
    }
    // The insertion point is the first row with a tag above TAG_NODE, which relies on the order of
    // row_tag.
    auto at = std::find_if(rows.begin(), rows.end(), [](const row &r) { return r.tag > TAG_NODE; });
    rows.insert(at, std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
    _b.rows = std::move(rows);
    _b.items.clear();
    _b.focused = -1;
    // Inserting shifts indices, so every row's user is rewritten. Navigation hooks are set only on
    // the new node rows, because add_row gave them to the others.
    for (size_t i = 0; i < _b.rows.size(); ++i) {
        row &r = _b.rows[i];
        r.item->user = reinterpret_cast<void *>(static_cast<intptr_t>(i));
        _b.items.push_back(r.item);
        if (r.tag == TAG_NODE) {
            r.item->navigate_previous = navigate_previous;
            r.item->navigate_next = navigate_next;
            r.item->shown = 1;
            menu_item_refresh(r.item);
        }
        if (r.item == focused)
            _b.focused = static_cast<int>(i);
    }
}

// Gives the first row with that tag, or -1.
int find_tag(int tag)
{
    for (size_t i = 0; i < _b.rows.size(); ++i)
        if (_b.rows[i].tag == tag)
            return static_cast<int>(i);
    return -1;
}

// The row remembered for focus, else the first provider, else the first
// node, else the first row; a node's page becomes the current page. The
// page's rows are made before the focus is given.
void rebuild()
{
    // The hold is stopped because the back row it draws on is about to be freed.
    _b.rebuild_pending = 0;
    _b.hold.stop();
    free_rows();
    build_rows();
    menu_item_t *focus = nullptr;
    int focus_node = -1;
    // A node is looked up in _b.nodes rather than in the rows, since its row may lie on a page not
    // yet made.
    if (_b.focus_tag == TAG_NODE) {
        for (size_t i = 0; i < _b.nodes.size() && focus_node < 0; ++i)
            if (_b.focus_name == _b.nodes[i]->name)
                focus_node = static_cast<int>(i);
    } else if (_b.focus_tag) {
        for (const row &r : _b.rows)
            if (r.tag == _b.focus_tag && (r.tag != TAG_PROVIDER || r.name == _b.focus_name)) {
                focus = r.item;
                break;
            }
    }
    // The fallbacks follow the order given above.
    if (!focus && focus_node < 0) {
        if (int i = find_tag(TAG_PROVIDER); i >= 0)
            focus = _b.rows[i].item;
        else if (!_b.nodes.empty())
            focus_node = 0;
        else if (!_b.rows.empty())
            focus = _b.rows[0].item;
    }
    _b.focus_tag = 0;
    // For example, focus_node 14 at 6 per page gives page 2. The clamp keeps a page left from a
    // longer listing within page_count.
    if (focus_node >= 0)
        _b.page = focus_node / rows_per_page();
    _b.page = std::min(std::max(_b.page, 0), page_count() - 1);
    // The page row was built before the focus chose the page.
    if (int pager = find_tag(TAG_PAGER); pager >= 0)
        menu_item_refresh(_b.rows[pager].item);
    make_page_rows();
    // When nothing matches, index stays -1 and focus_row leaves nothing focused.
    int index = -1;
    for (size_t i = 0; i < _b.rows.size(); ++i)
        if (focus_node >= 0 ? _b.rows[i].node == focus_node : _b.rows[i].item == focus)
            index = static_cast<int>(i);
    layout();
    focus_row(index);
}

// Places and shows what the current page holds.
void layout()
{
    // Providers stack from y = 144, each 46 apart. At the root the nodes start 50 below the
    // providers; inside a folder they start at 96. For example, 2 providers leave y at 236, so the
    // nodes start at 286.
    const bool top = _b.chain.empty();
    int y = 144;
    int nodes_y = 96;
    int nodes = 0;
    bool has_select = find_tag(TAG_SELECT) >= 0;
    for (row &r : _b.rows) {
        menu_item_t *item = r.item;
        const int x = kColumnX + item->x_offset;
        switch (r.tag) {
        case TAG_BACK: widget_move(item->widget, x, 49); break;
        case TAG_PROVIDER:
            widget_move(item->widget, x, y);
            y += kRowH + kRowGap;
            break;
        case TAG_NODE:
            // nodes_y is taken from y only for the first node, once all providers are placed.
            if (nodes == 0 && top)
                nodes_y = y + 50;
            ++nodes;
            // Rows off the current page are hidden, and no space is taken for them.
            item->shown = page_of(r) == _b.page ? 1 : 0;
            if (item->shown) {
                widget_move(item->widget, x, nodes_y);
                nodes_y += kRowH + kRowGap;
            }
            break;
        case TAG_PAGER: widget_move(item->widget, x, nodes_y); break;
        // With Select present, New Folder sits above it at 668; otherwise it takes Select's place
        // at 714.
        case TAG_NEW_FOLDER: widget_move(item->widget, x, has_select ? 704 - kRowH : 714); break;
        case TAG_SELECT: widget_move(item->widget, x, 714); break;
        }
        widget_enable(item->widget, _b.shown && item->shown);
        // The item's own alpha is scaled by the browser's opacity. For example, an opacity of 128
        // and an item alpha of 255 give 128.
        widget_set_alpha(item->widget, static_cast<uint8_t>(_b.opacity * item->alpha / 255));
    }
    // The header and its separator follow the last provider.
    widget_move(_b.separator[1], kColumnX, y + 19);
    widget_move(_b.header_label, 538, y + 4);
    widget_enable(_b.box, _b.shown);
    widget_enable(_b.location_label, _b.shown && top);
    widget_enable(_b.separator[0], _b.shown && top);
    widget_enable(_b.header_label, _b.shown && top && _b.node_rows > 0);
    widget_enable(_b.separator[1], _b.shown && top && _b.node_rows > 0);
}

// ---- the back button's long press ----

widget_t *back_widget()
{
    // Gives nullptr when there is no back row.
    const int i = find_tag(TAG_BACK);
    return i >= 0 ? _b.rows[i].item->widget : nullptr;
}

// Clears the long-press image and the progress from the back button.
void back_hold_clear()
{
    widget_t *w = back_widget();
    menubutton_widget_set_image(w, 1, nullptr);
    menubutton_widget_set_hold_progress(w, 0);
}

// Shows the long-press image, filled to the given percent.
void back_hold_progress(void *, int percent)
{
    widget_t *w = back_widget();
    menubutton_widget_set_image(w, 1, skin_image(&nodebrowse_menu_skin::back_longpress));
    menubutton_widget_set_hold_progress(w, percent);
}

// Clears the drawing, then moves the menu to off and swallows the next release, so that lifting
// the button does not press back.
void back_hold_complete(void *)
{
    back_hold_clear();
    menu_move_to_state(MENU_STATE_OFF);
    menu_swallow_next_release();
}

void back_hold_dropped(void *) { back_hold_clear(); }

// Gives the hold the callbacks that draw progress, complete the hold and drop it, all drawing on
// the back button.
const menu_hold_ops_t kBackHold = {back_hold_progress, nullptr, back_hold_complete, back_hold_dropped};

// ---- controller ----

widget_t *label(int w, int h, const char *text)
{
    // The background colour is set to 0 and the text to kWhite.
    widget_t *l = label_widget_create(w, h);
    if (!l)
        return nullptr;
    label_widget_set_bg_color(l, 0);
    label_widget_set_label(l, text_font(), WIDGET_H_ALIGN_LEFT, widget_insets_zero, kWhite, "%s", text);
    return l;
}

widget_t *separator_widget()
{
    // Both separators use the skin's section_separator image.
    return widget_parts_image_widget(skin_image(&nodebrowse_menu_skin::section_separator), 1, 1);
}

std::vector<widget_t *> fixed_widgets()
{
    // One list used by init to check creation, by deinit to delete and by show to raise.
    return {_b.box, _b.location_label, _b.header_label, _b.separator[0], _b.separator[1]};
}

// Works on a partly made browser, because null widgets are skipped. init relies on this when a
// creation fails.
void deinit()
{
    menu_remove_close_listener(menus_closed);
    stop_select_delay();
    _b.hold.stop();
    free_rows();
    for (widget_t *w : fixed_widgets())
        if (w)
            widget_delete(w);
    _b.box = _b.location_label = _b.header_label = _b.separator[0] = _b.separator[1] = nullptr;
    _b.chain.clear();
    _b.shown = 0;
}

int init()
{
    int sh = 0;
    widgets_get_screen_size(nullptr, &sh);
    // The box's height follows the screen height reported here.
    _b.box = box_widget_create(252, sh - 80);
    _b.location_label = label(252, 28, "Location");
    _b.header_label = label(252, 28, "");
    _b.separator[0] = separator_widget();
    _b.separator[1] = separator_widget();
    // If any fixed widget failed, everything made so far is undone and -1 is returned.
    for (widget_t *w : fixed_widgets())
        if (!w) {
            deinit();
            return -1;
        }
    menu_style_box_translucent(_b.box);
    widget_move(_b.box, 514, 40);
    widget_move(_b.location_label, 538, 99);
    widget_move(_b.separator[0], kColumnX, 114);
    _b.opacity = 255;
    menu_add_close_listener(menus_closed);
    return 0;
}

void show()
{
    if (_b.shown)
        return;
    _b.shown = 1;
    menu_set_title(_b.request ? _b.request->title : nullptr);
    // The fixed widgets are raised first and the rows after them, so the rows sit above the box.
    for (widget_t *w : fixed_widgets())
        widget_place_on_top(w);
    // Rows are made only when a rebuild is pending or none exist yet.
    if (_b.rebuild_pending || _b.rows.empty())
        rebuild();
    for (row &r : _b.rows)
        widget_place_on_top(r.item->widget);
    layout();
    update_footer();
}

// layout with shown cleared disables every widget.
void hide()
{
    // Nothing chosen before may land after the browser is gone.
    stop_select_delay();
    // Only a running hold has drawn on the back button, so only then does the drawing need
    // clearing.
    if (_b.hold.running()) {
        _b.hold.stop();
        back_hold_clear();
    }
    menu_set_title(nullptr);
    menu_set_hint(nullptr);
    _b.shown = 0;
    layout();
}

// Clears the provider, mark, page and focus, then asks for a rebuild.
void set_defaults()
{
    _b.page = 0;
    _b.selected_path.clear();
    _b.selected_name.clear();
    _b.provider = -1;
    _b.provider_name.clear();
    _b.focus_tag = 0;
    // The old row is unfocused while its index is still valid.
    if (_b.focused >= 0)
        widget_focus(_b.rows[_b.focused].item->widget, 0);
    _b.focused = -1;
    request_rebuild();
}

int may_close() { return 0; }

// Returns 1 when the browser took the event and otherwise returns the row item's result. With
// nothing focused, 0 is returned.
int handle_event(const struct event *e)
{
    // While the choose delay runs, all input is swallowed, so nothing can change the mark before
    // it is handed on.
    if (_b.select_delay)
        return 1;
    if (_b.focused < 0)
        return 0;
    row &r = _b.rows[_b.focused];
    // A push on back starts the hold, and the item does not see the push.
    if (e->type == EVENT_PUSH && r.tag == TAG_BACK) {
        _b.hold.start(&kBackHold, nullptr);
        return 1;
    }
    // When the hold reports the release as swallowed, the event ends here. Otherwise it goes on to
    // the back item, so a short press still works as back.
    if (e->type == EVENT_RELEASE && _b.hold.running()) {
        const bool swallowed = _b.hold.release();
        back_hold_clear();
        if (swallowed)
            return 1;
    }
    // Rows rebuild the list from their callbacks; that waits until the
    // item has finished with the event.
    _b.handling = 1;
    // r stays valid here because any rebuild asked for during this call is deferred.
    const int result = menu_item_handle_event(r.item, e);
    _b.handling = 0;
    // A rebuild deferred during the item's handling runs now, or when the browser is next shown.
    if (_b.rebuild_deferred) {
        _b.rebuild_deferred = 0;
        if (_b.shown)
            rebuild();
        else
            _b.rebuild_pending = 1;
    }
    return result;
}

// The opacity is kept so that layout applies it to rows made later.
void set_alpha(int alpha)
{
    _b.opacity = alpha;
    widget_set_alpha(_b.box, static_cast<uint8_t>(alpha));
    for (row &r : _b.rows)
        widget_set_alpha(r.item->widget, static_cast<uint8_t>(alpha * r.item->alpha / 255));
}

// "nodebrowse_menu" is the uid under which the keyboard flow and refresh make this browser active
// again.
menu_controller_t controller = {"nodebrowse_menu", "Browser", init,      deinit,       show,    hide,    set_defaults,
                                nullptr,           nullptr,   may_close, handle_event, nullptr, nullptr, set_alpha};

} // namespace

// The skin is stored before registration, because rows read their font and images from it.
int nodebrowse_menu_register(const nodebrowse_menu_skin *skin)
{
    _b.skin = skin;
    menu_register_controller(&controller);
    // Success is checked by finding the uid again and getting this controller back.
    return menu_find_controller(controller.uid) == &controller ? 0 : -1;
}

// Clears the request after unregistering, so that refresh finds none.
void nodebrowse_menu_unregister(void)
{
    menu_unregister_controller(&controller);
    _b.request = nullptr;
}

// Expects a request that lives until the browser answers it or the menus close.
void nodebrowse_menu_open(const nodebrowse_menu_request *request)
{
    // A choose still pending for the previous request must not fire with this one.
    stop_select_delay();
    _b.request = request;
    // A new request starts without the last one's mark, focus and page.
    _b.selected_name.clear();
    _b.focus_tag = 0;
    _b.page = 0;
    _b.provider = -1;
    _b.provider_name.clear();
    label_widget_set_label(_b.header_label, text_font(), WIDGET_H_ALIGN_LEFT, widget_insets_zero, kWhite, "%s",
                           request && request->header ? request->header : "");
    _b.chain.clear();
    bool focus_allowed = true;
    // The buffer holds kPathMax characters plus a trailing '/' and the terminator. For example, a
    // container given with a trailing slash still fits after pop_back.
    char buffer[kPathMax + 2] = "";
    if (request && request->initial_container)
        request->initial_container(buffer, sizeof(buffer));
    // The terminator is forced in case the callback filled the buffer.
    buffer[sizeof(buffer) - 1] = '\0';
    std::string initial = buffer;
    // The first element names the provider and the rest are folders. For example, "sd/music/"
    // makes sd current and enters "music".
    if (!initial.empty()) {
        if (initial.back() == '/')
            initial.pop_back();
        const size_t slash = initial.find('/');
        const std::string name = initial.substr(0, slash);
        for (int i = 0, n = provider_count(); i < n; ++i)
            if (nodebrowser_provider_t *p = provider_at(i); p && p->name && name == p->name) {
                make_current(p);
                break;
            }
        // focus_allowed stays true only when the provider was found and every folder was entered.
        if (slash != std::string::npos)
            focus_allowed = _b.provider >= 0 && enter_path(initial.substr(slash + 1));
        // The mark's path is the initial text, minus a trailing '/', even when the folders were
        // not all found.
        _b.selected_path = initial;
    }
    // Falls back to the first provider when the initial text named none that was found.
    if (_b.provider < 0)
        make_current(provider_at(0));
    buffer[0] = '\0';
    if (request && request->initial_node)
        request->initial_node(buffer, sizeof(buffer));
    buffer[sizeof(buffer) - 1] = '\0';
    // The initial node is always marked. It is focused only when the whole initial path was
    // entered, so it is not searched for in another folder.
    if (buffer[0]) {
        _b.selected_name = buffer;
        // The node's name is kept for rebuild to find.
        if (focus_allowed) {
            _b.focus_tag = TAG_NODE;
            _b.focus_name = buffer;
        }
    }
    if (_b.shown) {
        menu_set_title(request ? request->title : nullptr);
        rebuild();
    } else {
        _b.rebuild_pending = 1;
    }
}

// Does nothing unless a request is open. The pending choose is stopped first, so a path from
// before the change is not handed on.
void nodebrowse_menu_refresh(void)
{
    if (!_b.request)
        return;
    stop_select_delay();
    // With no providers left, the request is cancelled and the browser ends.
    if (provider_count() < 1) {
        _b.keyboard_open = 0;
        if (_b.request->cancel)
            _b.request->cancel();
        finish();
        return;
    }
    int index = -1;
    // The provider is found again by name, because its index may have changed.
    for (int i = 0, n = provider_count(); i < n; ++i)
        if (nodebrowser_provider_t *p = provider_at(i); p && p->name && _b.provider_name == p->name) {
            index = i;
            break;
        }
    // When the provider is still there, the chain is kept. The focused row's tag and name are
    // remembered, so the rebuild focuses the same node by name or the first row of that tag.
    if (index >= 0) {
        _b.provider = index;
        // Keep the user where they were.
        if (_b.focused >= 0) {
            _b.focus_tag = _b.rows[_b.focused].tag;
            _b.focus_name = _b.rows[_b.focused].name;
        }
        request_rebuild();
        return;
    }
    // The provider has gone, so the browser returns to the root of the first provider.
    _b.chain.clear();
    make_current(provider_at(0));
    // The mark named a folder of the provider that went; kept, "Select"
    // would hand on a path that does not exist on the one shown now.
    _b.selected_name.clear();
    _b.focus_tag = 0;
    request_rebuild();
    // The keyboard was for a folder in the provider that went, so the browser is made active again
    // in its place.
    if (_b.keyboard_open) {
        _b.keyboard_open = 0;
        menu_controller_set_active("nodebrowse_menu");
    }
}
