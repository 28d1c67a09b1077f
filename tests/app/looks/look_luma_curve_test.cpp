#include "app/looks/look_luma_curve.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace
{

// The unit's build runs under emulation with soft-float pow, about a
// hundred times slower: it samples the same ranges more sparsely.
constexpr int64_t kSparse = sizeof(void *) == 4 ? 31 : 1;
constexpr int64_t kDenseStep = sizeof(void *) == 4 ? 257 : 1;

struct curve_case {
    const char *name;
    look_luma_curve_t curve;
    bool integers_settle; // false where the exact value is a whole number throughout
};

// Curves across the adjustments' whole range: neutral, the exponents' ends
// (1 - m from -15 to 17, 0 and whole numbers, where a negative base has a
// real power), the largest and smallest non-zero factors 1 - s + h of either
// sign, a factor of zero, a look's usual small adjustments, and exponent 1
// with other adjustments (the value a whole number at every Y0 for the
// last).
const curve_case kCurves[] = {
    {"neutral", {0, 0, 0, 0}, true},
    {"midtones 50", {0, 50, 0, 0}, true},
    {"look grade", {5, 10, -5, 0}, true},
    {"look grade 2", {5, 7, -5, 3}, true},
    {"square", {0, -100, 0, 0}, true},
    {"flat", {0, 100, 0, 0}, false},
    {"exponent -15", {0, 1600, 0, 0}, true},
    {"exponent 17", {0, -1600, 0, 0}, true},
    {"factor 33", {-1600, 13, 1600, 1600}, true},
    {"factor -31", {1600, -37, -1600, -1600}, true},
    {"factor 0.01", {99, -250, 0, 0}, true},
    {"factor -0.01", {101, 250, 0, -7}, true},
    {"factor 0", {30, -20, -70, 0}, false},
    {"mixed", {-50, 33, 20, -12}, true},
    {"unit exponent", {12, 0, -30, 7}, true},
    {"unit exponent, whole values", {20, 0, 20, -20}, false},
};

// The curve, through its prepared form too, and the integer form wherever
// it settles the value, give the double expression's value.
void expect_the_double_expression(const look_luma_curve_t &curve, int64_t y0)
{
    const int32_t expected = look_luma_curve_double(curve, y0);
    ASSERT_EQ(expected, look_luma_curve(curve, y0)) << "y0 " << y0;
    ASSERT_EQ(expected, look_luma_curve_apply(look_luma_curve_form(curve), y0)) << "y0 " << y0 << ", form";
    int32_t y1 = 0;
    if (look_luma_curve_integer(curve, y0, &y1)) {
        ASSERT_EQ(expected, y1) << "y0 " << y0 << ", integers";
    }
}

// Every curve against the double expression at y0 over the whole range the
// luma of three int32 components can take, and densely where pictures lie.
TEST(look_luma_curve_test, EqualsTheDoubleExpressionBitForBit)
{
    for (const curve_case &c : kCurves) {
        SCOPED_TRACE(c.name);
        std::vector<int64_t> ys = {INT32_MIN, INT32_MIN + 1, -1,       0, 1, 2, 3, 0xFF0000,
                                   0x1000000, INT32_MAX - 1, INT32_MAX};
        for (int64_t y = INT32_MIN; y <= INT32_MAX; y += 40961 * kSparse)
            ys.push_back(y);
        for (int64_t y = 1; y < INT32_MAX; y *= 2)
            for (int64_t d = -2; d <= 2; d++)
                ys.push_back(y + d);
        for (int64_t y = 0; y <= 0x1000000; y += 61 * kSparse)
            ys.push_back(y);
        for (int64_t y : ys)
            ASSERT_NO_FATAL_FAILURE(expect_the_double_expression(c.curve, y));
    }
}

// Curves drawn over the adjustments' whole range and over a look's usual
// small values, each at lumas drawn over the int32 range and where pictures
// lie: every exponent and factor meets the tables at other places.
TEST(look_luma_curve_test, RandomCurvesEqualTheDoubleExpression)
{
    std::mt19937 rng(26);
    std::uniform_int_distribution<int> whole_range(-1600, 1600), usual(-60, 60);
    std::uniform_int_distribution<int64_t> any(INT32_MIN, INT32_MAX), picture(1, 0x1000000);
    for (int i = 0; i < 600 / kSparse; i++) {
        std::uniform_int_distribution<int> &d = i % 2 ? whole_range : usual;
        const look_luma_curve_t curve = {d(rng), d(rng), d(rng), d(rng)};
        SCOPED_TRACE(testing::Message() << "curve " << curve.shadows << " " << curve.midtones << " " << curve.highlights
                                        << " " << curve.overall);
        for (int j = 0; j < 300; j++)
            ASSERT_NO_FATAL_FAILURE(expect_the_double_expression(curve, j % 4 ? picture(rng) : any(rng)));
    }
}

// Every y0 from black to 256.0 for the curves a look file usually holds
// (every 257th under emulation).
TEST(look_luma_curve_test, EveryPictureLumaOfUsualCurves)
{
    for (const curve_case &c : {kCurves[1], kCurves[2], kCurves[13], kCurves[15]}) {
        SCOPED_TRACE(c.name);
        for (int64_t y = 0; y <= 0x1000000; y += kDenseStep)
            ASSERT_NO_FATAL_FAILURE(expect_the_double_expression(c.curve, y));
    }
}

// The integer form settles nearly every picture luma by itself (the point
// of it on the unit), and what it settles is the double's value.
TEST(look_luma_curve_test, IntegersSettleNearlyEveryPictureLuma)
{
    for (const curve_case &c : kCurves) {
        SCOPED_TRACE(c.name);
        int settled = 0, tried = 0;
        for (int64_t y = 1; y <= 0x1000000; y += 257 * kSparse) {
            int32_t y1 = 0;
            tried++;
            if (look_luma_curve_integer(c.curve, y, &y1)) {
                settled++;
                ASSERT_EQ(look_luma_curve_double(c.curve, y), y1) << "y0 " << y;
            }
        }
        if (c.integers_settle) {
            EXPECT_GT(settled, tried - tried * 3 / 100);
        }
        // Below black they settle only where the double has NaN (a
        // negative base to a power that is not whole), which is 0, or the
        // curve is neutral.
        const bool neutral =
            c.curve.shadows == 0 && c.curve.midtones == 0 && c.curve.highlights == 0 && c.curve.overall == 0;
        for (int64_t y : {int64_t{-1}, int64_t{-0x800000}, int64_t{INT32_MIN}}) {
            int32_t y1 = 7;
            const bool settles = look_luma_curve_integer(c.curve, y, &y1);
            EXPECT_EQ(neutral || c.curve.midtones % 100 != 0, settles) << "y0 " << y;
            if (settles) {
                EXPECT_EQ(neutral ? y : 0, y1) << "y0 " << y;
            }
        }
    }
}

// At black the integers settle every curve with a positive exponent unless
// o + s is a whole multiple of 0.25 other than 0, where the double may land
// just below the whole value: every o + s of the range, each exponent side.
TEST(look_luma_curve_test, AtBlackTheIntegersGiveTheDouble)
{
    for (int midtones : {-250, -1, 0, 37, 99, 100, 150})
        for (int shadows : {0, 7, -33})
            for (int overall = -1600; overall <= 1600; overall++) {
                const look_luma_curve_t curve = {shadows, midtones, 12, overall};
                const int k = overall + shadows;
                int32_t y1 = 0;
                const bool settles = look_luma_curve_integer(curve, 0, &y1);
                ASSERT_EQ(midtones < 100 && (k % 25 != 0 || k == 0), settles) << midtones << " " << k;
                ASSERT_EQ(look_luma_curve_double(curve, 0), look_luma_curve_apply(look_luma_curve_form(curve), 0))
                    << midtones << " " << k;
                if (settles) {
                    ASSERT_EQ(look_luma_curve_double(curve, 0), y1) << midtones << " " << k;
                }
            }
}

// Values the curve must give, worked out by hand.
TEST(look_luma_curve_test, KnownValues)
{
    struct {
        look_luma_curve_t curve;
        int64_t y0;
        int32_t y1;
    } cases[] = {
        {{0, 0, 0, 0}, 0x800000, 0x800000},            // neutral: unchanged
        {{0, 50, 0, 0}, 0x800000, 11863283},           // 128.0 to 256 sqrt(0.5) = 181.0193
        {{0, 0, 0, 10}, 0x800000, 0x800000 + 1677721}, // overall +10 %: + 25.6 (truncated)
        {{0, 100, 0, 0}, 0x123456, 0x1000000},         // exponent 0: every luma to 256.0
        {{0, -100, 0, 0}, 0x400000, 0x100000},         // squared: 64.0 to 16.0
        {{0, 1600, 0, 0}, 0x800000, INT32_MAX},        // 2^15 x 256.0 saturates
        {{0, -1600, 0, 0}, 0x2000000, INT32_MAX},      // 2^17 x 256.0 saturates
        {{0, -100, -200, 0}, 0x10000000, INT32_MIN},   // factor -1 x 16.0^2 saturates low
        {{0, 0, -300, 0}, 0x1000000, -0x2000000},      // factor -2 x 256.0
        {{0, 50, 0, 0}, -0x800000, 0},                 // pow of a negative: NaN, 0
        {{0, -100, 0, 0}, -0x400000, 0x100000},        // ... unless the exponent is whole
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.y1, look_luma_curve_double(c.curve, c.y0)) << c.y0;
        expect_the_double_expression(c.curve, c.y0);
    }
}

} // namespace
