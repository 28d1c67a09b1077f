#include "app/config/config_ctrl.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sched.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

#include "app/base/atomic_file.h"
#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/base/regular_file.h"
#include "brenmar/base/unique_fd.h"
#include "brenmar/base/worker.h"

namespace
{

constexpr char kHeaderPrefix[] = "!config.";
constexpr char kFormatVersionKey[] = "format_version";
constexpr char kUserTagKey[] = "user_tag";
constexpr char kFormatVersion[] = "v2";
// Profiles come from SD cards; a configuration is a few kilobytes.
constexpr off_t kMaxFileSize = 1024 * 1024;
constexpr size_t kMaxUserTag = 1024;
constexpr uint32_t kStoreIntervalMs = 2000;
constexpr char kUtf8Bom[] = "\xef\xbb\xbf";
// A local file that does not load is moved to the first free one of
// "<path>.bad", "<path>.bad.2" ... before the defaults are stored in its place.
constexpr int kMaxKept = 9;

std::atomic<bool> initialized{false};
config_t *tree;
std::string local_path;
std::string user_tag;
config_user_tag_handler tag_handler;
bool v1_registered;
void (*v1_apply)(void);

// Guards the tree, the dirty flag's changes and the user tag. Held only
// for a call into the tree, never while calling out of the module.
std::mutex lock;
// One save at a time: the store thread and a caller saving the same path
// would share the temporary file. Taken before `lock` (a save serialises
// under it), never while `lock` is held.
std::mutex save_lock;
std::atomic<bool> dirty{false};
// Open groups of changes that must reach the file together; changed under
// the lock.
std::atomic<int> group_depth{0};
// The errno of the store thread's last failed save, 0 once one succeeds.
std::atomic<int> store_error{0};

worker_thread store;

// Settings of functions this unit's model does not have.
std::vector<std::string> unoffered;

// The strings config_ctrl_get_str handed to this thread, by key.
thread_local std::unordered_map<std::string, std::string> str_copies;

// What start-up did with a local file it could not load.
int unreadable_state; // 0 none, 1 kept aside, -1 left in place
std::string kept_path;

bool check_init()
{
    if (!initialized) {
        LOGMSG(LOG_err, "config-ctrl: not initialized\n");
        return false;
    }
    return true;
}

void mark_dirty()
{
    {
        std::lock_guard<std::mutex> g(lock);
        dirty = true;
    }
    store.wake();
}

// `rebuild`: the tree is built again from the defaults before the file's
// values go over it, as at start-up; otherwise the file goes over the tree
// as it stands.
int deserialize(const std::string &text, bool rebuild)
{
    bool v2 = false;
    std::string loaded_tag;
    size_t body = 0;
    bool header_ends_text = false;
    while (body < text.size()) {
        // Lines end as the tree reader ends them, so that a file of any
        // line ends keeps its header and reaches that reader.
        const std::string_view rest_of_text = std::string_view(text).substr(body);
        size_t next;
        std::string_view raw = config_first_line(rest_of_text, &next);
        const bool ended = raw.size() < rest_of_text.size();
        std::string_view line = config_trim(raw);
        bool header = false;
        if (line.empty() || line.front() == '#') {
            // A comment or a blank line between the header lines.
        } else if (line.starts_with(kHeaderPrefix) && raw.find(": ") != std::string_view::npos) {
            // Found in the untrimmed line, so that an empty value
            // ("!config.user_tag: ") still makes a header line.
            header = true;
            std::string_view rest = raw.substr(raw.find(kHeaderPrefix) + sizeof(kHeaderPrefix) - 1);
            size_t sep = rest.find(": ");
            std::string key(rest.substr(0, sep));
            // Values count as written: "v2 " is not the format "v2".
            std::string value(rest.substr(sep + 2));
            LOGMSG(LOG_dbg, "config-ctrl: header: %s: %s\n", key.c_str(), value.c_str());
            if (key == kFormatVersionKey)
                v2 = value == kFormatVersion;
            else if (key == kUserTagKey)
                loaded_tag = value.substr(0, kMaxUserTag);
        } else {
            break;
        }
        if (!ended) {
            header_ends_text = header;
            body = text.size();
            break;
        }
        body += next;
    }
    if (header_ends_text) {
        LOGMSG(LOG_warn, "config-ctrl: no body present\n");
        return -1;
    }

    if (v2) {
        // A line naming a key no file could name (a damaged byte) is passed
        // over on its own: the user keeps every other setting of the file.
        std::string current;
        {
            std::lock_guard<std::mutex> g(lock);
            if (rebuild)
                config_restore_defaults(tree);
            config_apply_str(tree, text.c_str() + body);
            current = user_tag;
        }
        if (loaded_tag == current)
            return 0;
        LOGMSG(LOG_info, "config-ctrl: loaded user tag '%s' does not match current '%s'\n", loaded_tag.c_str(),
               current.c_str());
        if (tag_handler && tag_handler(loaded_tag.c_str()) == 0)
            LOGMSG(LOG_info, "config-ctrl: user tag mismatch handled\n");
        else
            LOGMSG(LOG_warn, "config-ctrl: user tag mismatch not handled\n");
        return 0;
    }

    if (!v1_registered)
        return 0;
    LOGMSG(LOG_info, "config-ctrl: current format version not found, attemping v1 load.\n");
    if (config_v1_load_from_str(text.c_str() + body, static_cast<int>(text.size() - body)) != 0) {
        LOGMSG(LOG_warn, "config-ctrl: v1 load failed\n");
        return -1;
    }
    LOGMSG(LOG_info, "config-ctrl: appling v1 load\n");
    if (rebuild) {
        std::lock_guard<std::mutex> g(lock);
        config_restore_defaults(tree);
    }
    if (v1_apply)
        v1_apply();
    return 0;
}

bool has_key(const std::string &path)
{
    const size_t dot = path.rfind('.');
    linked_list_t *map = config_get_map(tree, dot == std::string::npos ? nullptr : path.substr(0, dot).c_str());
    const std::string name = dot == std::string::npos ? path : path.substr(dot + 1);
    for (linked_node_t *n = map ? map->head : nullptr; n; n = n->next)
        if (name == static_cast<const config_entry_t *>(n->data)->name)
            return true;
    return false;
}

// A file of another model (a profile) must not switch on here what this
// unit has no control to switch off again: such settings keep their
// defaults, and one this model has no default for is not added.
void keep_unoffered_defaults()
{
    std::lock_guard<std::mutex> g(lock);
    for (const std::string &key : unoffered)
        if (config_restore_default(tree, key.c_str()) != 0 && has_key(key))
            config_remove(tree, key.c_str());
}

// Reads the whole file; the whole-file checks come before anything is
// applied, so a file that fails to load changes nothing. *missing tells
// whether there was no file at all; `rebuild` as for deserialize.
int load(const char *path, bool *missing = nullptr, bool rebuild = false)
{
    LOGMSG(LOG_dbg, "config-ctrl: loading from '%s'\n", path);
    struct stat st;
    if (plat_stat(path, &st) != 0) {
        LOGMSG(LOG_info, "config-ctrl: no file available for loading\n");
        if (missing)
            *missing = true;
        return -1;
    }
    // A FIFO or device would block start-up or never end; a folder has no
    // text to read.
    if (!S_ISREG(st.st_mode)) {
        LOGMSG(LOG_err, "config-ctrl: '%s' is not a regular file\n", path);
        return -1;
    }
    if (st.st_size > kMaxFileSize) {
        LOGMSG(LOG_err, "config-ctrl: '%s' is too large to load (%lld bytes)\n", path,
               static_cast<long long>(st.st_size));
        return -1;
    }
    // An ordinary file only, opened without waiting and not through a
    // link, and checked again once open: what was a file at the stat may
    // have been replaced since.
    unique_fd fd = regular_file_open(path);
    if (!fd) {
        int err = errno;
        LOGMSG(LOG_err, "config-ctrl: failed to open '%s' for loading: [%d] %s\n", path, err, strerror(err));
        return -1;
    }
    if (plat_fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFileSize) {
        LOGMSG(LOG_err, "config-ctrl: '%s' changed while it was opened\n", path);
        return -1;
    }
    std::string text(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    while (got < text.size()) {
        ssize_t n = plat_read(fd.get(), text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int err = errno;
            LOGMSG(LOG_err, "config-ctrl: failed to read from '%s' for loading: [%d] %s\n", path, err, strerror(err));
            return -1;
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    fd.reset();
    // The text ends at the end of the file or at a NUL byte in it.
    text.resize(strnlen(text.c_str(), got));
    // Editors put a byte-order mark before UTF-8 text; it is no part of the
    // first line.
    if (text.starts_with(kUtf8Bom))
        text.erase(0, sizeof(kUtf8Bom) - 1);

    if (deserialize(text, rebuild) != 0) {
        LOGMSG(LOG_dbg, "config-ctrl: deserialize failed\n");
        return -1;
    }
    keep_unoffered_defaults();
    LOGMSG(LOG_dbg, "config-ctrl: configuration loaded\n");
    return 0;
}

// `whole_groups`: 1 instead of the text while a group of changes is open,
// so that the store thread never writes the middle of one (unless it is
// stopping, when a pending change must reach the file).
int serialize(std::string *out, bool whole_groups = false)
{
    std::lock_guard<std::mutex> g(lock);
    if (whole_groups && group_depth > 0 && !store.stopping())
        return 1;
    char *body = config_to_str(tree);
    if (!body)
        return -1;
    *out = std::string(kHeaderPrefix) + kFormatVersionKey + ": " + kFormatVersion + "\n" + kHeaderPrefix + kUserTagKey +
           ": " + user_tag + "\n" + body;
    free(body);
    return 0;
}

// `known_error`: the error of the previous try, which a failure of the
// same kind logs only at debug level, so that a full flash does not fill
// the log every 2 s.
int save(const char *path, int known_error = 0, bool whole_groups = false)
{
    LOGMSG(LOG_dbg, "config-ctrl: saving to '%s'\n", path);
    std::lock_guard<std::mutex> one_at_a_time(save_lock);
    atomic_file file;
    if (!file.create(path, 0644)) {
        int err = errno;
        LOGMSG(err == known_error ? LOG_dbg : LOG_err, "config-ctrl: failed to open '%s' for writing: [%d] %s\n",
               file.temp_path().c_str(), err, strerror(err));
        errno = err;
        return -1;
    }
    std::string text;
    int err = 0;
    const char *step = "serialize for";
    const int built = serialize(&text, whole_groups);
    if (built == 1) {
        file.discard();
        return 1;
    }
    if (built != 0) {
        err = ENOMEM;
        file.discard();
    } else if (text.size() > static_cast<size_t>(kMaxFileSize)) {
        // A file the loader refuses would cost every setting at the next
        // start; the old one stays instead.
        file.discard();
        LOGMSG(LOG_err, "config-ctrl: '%s' would be too large to load (%zu bytes), not saved\n", path, text.size());
        errno = EFBIG;
        return -1;
    } else {
        file.write(text.data(), text.size());
        err = file.commit();
        switch (file.failed_step()) {
        case atomic_file::STEP_SYNC: step = "sync"; break;
        case atomic_file::STEP_CLOSE: step = "close"; break;
        case atomic_file::STEP_RENAME: step = "move into place"; break;
        default: step = "write to"; break;
        }
    }
    if (err) {
        // The target is untouched and no half-written temporary file is
        // left behind.
        LOGMSG(err == known_error ? LOG_dbg : LOG_err, "config-ctrl: failed to %s '%s': [%d] %s\n", step,
               file.temp_path().c_str(), err, strerror(err));
        errno = err;
        return -1;
    }
    LOGMSG(LOG_dbg, "config-ctrl: saved\n");
    return 0;
}

void local_store_if_needed()
{
    for (;;) {
        store.wait([] { return dirty.load() && group_depth.load() == 0; });
        bool was_dirty;
        {
            std::lock_guard<std::mutex> g(lock);
            was_dirty = dirty.exchange(false);
        }
        if (was_dirty) {
            LOGMSG(LOG_dbg, "config-ctrl: storing local...\n");
            // A failed save keeps the change pending, so the next round
            // tries again (space may have come back); so does a group of
            // changes begun meanwhile, written once it is whole.
            const int before = store_error;
            const int rc = save(local_path.c_str(), before, true);
            if (rc == 1) {
                dirty = true;
            } else if (rc != 0) {
                store_error = errno ? errno : EIO;
                dirty = true;
            } else {
                if (before)
                    LOGMSG(LOG_info, "config-ctrl: stored again\n");
                store_error = 0;
            }
        }
        if (store.stopping())
            return;
        // A stop during the interval ends it; the next round writes what
        // changed meanwhile before the thread ends.
        store.sleep_ms(kStoreIntervalMs);
    }
}

bool exists(const std::string &path)
{
    struct stat st;
    return plat_lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// The user's settings are in that file even when this firmware cannot read
// it: it is moved aside, never overwritten.
void keep_unreadable_local()
{
    for (int n = 1; n <= kMaxKept; ++n) {
        std::string name = local_path + ".bad";
        if (n > 1) {
            name += '.';
            name += std::to_string(n);
        }
        if (exists(name))
            continue;
        if (plat_rename(local_path.c_str(), name.c_str()) != 0) {
            int err = errno;
            LOGMSG(LOG_err, "config-ctrl: failed to move '%s' aside: [%d] %s\n", local_path.c_str(), err,
                   strerror(err));
            break;
        }
        LOGMSG(LOG_warn, "config-ctrl: '%s' could not be loaded, kept as '%s'\n", local_path.c_str(), name.c_str());
        unreadable_state = 1;
        kept_path = std::move(name);
        return;
    }
    LOGMSG(LOG_err, "config-ctrl: '%s' could not be loaded and stays; settings are not stored\n", local_path.c_str());
    unreadable_state = -1;
}

void local_store_loop_start()
{
    if (store.running())
        return;
    // Saving must never take time from the user interface or video.
    if (store.start("config_store", local_store_if_needed, {SCHED_IDLE, sched_get_priority_min(SCHED_IDLE)}) != 0) {
        LOGMSG(LOG_err, "config-ctrl: failed to start store thread\n\n");
        return;
    }
    if (int rc = store.scheduling_error())
        LOGMSG(LOG_err, "config-ctrl: failed to set scheduling priority: [%d] %s\n", rc, strerror(rc));
}

void local_store_loop_stop()
{
    if (!store.running())
        return;
    if (int err = store.stop())
        LOGMSG(LOG_err, "config-ctrl: thread join failed: %s\n", strerror(err));
}

} // namespace

int config_ctrl_init(const char *path)
{
    if (initialized) {
        LOGMSG(LOG_err, "config-ctrl: already initialized\n");
        return -1;
    }
    if (!path)
        return -1;
    tree = config_create();
    if (!tree)
        return -1;
    local_path = path;
    user_tag = "none";
    dirty = false;
    v1_registered = false;
    v1_apply = nullptr;
    unreadable_state = 0;
    kept_path.clear();
    store_error = 0;
    group_depth = 0;
    initialized = true;
    return 0;
}

void config_ctrl_uninit(void)
{
    if (!initialized)
        return;
    local_store_loop_stop();
    {
        std::lock_guard<std::mutex> g(lock);
        config_destroy(tree);
        tree = nullptr;
        user_tag.clear();
        dirty = false;
    }
    config_v1_uninit();
    unoffered.clear();
    v1_registered = false;
    v1_apply = nullptr;
    tag_handler = nullptr;
    local_path.clear();
    initialized = false;
}

int config_ctrl_set_user_tag(const char *tag)
{
    if (!check_init() || !tag)
        return -1;
    std::lock_guard<std::mutex> g(lock);
    user_tag = tag;
    return 0;
}

std::optional<std::string> config_ctrl_get_user_tag(void)
{
    if (!check_init())
        return std::nullopt;
    std::lock_guard<std::mutex> g(lock);
    return user_tag;
}

void config_ctrl_set_user_tag_handler(config_user_tag_handler handler) { tag_handler = handler; }

int config_ctrl_init_v1(const config_v1_item_t *items, int count, void (*apply)(void))
{
    if (!check_init())
        return -1;
    if (v1_registered) {
        LOGMSG(LOG_err, "config-ctrl: v1 already initialized\n");
        return -1;
    }
    if (config_v1_init(items, count) != 0)
        return -1;
    v1_registered = true;
    v1_apply = apply;
    return 0;
}

int config_ctrl_set_unoffered(const char *const *keys, int count)
{
    if (!check_init() || (count > 0 && !keys))
        return -1;
    std::lock_guard<std::mutex> g(lock);
    unoffered.assign(keys, keys + std::max(count, 0));
    return 0;
}

int config_ctrl_add_defaults(const config_default_t *rows, int count)
{
    if (!check_init())
        return -1;
    std::lock_guard<std::mutex> g(lock);
    config_add_defaults(tree, rows, count);
    return 0;
}

int config_ctrl_restore_defaults(int store)
{
    if (!check_init())
        return -1;
    LOGMSG(LOG_dbg, "config-ctrl: restoring defaults...\n");
    {
        std::lock_guard<std::mutex> g(lock);
        config_restore_defaults(tree);
    }
    if (store)
        mark_dirty();
    return 0;
}

int config_ctrl_restore_default(const char *path)
{
    if (!check_init() || !path)
        return -1;
    int rc = 0;
    {
        std::lock_guard<std::mutex> g(lock);
        rc = config_restore_default(tree, path);
    }
    if (rc == 0)
        mark_dirty();
    return rc;
}

int config_ctrl_start(void)
{
    if (!check_init())
        return -1;
    LOGMSG(LOG_dbg, "config-ctrl: loading local...\n");
    bool missing = false;
    if (load(local_path.c_str(), &missing) != 0 && !missing) {
        keep_unreadable_local();
        // Storing now would overwrite the only copy of the user's settings.
        if (unreadable_state < 0)
            return 0;
        missing = true;
    }
    // The first start writes the file at once rather than at the first
    // change, so the unit always has one.
    if (missing)
        mark_dirty();
    local_store_loop_start();
    return 0;
}

int config_ctrl_unreadable_kept(const char **kept)
{
    if (!check_init())
        return 0;
    if (kept)
        *kept = unreadable_state > 0 ? kept_path.c_str() : nullptr;
    return unreadable_state;
}

const char *config_ctrl_local_path(void)
{
    if (!check_init())
        return nullptr;
    return local_path.c_str();
}

int config_ctrl_store_error(void)
{
    if (!check_init())
        return 0;
    return store_error;
}

int config_ctrl_load_local(void)
{
    if (!check_init())
        return -1;
    // Whatever was added to the tree since the file was written (the keys a
    // factory reset's listeners made for the default smart keys) would stay
    // beside the file's own and be saved with them.
    config_ctrl_group whole;
    return load(local_path.c_str(), nullptr, true);
}

int config_ctrl_load(const char *path)
{
    if (!check_init() || !path)
        return -1;
    // The file's values and what the migration of an older one sets.
    config_ctrl_group whole;
    if (load(path) != 0)
        return -1;
    mark_dirty();
    return 0;
}

int config_ctrl_save(const char *path)
{
    if (!check_init() || !path)
        return -1;
    return save(path);
}

int config_ctrl_local_store_enable(int enable)
{
    if (!check_init())
        return -1;
    if (enable)
        local_store_loop_start();
    else
        local_store_loop_stop();
    return 0;
}

int config_ctrl_get_int(const char *path)
{
    if (!check_init())
        return -1;
    std::lock_guard<std::mutex> g(lock);
    return config_get_int(tree, path);
}

int config_ctrl_find_int(const char *path, int *value)
{
    if (!check_init() || !value)
        return -1;
    std::lock_guard<std::mutex> g(lock);
    return config_find_int(tree, path, value);
}

std::optional<std::string> config_ctrl_get_string(const char *path)
{
    if (!check_init())
        return std::nullopt;
    std::lock_guard<std::mutex> g(lock);
    const char *s = config_get_str(tree, path);
    if (!s)
        return std::nullopt;
    return std::string(s);
}

const char *config_ctrl_get_str(const char *path)
{
    std::optional<std::string> value = config_ctrl_get_string(path);
    if (!path)
        return nullptr;
    if (!value) {
        str_copies.erase(path);
        return nullptr;
    }
    // The copy a caller holds stays while its key keeps its value.
    std::string &kept = str_copies[path];
    if (kept != *value)
        kept = std::move(*value);
    return kept.c_str();
}

void config_ctrl_group_begin(void)
{
    if (!check_init())
        return;
    std::lock_guard<std::mutex> g(lock);
    ++group_depth;
}

void config_ctrl_group_end(void)
{
    if (!check_init())
        return;
    {
        std::lock_guard<std::mutex> g(lock);
        if (group_depth == 0)
            return;
        --group_depth;
    }
    store.wake();
}

int config_ctrl_set_int(const char *path, int value)
{
    if (!check_init())
        return -1;
    {
        std::lock_guard<std::mutex> g(lock);
        config_set_int(tree, path, value);
    }
    mark_dirty();
    return 0;
}

int config_ctrl_set_str(const char *path, const char *value)
{
    if (!check_init())
        return -1;
    {
        std::lock_guard<std::mutex> g(lock);
        config_set_str(tree, path, value);
    }
    mark_dirty();
    return 0;
}

int config_ctrl_remove(const char *path)
{
    if (!check_init())
        return -1;
    {
        std::lock_guard<std::mutex> g(lock);
        config_remove(tree, path);
    }
    mark_dirty();
    return 0;
}

int config_ctrl_add_map(const char *parent, const char *name)
{
    if (!check_init())
        return -1;
    std::lock_guard<std::mutex> g(lock);
    config_add_map(tree, parent, name);
    return 0;
}

int config_ctrl_add_int(const char *parent, const char *name)
{
    if (!check_init())
        return -1;
    std::lock_guard<std::mutex> g(lock);
    config_add_int(tree, parent, name);
    return 0;
}

int config_ctrl_add_str(const char *parent, const char *name)
{
    if (!check_init())
        return -1;
    std::lock_guard<std::mutex> g(lock);
    config_add_str(tree, parent, name);
    return 0;
}

int config_strlist_contains(const char *list, const char *item)
{
    if (!list || !item)
        return 0;
    std::string_view rest = list;
    for (;;) {
        size_t sep = rest.find(';');
        std::string_view one = rest.substr(0, sep);
        if (!one.empty() && one == item)
            return 1;
        if (sep == std::string_view::npos)
            return 0;
        rest.remove_prefix(sep + 1);
    }
}
