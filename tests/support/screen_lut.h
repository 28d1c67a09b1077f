// What the FPGA's screen path is sent, built for tests and benchmarks: a
// screen LUT in its wire format and a LUT-bypass mask of rectangles.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "app/color/lut_bypass_mask.h"

using screen_rgb_fn = std::function<std::array<double, 3>(double b, double g, double r)>;

// 9 x 9 x 9 points at 0, 32 ... 256 code values, blue fastest, three 12-bit
// fields of 1/8 code value plus 4 (component 0 blue), in a little-endian bit
// stream.
inline std::vector<uint8_t> screen_wire_lut(const screen_rgb_fn &f)
{
    std::vector<uint8_t> out(3281, 0);
    size_t bit = 0;
    for (int r = 0; r < 9; ++r)
        for (int g = 0; g < 9; ++g)
            for (int b = 0; b < 9; ++b)
                for (double v : f(32.0 * b, 32.0 * g, 32.0 * r)) {
                    const unsigned field = static_cast<unsigned>(static_cast<int>(v * 8 + 4)) & 0xfff;
                    for (int i = 0; i < 12; ++i, ++bit)
                        if (field >> i & 1)
                            out[bit / 8] |= static_cast<uint8_t>(1 << (bit % 8));
                }
    return out;
}

inline std::array<double, 3> screen_identity(double b, double g, double r) { return {b, g, r}; }

// A mask over the 1280-pixel-wide screen that bypasses the LUT inside
// `rects`, as the application renders it.
inline std::vector<uint8_t> screen_bypass_mask(std::initializer_list<rect_t> rects)
{
    lut_bypass_mask_set_width(1280);
    for (const rect_t &r : rects)
        lut_bypass_mask_add_rect(&r);
    std::vector<uint8_t> mask(4608);
    lut_bypass_mask_render(mask.data(), mask.size());
    return mask;
}
