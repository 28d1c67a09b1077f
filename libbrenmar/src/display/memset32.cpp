#include "brenmar/display/memset32.h"

#include <cstring>

void memset32(void *dst, uint32_t value, size_t count)
{
    auto *p = static_cast<unsigned char *>(dst);
    // Four words per step through a 16-byte block, which the compiler turns
    // into vector stores; the tail word by word. memcpy keeps unaligned
    // destinations well defined.
    uint32_t block[4] = {value, value, value, value};
    size_t i = 0;
    for (; i + 4 <= count; i += 4, p += sizeof(block))
        std::memcpy(p, block, sizeof(block));
    for (; i < count; ++i, p += sizeof(value))
        std::memcpy(p, &value, sizeof(value));
}
