#include "app/looks/fixed_point.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace
{

// Quotients by a constant through its reciprocal must be the true ones
// wherever the colour pipeline and the LUT reader take them: around every
// multiple of the divisor, at the 32-bit and 63-bit edges, and at random.
TEST(fixed_point_test, ReciprocalDivisionIsExact)
{
    std::mt19937_64 rng(7);
    for (uint64_t d : {3ull, 10ull, 60ull, 100ull, 255ull, 1000ull, 100000ull, 10000000ull, 100000000ull}) {
        const fx_reciprocal r = fx_reciprocal_of(d);
        std::vector<uint64_t> values = {0, 1, d - 1, d, d + 1, std::numeric_limits<uint64_t>::max()};
        for (int bit = 1; bit < 64; bit++)
            for (uint64_t near : {(uint64_t{1} << bit) - 1, uint64_t{1} << bit, (uint64_t{1} << bit) + 1})
                values.push_back(near);
        for (uint64_t m = 1; m < (uint64_t{1} << 62) / d; m = m * 7 + 3)
            for (uint64_t v : {m * d - 1, m * d, m * d + d - 1})
                values.push_back(v);
        for (int i = 0; i < 20000; i++)
            values.push_back(rng() >> (rng() % 64));
        for (uint64_t v : values) {
            ASSERT_EQ(fx_udiv(v, r, d), v / d) << v << " / " << d;
            const auto s = static_cast<int64_t>(v);
            ASSERT_EQ(fx_sdiv(s, r, d), s / static_cast<int64_t>(d)) << s << " / " << d;
            if (s != std::numeric_limits<int64_t>::min()) {
                ASSERT_EQ(fx_sdiv(-s, r, d), -s / static_cast<int64_t>(d)) << -s << " / " << d;
            }
        }
    }
}

} // namespace

TEST(fixed_point_test, SaturationKeepsWhatFitsAndClampsTheRest)
{
    constexpr int64_t kMax = INT32_MAX, kMin = INT32_MIN;
    const struct {
        int64_t in;
        int32_t out;
    } cases[] = {
        {0, 0},
        {-1, -1},
        {kMax, INT32_MAX},
        {kMax + 1, INT32_MAX},
        {kMin, INT32_MIN},
        {kMin - 1, INT32_MIN},
        // High words that do not extend the low word's sign.
        {int64_t{0xFFFFFFFF}, INT32_MAX},
        {int64_t{1} << 32, INT32_MAX},
        {-(int64_t{1} << 32), INT32_MIN},
        {-(int64_t{1} << 32) + 1, INT32_MIN},
        {(int64_t{1} << 32) + 5, INT32_MAX},
        {INT64_MAX, INT32_MAX},
        {INT64_MIN, INT32_MIN},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.out, fx_sat32(c.in)) << c.in;
}
