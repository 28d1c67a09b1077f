/*
 * Presents a directory tree on disk as a look store. fs_lookstore_new keeps the root folder in an
 * fs_store on priv. It always installs listing, path lookup and free, and installs saving, folder
 * creation, deletion and copy-in only for the flags given. Every callback first joins the
 * store-relative path to the root through fs_path, which refuses results that would reach
 * kLookPathMax. Listing keeps folders and files with a known extension, then sorts them.
 * free_store deletes the fs_store before handing the store to the generic free.
 */
#include "app/looks/lookstore_fs.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

#include "app/base/atomic_file.h"
#include "app/base/system.h"
#include "app/looks/look_file.h"
#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/base/regular_file.h"
#include "brenmar/base/unique_fd.h"

namespace
{

struct fs_store {
    // The folder every store-relative path is joined to, with a '/' between them.
    std::string root;
};

const fs_store *store_of(const lookstore_t *store) { return static_cast<const fs_store *>(store->priv); }

// The file of `path` under the root; false (logged) when it does not fit a
// path of the unit, as a cut path would name another file.
bool fs_path(const lookstore_t *store, const char *path, std::string *out)
{
    *out = store_of(store)->root + "/" + path;
    // kLookPathMax counts the terminating zero, so the length must stay strictly below it.
    if (out->size() < kLookPathMax)
        return true;
    LOGMSG(LOG_err, "lookstore-fs: path too long: '%s'\n", path);
    return false;
}

int get_fs_path(lookstore_t *store, const char *path, char *buffer, size_t size)
{
    std::string fs;
    // The path must also fit the caller's buffer, terminating zero included.
    if (!fs_path(store, path, &fs) || fs.size() >= size)
        return -1;
    memcpy(buffer, fs.c_str(), fs.size() + 1);
    return 0;
}

// Containers first, then items, each group by label ignoring case; entries
// that compare equal keep the directory's order.
bool listed_before(const lookstore_node_t *a, const lookstore_node_t *b)
{
    // For example, a folder "Zebra" lists before an item "alpha.lut", while "Alpha.lut" and
    // "beta.lut" keep that order regardless of case.
    if (a->is_item != b->is_item)
        return !a->is_item;
    return strcasecmp(a->label, b->label) < 0;
}

linked_list_t *get_nodes(lookstore_t *store, const char *path)
{
    linked_list_t *list = linked_list_create();
    std::string dir;
    // A path that is too long gives an empty list, just as an unreadable folder does.
    if (!list || !fs_path(store, path, &dir))
        return list;
    DIR *d = plat_opendir(dir.c_str());
    if (!d) {
        int err = errno;
        LOGMSG(LOG_err, "lookstore-fs: unable to open '%s': [%d] %s\n", dir.c_str(), err, strerror(err));
        return list;
    }
    std::vector<lookstore_node_t *> nodes;
    while (struct dirent *e = readdir(d)) {
        // This skips ".", ".." and every hidden entry.
        if (e->d_name[0] == '.')
            continue;
        const unsigned char entry_type = dir_entry_type(dir.c_str(), e);
        lookstore_node_t *node = nullptr;
        if (entry_type == DT_DIR) {
            // A folder becomes a container, with its name used as name, label and short label.
            node = lookstore_ctrl_node_new(0, LOOK_TYPE_UNKNOWN, e->d_name, e->d_name, e->d_name);
        } else if (entry_type == DT_REG || entry_type == DT_LNK) {
            look_type type = fs_lookstore_file_type(e->d_name);
            if (type == LOOK_TYPE_UNKNOWN)
                continue;
            // A known type implies the name has a dot, so strrchr is not null here. The short
            // label drops the extension, so "S-Log2.lut" becomes "S-Log2".
            std::string short_label(e->d_name, strrchr(e->d_name, '.') - e->d_name);
            node = lookstore_ctrl_node_new(1, type, e->d_name, e->d_name, short_label.c_str());
        }
        // Other entry types, and entries whose node fails to allocate, are left out.
        if (node)
            nodes.push_back(node);
    }
    closedir(d);
    // The sort is stable, so ties keep readdir's order, for example labels that differ only in
    // case.
    std::stable_sort(nodes.begin(), nodes.end(), listed_before);
    for (lookstore_node_t *n : nodes)
        linked_list_append(list, n);
    return list;
}

int create_container(lookstore_t *store, const char *path, int *error)
{
    std::string fs;
    if (!fs_path(store, path, &fs)) {
        // The error out-parameter is optional. A path that is too long is reported as
        // ENAMETOOLONG.
        if (error)
            *error = ENAMETOOLONG;
        return -1;
    }
    if (make_folder_durably(fs.c_str(), 0775) != 0) {
        // errno is saved before logging, which could change it.
        int err = errno;
        if (error)
            *error = err;
        LOGMSG(LOG_err, "lookstore-fs: failed to create directory '%s': [%d] %s\n", fs.c_str(), err, strerror(err));
        return -1;
    }
    return 0;
}

int save_look(lookstore_t *store, const look_t *look, const char *path)
{
    std::string fs;
    // A path that is too long gives LOOK_ERR_FILE; otherwise the writer's own result is returned.
    if (!fs_path(store, path, &fs))
        return LOOK_ERR_FILE;
    return look_write(look, fs.c_str());
}

int save_look_as_lut(lookstore_t *store, const look_t *look, const char *path, int format)
{
    std::string fs;
    if (!fs_path(store, path, &fs))
        return LOOK_ERR_FILE;
    // format is passed through unchanged to look_export.
    return look_export(look, fs.c_str(), format);
}

int delete_node(lookstore_t *store, const char *path)
{
    std::string fs;
    if (!fs_path(store, path, &fs))
        return -1;
    if (plat_unlink(fs.c_str()) != 0) {
        int err = errno;
        LOGMSG(LOG_err, "lookstore-fs: failed to delete '%s': [%d] %s\n", fs.c_str(), err, strerror(err));
        return -1;
    }
    return 0;
}

// Copies the file in beside the target and renames it over the target only
// once it is complete and synced, so an existing file is replaced whole or
// not at all; the temporary file goes on every failure.
int save_from_fs_path(lookstore_t *store, const char *source, const char *path)
{
    std::string target;
    if (!fs_path(store, path, &target))
        return LOOK_ERR_FILE;
    atomic_file out;
    if (!out.create(target.c_str())) {
        int err = errno;
        LOGMSG(LOG_err, "lookstore-fs: failed to open temp write out file: [%d] %s\n", err, strerror(err));
        return LOOK_ERR_FILE;
    }
    unique_fd in = regular_file_open(source);
    if (!in) {
        int err = errno;
        LOGMSG(LOG_err, "lookstore-fs: failed to open '%s': [%d] %s\n", source, err, strerror(err));
        return -1;
    }
    char buf[4096];
    for (;;) {
        ssize_t n = plat_read(in.get(), buf, sizeof(buf));
        // A read interrupted by a signal is simply retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int err = errno;
            LOGMSG(LOG_err, "lookstore-fs: failed to read from '%s': [%d] %s\n", source, err, strerror(err));
            return -1;
        }
        if (n == 0)
            break;
        out.write(buf, static_cast<size_t>(n));
    }
    // commit returns a nonzero error number on failure. failed_step tells the log whether the data
    // or the final rename failed, and atomic_file_result turns the number into the return value.
    if (int err = out.commit()) {
        const char *what = out.failed_step() == atomic_file::STEP_RENAME ? "rename temp file to" : "write to";
        LOGMSG(LOG_err, "lookstore-fs: failed to %s '%s': [%d] %s\n", what, target.c_str(), err, strerror(err));
        return atomic_file_result(err);
    }
    return 0;
}

void free_store(lookstore_t *store)
{
    delete static_cast<fs_store *>(store->priv);
    // priv is cleared before the generic free, so nothing is left pointing at the deleted
    // fs_store.
    store->priv = nullptr;
    lookstore_ctrl_store_free(store);
}

} // namespace

// Only the text from the last dot is compared, case-sensitively. So "x.tar.brm" is a look,
// "a.CUBE" is unknown, and a NULL name or a name without a dot is unknown.
look_type fs_lookstore_file_type(const char *name)
{
    const char *dot = name ? strrchr(name, '.') : nullptr;
    if (!dot)
        return LOOK_TYPE_UNKNOWN;
    if (strcmp(dot, ".brm") == 0)
        return LOOK_TYPE_LOOK;
    for (const char *ext : {".lut", ".3dl", ".cube", ".dat", ".cms", ".txt"})
        if (strcmp(dot, ext) == 0)
            return LOOK_TYPE_LUT;
    return LOOK_TYPE_UNKNOWN;
}

lookstore_t *fs_lookstore_new(const char *uid, const char *name, const char *short_name, const char *root, int flags)
{
    lookstore_t *store = lookstore_ctrl_store_new(uid, name, short_name);
    if (!store)
        return nullptr;
    // If this allocation fails, the store created just above is freed, so nothing leaks.
    auto *priv = new (std::nothrow) fs_store;
    if (!priv) {
        lookstore_ctrl_store_free(store);
        return nullptr;
    }
    // The root string is copied, so the caller's buffer need not outlive the store.
    priv->root = root;
    store->priv = priv;
    store->get_nodes = get_nodes;
    store->get_fs_path = get_fs_path;
    store->free = free_store;
    // One flag grants both saving as a look and exporting as a LUT. Without it, save_look and
    // save_look_as_lut keep whatever lookstore_ctrl_store_new gave them.
    if (flags & FS_LOOKSTORE_SAVE) {
        store->save_look = save_look;
        store->save_look_as_lut = save_look_as_lut;
    }
    if (flags & FS_LOOKSTORE_MKDIR)
        store->create_container = create_container;
    if (flags & FS_LOOKSTORE_DELETE)
        store->delete_node = delete_node;
    if (flags & FS_LOOKSTORE_COPY_IN)
        store->save_from_fs_path = save_from_fs_path;
    return store;
}
