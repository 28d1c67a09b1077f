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

} // namespace

int fdt_find_node_property(const void *blob, size_t blob_size, const char *node_name, const char *property_name,
                           int *offset, int *length)
{
    if (offset)
        *offset = 0;
    if (length)
        *length = 0;
    if (!blob || !node_name || !property_name || blob_size < kHeaderSize)
        return -1;

    uint32_t magic;
    memcpy(&magic, blob, 4);
    bool swapped;
    if (magic == FDT_MAGIC)
        swapped = false;
    else if (__builtin_bswap32(magic) == FDT_MAGIC)
        swapped = true;
    else
        return -1;

    const auto *data = static_cast<const unsigned char *>(blob);
    reader r(data, blob_size, swapped);
    uint32_t totalsize, off_struct, off_strings, size_strings;
    if (!r.word(H_TOTALSIZE * 4, &totalsize) || !r.word(H_OFF_STRUCT * 4, &off_struct) ||
        !r.word(H_OFF_STRINGS * 4, &off_strings) || !r.word(H_SIZE_STRINGS * 4, &size_strings))
        return -1;
    // Offsets are handed out as int; the walk never looks past the smaller
    // of the header's size and the buffer's.
    uint64_t end = totalsize < blob_size ? totalsize : blob_size;
    uint64_t strings_end = uint64_t{off_strings} + size_strings;
    if (end > INT_MAX || off_struct < kHeaderSize || off_struct >= end || strings_end > end)
        return -1;
    reader bounded(data, end, swapped);

    bool inside = false;
    uint64_t pos = off_struct;
    while (pos < end) {
        uint32_t token;
        if (!bounded.word(pos, &token))
            return -1;
        switch (token) {
        case FDT_BEGIN_NODE: {
            uint64_t len;
            if (!bounded.text(pos + 4, end, &len))
                return -1;
            if (strcmp(bounded.at(pos + 4), node_name) == 0)
                inside = true;
            pos += 4 + align4(len + 1);
            break;
        }
        case FDT_END_NODE:
            inside = false;
            pos += 4;
            break;
        case FDT_PROP: {
            uint32_t value_len, name_off;
            if (!bounded.word(pos + 4, &value_len) || !bounded.word(pos + 8, &name_off))
                return -1;
            uint64_t value = pos + 12;
            if (value > end || value_len > end - value)
                return -1;
            if (inside) {
                uint64_t name = uint64_t{off_strings} + name_off;
                uint64_t name_len;
                if (!bounded.text(name, strings_end, &name_len))
                    return -1;
                if (strcmp(bounded.at(name), property_name) == 0) {
                    if (offset)
                        *offset = static_cast<int>(value);
                    if (length)
                        *length = static_cast<int>(value_len);
                    return 0;
                }
            }
            pos = value + align4(value_len);
            break;
        }
        default: return -1;
        }
    }
    return -1;
}
