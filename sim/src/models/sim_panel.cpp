#include "sim/models/sim_panel.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <png.h>
#include <vector>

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

void draw_video(const sim_panel_plane &p, int w, int h, uint32_t *out)
{
    if (p.blanked || !frame_readable(p) || p.var.bits_per_pixel != 16)
        return;
    const int shown_w = static_cast<int>(p.var.xres) << p.zoom_h;
    int shown_h = static_cast<int>(p.var.yres) << p.zoom_v;
    if (p.v_expand)
        shown_h = shown_h * 6 / 5;
    const uint8_t *frame = p.mem + static_cast<size_t>(p.var.yoffset) * stride(p);
    for (int dy = 0; dy < shown_h; ++dy) {
        int py = p.y + dy;
        if (py < 0 || py >= h)
            continue;
        int zy = p.v_expand ? dy * 5 / 6 : dy;
        const uint8_t *row = frame + static_cast<size_t>(zy >> p.zoom_v) * stride(p);
        for (int dx = 0; dx < shown_w; ++dx) {
            int px = p.x + dx;
            if (px < 0 || px >= w)
                continue;
            int sx = dx >> p.zoom_h;
            const uint8_t *pair = row + static_cast<size_t>(sx / 2) * 4;
            int y = (sx & 1) ? pair[3] : pair[1];
            out[static_cast<size_t>(py) * w + px] = sim_panel_yuv_to_rgb(y, pair[0], pair[2]);
        }
    }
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

void draw_osd(const sim_panel_plane &osd, const sim_panel_plane &attr, int w, int h, uint32_t *out)
{
    if (osd.blanked || !frame_readable(osd) || osd.var.bits_per_pixel != 16)
        return;
    // Without its attribute plane the OSD is shown opaque.
    bool per_pixel = !attr.blanked && frame_readable(attr) && attr.var.bits_per_pixel == 4;
    const uint8_t *frame = osd.mem + static_cast<size_t>(osd.var.yoffset) * stride(osd);
    const uint8_t *levels = per_pixel ? attr.mem + static_cast<size_t>(attr.var.yoffset) * stride(attr) : nullptr;
    for (int oy = 0; oy < static_cast<int>(osd.var.yres); ++oy) {
        int py = osd.y + oy;
        if (py < 0 || py >= h)
            continue;
        const uint8_t *row = frame + static_cast<size_t>(oy) * stride(osd);
        for (int ox = 0; ox < static_cast<int>(osd.var.xres); ++ox) {
            int px = osd.x + ox;
            if (px < 0 || px >= w)
                continue;
            unsigned level = 7;
            if (per_pixel) {
                if (oy >= static_cast<int>(attr.var.yres) || ox >= static_cast<int>(attr.var.xres)) {
                    level = 0;
                } else {
                    uint8_t byte = levels[static_cast<size_t>(oy) * stride(attr) + ox / 2];
                    level = ((ox & 1) ? byte : byte >> 4) & 7;
                }
            }
            uint16_t c;
            std::memcpy(&c, row + static_cast<size_t>(ox) * 2, 2);
            uint32_t &dst = out[static_cast<size_t>(py) * w + px];
            dst = mix(widen565(c), dst, level);
        }
    }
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
    std::fill(out, out + static_cast<size_t>(w) * h, 0u);
    draw_video(planes.fb[1], w, h, out);
    draw_video(planes.fb[3], w, h, out);
    draw_osd(planes.fb[0], planes.fb[2], w, h, out);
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
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        fclose(f);
        remove(tmp.c_str());
        *error = "cannot write " + host_path;
        return -1;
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
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    if (fclose(f) != 0 || rename(tmp.c_str(), host_path.c_str()) != 0) {
        *error = "cannot write " + host_path + ": " + strerror(errno);
        remove(tmp.c_str());
        return -1;
    }
    return 0;
}
