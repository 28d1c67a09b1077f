#include "app/menu/nodebrowser_provider_lookstore.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/looks/lookstore_ctrl.h"

namespace
{

struct tree_entry {
    std::unique_ptr<nodebrowser_node_t, void (*)(nodebrowser_node_t *)> node{nullptr, nodebrowser_node_free};
    std::vector<tree_entry> children;
};

struct lookstore_private {
    std::string uid;
    std::vector<tree_entry> tree; // the store's top level, each container with its entries
};

// The providers alive now. The registry tells its listeners from a copy of
// its list, so a provider freed by an earlier listener of the same round
// can still be called; it is recognised here and left alone.
std::vector<nodebrowser_provider_t *> live;

lookstore_private *of(nodebrowser_provider_t *provider) { return static_cast<lookstore_private *>(provider->priv); }

// The entries of one container of the store (`look_path` is the uid, or
// the uid, '/' and a container name).
std::vector<tree_entry> read_entries(const std::string &look_path)
{
    std::vector<tree_entry> out;
    linked_list_t *nodes = lookstore_ctrl_get_nodes(look_path.c_str());
    if (!nodes)
        return out;
    for (linked_node_t *n = nodes->head; n; n = n->next) {
        auto *s = static_cast<lookstore_node_t *>(n->data);
        tree_entry e;
        e.node.reset(nodebrowser_node_new(!s->is_item, s->name, s->short_label));
        if (e.node)
            out.push_back(std::move(e));
    }
    lookstore_ctrl_free_nodes(nodes);
    return out;
}

// The browser goes one container deep into a look store, so the tree holds
// the top level and each top-level container's entries, and no more: a
// deep card is not read as a whole on every change.
void rebuild(lookstore_private *p)
{
    p->tree = read_entries(p->uid);
    for (tree_entry &e : p->tree)
        if (e.node->container)
            e.children = read_entries(p->uid + "/" + e.node->name);
}

void store_changed(void *user)
{
    auto *provider = static_cast<nodebrowser_provider_t *>(user);
    if (std::find(live.begin(), live.end(), provider) != live.end())
        rebuild(of(provider));
}

linked_list_t *copies(const std::vector<tree_entry> &entries)
{
    linked_list_t *list = linked_list_create();
    if (!list)
        return nullptr;
    for (const tree_entry &e : entries) {
        nodebrowser_node_t *node = nodebrowser_node_copy(e.node.get());
        if (!node) {
            nodebrowser_nodes_free(list);
            return nullptr;
        }
        linked_list_append(list, node);
    }
    return list;
}

linked_list_t *get_nodes(nodebrowser_provider_t *provider, const char *path)
{
    lookstore_private *p = of(provider);
    const char *rest = path ? path : "";
    if (*rest == '/')
        ++rest;
    if (!*rest)
        return copies(p->tree);
    for (const tree_entry &e : p->tree)
        if (e.node->container && strcmp(e.node->name, rest) == 0)
            return copies(e.children);
    static const std::vector<tree_entry> kNone;
    return copies(kNone);
}

int create_container(nodebrowser_provider_t *provider, const char *path, int *error)
{
    const char *rest = path ? path : "";
    if (*rest == '/')
        ++rest;
    int err = 0;
    const int result = lookstore_ctrl_create_container((of(provider)->uid + "/" + rest).c_str(), &err);
    // The registry refuses unsafe paths without an error number; the
    // browser still has to tell the user something true.
    if (result != 0 && err == 0)
        err = EINVAL;
    if (error)
        *error = err;
    return result;
}

std::string display_name(const std::string &uid)
{
    char buffer[256];
    lookstore_ctrl_get_display_name(uid.c_str(), 1, buffer, sizeof(buffer));
    return buffer;
}

} // namespace

nodebrowser_provider_t *nodebrowser_provider_lookstore_new(const char *uid)
{
    if (!lookstore_ctrl_store_known(uid))
        return nullptr;
    auto priv = std::unique_ptr<lookstore_private>(new (std::nothrow) lookstore_private{});
    if (!priv)
        return nullptr;
    priv->uid = uid;
    nodebrowser_provider_t *provider = nodebrowser_provider_alloc(display_name(uid).c_str(), uid);
    if (!provider)
        return nullptr;
    provider->get_nodes = get_nodes;
    provider->create_container = lookstore_ctrl_store_can_create_container(uid) ? create_container : nullptr;
    provider->priv = priv.release();
    rebuild(of(provider));
    live.push_back(provider);
    lookstore_ctrl_add_listener(uid, store_changed, provider);
    return provider;
}

void nodebrowser_provider_lookstore_set_label(nodebrowser_provider_t *provider, const char *label)
{
    if (!provider || std::find(live.begin(), live.end(), provider) == live.end())
        return;
    char *copy = strdup(label ? label : display_name(of(provider)->uid).c_str());
    if (!copy)
        return;
    free(provider->label);
    provider->label = copy;
}

void nodebrowser_provider_lookstore_free(nodebrowser_provider_t *provider)
{
    auto it = std::find(live.begin(), live.end(), provider);
    if (!provider || it == live.end())
        return;
    live.erase(it);
    lookstore_ctrl_remove_listener_user(store_changed, provider);
    delete of(provider);
    nodebrowser_provider_release(provider);
}
