/*
 * Builds, copies and tears down looks: a named, ordered list of nodes, each carrying either a
 * grade or a nested look as its payload, and each look node holding its own reference on a LUT.
 * Teardown frees each node's payload by its type before the node, and look_share hands a look to
 * shared_look with look_destroy as the release function. Names for look types and result codes are
 * mapped to and from text. A look is also sampled into an n by n by n LUT by running look_apply on
 * every point of an even grid.
 */
#include "app/looks/look.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/looks/fixed_point.h"
#include "brenmar/base/log.h"

// ---- model ----

namespace
{

// Null stays null; otherwise the result is a heap copy that the caller must free.
char *copy_string(const char *s) { return s ? strdup(s) : nullptr; }

// The payload pointer is cleared in every case, including an unrecognised type.
void free_payload(look_node_t *node)
{
    switch (node->type) {
    case LOOK_NODE_GRADE: look_gradenode_free(static_cast<look_gradenode_t *>(node->payload)); break;
    case LOOK_NODE_LOOK: look_looknode_free(static_cast<look_looknode_t *>(node->payload)); break;
    default: LOGMSG(LOG_err, "look: attemped to destroy unrecognised node type\n"); break;
    }
    node->payload = nullptr;
}

} // namespace

// calloc leaves the name and every other field zero; if the node list cannot be made, the look is
// freed and null returned.
look_t *look_new(void)
{
    auto *look = static_cast<look_t *>(calloc(1, sizeof(look_t)));
    if (!look)
        return nullptr;
    look->nodes = linked_list_create();
    if (!look->nodes) {
        free(look);
        return nullptr;
    }
    return look;
}

// Nodes are popped until the list is empty, each payload freed before its node, then the list and
// the name; a null look or one without a node list is accepted.
void look_destroy(look_t *look)
{
    if (!look)
        return;
    if (look->nodes) {
        while (auto *node = static_cast<look_node_t *>(linked_list_pop(look->nodes))) {
            free_payload(node);
            look_node_free(node);
        }
        linked_list_destroy(look->nodes);
    }
    free(look->name);
    free(look);
}

// Nodes are copied in order and null entries skipped. A grade is copied by value, while a look
// node gets its own strings and a further reference on the same LUT rather than a new table. If a
// node cannot be allocated, the partial copy is destroyed and null returned.
look_t *look_copy(const look_t *look)
{
    if (!look)
        return nullptr;
    look_t *copy = look_new();
    if (!copy)
        return nullptr;
    look_set_name(copy, look->name);
    for (linked_node_t *n = look->nodes ? look->nodes->head : nullptr; n; n = n->next) {
        const auto *node = static_cast<const look_node_t *>(n->data);
        if (!node)
            continue;
        look_node_t *dup = look_node_new(node->type);
        if (!dup) {
            look_destroy(copy);
            return nullptr;
        }
        dup->enabled = node->enabled;
        if (node->type == LOOK_NODE_GRADE && node->payload) {
            auto *g = look_gradenode_new();
            if (g)
                *g = *static_cast<const look_gradenode_t *>(node->payload);
            dup->payload = g;
        } else if (node->type == LOOK_NODE_LOOK && node->payload) {
            const auto *src = static_cast<const look_looknode_t *>(node->payload);
            look_looknode_t *l = look_looknode_new();
            if (l) {
                l->name = copy_string(src->name);
                l->path = copy_string(src->path);
                l->lut = lut_ref(src->lut);
            }
            dup->payload = l;
        }
        linked_list_append(copy->nodes, dup);
    }
    return copy;
}

shared_look look_share(look_t *look)
{
    if (!look)
        return {};
    return shared_look(look, look_destroy);
}

void look_set_name(look_t *look, const char *name)
{
    if (!look)
        return;
    free(look->name);
    look->name = copy_string(name);
}

look_node_t *look_node_new(look_node_type type)
{
    auto *node = static_cast<look_node_t *>(calloc(1, sizeof(look_node_t)));
    if (node)
        node->type = type;
    return node;
}

look_gradenode_t *look_gradenode_new(void)
{
    return static_cast<look_gradenode_t *>(calloc(1, sizeof(look_gradenode_t)));
}

look_looknode_t *look_looknode_new(void) { return static_cast<look_looknode_t *>(calloc(1, sizeof(look_looknode_t))); }

void look_looknode_set_path(look_looknode_t *node, const char *path)
{
    if (!node)
        return;
    free(node->path);
    node->path = copy_string(path);
}

// The new LUT is referenced before the old one is released, so setting the same LUT again never
// drops its last reference.
void look_looknode_set_lut(look_looknode_t *node, lut_t *lut)
{
    if (!node)
        return;
    lut_t *old = node->lut;
    node->lut = lut_ref(lut);
    lut_unref(old);
}

void look_node_free(look_node_t *node) { free(node); }

void look_gradenode_free(look_gradenode_t *grade) { free(grade); }

void look_looknode_free(look_looknode_t *node)
{
    if (!node)
        return;
    free(node->name);
    free(node->path);
    lut_unref(node->lut);
    free(node);
}

// Only indices 0 to 2 have names; anything else gives null.
const char *look_type_name(int type)
{
    static const char *const names[] = {"unknown", "look", "lut"};
    return type >= 0 && type <= 2 ? names[type] : nullptr;
}

// Matching is exact and case-sensitive; null or any other text gives LOOK_TYPE_UNKNOWN.
int look_type_from_name(const char *name)
{
    if (!name)
        return LOOK_TYPE_UNKNOWN;
    if (strcmp(name, "look") == 0)
        return LOOK_TYPE_LOOK;
    if (strcmp(name, "lut") == 0)
        return LOOK_TYPE_LUT;
    return LOOK_TYPE_UNKNOWN;
}

const char *look_result_text(int code)
{
    switch (code) {
    case LOOK_SUCCESS: return "success";
    case LOOK_SUCCESS_PARTIAL: return "success (with some unsupported features)";
    case LOOK_ERR_UNKNOWN: return "unknown failure";
    case LOOK_ERR_NO_SPACE: return "not enough storage space";
    case LOOK_ERR_FILE: return "file handling operation failure";
    case LOOK_ERR_UNSUPPORTED: return "unsupported format";
    case LOOK_ERR_INVALID: return "invalid file format";
    default: return "unknown result";
    }
}

// ---- sampling ----

lut_t *lut_from_look(const look_t *look, int n)
{
    // Fewer than two points per side gives no LUT, since the grid step divides by n - 1; that case
    // logs the same allocation error.
    lut_t *lut = n >= 2 ? lut_new() : nullptr;
    if (!lut || lut_alloc(lut, n, n * n * n, 0) < 0) {
        LOGMSG(LOG_err, "look: couldn't allocate buffer for LUT.\n");
        lut_unref(lut);
        return nullptr;
    }
    // The grid's coordinates, divided out once rather than per sample.
    std::vector<int32_t> axis(static_cast<size_t>(n));
    // Point i is i * 0x1000000 / (n - 1), done in 64 bits so the product cannot overflow for large
    // i. For n = 3 the axis is 0, 0x800000 and 0x1000000, so both ends are hit exactly.
    for (int i = 0; i < n; i++)
        axis[static_cast<size_t>(i)] = static_cast<int32_t>(int64_t{i} * 0x1000000 / (n - 1));
    int *out = lut->samples;
    const look_apply_pass pass;
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < n; j++) {
            for (int k = 0; k < n; k++) {
                // The first component follows the innermost index, so it changes fastest through
                // the samples, and each grid point writes three consecutive values.
                int32_t rgb[3] = {axis[static_cast<size_t>(k)], axis[static_cast<size_t>(j)],
                                  axis[static_cast<size_t>(i)]};
                look_apply(rgb, &look);
                for (int c = 0; c < 3; c++)
                    *out++ = fx_sat32(int64_t{rgb[c]} * 64);
            }
        }
    }
    return lut;
}
