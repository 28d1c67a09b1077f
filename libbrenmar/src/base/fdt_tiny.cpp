#include "brenmar/base/fdt_tiny.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace
{

constexpr uint64_t kHeaderSize = 40;

// Field positions in the header, in 32-bit words.
enum {
    H_MAGIC,
    H_TOTALSIZE,
    H_OFF_STRUCT,
    H_OFF_STRINGS,
    H_OFF_RSVMAP,
    H_VERSION,
    H_LAST_COMP,
    H_BOOT_CPU,
    H_SIZE_STRINGS
};

class reader
{
public:
    reader(const unsigned char *data, uint64_t size, bool swapped) : data_(data), size_(size), swapped_(swapped) {}

    // The 32-bit word at `offset`, or false when it does not lie inside.
    bool word(uint64_t offset, uint32_t *out) const
    {
        if (offset > size_ || size_ - offset < 4)
            return false;
        uint32_t v;
        memcpy(&v, data_ + offset, 4);
        *out = swapped_ ? __builtin_bswap32(v) : v;
        return true;
    }

    // Length of the NUL-terminated text at `offset` that ends before
    // `limit`; false when it runs off.
    bool text(uint64_t offset, uint64_t limit, uint64_t *len) const
    {
        if (offset >= limit)
            return false;
        const void *nul = memchr(data_ + offset, '\0', limit - offset);
        if (!nul)
            return false;
        *len = static_cast<uint64_t>(static_cast<const unsigned char *>(nul) - (data_ + offset));
        return true;
    }

    const char *at(uint64_t offset) const { return reinterpret_cast<const char *>(data_ + offset); }

private:
    const unsigned char *data_;
    uint64_t size_;
    bool swapped_;
};

uint64_t align4(uint64_t n) { return (n + 3) & ~uint64_t{3}; }

// The parts of the header the walk needs, checked against the buffer.
struct layout {
    bool swapped;
    uint32_t totalsize;
    uint64_t end; // the smaller of the header's size and the buffer's
    uint64_t off_struct;
    uint64_t off_strings;
    uint64_t strings_end;
};

bool read_layout(const void *blob, size_t blob_size, layout *l)
{
    if (!blob || blob_size < kHeaderSize)
        return false;
    uint32_t magic;
    memcpy(&magic, blob, 4);
    if (magic == FDT_MAGIC)
        l->swapped = false;
    else if (__builtin_bswap32(magic) == FDT_MAGIC)
        l->swapped = true;
    else
        return false;

    reader r(static_cast<const unsigned char *>(blob), blob_size, l->swapped);
    uint32_t off_struct, off_strings, size_strings;
    if (!r.word(H_TOTALSIZE * 4, &l->totalsize) || !r.word(H_OFF_STRUCT * 4, &off_struct) ||
        !r.word(H_OFF_STRINGS * 4, &off_strings) || !r.word(H_SIZE_STRINGS * 4, &size_strings))
        return false;
    // Offsets are handed out as int; the walk never looks past the smaller
    // of the header's size and the buffer's.
    l->end = l->totalsize < blob_size ? l->totalsize : blob_size;
    l->off_struct = off_struct;
    l->off_strings = off_strings;
    l->strings_end = uint64_t{off_strings} + size_strings;
    return l->end <= INT_MAX && off_struct >= kHeaderSize && off_struct < l->end && l->strings_end <= l->end;
}

// One step of the structure walk: the token at `pos` and where the next one
// starts. For a node, `name` is its name; for a property, `value` and
// `value_len` its value and `name` its name, which `need_name` asks to be
// looked up (the walk does not need it otherwise). False when the token
// does not lie whole inside the blob.
struct token_info {
    uint32_t token;
    uint64_t next;
    const char *name;
    uint64_t value;
    uint32_t value_len;
};

bool read_token(const reader &r, const layout &l, uint64_t pos, bool need_name, token_info *t)
{
    if (!r.word(pos, &t->token))
        return false;
    t->name = nullptr;
    switch (t->token) {
    case FDT_BEGIN_NODE: {
        uint64_t len;
        if (!r.text(pos + 4, l.end, &len))
            return false;
        t->name = r.at(pos + 4);
        t->next = pos + 4 + align4(len + 1);
        return true;
    }
    case FDT_PROP: {
        uint32_t name_off;
        if (!r.word(pos + 4, &t->value_len) || !r.word(pos + 8, &name_off))
            return false;
        t->value = pos + 12;
        if (t->value > l.end || t->value_len > l.end - t->value)
            return false;
        if (need_name) {
            uint64_t name = l.off_strings + name_off;
            uint64_t name_len;
            if (!r.text(name, l.strings_end, &name_len))
                return false;
            t->name = r.at(name);
        }
        t->next = t->value + align4(t->value_len);
        return true;
    }
    default: t->next = pos + 4; return true;
    }
}

} // namespace

int fdt_find_node_property(const void *blob, size_t blob_size, const char *node_name, const char *property_name,
                           int *offset, int *length)
{
    if (offset)
        *offset = 0;
    if (length)
        *length = 0;
    layout l;
    if (!node_name || !property_name || !read_layout(blob, blob_size, &l))
        return -1;
    reader r(static_cast<const unsigned char *>(blob), l.end, l.swapped);

    bool inside = false;
    for (uint64_t pos = l.off_struct; pos < l.end;) {
        token_info t;
        if (!read_token(r, l, pos, inside, &t))
            return -1;
        switch (t.token) {
        case FDT_BEGIN_NODE:
            if (strcmp(t.name, node_name) == 0)
                inside = true;
            break;
        case FDT_END_NODE: inside = false; break;
        case FDT_PROP:
            if (inside && strcmp(t.name, property_name) == 0) {
                if (offset)
                    *offset = static_cast<int>(t.value);
                if (length)
                    *length = static_cast<int>(t.value_len);
                return 0;
            }
            break;
        // Editing tools leave NOPs where they removed something.
        case FDT_NOP: break;
        default: return -1;
        }
        pos = t.next;
    }
    return -1;
}

int fdt_check(const void *blob, size_t blob_size)
{
    layout l;
    if (!read_layout(blob, blob_size, &l) || l.totalsize > blob_size)
        return -1;
    reader r(static_cast<const unsigned char *>(blob), l.end, l.swapped);
    int depth = 0;
    for (uint64_t pos = l.off_struct; pos < l.end;) {
        token_info t;
        if (!read_token(r, l, pos, true, &t))
            return -1;
        switch (t.token) {
        case FDT_BEGIN_NODE: ++depth; break;
        case FDT_END_NODE:
            if (--depth < 0)
                return -1;
            break;
        case FDT_PROP:
            if (depth == 0)
                return -1;
            break;
        case FDT_NOP: break;
        case FDT_END: return depth == 0 ? 0 : -1;
        default: return -1;
        }
        pos = t.next;
    }
    return -1;
}
