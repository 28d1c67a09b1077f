// The guides the simulated FPGA lays over the picture, each in its colour
// and opacity: the aspect frame, the safe area, the crosshatch, the
// crosshair and the custom rectangle. Lines are two pixels wide; a vertical
// line starts on an even column, so that it covers whole pixel pairs and
// keeps its colour in the 4:2:2 picture.
#include <algorithm>

#include "sim_fpga_stages.h"

namespace
{

constexpr int kLine = 2;

struct box {
    int x0, y0, x1, y1; // [x0, x1) x [y0, y1)
};

int even(int x) { return x & ~1; }

void vertical_line(fpga_row &row, int x, fpga_ycc c, int alpha) { row.blend(even(x), even(x) + kLine, c, alpha); }

// A frame of lines along the inside of `b`.
void outline(fpga_row &row, const box &b, fpga_ycc c, int alpha)
{
    if (row.y < b.y0 || row.y >= b.y1)
        return;
    if (row.y < b.y0 + kLine || row.y >= b.y1 - kLine) {
        row.blend(b.x0, b.x1, c, alpha);
        return;
    }
    row.blend(b.x0, b.x0 + kLine, c, alpha);
    row.blend(b.x1 - kLine, b.x1, c, alpha);
}

// Everything outside `b`.
void matte(fpga_row &row, const box &b, fpga_ycc c, int alpha)
{
    if (row.y < b.y0 || row.y >= b.y1) {
        row.blend(0, row.w, c, alpha);
        return;
    }
    row.blend(0, b.x0, c, alpha);
    row.blend(b.x1, row.w, c, alpha);
}

// The picture area of an aspect ratio num:den inside the frame: full height
// with bars left and right when the ratio is narrower than the frame, full
// width with bars above and below when it is wider.
box aspect_box(int ratio, int w, int h)
{
    static const int kRatios[4][2] = {{16, 9}, {47, 20}, {37, 20}, {4, 3}};
    const int num = kRatios[ratio & 3][0], den = kRatios[ratio & 3][1];
    if (static_cast<long long>(w) * den > static_cast<long long>(h) * num) {
        const int inner = (h * num + den / 2) / den;
        const int x0 = even((w - inner) / 2);
        return {x0, 0, w - x0, h};
    }
    const int inner = (w * den + num / 2) / num;
    const int y0 = (h - inner) / 2;
    return {0, y0, w, y0 + inner};
}

} // namespace

fpga_guides fpga_guides::decode(const sim_fpga_video_regs &r)
{
    using namespace fpga_reg;
    fpga_guides g;
    auto guide = [&](bool on, int colour, int opacity) {
        return fpga_guides::guide{on, fpga_guide_colour(colour), fpga_opacity(opacity)};
    };
    g.aspect = guide(fpga_bits(r, kPicture, 0, 1), fpga_bits(r, kAspect, 3, 3), fpga_bits(r, kGuideOpacity, 0, 2));
    g.aspect_ratio = fpga_bits(r, kAspect, 0, 2);
    g.aspect_line = fpga_bits(r, kAspect, 2, 1) != 0;
    // Sizes 1 to 6; 0 and 7 mean no size, and no guide.
    static const int kSafePercent[8] = {0, 100, 93, 90, 88, 85, 80, 0};
    g.safe_percent = kSafePercent[fpga_bits(r, kSafe, 0, 3)];
    g.safe = guide(fpga_bits(r, kPicture, 1, 1) && g.safe_percent != 0, fpga_bits(r, kSafe, 3, 3),
                   fpga_bits(r, kGuideOpacity, 2, 2));
    g.crosshair =
        guide(fpga_bits(r, kPicture, 2, 1), fpga_bits(r, kCrosshair, 1, 3), fpga_bits(r, kGuideOpacity, 4, 2));
    g.crosshair_small = fpga_bits(r, kCrosshair, 0, 1) != 0;
    g.crosshatch =
        guide(fpga_bits(r, kPicture, 3, 1), fpga_bits(r, kCrosshatch, 1, 3), fpga_bits(r, kGuideOpacity, 6, 2));
    g.crosshatch_fine = fpga_bits(r, kCrosshatch, 0, 1) != 0;
    auto corner = [&](int reg, int high_bits) {
        return (r.regs[static_cast<size_t>(reg)] & ((1 << high_bits) - 1)) << 8 | r.regs[static_cast<size_t>(reg) + 1];
    };
    g.custom_left = corner(kCustomCorners, 3);
    g.custom_top = corner(kCustomCorners + 2, 2);
    g.custom_right = corner(kCustomCorners + 4, 3);
    g.custom_bottom = corner(kCustomCorners + 6, 2);
    g.custom =
        guide(fpga_bits(r, kCustomGuide, 0, 1) && g.custom_right >= g.custom_left && g.custom_bottom >= g.custom_top,
              fpga_bits(r, kCustomGuide, 2, 3), fpga_bits(r, kCustomGuide, 5, 2));
    g.custom_line = fpga_bits(r, kCustomGuide, 1, 1) != 0;
    return g;
}

void fpga_guides::paint(fpga_row &row, int h) const
{
    const int w = row.w, y = row.y;
    if (aspect.on) {
        const box b = aspect_box(aspect_ratio, w, h);
        if (!aspect_line) {
            matte(row, b, aspect.colour, aspect.alpha);
        } else if (b.y0 > 0) {
            // Lines only where the picture area ends inside the frame.
            if ((y >= b.y0 && y < b.y0 + kLine) || (y >= b.y1 - kLine && y < b.y1))
                row.blend(0, w, aspect.colour, aspect.alpha);
        } else if (b.x0 > 0) {
            row.blend(b.x0, b.x0 + kLine, aspect.colour, aspect.alpha);
            row.blend(b.x1 - kLine, b.x1, aspect.colour, aspect.alpha);
        }
    }
    if (safe.on) {
        const int sw = (w * safe_percent + 50) / 100, sh = (h * safe_percent + 50) / 100;
        const int x0 = even((w - sw) / 2), y0 = (h - sh) / 2;
        outline(row, {x0, y0, w - x0, h - y0}, safe.colour, safe.alpha);
    }
    if (crosshatch.on) {
        // Coarse: thirds, the rule of thirds; fine: sixths.
        const int parts = crosshatch_fine ? 6 : 3;
        bool across = false;
        for (int i = 1; i < parts; ++i) {
            const int line_y = h * i / parts;
            across = across || (y >= line_y - kLine / 2 && y < line_y + kLine / 2);
        }
        if (across) {
            row.blend(0, w, crosshatch.colour, crosshatch.alpha);
        } else {
            for (int i = 1; i < parts; ++i)
                vertical_line(row, w * i / parts, crosshatch.colour, crosshatch.alpha);
        }
    }
    if (crosshair.on) {
        const int arm = crosshair_small ? h / 24 : h / 8;
        const int cx = even(w / 2), cy = h / 2;
        if (y >= cy - kLine / 2 && y < cy + kLine / 2)
            row.blend(cx - arm, cx + kLine + arm, crosshair.colour, crosshair.alpha);
        else if (y >= cy - kLine / 2 - arm && y < cy + kLine / 2 + arm)
            vertical_line(row, cx, crosshair.colour, crosshair.alpha);
    }
    if (custom.on) {
        const box b{even(custom_left), custom_top, custom_right + 1, custom_bottom + 1};
        if (custom_line)
            outline(row, {b.x0, b.y0, even(b.x1 + 1), b.y1}, custom.colour, custom.alpha);
        else
            matte(row, b, custom.colour, custom.alpha);
    }
}
