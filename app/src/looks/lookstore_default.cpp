/*
 * Serves a fixed, compiled-in tree of factory looks as a look store. default_lookstore_new wraps a
 * root node in a lookstore_t, keeps the node on priv, and assigns only the listing, path and free
 * callbacks. get_nodes and get_fs_path both walk the tree through resolve. get_fs_path maps a path
 * the tree holds to a file under the factory folder, inside a subfolder named after the root.
 */
#include "app/looks/lookstore_default.h"

#include <cstring>
#include <new>
#include <string>

namespace
{

const char kDefaultRoot[] = "/media/flash/looks/default";

// Leaves of the tree: each is an item with no children. Its name is the file name and its label is
// what the list shows.
const default_lookstore_node_t kLogCorrectionLuts[] = {
    {1, LOOK_TYPE_LUT, "Cinestyle.lut", "Cinestyle", nullptr, 0},
    {1, LOOK_TYPE_LUT, "C-Log.lut", "C-Log", nullptr, 0},
    {1, LOOK_TYPE_LUT, "LogC.lut", "Log C", nullptr, 0},
    {1, LOOK_TYPE_LUT, "RedGamma3.lut", "Red Gamma 3", nullptr, 0},
    {1, LOOK_TYPE_LUT, "S-Log1.lut", "S-Log 1", nullptr, 0},
    {1, LOOK_TYPE_LUT, "S-Log2.lut", "S-Log 2", nullptr, 0},
};

const default_lookstore_node_t *root_of(const lookstore_t *store)
{
    return static_cast<const default_lookstore_node_t *>(store->priv);
}

// Linear scan with an exact, case-sensitive match. The first child with that name wins.
const default_lookstore_node_t *child_named(const default_lookstore_node_t *node, const std::string &name)
{
    for (int i = 0; i < node->child_count; ++i)
        if (name == node->children[i].name)
            return &node->children[i];
    return nullptr;
}

// The tree node a path inside the store names: each component must be a
// child of the node before it, and only the last may be an item. NULL when
// the tree has no such node.
const default_lookstore_node_t *resolve(const lookstore_t *store, const char *path)
{
    const default_lookstore_node_t *node = root_of(store);
    std::string rest = path;
    size_t start = 0;
    // An empty path leaves the root itself. A trailing slash ends the loop, so "a/" resolves like
    // "a". An empty component such as the one in "a//b" matches no child.
    while (node && start < rest.size()) {
        // An item has no children, so any further component fails.
        if (node->is_item)
            return nullptr;
        size_t slash = rest.find('/', start);
        size_t end = slash == std::string::npos ? rest.size() : slash;
        node = child_named(node, rest.substr(start, end - start));
        start = end + 1;
    }
    return node;
}

linked_list_t *get_nodes(lookstore_t *store, const char *path)
{
    linked_list_t *list = linked_list_create();
    const default_lookstore_node_t *node = resolve(store, path);
    // An unknown path, or one naming an item, gives an empty list. NULL is returned only when the
    // list itself cannot be created.
    if (!list || !node || node->is_item)
        return list;
    for (int i = 0; i < node->child_count; ++i) {
        const default_lookstore_node_t &c = node->children[i];
        // The label serves as both label and short label. A node that fails to allocate is left
        // out.
        if (lookstore_node_t *n = lookstore_ctrl_node_new(c.is_item, c.type, c.name, c.label, c.label))
            linked_list_append(list, n);
    }
    return list;
}

// Only the tree's own nodes have files: any other path would reach past
// the factory folder.
int get_fs_path(lookstore_t *store, const char *path, char *buffer, size_t size)
{
    if (!resolve(store, path))
        return -1;
    // For example, "Cinestyle.lut" under the log_correction root becomes
    // /media/flash/looks/default/log_correction/Cinestyle.lut.
    std::string fs = std::string(kDefaultRoot) + "/" + root_of(store)->name + "/" + path;
    // The terminating zero must also fit, both in the caller's buffer and within kLookPathMax.
    if (fs.size() >= size || fs.size() >= kLookPathMax)
        return -1;
    memcpy(buffer, fs.c_str(), fs.size() + 1);
    return 0;
}

} // namespace

const default_lookstore_node_t default_lookstore_log_correction = {
    0,
    LOOK_TYPE_UNKNOWN,
    "log_correction",
    "Log Correction",
    kLogCorrectionLuts,
    static_cast<int>(sizeof(kLogCorrectionLuts) / sizeof(kLogCorrectionLuts[0])),
};

lookstore_t *default_lookstore_new(const default_lookstore_node_t *root)
{
    if (!root)
        return nullptr;
    // For example, the log correction root gives the uid "default_log_correction".
    std::string uid = std::string("default_") + root->name;
    lookstore_t *store = lookstore_ctrl_store_new(uid.c_str(), root->label, root->label);
    if (!store)
        return nullptr;
    // The node is not copied, so it must outlive the store, as static nodes like the one above do.
    store->priv = const_cast<default_lookstore_node_t *>(root);
    store->get_nodes = get_nodes;
    store->get_fs_path = get_fs_path;
    store->free = lookstore_ctrl_store_free;
    return store;
}
