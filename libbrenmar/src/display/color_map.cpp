#include "brenmar/display/color_map.h"

namespace
{

// The double is truncated toward zero first, as a C cast does; only then
// is it clamped, so -0.9 gives 0 and 255.9 gives 255.
int crop(double value)
{
    if (value <= -1.0)
        return 0;
    if (value >= 256.0)
        return 255;
    int v = static_cast<int>(value);
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

} // namespace

int ycbcr_to_r(int y, int /*cb*/, int cr) { return crop((298.082 * y + 408.583 * cr) * 0.00390625 - 222.921); }

int ycbcr_to_g(int y, int cb, int cr)
{
    return crop((298.082 * y + (-100.291) * cb + (-208.12) * cr) * 0.00390625 + 135.576);
}

int ycbcr_to_b(int y, int cb, int /*cr*/) { return crop((298.082 * y + 516.412 * cb) * 0.00390625 - 276.836); }

// The blue weight is 25.04 rather than BT.601's 25.064: white maps to 234.
int rgb_to_y(int r, int g, int b) { return crop((65.738 * r + 129.057 * g + 25.04 * b) * 0.00390625 + 16.0); }

int rgb_to_cb(int r, int g, int b) { return crop(((-37.945) * r + (-74.494) * g + 112.439 * b) * 0.00390625 + 128.0); }

int rgb_to_cr(int r, int g, int b) { return crop((112.439 * r + (-94.154) * g + (-18.285) * b) * 0.00390625 + 128.0); }
