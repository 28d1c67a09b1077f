/*
 * Implements the shared drawing used by the generators. An ARGB canvas antialiases any shape given
 * as an inside test by sampling each pixel 4 x 4 times, then blends the color with straight-alpha
 * "over". A YUV picture sets whole pixels and packs them to UYVY. Text on both surfaces goes from
 * glyph to one rectangle per dot; on the canvas each rectangle goes through rect, then
 * paint_within, then over. TGA and the hand-built PNG go through write_file, while JPEG is written
 * through libjpeg; run wraps a generator's write step as its main.
 */
#include "resgen.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <jpeglib.h>
#include <zlib.h>

namespace resgen
{

namespace
{

// One character of the dot font: seven rows with the leftmost of five dots in bit 4.
struct glyph_row {
    char c;
    uint8_t rows[7];
};

// The first entry must stay the blank, because glyph returns it for any character not found;
// lookup is a linear search.
const glyph_row kFont[] = {
    {' ', {0, 0, 0, 0, 0, 0, 0}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}},
    {'%', {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}},
    {'/', {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00}},
    {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}},
    {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},
    {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}},
    {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}},
};

} // namespace

const uint8_t *glyph(char c)
{
    // The conversion through unsigned char keeps characters above 127 valid for toupper; 'a' then
    // matches 'A'.
    const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const glyph_row &g : kFont)
        if (g.c == up)
            return g.rows;
    return kFont[0].rows;
}

// Every pixel starts as `fill`; the default of 0 is fully transparent black.
canvas::canvas(int width, int height, uint32_t fill) : w(width), h(height), px(size_t(width) * height, fill) {}

void canvas::paint(uint32_t color, const std::function<bool(double, double)> &inside)
{
    paint_within(0, 0, w, h, color, inside);
}

void canvas::paint_within(int x0, int y0, int x1, int y1, uint32_t color,
                          const std::function<bool(double, double)> &inside)
{
    // Both ranges are clamped to the canvas, so parts of a shape outside it are skipped.
    for (int y = std::max(y0, 0); y < std::min(y1, h); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, w); ++x) {
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    hits += inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
            if (hits)
                over(px[size_t(y) * w + x], color, hits * 255 / 16);
        }
}

void canvas::rect(double x0, double y0, double x1, double y1, uint32_t color)
{
    // Only the pixels the rectangle touches can be covered: a glyph's dot
    // on a full-screen canvas need not sample the whole screen.
    paint_within(int(std::floor(x0)), int(std::floor(y0)), int(std::ceil(x1)), int(std::ceil(y1)), color,
                 [=](double x, double y) { return x >= x0 && x < x1 && y >= y0 && y < y1; });
}

// Each set dot becomes a cell-by-cell rectangle; the pen advances 6 cells, five dots plus one gap,
// so at cell 2 each character takes 12 pixels.
void canvas::text(const std::string &s, double x, double y, double cell, uint32_t color)
{
    for (char c : s) {
        const uint8_t *rows = glyph(c);
        for (int r = 0; r < 7; ++r)
            for (int col = 0; col < 5; ++col)
                if (rows[r] & (0x10 >> col))
                    rect(x + col * cell, y + r * cell, x + (col + 1) * cell, y + (r + 1) * cell, color);
        x += 6 * cell;
    }
}

void canvas::over(uint32_t &dst, uint32_t src, int coverage)
{
    // Coverage scales the source alpha: an opaque source at coverage 127 gives sa 127. Over an
    // opaque destination, oa = 127 + 255 * 128 / 255 = 255.
    const int sa = int(src >> 24) * coverage / 255, da = int(dst >> 24);
    const int oa = sa + da * (255 - sa) / 255;
    // When both alphas are zero the destination is left unchanged, which also avoids dividing by
    // zero below.
    if (oa == 0)
        return;
    uint32_t out = uint32_t(oa) << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        int sc = int(src >> shift) & 0xff, dc = int(dst >> shift) & 0xff;
        // Each channel is weighted by its own straight alpha and divided by the result alpha; in
        // the example above this gives (sc * 127 + dc * 128) / 255.
        int c = (sc * sa + dc * da * (255 - sa) / 255) / oa;
        // Integer rounding can push a channel past 255, so it is clamped.
        out |= uint32_t(std::min(c, 255)) << shift;
    }
    dst = out;
}

// Chroma is kept at full resolution and only halved when packed by uyvy.
yuv_picture::yuv_picture(int width, int height, uint8_t luma, uint8_t cb, uint8_t cr)
    : w(width), h(height), y(size_t(width) * height, luma), u(size_t(width) * height, cb), v(size_t(width) * height, cr)
{
}

void yuv_picture::set(int x, int yy, uint8_t luma, uint8_t cb, uint8_t cr)
{
    // Points outside the picture are ignored, so fill and text may extend past the edges.
    if (x < 0 || yy < 0 || x >= w || yy >= h)
        return;
    size_t i = size_t(yy) * w + x;
    y[i] = luma;
    u[i] = cb;
    v[i] = cr;
}

void yuv_picture::fill(int x0, int y0, int x1, int y1, uint8_t luma, uint8_t cb, uint8_t cr)
{
    // The whole requested range is walked and clipping is left to set.
    for (int yy = y0; yy < y1; ++yy)
        for (int x = x0; x < x1; ++x)
            set(x, yy, luma, cb, cr);
}

void yuv_picture::text(const std::string &s, int x, int yy, int scale, uint8_t luma)
{
    // The same scale is used on both axes.
    text(s, x, yy, scale, scale, luma);
}

void yuv_picture::text(const std::string &s, int x, int yy, int scale_x, int scale_y, uint8_t luma)
{
    for (char c : s) {
        const uint8_t *rows = glyph(c);
        for (int r = 0; r < 7; ++r)
            for (int col = 0; col < 5; ++col)
                if (rows[r] & (0x10 >> col))
                    fill(x + col * scale_x, yy + r * scale_y, x + (col + 1) * scale_x, yy + (r + 1) * scale_y, luma,
                         128, 128);
        x += 6 * scale_x;
    }
}

std::vector<uint8_t> yuv_picture::uyvy() const
{
    std::vector<uint8_t> out(size_t(w) * h * 2);
    // Pixels are taken in pairs of four bytes each; the odd pixel's chroma is dropped. When w * h
    // is odd, the last pixel's two bytes stay zero.
    for (size_t i = 0; i + 1 < y.size(); i += 2) {
        out[2 * i] = u[i];
        out[2 * i + 1] = y[i];
        out[2 * i + 2] = v[i];
        out[2 * i + 3] = y[i + 1];
    }
    return out;
}

bool write_tga(const std::string &path, const canvas &c)
{
    std::vector<uint8_t> bytes(18, 0);
    bytes[2] = 2; // uncompressed true colour
    // Width and height are stored low byte first: a width of 1280 is written as 0x00, 0x05.
    bytes[12] = uint8_t(c.w);
    bytes[13] = uint8_t(c.w >> 8);
    bytes[14] = uint8_t(c.h);
    bytes[15] = uint8_t(c.h >> 8);
    bytes[16] = 32;
    bytes[17] = 0x28; // 8 alpha bits, top row first
    bytes.reserve(bytes.size() + c.px.size() * 4);
    for (uint32_t p : c.px)
        bytes.insert(bytes.end(), {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16), uint8_t(p >> 24)});
    return write_file(path, bytes);
}

namespace
{

void put_be32(std::vector<uint8_t> &out, uint32_t v)
{
    // PNG stores its integers big-endian.
    out.insert(out.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

void put_chunk(std::vector<uint8_t> &out, const char type[4], const std::vector<uint8_t> &data)
{
    put_be32(out, uint32_t(data.size()));
    // The CRC covers the type and the data but not the length, so it starts counting after the
    // length field.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_be32(out, uint32_t(crc32(0, &out[start], uInt(out.size() - start))));
}

} // namespace

bool write_png(const std::string &path, const canvas &c)
{
    std::vector<uint8_t> raw;
    raw.reserve(size_t(c.h) * (size_t(c.w) * 4 + 1));
    for (int y = 0; y < c.h; ++y) {
        // Each row is a filter-type byte followed by RGBA, so raw holds h * (4w + 1) bytes.
        raw.push_back(0); // no filter
        for (int x = 0; x < c.w; ++x) {
            uint32_t p = c.px[size_t(y) * c.w + x];
            raw.insert(raw.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24)});
        }
    }
    // compressBound gives the worst-case size; the buffer is cut to the real size after
    // compression.
    uLongf packed_size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, raw.data(), uLong(raw.size()), 9) != Z_OK)
        return false;
    packed.resize(packed_size);

    std::vector<uint8_t> header;
    put_be32(header, uint32_t(c.w));
    put_be32(header, uint32_t(c.h));
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8 bits, RGBA, deflate, no filter, no interlace
    // The fixed eight-byte PNG signature.
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    put_chunk(out, "IHDR", header);
    put_chunk(out, "IDAT", packed);
    put_chunk(out, "IEND", {});
    return write_file(path, out);
}

// Alpha is dropped; only red, green and blue are written. libjpeg's standard error manager ends
// the program on a fatal error, so only fopen and fclose failures return false here.
bool write_jpeg(const std::string &path, const canvas &c, int quality)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = JDIMENSION(c.w);
    cinfo.image_height = JDIMENSION(c.h);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(size_t(c.w) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        // jpeg_write_scanlines advances next_scanline, which selects the next canvas row to
        // convert.
        const uint32_t *src = &c.px[size_t(cinfo.next_scanline) * c.w];
        for (int x = 0; x < c.w; ++x) {
            row[size_t(x) * 3] = uint8_t(src[x] >> 16);
            row[size_t(x) * 3 + 1] = uint8_t(src[x] >> 8);
            row[size_t(x) * 3 + 2] = uint8_t(src[x]);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return fclose(f) == 0;
}

bool write_file(const std::string &path, const std::vector<uint8_t> &bytes)
{
    // Returns false if the file cannot be opened, the write is short or the close fails; the file
    // is closed even after a short write.
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

int run(int argc, char **argv, const std::function<bool(const std::string &dir)> &write)
{
    // Exit status 2 means a usage error, 1 a failed write and 0 success.
    if (argc != 2) {
        fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
        return 2;
    }
    if (!write(argv[1])) {
        fprintf(stderr, "%s: cannot write its files into %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}

} // namespace resgen
