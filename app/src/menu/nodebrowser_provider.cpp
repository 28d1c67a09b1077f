/*
 * Creates, copies and frees browser nodes and the shared provider record, each holding heap copies
 * of its strings made with strdup and released with free. A node is built whole or not at all: if
 * any copy fails, what was made is freed and nullptr is returned. Copying goes through the same
 * constructor, and a list's nodes are freed one by one before the list itself.
 */
#include "app/menu/nodebrowser_provider.h"

#include <cstdlib>
#include <cstring>
#include <new>

nodebrowser_node_t *nodebrowser_node_new(int container, const char *name, const char *display_name)
{
    if (!name)
        return nullptr;
    auto *node = new (std::nothrow) nodebrowser_node_t{};
    if (!node)
        return nullptr;
    // Any nonzero flag is stored as 1, so container values can be compared directly.
    node->container = container ? 1 : 0;
    node->name = strdup(name);
    node->display_name = display_name ? strdup(display_name) : nullptr;
    if (!node->name || (display_name && !node->display_name)) {
        nodebrowser_node_free(node);
        return nullptr;
    }
    return node;
}

nodebrowser_node_t *nodebrowser_node_copy(const nodebrowser_node_t *node)
{
    return node ? nodebrowser_node_new(node->container, node->name, node->display_name) : nullptr;
}

void nodebrowser_node_free(nodebrowser_node_t *node)
{
    if (!node)
        return;
    free(node->name);
    free(node->display_name);
    delete node;
}

void nodebrowser_nodes_free(linked_list_t *nodes)
{
    if (!nodes)
        return;
    // Each element's data is taken to be a node owned by the list; the list itself is destroyed
    // afterwards.
    for (linked_node_t *n = nodes->head; n; n = n->next)
        nodebrowser_node_free(static_cast<nodebrowser_node_t *>(n->data));
    linked_list_destroy(nodes);
}

const char *nodebrowser_node_label(const nodebrowser_node_t *node)
{
    if (!node)
        return "";
    // A node without a display name shows its file name.
    return node->display_name ? node->display_name : node->name;
}

nodebrowser_provider_t *nodebrowser_provider_alloc(const char *label, const char *name)
{
    if (!name)
        return nullptr;
    auto *provider = new (std::nothrow) nodebrowser_provider_t{};
    if (!provider)
        return nullptr;
    // A null label becomes an empty string, so a returned provider never has a null label; only
    // the name is required.
    provider->label = strdup(label ? label : "");
    provider->name = strdup(name);
    if (!provider->label || !provider->name) {
        nodebrowser_provider_release(provider);
        return nullptr;
    }
    return provider;
}

void nodebrowser_provider_release(nodebrowser_provider_t *provider)
{
    if (!provider)
        return;
    free(provider->label);
    free(provider->name);
    delete provider;
}
