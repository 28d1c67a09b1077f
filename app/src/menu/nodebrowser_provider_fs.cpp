/*
 * Lists a folder tree under a fixed root for the node browser and creates folders in it. Each
 * folder's listing is read on its first visit and kept in a tree of levels that hangs from the
 * root cache. get_nodes walks the path element by element, reads any level not yet kept, and
 * returns fresh node copies of the level it reaches. create_container makes the folder and then
 * drops the whole cache, so the next listing is read from disk again. The private state lives in
 * provider->priv, and the free function acts only on providers whose get_nodes is this file's.
 */
#include "app/menu/nodebrowser_provider_fs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "app/base/atomic_file.h"
#include "app/base/system.h"
#include "app/menu/menu_name.h"
#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"

namespace
{

// Longest full path create_container accepts; a longer one fails with ENAMETOOLONG.
constexpr size_t kPathMax = 4095;

struct level;

struct entry {
    int container = 0;
    std::string name, display;
    std::unique_ptr<level> child; // read on the first visit
};

struct level {
    std::vector<entry> entries;
};

struct fs_private {
    std::string root;
    std::vector<std::string> extensions; // empty: every file
    std::unique_ptr<level> cache;        // the root's listing, read on first use
};

fs_private *of(nodebrowser_provider_t *provider) { return static_cast<fs_private *>(provider->priv); }

// Only the text after the last dot is compared, exactly and case-sensitively: with {"png"},
// "a.tar.png" is listed, while "a.PNG" and "README" are not.
bool listed_extension(const fs_private &p, const char *name)
{
    if (p.extensions.empty())
        return true;
    const char *dot = strrchr(name, '.');
    return dot && std::find(p.extensions.begin(), p.extensions.end(), dot + 1) != p.extensions.end();
}

// Folders first, then files, each in natural order; stable, so a name
// equal to one already listed goes after it.
bool listed_before(const entry &a, const entry &b)
{
    // Folders carry 1 and files 0, so the larger value sorts first.
    if (a.container != b.container)
        return a.container > b.container;
    // strverscmp compares digit runs by value, so "img2" comes before "img10".
    return strverscmp(a.name.c_str(), b.name.c_str()) < 0;
}

// The listing of `relative` ("" for the root), or nullptr when the folder
// cannot be read: that is not kept, so a card mounted late or a passing
// shortage of descriptors does not hide the folder for good.
std::unique_ptr<level> read_level(const fs_private &p, const std::string &relative)
{
    const std::string dir = relative.empty() ? p.root : p.root + "/" + relative;
    DIR *d = plat_opendir(dir.c_str());
    if (!d) {
        const int err = errno;
        LOGMSG(LOG_err, "fs-nodebrowser-provider: unable to open '%s': [%d] %s\n", dir.c_str(), err, strerror(err));
        return nullptr;
    }
    auto out = std::make_unique<level>();
    while (const struct dirent *e = readdir(d)) {
        // Skips hidden entries, which also covers "." and "..".
        if (e->d_name[0] == '.')
            continue;
        const unsigned char type = dir_entry_type(dir.c_str(), e);
        // Symlinks are kept but listed as files, so they must also pass the extension filter.
        if (type != DT_DIR && type != DT_REG && type != DT_LNK)
            continue;
        if (type != DT_DIR && !listed_extension(p, e->d_name))
            continue;
        entry item;
        item.container = type == DT_DIR ? 1 : 0;
        item.name = e->d_name;
        // The display name drops only the last extension: "song.mp3" shows "song", "a.tar.gz"
        // shows "a.tar", and a name with no dot shows whole.
        const size_t dot = item.name.rfind('.');
        item.display = dot == std::string::npos ? item.name : item.name.substr(0, dot);
        out->entries.push_back(std::move(item));
    }
    closedir(d);
    std::stable_sort(out->entries.begin(), out->entries.end(), listed_before);
    LOGMSG(LOG_dbg, "fs-nodebrowser-provider: cached '%s'\n", relative.c_str());
    return out;
}

// Splits on '/' and drops empty elements, so "/a//b/" gives {"a","b"}, while null or "" gives
// none, which means the root.
std::vector<std::string> elements_of(const char *path)
{
    std::vector<std::string> out;
    std::string current;
    for (const char *c = path ? path : ""; *c; ++c) {
        if (*c != '/') {
            current += *c;
        } else if (!current.empty()) {
            out.push_back(current);
            current.clear();
        }
    }
    if (!current.empty())
        out.push_back(current);
    return out;
}

linked_list_t *get_nodes(nodebrowser_provider_t *provider, const char *path)
{
    fs_private *p = of(provider);
    // slot is the owner of the level about to be used, starting at the root cache and moving to
    // the matched entry's child. A level read through it therefore stays in the tree for later
    // calls.
    std::unique_ptr<level> *slot = &p->cache;
    std::string relative;
    for (const std::string &element : elements_of(path)) {
        // An unreadable level returns nullptr and stores nothing.
        if (!*slot && !(*slot = read_level(*p, relative)))
            return nullptr;
        // Only a folder with exactly this name matches; a file name or an unknown element ends the
        // walk with nullptr.
        auto it = std::find_if((*slot)->entries.begin(), (*slot)->entries.end(),
                               [&](const entry &e) { return e.container && e.name == element; });
        if (it == (*slot)->entries.end())
            return nullptr;
        relative += (relative.empty() ? "" : "/") + element;
        slot = &it->child;
    }
    if (!*slot && !(*slot = read_level(*p, relative)))
        return nullptr;
    linked_list_t *list = linked_list_create();
    if (!list)
        return nullptr;
    for (const entry &e : (*slot)->entries) {
        nodebrowser_node_t *node = nodebrowser_node_new(e.container, e.name.c_str(), e.display.c_str());
        // A failed node frees the partly built list, so the caller gets either a full list or
        // nullptr.
        if (!node) {
            nodebrowser_nodes_free(list);
            return nullptr;
        }
        linked_list_append(list, node);
    }
    return list;
}

int create_container(nodebrowser_provider_t *provider, const char *path, int *error)
{
    fs_private *p = of(provider);
    // A single leading slash is removed, so "/Day" and "Day" name the same folder.
    std::string relative = path ? path : "";
    if (!relative.empty() && relative[0] == '/')
        relative.erase(0, 1);
    const std::string full = p->root + "/" + relative;
    int err = 0;
    // Every element names one entry, so the folder lands where the browser
    // shows it.
    if (!menu_path_plain(relative))
        err = EINVAL;
    else if (full.size() > kPathMax)
        err = ENAMETOOLONG;
    else if (make_folder_durably(full.c_str(), 0775) != 0)
        err = errno;
    if (err != 0) {
        if (error)
            *error = err;
        LOGMSG(LOG_err, "failed to create directory '%s': [%d] %s\n", full.c_str(), err, strerror(err));
        return -1;
    }
    // Every cached level hangs from the root cache, so this reset drops them all, and the new
    // folder appears on the next listing.
    p->cache.reset();
    return 0;
}

} // namespace

nodebrowser_provider_t *nodebrowser_provider_fs_new(const char *label, const char *name, const char *root,
                                                    const char *const *extensions)
{
    if (!root)
        return nullptr;
    // The private state stays owned here until it is handed to the provider, so every early return
    // frees it.
    auto priv = std::unique_ptr<fs_private>(new (std::nothrow) fs_private{});
    if (!priv)
        return nullptr;
    priv->root = root;
    // extensions is a null-terminated array; a null array leaves the list empty, which lists every
    // file.
    for (const char *const *e = extensions; e && *e; ++e)
        priv->extensions.emplace_back(*e);
    nodebrowser_provider_t *provider = nodebrowser_provider_alloc(label, name);
    if (!provider)
        return nullptr;
    provider->get_nodes = get_nodes;
    provider->create_container = create_container;
    provider->priv = priv.release();
    return provider;
}

void nodebrowser_provider_fs_free(nodebrowser_provider_t *provider)
{
    // Comparing get_nodes keeps this from deleting the priv of a provider built elsewhere, whose
    // priv has a different type.
    if (!provider || provider->get_nodes != get_nodes)
        return;
    delete of(provider);
    nodebrowser_provider_release(provider);
}
