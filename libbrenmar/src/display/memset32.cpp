#include "brenmar/display/memset32.h"

#include <cstdint>
#include <cstring>

void memset32(void *dst, uint32_t value, size_t count)
{
    if (reinterpret_cast<uintptr_t>(dst) % alignof(uint32_t) != 0) {
        // Callers may hand any byte address; the unit cannot store a word
        // there, so assemble each one from bytes.
        auto *p = static_cast<unsigned char *>(dst);
        for (size_t i = 0; i < count; ++i, p += sizeof(value))
            std::memcpy(p, &value, sizeof(value));
        return;
    }
    // Eight stores per step keep the loop's own cost under a fifth of the
    // work on the unit, where a surface clear is a frame's worth of stores.
    auto *w = static_cast<uint32_t *>(dst);
    for (; count >= 8; count -= 8, w += 8) {
        w[0] = value;
        w[1] = value;
        w[2] = value;
        w[3] = value;
        w[4] = value;
        w[5] = value;
        w[6] = value;
        w[7] = value;
    }
    for (; count > 0; --count)
        *w++ = value;
}
