#include "sim/models/sim_fpga_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "sim_fpga_stages.h"

fpga_ycc fpga_ycc_of_rgb(uint32_t rgb)
{
    const double r = (rgb >> 16 & 0xff) / 255.0, g = (rgb >> 8 & 0xff) / 255.0, b = (rgb & 0xff) / 255.0;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    auto code = [](double v) { return fpga_clamp8(static_cast<int>(std::lround(v))); };
    return {code(16 + 219 * y), code(128 + 224 * (b - y) / 1.8556), code(128 + 224 * (r - y) / 1.5748)};
}

fpga_ycc fpga_guide_colour(int code)
{
    // The colours the guide menus offer, in the order of the colour codes.
    static const uint32_t kRgb[8] = {0xff0000, 0xff8000, 0xffff00, 0x00b200, 0x0000d9, 0xff00ff, 0x808080, 0x000000};
    return fpga_ycc_of_rgb(kRgb[code & 7]);
}

int fpga_opacity(int code)
{
    static const int kAlpha[4] = {256, 192, 128, 64};
    return kAlpha[code & 3];
}

void fpga_row::blend(int x0, int x1, fpga_ycc c, int alpha)
{
    x0 = std::max(x0, 0);
    x1 = std::min(x1, w);
    if (x1 <= x0)
        return;
    if (alpha >= 256 && x1 - x0 >= 32) {
        const size_t n = static_cast<size_t>(x1 - x0);
        std::memset(luma + x0, c.y, n);
        std::memset(cb + x0, c.cb, n);
        std::memset(cr + x0, c.cr, n);
        return;
    }
    if (alpha >= 256) {
        for (int x = x0; x < x1; ++x)
            set(x, c);
        return;
    }
    for (int x = x0; x < x1; ++x)
        blend_pixel(x, c, alpha);
}

void fpga_overlay::reset(int x0, int y0, int width, int height, fpga_ycc background_colour, int background_alpha)
{
    x = x0;
    y = y0;
    w = std::max(width, 0);
    h = std::max(height, 0);
    background = background_colour;
    alpha = std::clamp(background_alpha, 0, 256);
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    // Only the marks are cleared: the ink of an unmarked pixel is never read.
    inked.assign(n, 0);
    luma.resize(n);
    cb.resize(n);
    cr.resize(n);
}

void fpga_overlay::set(int px, int py, fpga_ycc c)
{
    if (px < 0 || py < 0 || px >= w || py >= h)
        return;
    const size_t i = static_cast<size_t>(py) * static_cast<size_t>(w) + static_cast<size_t>(px);
    luma[i] = c.y;
    cb[i] = c.cb;
    cr[i] = c.cr;
    inked[i] = 1;
}

void fpga_overlay::fill(int x0, int y0, int x1, int y1, fpga_ycc c)
{
    for (int py = std::max(y0, 0); py < std::min(y1, h); ++py)
        for (int px = std::max(x0, 0); px < std::min(x1, w); ++px)
            set(px, py, c);
}

void fpga_overlay::paint(fpga_row &row) const
{
    if (row.y < y || row.y >= y + h)
        return;
    const size_t base = static_cast<size_t>(row.y - y) * static_cast<size_t>(w);
    const int x0 = std::max(x, 0), x1 = std::min(x + w, row.w);
    if (x1 <= x0)
        return;
    row.blend(x0, x1, background, alpha);
    for (int px = x0; px < x1; ++px) {
        const size_t i = base + static_cast<size_t>(px - x);
        if (inked[i])
            row.set(px, {luma[i], cb[i], cr[i]});
    }
}

sim_fpga_picture::sim_fpga_picture() : stages_(std::make_unique<sim_fpga_stages>()) {}

sim_fpga_picture::sim_fpga_picture(const sim_fpga_video_regs &regs)
{
    auto s = std::make_unique<sim_fpga_stages>();
    s->geometry = fpga_geometry::decode(regs);
    s->tools = fpga_tools::decode(regs);
    s->guides = fpga_guides::decode(regs);
    s->scopes = fpga_scopes::decode(regs);
    stages_ = std::move(s);
}

sim_fpga_picture::~sim_fpga_picture() = default;

bool sim_fpga_picture::passes_unchanged() const
{
    const sim_fpga_stages &s = *stages_;
    return !s.geometry.on() && !s.tools.on() && !s.guides.on() && !s.scopes.on();
}

bool sim_fpga_picture::draws() const
{
    const sim_fpga_stages &s = *stages_;
    return s.tools.on() || s.guides.on() || s.scopes.on();
}

bool sim_fpga_picture::scales() const { return stages_->geometry.on(); }

void sim_fpga_picture::scale(uint8_t *frame, int w, int h, size_t stride, int input_width, int flip) const
{
    if (stages_->geometry.on() && w >= 2 && h >= 1)
        stages_->geometry.apply(frame, w, h, stride, input_width, flip);
}

namespace
{

// A pixel pair mirrored: the pair's two lumas change places.
inline void mirror_pair(uint8_t *dst, const uint8_t *src)
{
    // As one word: U and V stay, Y0 and Y1 (bytes 1 and 3) swap.
    uint32_t v;
    std::memcpy(&v, src, 4);
    v = (v & 0x00ff00ffu) | ((v >> 16) & 0x0000ff00u) | ((v & 0x0000ff00u) << 16);
    std::memcpy(dst, &v, 4);
}

// A packed row into the 4:4:4 planes of `row`; picture pixel x lies at
// frame pixel x, or width - 1 - x when mirrored (a pair stays a pair). Plain
// loops over bytes, which the compiler does many pixels at a time.
void unpack_row(const uint8_t *in, int width, bool mirrored, fpga_row &row)
{
    uint8_t *const luma = row.luma, *const cb = row.cb, *const cr = row.cr;
    const int pairs = width / 2;
    if (!mirrored) {
        for (int p = 0; p < pairs; ++p) {
            luma[2 * p] = in[4 * p + 1];
            luma[2 * p + 1] = in[4 * p + 3];
            cb[2 * p] = cb[2 * p + 1] = in[4 * p];
            cr[2 * p] = cr[2 * p + 1] = in[4 * p + 2];
        }
        return;
    }
    for (int p = 0; p < pairs; ++p) {
        const uint8_t *pair = in + 4 * (pairs - 1 - p);
        luma[2 * p] = pair[3];
        luma[2 * p + 1] = pair[1];
        cb[2 * p] = cb[2 * p + 1] = pair[0];
        cr[2 * p] = cr[2 * p + 1] = pair[2];
    }
}

// The planes back into the packed row, each pair's chroma the mean of its
// two pixels'.
void pack_row(const fpga_row &row, int width, bool mirrored, uint8_t *out)
{
    const uint8_t *const luma = row.luma, *const cb = row.cb, *const cr = row.cr;
    const int pairs = width / 2;
    if (!mirrored) {
        for (int p = 0; p < pairs; ++p) {
            out[4 * p] = static_cast<uint8_t>((cb[2 * p] + cb[2 * p + 1] + 1) >> 1);
            out[4 * p + 1] = luma[2 * p];
            out[4 * p + 2] = static_cast<uint8_t>((cr[2 * p] + cr[2 * p + 1] + 1) >> 1);
            out[4 * p + 3] = luma[2 * p + 1];
        }
        return;
    }
    for (int p = 0; p < pairs; ++p) {
        uint8_t *pair = out + 4 * (pairs - 1 - p);
        pair[0] = static_cast<uint8_t>((cb[2 * p] + cb[2 * p + 1] + 1) >> 1);
        pair[3] = luma[2 * p];
        pair[2] = static_cast<uint8_t>((cr[2 * p] + cr[2 * p + 1] + 1) >> 1);
        pair[1] = luma[2 * p + 1];
    }
}

} // namespace

void sim_fpga_flip(uint8_t *frame, int w, int h, size_t stride, int flip)
{
    const int pairs = w / 2;
    const bool h_flip = (flip & 1) != 0, v_flip = (flip & 2) != 0;
    if (!h_flip && !v_flip)
        return;
    // Row y changes places with row h - 1 - y (itself when not turned
    // vertically); with a horizontal flip, pair a with pair pairs - 1 - a of
    // the other row, mirrored. One pass over each pair of rows.
    for (int y = 0; y < (v_flip ? (h + 1) / 2 : h); ++y) {
        uint8_t *top = frame + static_cast<size_t>(y) * stride;
        uint8_t *bottom = frame + static_cast<size_t>(v_flip ? h - 1 - y : y) * stride;
        if (!h_flip) {
            std::swap_ranges(top, top + static_cast<size_t>(pairs) * 4, bottom);
            continue;
        }
        // Over the whole row when the rows differ, over half of it when a
        // row turns in itself.
        const int last = top == bottom ? (pairs - 1) / 2 : pairs - 1;
        for (int a = 0; a <= last; ++a) {
            const int b = pairs - 1 - a;
            uint8_t keep[4];
            std::memcpy(keep, top + 4 * a, 4);
            mirror_pair(top + 4 * a, bottom + 4 * b);
            mirror_pair(bottom + 4 * b, keep);
        }
    }
}

void sim_fpga_picture::draw(uint8_t *frame, int w, int h, size_t stride, uint64_t frame_number, int flip) const
{
    const sim_fpga_stages &s = *stages_;
    if (w < 2 || h < 1 || !draws())
        return;
    const int width = w & ~1;
    const bool h_flip = (flip & 1) != 0, v_flip = (flip & 2) != 0;
    // The frame row that holds row y of the picture.
    auto frame_row = [&](int y) { return frame + static_cast<size_t>(v_flip ? h - 1 - y : y) * stride; };

    // The scopes measure the frame as the scaler left it, before
    // anything is drawn.
    thread_local std::vector<fpga_overlay> overlays;
    const fpga_measured measured{frame, width, h, stride, h_flip};
    const int scopes = s.scopes.on() ? s.scopes.measure(measured, overlays) : 0;

    // The tools look at three rows of lumas as the scaler left them:
    // row y + 1 is taken before row y is painted, and rows y and y - 1
    // were taken before they were.
    const bool measures = s.tools.measures();
    thread_local std::vector<uint8_t> lumas;
    lumas.resize(static_cast<size_t>(width) * 3);
    auto luma_row = [&](int y) { return lumas.data() + static_cast<size_t>(y % 3) * static_cast<size_t>(width); };
    auto take = [&](int y) {
        const uint8_t *in = frame_row(y) + 1;
        uint8_t *out = luma_row(y);
        if (h_flip)
            for (int x = 0; x < width; ++x)
                out[x] = in[2 * (width - 1 - x)];
        else
            for (int x = 0; x < width; ++x)
                out[x] = in[2 * x];
    };
    if (measures)
        take(0);

    thread_local std::vector<uint8_t> planes;
    planes.resize(static_cast<size_t>(width) * 3);
    fpga_row row;
    row.w = width;
    row.luma = planes.data();
    row.cb = row.luma + width;
    row.cr = row.cb + width;
    for (int y = 0; y < h; ++y) {
        uint8_t *line = frame_row(y);
        unpack_row(line, width, h_flip, row);
        row.y = y;
        if (measures && y + 1 < h)
            take(y + 1);
        if (s.tools.on())
            s.tools.paint(row, luma_row(y > 0 ? y - 1 : y), luma_row(y), luma_row(y + 1 < h ? y + 1 : y), frame_number);
        if (s.guides.on())
            s.guides.paint(row, h);
        for (int i = 0; i < scopes; ++i)
            overlays[static_cast<size_t>(i)].paint(row);
        pack_row(row, width, h_flip, line);
    }
}
