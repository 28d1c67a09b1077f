// Finds one property of one node in a flattened device tree held in memory
// (the published devicetree blob format, stored in either byte order).
// Used for update bundles, the version blob in flash and treeprop: blobs
// come from removable media, so every offset, length and name is checked
// against the size of the buffer.
#pragma once

#include <cstddef>

enum {
    FDT_MAGIC = 0xd00dfeed,
    FDT_BEGIN_NODE = 1,
    FDT_END_NODE = 2,
    FDT_PROP = 3,
    FDT_NOP = 4,
    FDT_END = 9,
};

// 0 with the value's byte offset from the start of `blob` and its length;
// -1 when the node has no such property, or the blob is not a device tree
// or is malformed or truncated. Both outputs are set to 0 first. The node
// name is compared whole ("node@1" is not "node"); a property of a child
// node before the wanted node's end counts as the node's own, and the
// first match in tree order wins.
int fdt_find_node_property(const void *blob, size_t blob_size, const char *node_name, const char *property_name,
                           int *offset, int *length);

// 0 when `blob` holds a whole device tree: the size its header gives lies
// within `blob_size`, and its structure walks, with every node closed, to
// the end token; -1 otherwise. For a tree that must be taken whole or not
// at all (an update bundle), where a lookup alone cannot tell a missing
// node from a damaged tree.
int fdt_check(const void *blob, size_t blob_size);
