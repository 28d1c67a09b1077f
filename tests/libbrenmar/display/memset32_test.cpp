/*
 * Checks that memset32 writes exactly count copies of a 32-bit pattern at byte offsets 0 to 2, for
 * counts from zero upward, and touches no byte on either side.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "brenmar/display/memset32.h"

namespace
{

TEST(memset32_test, FillsExactlyCountWordsAtAnyAlignment)
{
    for (size_t offset : {0u, 1u, 2u}) {
        for (size_t count : {0u, 1u, 3u, 4u, 5u, 17u}) {
            // The 0xee sentinel covers the offset bytes before the words and eight bytes after
            // them, so a write one word too many or too few shows.
            std::vector<uint8_t> buf(offset + count * 4 + 8, 0xee);
            memset32(buf.data() + offset, 0x00800080u, count);
            for (size_t i = 0; i < count; ++i) {
                uint32_t w;
                std::memcpy(&w, buf.data() + offset + i * 4, 4);
                EXPECT_EQ(w, 0x00800080u) << offset << " " << count << " " << i;
            }
            for (size_t i = 0; i < offset; ++i)
                EXPECT_EQ(buf[i], 0xee);
            for (size_t i = offset + count * 4; i < buf.size(); ++i)
                EXPECT_EQ(buf[i], 0xee) << offset << " " << count;
        }
    }
}

} // namespace
