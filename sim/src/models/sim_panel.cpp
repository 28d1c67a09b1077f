#include "sim/models/sim_panel.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <png.h>
#include <vector>

#include "sim/sim_dma.h"

namespace
{

int clamp8(int v) { return std::clamp(v, 0, 255); }

// Bytes of one line of a plane (its virtual width).
size_t stride(const sim_panel_plane &p) { return static_cast<size_t>(p.var.xres_virtual) * p.var.bits_per_pixel / 8; }

// The shown frame of a plane lies wholly inside its memory.
bool frame_readable(const sim_panel_plane &p)
{
    if (!p.mem || p.var.xres == 0 || p.var.yres == 0 || p.var.xres > p.var.xres_virtual)
        return false;
    size_t end = (static_cast<size_t>(p.var.yoffset) + p.var.yres) * stride(p);
    return end <= p.capacity;
}

uint32_t widen565(uint16_t c)
{
    uint32_t r = (c >> 11) & 0x1f, g = (c >> 5) & 0x3f, b = c & 0x1f;
    r = (r << 3) | (r >> 2);
    g = (g << 2) | (g >> 4);
    b = (b << 3) | (b >> 2);
    return r << 16 | g << 8 | b;
}

uint32_t mix(uint32_t over, uint32_t under, unsigned level)
{
    uint32_t result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        uint32_t a = (over >> shift) & 0xff, b = (under >> shift) & 0xff;
        result |= ((a * level + b * (7 - level)) / 7) << shift;
    }
    return result;
}

// Each plane's pixel format: 16-bit pictures and OSD, the 4-bit attribute
// plane (device number 2).
uint32_t plane_bits(int number) { return number == 2 ? 4 : 16; }

bool is_video(int number) { return number == 1 || number == 3; }

// Height on the panel of a video plane, after zoom and expansion.
int shown_height(const sim_panel_plane &p)
{
    const int h = static_cast<int>(p.var.yres) << p.zoom_v;
    return p.v_expand ? h * 6 / 5 : h;
}

bool same_geometry(const sim_panel_plane &a, const sim_panel_plane &b)
{
    return a.var.xres == b.var.xres && a.var.yres == b.var.yres && a.var.xres_virtual == b.var.xres_virtual &&
           a.var.bits_per_pixel == b.var.bits_per_pixel && a.x == b.x && a.y == b.y && a.zoom_h == b.zoom_h &&
           a.zoom_v == b.zoom_v && a.v_expand == b.v_expand;
}

} // namespace

uint32_t sim_panel_yuv_to_rgb(int y, int u, int v)
{
    int l = 298 * (y - 16), cb = u - 128, cr = v - 128;
    int r = clamp8((l + 459 * cr + 128) >> 8);
    int g = clamp8((l - 55 * cb - 136 * cr + 128) >> 8);
    int b = clamp8((l + 541 * cb + 128) >> 8);
    return static_cast<uint32_t>(r << 16 | g << 8 | b);
}

void sim_panel_compose(const sim_panel_planes &planes, int w, int h, uint32_t *out)
{
    sim_panel_composer composer(w, h);
    composer.take(planes);
    composer.compose();
    std::copy(composer.frame().begin(), composer.frame().end(), out);
}

sim_panel_composer::sim_panel_composer(int w, int h) : w_(std::max(w, 0)), h_(std::max(h, 0)) {}

// A plane whose geometry or visibility changed starts again from nothing:
// every line of the panel is composed again.
void sim_panel_composer::refit(plane_copy &c, const sim_panel_plane &p, bool shown, int number)
{
    c.shown = shown;
    c.view = p;
    c.view.mem = nullptr;
    c.view.capacity = 0;
    all_changed_ = true;
    const size_t lines = shown ? p.var.yres : 0;
    const bool video = shown && is_video(number);
    // Whole pixel pairs of a picture line, so that its last pixel has its
    // chroma; never more than a line of memory.
    c.line_bytes = !shown  ? 0
                   : video ? (static_cast<size_t>(p.var.xres) + 1) / 2 * 4
                           : (static_cast<size_t>(p.var.xres) * plane_bits(number) + 7) / 8;
    c.line_bytes = std::min(c.line_bytes, shown ? stride(p) : 0);
    c.lines.assign(lines * c.line_bytes, 0);
    c.changed.assign(lines, 1);
    c.rgb.assign(video ? lines * p.var.xres : 0, 0);
    c.rgb_bypassed.assign(video && masked() ? c.rgb.size() : 0, 0);
    c.rgb_own.assign(video ? lines : 0, 0);
    c.rgb_from.assign(video ? lines : 0, -1);
    c.clear.assign(shown && number == 2 ? lines : 0, 1);
}

// Conversions under another screen path hold no longer; a mask in use
// keeps every line without the LUT as well.
void sim_panel_composer::forget_conversions()
{
    for (int n : {1, 3}) {
        plane_copy &c = planes_[n];
        std::fill(c.rgb_own.begin(), c.rgb_own.end(), 0);
        std::fill(c.rgb_from.begin(), c.rgb_from.end(), -1);
        c.rgb_bypassed.assign(masked() ? c.rgb.size() : 0, 0);
    }
}

bool sim_panel_composer::take(const sim_panel_planes &planes)
{
    bool changed = false;
    // A path that changes nothing is no path: the FPGA's reset does not
    // make the panel compose again.
    std::shared_ptr<const sim_fpga_screen> screen =
        planes.screen && !planes.screen->passes_unchanged() ? planes.screen : nullptr;
    if ((screen ? screen->serial() : 0) != (screen_ ? screen_->serial() : 0)) {
        screen_ = std::move(screen);
        forget_conversions();
        all_changed_ = true;
        changed = true;
    }
    for (int n = 0; n < 4; ++n) {
        const sim_panel_plane &p = planes.fb[n];
        plane_copy &c = planes_[n];
        const bool shown = !p.blanked && frame_readable(p) && p.var.bits_per_pixel == plane_bits(n);
        const bool osd = n == 0 || n == 2;
        if (shown != c.shown || (shown && !same_geometry(p, c.view))) {
            refit(c, p, shown, n);
            changed = true;
            osd_taken_ |= osd;
        }
        if (!shown)
            continue;
        const uint8_t *frame = p.mem + static_cast<size_t>(p.var.yoffset) * stride(p);
        bool picture_changed = false;
        for (size_t y = 0; y < p.var.yres; ++y) {
            uint8_t *copy = &c.lines[y * c.line_bytes];
            if (!sim_dma_scanout_changed(copy, frame + y * stride(p), c.line_bytes) && !c.changed[y])
                continue;
            c.changed[y] = 1;
            changed = true;
            osd_taken_ |= osd;
            if (!c.rgb_own.empty()) {
                c.rgb_own[y] = 0;
                picture_changed = true;
            }
            if (!c.clear.empty())
                c.clear[y] = std::all_of(copy, copy + c.line_bytes, [](uint8_t b) { return (b & 0x77) == 0; });
        }
        // Which lines equal the one above may have changed anywhere.
        if (picture_changed)
            std::fill(c.rgb_from.begin(), c.rgb_from.end(), -1);
    }
    return changed;
}

bool sim_panel_composer::line_changed(int y) const
{
    for (int n : {1, 3}) {
        const plane_copy &c = planes_[n];
        if (!c.shown)
            continue;
        const int dy = y - c.view.y;
        if (dy < 0 || dy >= shown_height(c.view))
            continue;
        const int zy = c.view.v_expand ? dy * 5 / 6 : dy;
        if (c.changed[static_cast<size_t>(zy >> c.view.zoom_v)])
            return true;
    }
    const plane_copy &osd = planes_[0], &attr = planes_[2];
    const int oy = y - osd.view.y;
    if (!osd.shown || oy < 0 || oy >= static_cast<int>(osd.view.var.yres))
        return false;
    return osd.changed[static_cast<size_t>(oy)] ||
           (attr.shown && oy < static_cast<int>(attr.view.var.yres) && attr.changed[static_cast<size_t>(oy)]);
}

// A picture line as RGB, mirrored when the frame is composed turned: the
// line whose conversion it shows. Pictures repeat their lines (bars, flat
// areas): a run of equal lines shares the conversion of its first.
int sim_panel_composer::rgb_line(plane_copy &c, int line)
{
    const size_t width = c.view.var.xres;
    auto bytes = [&](int l) { return &c.lines[static_cast<size_t>(l) * c.line_bytes]; };
    if (c.rgb_from[static_cast<size_t>(line)] < 0) {
        int first = line;
        while (first > 0 && c.rgb_from[static_cast<size_t>(first)] < 0 &&
               std::memcmp(bytes(first), bytes(first - 1), c.line_bytes) == 0)
            --first;
        if (c.rgb_from[static_cast<size_t>(first)] < 0) {
            if (!c.rgb_own[static_cast<size_t>(first)]) {
                uint32_t *rgb = &c.rgb[static_cast<size_t>(first) * width];
                const uint8_t *b = bytes(first);
                if (screen_) {
                    screen_->line_rgb(b, c.line_bytes, static_cast<int>(width), false, rgb);
                } else {
                    for (size_t sx = 0; sx < width; ++sx) {
                        const size_t at = sx / 2 * 4;
                        // Past the end of the plane's line in memory: black.
                        rgb[sx] = at + ((sx & 1) ? 3 : 2) >= c.line_bytes
                                      ? 0
                                      : sim_panel_yuv_to_rgb(b[at + ((sx & 1) ? 3 : 1)], b[at], b[at + 2]);
                    }
                }
                if (turned_)
                    std::reverse(rgb, rgb + width);
                if (!c.rgb_bypassed.empty()) {
                    uint32_t *plain = &c.rgb_bypassed[static_cast<size_t>(first) * width];
                    screen_->line_rgb(b, c.line_bytes, static_cast<int>(width), true, plain);
                    if (turned_)
                        std::reverse(plain, plain + width);
                }
                c.rgb_own[static_cast<size_t>(first)] = 1;
            }
            c.rgb_from[static_cast<size_t>(first)] = first;
        }
        for (int l = first + 1; l <= line; ++l)
            c.rgb_from[static_cast<size_t>(l)] = c.rgb_from[static_cast<size_t>(first)];
    }
    return c.rgb_from[static_cast<size_t>(line)];
}

void sim_panel_composer::draw_video_line(plane_copy &c, int y, uint32_t *out)
{
    if (!c.shown)
        return;
    const sim_panel_plane &p = c.view;
    const int dy = y - p.y;
    if (dy < 0 || dy >= shown_height(p))
        return;
    const int zy = p.v_expand ? dy * 5 / 6 : dy;
    const int line = rgb_line(c, zy >> p.zoom_v);
    const int width = static_cast<int>(p.var.xres);
    const uint32_t *src = &c.rgb[static_cast<size_t>(line) * static_cast<size_t>(width)];
    const int from = std::max(p.x, 0), to = std::min(p.x + (width << p.zoom_h), w_);
    if (from >= to)
        return;
    // Where the mask's row marks the screen, the pixel shown there is the
    // one without the LUT.
    if (const uint8_t *mask = c.rgb_bypassed.empty() ? nullptr : screen_->bypass_row(y)) {
        const uint32_t *plain = &c.rgb_bypassed[static_cast<size_t>(line) * static_cast<size_t>(width)];
        for (int px = from; px < to; ++px) {
            const int sx = (px - p.x) >> p.zoom_h;
            const bool bypassed = px < sim_fpga_screen::kScreenW && mask[px];
            out[turned_ ? w_ - 1 - px : px] = (bypassed ? plain : src)[turned_ ? width - 1 - sx : sx];
        }
        return;
    }
    if (p.zoom_h == 0) {
        // Mirrored line, mirrored place: still one copy.
        if (turned_)
            std::copy(src + width - (to - p.x), src + width - (from - p.x), out + w_ - to);
        else
            std::copy(src + (from - p.x), src + (to - p.x), out + from);
        return;
    }
    for (int px = from; px < to; ++px) {
        const int sx = (px - p.x) >> p.zoom_h;
        out[turned_ ? w_ - 1 - px : px] = src[turned_ ? width - 1 - sx : sx];
    }
}

// The OSD over the pictures, blended by its attribute plane (level / 7);
// without that plane the OSD is shown opaque. Level 0 leaves the picture
// and level 7 covers it, exactly as the blend would.
void sim_panel_composer::draw_osd_line(int y, uint32_t *out)
{
    const plane_copy &osd = planes_[0], &attr = planes_[2];
    const int oy = y - osd.view.y;
    if (!osd.shown || oy < 0 || oy >= static_cast<int>(osd.view.var.yres))
        return;
    const bool per_pixel = attr.shown;
    const bool attr_line = per_pixel && oy < static_cast<int>(attr.view.var.yres);
    if (per_pixel && (!attr_line || attr.clear[static_cast<size_t>(oy)]))
        return;
    const uint8_t *row = &osd.lines[static_cast<size_t>(oy) * osd.line_bytes];
    const uint8_t *levels = attr_line ? &attr.lines[static_cast<size_t>(oy) * attr.line_bytes] : nullptr;
    const int width = static_cast<int>(osd.view.var.xres);
    const int attr_width = per_pixel ? static_cast<int>(attr.view.var.xres) : 0;
    const int from = std::max(0, -osd.view.x), to = std::min(width, w_ - osd.view.x);
    for (int ox = from; ox < to; ++ox) {
        unsigned level = 7;
        if (per_pixel) {
            if (ox >= attr_width)
                break;
            const uint8_t byte = levels[ox / 2];
            level = ((ox & 1) ? byte : byte >> 4) & 7;
            if (level == 0)
                continue;
        }
        uint16_t c;
        std::memcpy(&c, row + static_cast<size_t>(ox) * 2, 2);
        const int px = osd.view.x + ox;
        uint32_t &dst = out[turned_ ? w_ - 1 - px : px];
        dst = level == 7 ? widen565(c) : mix(widen565(c), dst, level);
    }
}

void sim_panel_composer::compose(bool turned)
{
    // Made at the first composition: a composer that never composes (the
    // panel of a headless program without screenshots) holds no frame.
    if (frame_.empty() && w_ > 0 && h_ > 0) {
        frame_.assign(static_cast<size_t>(w_) * h_, 0);
        all_changed_ = true;
    }
    if (turned != turned_) {
        turned_ = turned;
        all_changed_ = true;
        for (int n : {1, 3}) {
            std::fill(planes_[n].rgb_own.begin(), planes_[n].rgb_own.end(), 0);
            std::fill(planes_[n].rgb_from.begin(), planes_[n].rgb_from.end(), -1);
        }
    }
    osd_changed_ = osd_taken_;
    osd_taken_ = false;
    changed_first_ = h_;
    changed_end_ = 0;
    // Panel lines in order, so that runs of equal picture lines are found
    // from their first.
    for (int y = 0; y < h_; ++y) {
        if (!all_changed_ && !line_changed(y))
            continue;
        const int at = turned_ ? h_ - 1 - y : y;
        uint32_t *out = &frame_[static_cast<size_t>(at) * w_];
        std::fill(out, out + w_, 0u);
        draw_video_line(planes_[1], y, out);
        draw_video_line(planes_[3], y, out);
        draw_osd_line(y, out);
        changed_first_ = std::min(changed_first_, at);
        changed_end_ = std::max(changed_end_, at + 1);
    }
    if (changed_end_ == 0)
        changed_first_ = 0;
    all_changed_ = false;
    for (plane_copy &c : planes_)
        std::fill(c.changed.begin(), c.changed.end(), 0);
}

bool sim_panel_png_target_ok(const std::string &host_path, std::string *error)
{
    const std::string name = std::filesystem::path(host_path).filename().string();
    if (name.size() <= 4 || !name.ends_with(".png")) {
        *error = "a screenshot is written only to a name ending in .png";
        return false;
    }
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(host_path, ec)))
        return true;
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    unsigned char head[8] = {};
    FILE *f = std::filesystem::is_regular_file(std::filesystem::symlink_status(host_path, ec))
                  ? fopen(host_path.c_str(), "rb")
                  : nullptr;
    const bool png = f && fread(head, 1, sizeof(head), f) == sizeof(head) && memcmp(head, kSignature, 8) == 0;
    if (f)
        fclose(f);
    if (!png)
        *error = name + " exists and is not a PNG picture: not replaced";
    return png;
}

namespace
{

// libpng reports a failure by a long jump back into this frame, so nothing
// here has a destructor or changes after the jump is set.
bool png_write_rgb(FILE *f, const uint32_t *pixels, int w, int h, uint8_t *row)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint32_t p = pixels[static_cast<size_t>(y) * w + x];
            row[static_cast<size_t>(x) * 3] = static_cast<uint8_t>(p >> 16);
            row[static_cast<size_t>(x) * 3 + 1] = static_cast<uint8_t>(p >> 8);
            row[static_cast<size_t>(x) * 3 + 2] = static_cast<uint8_t>(p);
        }
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

// Written under a temporary name and then renamed, so that whoever waits
// for the file never reads half a picture.
int sim_panel_write_png(const std::string &host_path, const uint32_t *pixels, int w, int h, std::string *error)
{
    if (!sim_panel_png_target_ok(host_path, error))
        return -1;
    const std::string tmp = host_path + ".tmp";
    FILE *f = fopen(tmp.c_str(), "wb");
    if (!f) {
        *error = "cannot create " + host_path + ": " + strerror(errno);
        return -1;
    }
    std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
    if (!png_write_rgb(f, pixels, w, h, row.data())) {
        fclose(f);
        remove(tmp.c_str());
        *error = "cannot write " + host_path;
        return -1;
    }
    if (fclose(f) != 0 || rename(tmp.c_str(), host_path.c_str()) != 0) {
        *error = "cannot write " + host_path + ": " + strerror(errno);
        remove(tmp.c_str());
        return -1;
    }
    return 0;
}
