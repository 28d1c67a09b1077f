/*
 * Classifies a luma code into the coloured bands of a false-colour scheme. Two fixed tables give
 * each band a percentage range, a colour and a label. Each table is exposed as a function-local
 * static scheme. A lookup returns the index of the band a code falls into.
 */
#include "resources/false_colour.h"

namespace
{

constexpr uint32_t kRed = 0xffff0000;
constexpr uint32_t kYellow = 0xffffff00;
constexpr uint32_t kOrange = 0xffff8000;
constexpr uint32_t kPink = 0xffff80c0;
constexpr uint32_t kGreen = 0xff00c000;
constexpr uint32_t kBlue = 0xff0080ff;
constexpr uint32_t kPurple = 0xff8000c0;
constexpr uint32_t kLightGrey = 0xffc0c0c0;
constexpr uint32_t kDarkGrey = 0xff606060;

// The open ends: luma 0 lies at -7.3 %, luma 255 at 109.1 %.
constexpr int kBelowAll = -8;
constexpr int kAboveAll = 110;

const false_colour_band kStandard[] = {
    {99, kAboveAll, kRed, "99-100"}, {97, 99, kYellow, "97-99"}, {52, 56, kPink, "52-56"},
    {38, 42, kGreen, "38-42"},       {2, 4, kBlue, "2-4"},       {kBelowAll, 2, kPurple, "0-2"},
};

const false_colour_band kMaker[] = {
    {95, kAboveAll, kRed, "95-100"}, {85, 95, kOrange, "85-95"},     {65, 85, kLightGrey, "65-85"},
    {55, 65, kPink, "55-65"},        {45, 55, kGreen, "45-55"},      {20, 45, kDarkGrey, "20-45"},
    {5, 20, kBlue, "5-20"},          {kBelowAll, 5, kPurple, "0-5"},
};

} // namespace

const false_colour_scheme &false_colour_standard(void)
{
    // The count comes from the array, so adding a band to the table needs no other change.
    static const false_colour_scheme s{kStandard, sizeof(kStandard) / sizeof(kStandard[0]), true};
    return s;
}

const false_colour_scheme &false_colour_maker(void)
{
    static const false_colour_scheme s{kMaker, sizeof(kMaker) / sizeof(kMaker[0]), false};
    return s;
}

int false_colour_band_of(const false_colour_scheme &scheme, int luma)
{
    // In hundredths of the 219 steps from black to white, so that band
    // edges between two codes fall where the percentage says.
    const int level = (luma - 16) * 100;
    for (size_t i = 0; i < scheme.count; ++i) {
        const false_colour_band &b = scheme.bands[i];
        // The lower edge is inclusive and the upper exclusive, all in integers. Luma 235 gives
        // 21900, exactly 100 x 219, so it lands in the 99-110 band (red, index 0 of the standard
        // scheme). Luma 16 gives 0 and lands in the last, purple band.
        if (level >= b.lower * 219 && level < b.upper * 219)
            return static_cast<int>(i);
    }
    // Codes between bands match nothing. For example, luma 50 (level 3400) in the standard scheme
    // returns -1.
    return -1;
}
