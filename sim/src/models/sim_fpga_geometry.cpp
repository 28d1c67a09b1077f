// The simulated FPGA's scaler: pixel zoom, DSLR scaling and the anamorphic
// de-squeeze, each a mapping of every panel pixel to the input pixel it
// shows (nearest neighbour, as a scaler that must keep up with the video
// does it cheaply).
//
// Pixel zoom shows a part of the input with one input pixel on one panel
// pixel (level 1) or on two by two (level 2), from the centre or a corner;
// it replaces the other scalings. DSLR scaling enlarges by 32/27 about the
// centre, so that a camera's 1620-pixel-wide live picture inside its HD
// frame fills the width. The de-squeeze keeps the width and shrinks the
// height by the lens's factor, with black bars above and below, so that
// the whole squeezed frame shows in its true shape.
#include <algorithm>
#include <cstring>
#include <utility>

#include "sim_fpga_stages.h"

fpga_geometry fpga_geometry::decode(const sim_fpga_video_regs &r)
{
    fpga_geometry g;
    const int level = r.scaler_zoom & 3;
    g.zoom_level = level == 1 || level == 2 ? level : 0;
    g.zoom_region = (r.scaler_zoom >> 2) & 7;
    if (g.zoom_region > 4)
        g.zoom_region = 0;
    g.squeeze = (r.scaler_squeeze >> 4) & 3;
    g.dslr = fpga_bits(r, fpga_reg::kScale, 6, 1) != 0;
    return g;
}

void fpga_geometry::apply(uint8_t *frame, int w, int h, size_t stride, int input_width, int flip) const
{
    const int width = w & ~1;
    thread_local std::vector<int> src_x, src_y;
    src_x.resize(static_cast<size_t>(width));
    src_y.resize(static_cast<size_t>(h));
    auto scaled = [](int v, long long num, long long den) { return static_cast<int>(v * den / num); };
    if (zoom_level) {
        // The enlargement: input pixels per panel pixel, times the level.
        const long long num = static_cast<long long>(zoom_level) * std::max(input_width, 1), den = width;
        if (num <= den)
            return; // the input is no larger than the frame: one to one already
        const int vw = std::max(scaled(width, num, den), 1), vh = std::max(scaled(h, num, den), 1);
        // The picture's corner: on a turned frame, the opposite one.
        bool left = zoom_region == 1 || zoom_region == 3, right = zoom_region == 2 || zoom_region == 4;
        bool top = zoom_region == 1 || zoom_region == 2, bottom = zoom_region == 3 || zoom_region == 4;
        if (flip & 1)
            std::swap(left, right);
        if (flip & 2)
            std::swap(top, bottom);
        const int x0 = left ? 0 : right ? width - vw : (width - vw) / 2;
        const int y0 = top ? 0 : bottom ? h - vh : (h - vh) / 2;
        for (int x = 0; x < width; ++x)
            src_x[static_cast<size_t>(x)] = x0 + scaled(x, num, den);
        for (int y = 0; y < h; ++y)
            src_y[static_cast<size_t>(y)] = y0 + scaled(y, num, den);
    } else {
        for (int x = 0; x < width; ++x)
            src_x[static_cast<size_t>(x)] = dslr ? width / 2 + (x - width / 2) * 27 / 32 : x;
        thread_local std::vector<int> rows;
        rows.resize(static_cast<size_t>(h));
        for (int y = 0; y < h; ++y)
            rows[static_cast<size_t>(y)] = dslr ? h / 2 + (y - h / 2) * 27 / 32 : y;
        // The shown height: 1 / 1.3, 1 / 1.5 or 1 / 2 of the frame's.
        static const int kShown[4][2] = {{1, 1}, {10, 13}, {2, 3}, {1, 2}};
        const int shown = std::max(h * kShown[squeeze][0] / kShown[squeeze][1], 1);
        const int top = (h - shown) / 2;
        for (int y = 0; y < h; ++y)
            src_y[static_cast<size_t>(y)] =
                y < top || y >= top + shown ? -1 : rows[static_cast<size_t>((y - top) * h / shown)];
    }

    thread_local std::vector<uint8_t> source;
    source.resize(stride * static_cast<size_t>(h));
    std::memcpy(source.data(), frame, source.size());
    for (int y = 0; y < h; ++y) {
        uint8_t *out = frame + static_cast<size_t>(y) * stride;
        const int sy = src_y[static_cast<size_t>(y)];
        if (sy < 0) {
            for (int x = 0; x < width; x += 2) {
                out[2 * x] = out[2 * x + 2] = 128;
                out[2 * x + 1] = out[2 * x + 3] = 16;
            }
            continue;
        }
        const uint8_t *in = source.data() + static_cast<size_t>(std::clamp(sy, 0, h - 1)) * stride;
        for (int x = 0; x < width; x += 2) {
            const int s0 = std::clamp(src_x[static_cast<size_t>(x)], 0, width - 1);
            const int s1 = std::clamp(src_x[static_cast<size_t>(x) + 1], 0, width - 1);
            // The pair takes the chroma of its first pixel's input pair.
            out[2 * x] = in[(s0 & ~1) * 2];
            out[2 * x + 2] = in[(s0 & ~1) * 2 + 2];
            out[2 * x + 1] = in[2 * s0 + 1];
            out[2 * x + 3] = in[2 * s1 + 1];
        }
    }
}
