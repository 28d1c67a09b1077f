/*
 * Routes look paths, written as a store uid followed by an optional slash and a path inside that
 * store, to the stores registered by lookstore_ctrl_init: a default store and file-system stores
 * for the two flash folders and the SD card. Each public call first turns the path into a target
 * through path_is_safe, uid_of and get_store, then checks that the store has the function pointer
 * it needs and calls it. Calls that change a store then tell that store's listeners through
 * lookstore_ctrl_notify. Saves and copies into the two internal stores are refused when usable
 * flash runs short, and writes to the card store are refused while no card is mounted. All state
 * sits in one file-wide record, filled by lookstore_ctrl_init and emptied by
 * lookstore_ctrl_uninit.
 */
#include "app/looks/lookstore_ctrl.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "app/base/atomic_file.h"
#include "app/base/listeners.h"
#include "app/base/sdcard.h"
#include "app/base/system.h"
#include "app/looks/look_file.h"
#include "app/looks/lookstore_default.h"
#include "app/looks/lookstore_fs.h"
#include "app/looks/lut_reader.h"
#include "app/looks/lutcopied_store_convert.h"
#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"

namespace
{

// Below this much usable flash, saving and copying into the internal stores
// is refused so that the configuration and captures still fit.
constexpr int64_t kUserSpaceMin = 10 * 1024 * 1024;

// all is true when the listener was added with a null uid, and such a listener hears every store's
// notifications; otherwise it hears only those for uid. The defaulted equality compares all four
// fields.
struct listener {
    bool all;
    std::string uid;
    lookstore_listener_fn callback;
    void *user;
    bool operator==(const listener &) const = default;
};

// initialised lets a second init or an uninit before init return without doing anything.
struct lookstore_ctrl_state {
    bool initialised = false;
    std::vector<lookstore_t *> stores; // in registration order
    listeners<listener> told;
};

lookstore_ctrl_state _s;

// A null source stays null, so a null result means a failed copy only when the source was not
// null; lookstore_ctrl_node_new checks it that way.
char *dup(const char *s) { return s ? strdup(s) : nullptr; }

// Copies `text` into a caller's buffer, cut to fit and terminated.
void copy_out(const std::string &text, char *buffer, size_t length)
{
    // A zero length leaves no room even for the terminator, so nothing is written. For example,
    // "abcdef" with length 4 comes out as "abc".
    if (!buffer || length == 0)
        return;
    size_t n = std::min(text.size(), length - 1);
    memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// A linear search in registration order: the first store with that uid wins, and no match gives
// null without a log.
lookstore_t *find_store(const std::string &uid)
{
    for (lookstore_t *s : _s.stores)
        if (uid == s->uid)
            return s;
    return nullptr;
}

// Same lookup as find_store, but an unknown uid is logged as a warning.
lookstore_t *get_store(const std::string &uid)
{
    lookstore_t *s = find_store(uid);
    if (!s)
        LOGMSG(LOG_warn, "lookstore-ctrl: attempted to find unknown store '%s'\n", uid.c_str());
    return s;
}

// The text before the first slash, or the whole path when there is none: "sdcard/luts/a.cube"
// gives "sdcard". A null path, or one of kLookPathMax or more characters, gives an empty uid.
std::string uid_of(const char *look_path)
{
    if (!look_path || strlen(look_path) >= kLookPathMax)
        return {};
    const char *slash = strchr(look_path, '/');
    return slash ? std::string(look_path, slash - look_path) : std::string(look_path);
}

// The path inside the store: empty for the root; no component may be empty,
// "." or "..", so a path never leaves its store.
bool rest_is_safe(const std::string &rest)
{
    if (rest.empty())
        return true;
    size_t start = 0;
    for (;;) {
        // Walks the components: "a//b" fails on the empty middle one, "a/" fails on the empty one
        // after the slash, and "a/../b" fails on "..".
        size_t slash = rest.find('/', start);
        size_t end = slash == std::string::npos ? rest.size() : slash;
        std::string part = rest.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (slash == std::string::npos)
            return true;
        start = slash + 1;
    }
}

// Also refuses null, any path of kLookPathMax or more characters, and any carriage return or line
// feed. A bare uid with no slash passes, and the uid itself is only matched later, not checked
// here.
bool path_is_safe(const char *look_path)
{
    if (!look_path)
        return false;
    size_t len = strlen(look_path);
    if (len >= kLookPathMax || strpbrk(look_path, "\r\n"))
        return false;
    const char *slash = strchr(look_path, '/');
    return !slash || rest_is_safe(slash + 1);
}

// A look path taken apart: its store and the path inside it.
struct target {
    lookstore_t *store = nullptr;
    std::string rest;
};

// t is filled only on success. rest is everything after the first slash, so "sdcard" and "sdcard/"
// both name the store's root and give an empty rest.
bool resolve(const char *look_path, target *t)
{
    if (!look_path)
        return false;
    if (!path_is_safe(look_path)) {
        LOGMSG(LOG_warn, "lookstore-ctrl: refused look path '%s'\n", look_path);
        return false;
    }
    // path_is_safe has already checked the length, so uid_of cannot return its empty failure value
    // here.
    t->store = get_store(uid_of(look_path));
    if (!t->store)
        return false;
    const char *slash = strchr(look_path, '/');
    t->rest = slash ? slash + 1 : "";
    return true;
}

// Asks the store for the file-system path of t.rest. A store without get_fs_path, or a non-zero
// return from it, gives false and leaves out untouched.
bool fs_path_of(const target &t, std::string *out)
{
    char buf[kLookPathMax];
    if (!t.store->get_fs_path || t.store->get_fs_path(t.store, t.rest.c_str(), buf, sizeof(buf)) != 0)
        return false;
    *out = buf;
    return true;
}

// Looks only at the uid, so internal_space_refused can use it before resolve has checked the path.
bool is_internal(const char *look_path)
{
    std::string uid = uid_of(look_path);
    return uid == "internal_created" || uid == "internal_copied";
}

// Full when usable flash minus needed is zero or less. The subtraction is done in signed 64 bits,
// so a need larger than what remains comes out negative instead of wrapping.
bool user_space_full(int64_t needed)
{
    if (static_cast<int64_t>(flash_remaining_usable_space()) - needed > 0)
        return false;
    LOGMSG(LOG_info, "lookstore-ctrl: user space full\n");
    return true;
}

// Saving or copying into the internal stores needs more than the minimum
// of usable flash.
bool internal_space_refused(const char *look_path)
{
    // For example, with 8 MiB usable, 8 MiB minus kUserSpaceMin is below zero, so a save into
    // internal_created is refused.
    return look_path && is_internal(look_path) && user_space_full(kUserSpaceMin);
}

// Frees each node the list holds and then the list itself; a null list does nothing.
void free_nodes(linked_list_t *list)
{
    if (!list)
        return;
    for (linked_node_t *n = list->head; n; n = n->next)
        lookstore_ctrl_node_free(static_cast<lookstore_node_t *>(n->data));
    linked_list_destroy(list);
}

// Cuts at the last dot: "a.b.cube" gives "a.b", ".cube" gives "", and a name without a dot stays
// as it is.
std::string without_extension(const std::string &name)
{
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Every mount change, whatever its int argument, tells the "sdcard" listeners to look again.
void on_sdcard_mount(int) { lookstore_ctrl_notify("sdcard"); }

// The card's store stays registered without a card.
bool card_gone(const target &t) { return strcmp(t.store->uid, "sdcard") == 0 && !sdcard_mounted(); }

// Without a card its mount point is a folder of the unit's own: a write
// there would land out of sight, on the unit, and be reported as done.
bool card_missing(const target &t)
{
    if (!card_gone(t))
        return false;
    LOGMSG(LOG_err, "lookstore-ctrl: no card for '%s'\n", t.rest.c_str());
    return true;
}

// Creates the folder only when it is missing. A failure is only logged, and init goes on to
// register the store anyway.
void make_dir(const char *path)
{
    if (path_is_dir(path))
        return;
    if (make_folder_durably(path, 0755) != 0)
        LOGMSG(LOG_warn, "lookstore-ctrl: failed to create '%s'\n", path);
}

// The space check comes before resolve and works on the raw path. An empty rest is refused, so a
// look is never saved onto a store's root. Listeners are told only on success, and a store's
// negative result is passed back unchanged.
int save_with(const look_t *look, const char *look_path, bool as_lut, int format)
{
    if (internal_space_refused(look_path))
        return LOOK_ERR_NO_SPACE;
    target t;
    if (!resolve(look_path, &t) || t.rest.empty())
        return LOOK_ERR_UNKNOWN;
    // as_lut decides which of the two function pointers the store must have.
    if (as_lut ? !t.store->save_look_as_lut : !t.store->save_look) {
        LOGMSG(LOG_warn,
               as_lut ? "lookstore-ctrl: store '%s' doesn't support saving as lut\n"
                      : "lookstore-ctrl: store '%s' doesn't support saving\n",
               t.store->uid);
        return LOOK_ERR_UNKNOWN;
    }
    if (card_missing(t))
        return LOOK_ERR_FILE;
    int r = as_lut ? t.store->save_look_as_lut(t.store, look, t.rest.c_str(), format)
                   : t.store->save_look(t.store, look, t.rest.c_str());
    if (r < 0) {
        LOGMSG(LOG_err, "lookstore-ctrl: store '%s' failed to save look '%s'\n", t.store->uid, t.rest.c_str());
        return r;
    }
    lookstore_ctrl_notify(t.store->uid);
    return LOOK_SUCCESS;
}

// Returns -1 when the store cannot copy, the store's own negative code when the copy fails, and 0
// otherwise; any non-negative result from the store counts as success.
int copy_in(const char *fs_path, const target &t)
{
    if (!t.store->save_from_fs_path) {
        LOGMSG(LOG_warn, "lookstore-ctrl: store '%s' doesn't support copying\n", t.store->uid);
        return -1;
    }
    int r = t.store->save_from_fs_path(t.store, fs_path, t.rest.c_str());
    if (r < 0) {
        LOGMSG(LOG_err, "lookstore-ctrl: store '%s' failed to copy '%s'\n", t.store->uid, fs_path);
        return r;
    }
    lookstore_ctrl_notify(t.store->uid);
    return 0;
}

} // namespace

// short_name falls back to name. On a failed copy, lookstore_ctrl_store_free releases what was
// made: calloc left the other pointers null, and free of null does nothing.
lookstore_t *lookstore_ctrl_store_new(const char *uid, const char *name, const char *short_name)
{
    auto *s = static_cast<lookstore_t *>(calloc(1, sizeof(lookstore_t)));
    if (!s)
        return nullptr;
    s->uid = dup(uid);
    s->name = dup(name);
    s->short_name = dup(short_name ? short_name : name);
    if (!s->uid || !s->name || !s->short_name) {
        lookstore_ctrl_store_free(s);
        return nullptr;
    }
    return s;
}

void lookstore_ctrl_store_free(lookstore_t *store)
{
    if (!store)
        return;
    free(store->uid);
    free(store->name);
    free(store->short_name);
    free(store);
}

// name and label may be null and then stay null, and short_label follows label when it is not
// given.
lookstore_node_t *lookstore_ctrl_node_new(int is_item, look_type type, const char *name, const char *label,
                                          const char *short_label)
{
    auto *n = static_cast<lookstore_node_t *>(calloc(1, sizeof(lookstore_node_t)));
    if (!n)
        return nullptr;
    n->is_item = is_item;
    n->type = type;
    n->name = dup(name);
    n->label = dup(label);
    n->short_label = dup(short_label ? short_label : label);
    // A null field counts as a failure only when its source was not null: with a null label, a
    // null short_label is expected.
    if ((name && !n->name) || (label && !n->label) || (n->label && !n->short_label)) {
        lookstore_ctrl_node_free(n);
        return nullptr;
    }
    return n;
}

void lookstore_ctrl_node_free(lookstore_node_t *node)
{
    if (!node)
        return;
    free(node->name);
    free(node->label);
    free(node->short_label);
    free(node);
}

void lookstore_ctrl_free_nodes(linked_list_t *nodes) { free_nodes(nodes); }

// A second call logs and returns 0 without registering anything again. The folders are made before
// the stores that use them. A store that fails to allocate is skipped, and the others are still
// registered. It always returns 0.
int lookstore_ctrl_init(void)
{
    if (_s.initialised) {
        LOGMSG(LOG_warn, "lookstore-ctrl: already initialized\n");
        return 0;
    }
    make_dir("/media/flash/looks");
    make_dir("/media/flash/looks/created");
    make_dir("/media/flash/looks/copied");

    lookstore_t *stores[] = {
        default_lookstore_new(&default_lookstore_log_correction),
        fs_lookstore_new("internal_created", "Created on KT9", "KT9", "/media/flash/looks/created",
                         FS_LOOKSTORE_SAVE | FS_LOOKSTORE_MKDIR | FS_LOOKSTORE_DELETE),
        fs_lookstore_new("internal_copied", "Stored from SD", nullptr, "/media/flash/looks/copied",
                         FS_LOOKSTORE_SAVE | FS_LOOKSTORE_MKDIR | FS_LOOKSTORE_DELETE | FS_LOOKSTORE_COPY_IN),
        fs_lookstore_new("sdcard", "On SD Card", "SD Card", "/media/sdcard", FS_LOOKSTORE_SAVE | FS_LOOKSTORE_MKDIR),
    };
    for (lookstore_t *s : stores) {
        if (s)
            _s.stores.push_back(s);
        else
            LOGMSG(LOG_err, "lookstore-ctrl: out of memory creating a store\n");
    }
    sdcard_add_mount_listener(on_sdcard_mount);
    _s.initialised = true;

    // Runs after initialised is set, with the stores registered. A failure is only logged and does
    // not change the result.
    if (lutcopied_store_convert() != 0)
        LOGMSG(LOG_err, "lookstore-ctrl: lut copied store convert failed\n");
    return 0;
}

// Calls each store's own free function where it has one, then forgets the stores and listeners, so
// a later init starts afresh.
void lookstore_ctrl_uninit(void)
{
    if (!_s.initialised)
        return;
    sdcard_remove_mount_listener(on_sdcard_mount);
    for (lookstore_t *s : _s.stores)
        if (s->free)
            s->free(s);
    _s.stores.clear();
    _s.told.clear();
    _s.initialised = false;
}

// A null uid makes the listener hear every store, and is stored as an empty uid with all set.
void lookstore_ctrl_add_listener(const char *uid, lookstore_listener_fn callback, void *user)
{
    if (!callback)
        return;
    _s.told.add({uid == nullptr, uid ? uid : "", callback, user});
}

// Removes only the first entry with this callback, so a callback added twice needs two calls.
void lookstore_ctrl_remove_listener(lookstore_listener_fn callback)
{
    _s.told.remove_first([&](const listener &l) { return l.callback == callback; });
}

void lookstore_ctrl_remove_listener_user(lookstore_listener_fn callback, void *user)
{
    _s.told.remove_first([&](const listener &l) { return l.callback == callback && l.user == user; });
}

// A null uid reaches only the listeners added with a null uid.
void lookstore_ctrl_notify(const char *uid)
{
    _s.told.notify([&](const listener &l) {
        if (l.all || (uid && l.uid == uid))
            l.callback(l.user);
    });
}

int lookstore_ctrl_path_valid(const char *look_path) { return path_is_safe(look_path) ? 1 : 0; }

// The caller owns the returned list and releases it with lookstore_ctrl_free_nodes. A root path
// passes an empty rest to the store.
linked_list_t *lookstore_ctrl_get_nodes(const char *look_path)
{
    target t;
    if (!resolve(look_path, &t) || !t.store->get_nodes)
        return nullptr;
    return t.store->get_nodes(t.store, t.rest.c_str());
}

// Splits rest at its last slash: "sdcard/luts/a.cube" lists "luts" and looks for "a.cube". The
// first node with that name is taken, and the caller owns it.
lookstore_node_t *lookstore_ctrl_find_node(const char *look_path)
{
    target t;
    if (!resolve(look_path, &t) || t.rest.empty() || !t.store->get_nodes)
        return nullptr;
    size_t slash = t.rest.rfind('/');
    std::string parent = slash == std::string::npos ? "" : t.rest.substr(0, slash);
    std::string name = slash == std::string::npos ? t.rest : t.rest.substr(slash + 1);
    linked_list_t *list = t.store->get_nodes(t.store, parent.c_str());
    lookstore_node_t *found = nullptr;
    for (linked_node_t *n = list ? list->head : nullptr; n; n = n->next) {
        auto *node = static_cast<lookstore_node_t *>(n->data);
        if (node->name && name == node->name) {
            found = node;
            // Unlinking the node keeps free_nodes from freeing it. The break follows at once, so
            // n->next is never read after the removal.
            linked_list_remove_node(list, n);
            break;
        }
    }
    free_nodes(list);
    return found;
}

// Each call builds and throws away a whole listing of the parent folder.
int lookstore_ctrl_node_exists(const char *look_path)
{
    lookstore_node_t *n = lookstore_ctrl_find_node(look_path);
    lookstore_ctrl_node_free(n);
    return n ? 1 : 0;
}

// A store root counts as existing whenever its uid resolves, except the card's root while no card
// is mounted.
int lookstore_ctrl_path_exists(const char *look_path)
{
    target t;
    if (!resolve(look_path, &t))
        return 0;
    if (!t.rest.empty())
        return lookstore_ctrl_node_exists(look_path);
    // Its folder is gone with the card, so that a screen showing it leaves.
    return card_gone(t) ? 0 : 1;
}

// A uid containing a slash is refused before the lookup; an unknown uid is logged by get_store.
int lookstore_ctrl_store_known(const char *uid) { return uid && !strchr(uid, '/') && get_store(uid) ? 1 : 0; }

int lookstore_ctrl_store_can_copy(const char *uid)
{
    lookstore_t *s = uid ? get_store(uid) : nullptr;
    return s && s->save_from_fs_path ? 1 : 0;
}

int lookstore_ctrl_store_can_delete(const char *uid)
{
    lookstore_t *s = uid ? get_store(uid) : nullptr;
    return s && s->delete_node ? 1 : 0;
}

int lookstore_ctrl_store_can_create_container(const char *uid)
{
    lookstore_t *s = uid ? get_store(uid) : nullptr;
    return s && s->create_container ? 1 : 0;
}

// The root gives the store's name or short name. Otherwise the last component is used:
// "luts/Warm.cube" gives "Warm.cube" in the long form and "Warm" in the short one.
void lookstore_ctrl_get_display_name(const char *look_path, int long_form, char *buffer, size_t length)
{
    target t;
    if (!resolve(look_path, &t)) {
        copy_out("unknown", buffer, length);
        return;
    }
    if (t.rest.empty()) {
        copy_out(long_form ? t.store->name : t.store->short_name, buffer, length);
        return;
    }
    size_t slash = t.rest.rfind('/');
    std::string last = slash == std::string::npos ? t.rest : t.rest.substr(slash + 1);
    copy_out(long_form ? last : without_extension(last), buffer, length);
}

// For example, the short form of "sdcard/luts/Warm.cube" is "SD Card / luts / Warm". Components
// that do not fit are dropped from the end.
void lookstore_ctrl_get_display_path(const char *look_path, int long_form, char *buffer, size_t length)
{
    target t;
    if (!look_path || !*look_path || !resolve(look_path, &t)) {
        copy_out("unknown", buffer, length);
        return;
    }
    std::string text = long_form ? t.store->name : t.store->short_name;
    size_t start = 0;
    while (start < t.rest.size()) {
        size_t slash = t.rest.find('/', start);
        size_t end = slash == std::string::npos ? t.rest.size() : slash;
        // Each component is capped at 511 characters before the fit test.
        std::string part = t.rest.substr(start, std::min<size_t>(end - start, 511));
        start = end + 1;
        if (!long_form)
            part = without_extension(part);
        // Whole components only: a cut one would read as another name.
        if (text.size() + 3 + part.size() > length - 1)
            break;
        text += " / " + part;
    }
    copy_out(text, buffer, length);
}

// result is optional. It returns -1 with LOOK_ERR_UNKNOWN for a path that does not resolve, 0 with
// LOOK_ERR_FILE when the store has no file path for it, and otherwise look_read_version's value.
int lookstore_ctrl_get_look_version(const char *look_path, int *result)
{
    int dummy;
    if (!result)
        result = &dummy;
    target t;
    std::string fs;
    if (!resolve(look_path, &t)) {
        *result = LOOK_ERR_UNKNOWN;
        return -1;
    }
    if (!fs_path_of(t, &fs)) {
        *result = LOOK_ERR_FILE;
        return 0;
    }
    return static_cast<int>(look_read_version(fs.c_str(), result));
}

void lookstore_ctrl_path_store_uid(const char *look_path, char *buffer, size_t size)
{
    std::string uid = uid_of(look_path);
    // A uid that would not fit with its terminator is written as an empty string, not cut. For
    // example, size 7 takes "sdcard" (6 characters).
    copy_out(uid.size() < size ? uid : std::string(), buffer, size);
}

// Three mappings: ("local", "log_correction", "x/Warm.cube") gives
// "default_log_correction/Warm.cube", ("local_stored", any, "id:Warm.cube") gives
// "internal_copied/Warm.cube", and ("external", any, "luts/Warm.cube") gives
// "sdcard/luts/Warm.cube". A local_stored uid without a colon gives no path.
int lookstore_lutstore_path_conv(const char *collection_type, const char *collection_uid, const char *lut_uid,
                                 char *buffer, size_t size)
{
    std::string path;
    if (collection_type && collection_uid && lut_uid && buffer) {
        if (strcmp(collection_type, "local") == 0 && strcmp(collection_uid, "log_correction") == 0) {
            const char *slash = strrchr(lut_uid, '/');
            path = std::string("default_log_correction/") + (slash ? slash + 1 : lut_uid);
        } else if (strcmp(collection_type, "local_stored") == 0) {
            if (const char *colon = strchr(lut_uid, ':'))
                path = std::string("internal_copied/") + (colon + 1);
        } else if (strcmp(collection_type, "external") == 0) {
            path = std::string("sdcard/") + lut_uid;
        }
    }
    // A cut path would name another file, so it counts as no path.
    if (path.empty() || path.size() >= size) {
        LOGMSG(LOG_err, "lookstore-ctrl: couldn't convert lut details to look path\n");
        return -1;
    }
    // Copies the terminator too; the size check above leaves room for it.
    memcpy(buffer, path.c_str(), path.size() + 1);
    return 0;
}

namespace
{

// Owns a record until it is handed on, and frees it with its module's
// destroy function on every way out before that.
template <auto destroy> struct destroyed_by {
    template <typename T> void operator()(T *p) const { destroy(p); }
};
// A unique_ptr whose deleter calls the given function, for example owned<lut_t, lut_unref>.
template <typename T, auto destroy> using owned = std::unique_ptr<T, destroyed_by<destroy>>;

// A text LUT file as a look of one LUT node whose path is the look path;
// LOOK_ERR_INVALID when the file is no LUT the reader takes.
look_t *lut_look(const std::string &fs, const char *look_path, int *result)
{
    *result = LOOK_ERR_UNKNOWN;
    // result is preset so that each early return reports LOOK_ERR_UNKNOWN; only a failed parse
    // gives LOOK_ERR_INVALID.
    owned<lut_t, lut_unref> lut(lut_new());
    if (!lut)
        return nullptr;
    if (!lut_load_file(fs.c_str(), lut.get())) {
        *result = LOOK_ERR_INVALID;
        return nullptr;
    }
    owned<look_t, look_destroy> look(look_new());
    owned<look_node_t, look_node_free> node(look_node_new(LOOK_NODE_LOOK));
    owned<look_looknode_t, look_looknode_free> payload(look_looknode_new());
    // If any of the three allocations fails, the owned pointers free whatever was made, lut
    // included.
    if (!look || !node || !payload)
        return nullptr;
    look_looknode_set_path(payload.get(), look_path);
    // The payload takes a reference of its own; ours goes with `lut`.
    look_looknode_set_lut(payload.get(), lut.get());
    node->payload = payload.get();
    node->enabled = 1;
    linked_list_append(look->nodes, node.get());
    // The look owns both now.
    node.release();
    payload.release();
    *result = LOOK_SUCCESS;
    return look.release();
}

} // namespace

// type and result are optional. A path that does not resolve returns with LOOK_TYPE_UNKNOWN and
// LOOK_ERR_UNKNOWN and no log line of its own.
look_t *lookstore_ctrl_load_look(const char *look_path, look_type *type, int *result)
{
    look_type dummy_type;
    int dummy_result;
    if (!type)
        type = &dummy_type;
    if (!result)
        result = &dummy_result;
    *type = LOOK_TYPE_UNKNOWN;
    *result = LOOK_ERR_UNKNOWN;
    target t;
    std::string fs;
    if (!resolve(look_path, &t))
        return nullptr;
    if (!fs_path_of(t, &fs)) {
        LOGMSG(LOG_err, "lookstore-ctrl: failed to load '%s': %s\n", look_path, look_result_text(*result));
        return nullptr;
    }
    LOGMSG(LOG_dbg, "lookstore-ctrl: loading look: %s\n", look_path);

    // One reader, chosen by what the file holds: a text LUT that does not
    // parse is a malformed file, not a native look that failed to open, and
    // a file that cannot be read is neither.
    const int native = look_file_probe(fs.c_str());
    look_t *look = nullptr;
    if (native == 1) {
        // look_read sets result itself, LOOK_SUCCESS included.
        look = look_read(fs.c_str(), result);
        *type = LOOK_TYPE_LOOK;
    } else if (native == 0) {
        look = lut_look(fs, look_path, result);
        *type = LOOK_TYPE_LUT;
    } else {
        *result = LOOK_ERR_FILE;
    }
    if (!look) {
        *type = LOOK_TYPE_UNKNOWN;
        LOGMSG(LOG_err, "lookstore-ctrl: failed to load '%s': %s\n", look_path, look_result_text(*result));
    }
    return look;
}

// Tries the file as a plain LUT first, then reads it as a look and takes its LUT through
// look_read_as_lut.
lut_t *lookstore_ctrl_load_lut(const char *look_path, int *result)
{
    int dummy;
    if (!result)
        result = &dummy;
    *result = LOOK_ERR_UNKNOWN;
    target t;
    std::string fs;
    if (!resolve(look_path, &t) || !fs_path_of(t, &fs))
        return nullptr;
    LOGMSG(LOG_dbg, "lookstore-ctrl: loading lut: %s\n", look_path);
    lut_t *lut = lut_new();
    if (lut && lut_load_file(fs.c_str(), lut)) {
        *result = LOOK_SUCCESS;
        return lut;
    }
    lut_unref(lut);
    LOGMSG(LOG_dbg, "lookstore-ctrl: couldn't load lut treating file as a pure lut\n");
    lut = look_read_as_lut(fs.c_str(), result);
    if (!lut) {
        LOGMSG(LOG_err, "lookstore-ctrl: couldn't load lut treating file as a look: %d\n", *result);
        return nullptr;
    }
    *result = LOOK_SUCCESS;
    return lut;
}

int lookstore_ctrl_save_look(const look_t *look, const char *look_path) { return save_with(look, look_path, false, 0); }

int lookstore_ctrl_save_look_as_lut(const look_t *look, const char *look_path, int format)
{
    return save_with(look, look_path, true, format);
}

// The space check is on the target only and uses the fixed minimum, not the source's size. The
// source is resolved only to find its file path. Both paths must name something below a store's
// root.
int lookstore_ctrl_copy_node(const char *source_look_path, const char *target_look_path)
{
    if (internal_space_refused(target_look_path))
        return LOOK_ERR_NO_SPACE;
    target from, to;
    std::string fs;
    if (!resolve(source_look_path, &from) || from.rest.empty() || !resolve(target_look_path, &to) || to.rest.empty())
        return -1;
    if (!fs_path_of(from, &fs)) {
        // The log names the target store, since the copy is meant for it.
        LOGMSG(LOG_err, "lookstore-ctrl: store '%s' failed to copy '%s'\n", to.store->uid, source_look_path);
        return -1;
    }
    return copy_in(fs.c_str(), to);
}

// For an internal target, the file's own size is the need: a 2 MiB file with 1.5 MiB usable is
// refused with LOOK_ERR_NO_SPACE. Other targets skip this check.
int lookstore_ctrl_copy_from_fs_path(const char *fs_path, const char *target_look_path)
{
    if (!fs_path)
        return -1;
    if (target_look_path && is_internal(target_look_path)) {
        struct stat st {
        };
        if (plat_stat(fs_path, &st) != 0) {
            LOGMSG(LOG_err, "lookstore-ctrl: couldn't get stats on '%s'\n", fs_path);
            return LOOK_ERR_FILE;
        }
        if (user_space_full(static_cast<int64_t>(st.st_size)))
            return LOOK_ERR_NO_SPACE;
    }
    target to;
    if (!resolve(target_look_path, &to) || to.rest.empty())
        return -1;
    return copy_in(fs_path, to);
}

int lookstore_ctrl_create_container(const char *look_path, int *error)
{
    target t;
    if (!resolve(look_path, &t) || t.rest.empty() || !t.store->create_container)
        return -1;
    // A missing card reports ENODEV through error; in other cases error is left to the store.
    if (card_missing(t)) {
        if (error)
            *error = ENODEV;
        return -1;
    }
    if (t.store->create_container(t.store, t.rest.c_str(), error) != 0)
        return -1;
    lookstore_ctrl_notify(t.store->uid);
    return 0;
}

// Unlike saving and creating a folder, this does not check for the card.
int lookstore_ctrl_delete_node(const char *look_path)
{
    target t;
    if (!resolve(look_path, &t) || t.rest.empty())
        return -1;
    if (!t.store->delete_node) {
        LOGMSG(LOG_err, "lookstore-ctrl: store '%s' doesn't support deleting\n", t.store->uid);
        return -1;
    }
    if (t.store->delete_node(t.store, t.rest.c_str()) != 0) {
        LOGMSG(LOG_err, "lookstore-ctrl: store '%s' failed to delete '%s'\n", t.store->uid, t.rest.c_str());
        return -1;
    }
    lookstore_ctrl_notify(t.store->uid);
    return 0;
}

// Deletes each top-level node of the store's root listing. A failed delete is logged and the loop
// goes on, and the listeners are told even if some deletes failed.
void lookstore_ctrl_clear_data(const char *uid)
{
    // find_store is used, so an unknown uid gets only this file's own error line.
    lookstore_t *s = uid ? find_store(uid) : nullptr;
    if (!s) {
        LOGMSG(LOG_err, "lookstore-ctrl: unknown store\n");
        return;
    }
    if (!s->delete_node) {
        LOGMSG(LOG_err, "lookstore-ctrl: store '%s' doesn't support deleting\n", s->uid);
        return;
    }
    linked_list_t *list = s->get_nodes ? s->get_nodes(s, "") : nullptr;
    for (linked_node_t *n = list ? list->head : nullptr; n; n = n->next) {
        auto *node = static_cast<lookstore_node_t *>(n->data);
        if (s->delete_node(s, node->name) != 0)
            LOGMSG(LOG_err, "lookstore-ctrl: store '%s' failed to delete '%s'\n", s->uid, node->name);
    }
    free_nodes(list);
    lookstore_ctrl_notify(s->uid);
}
