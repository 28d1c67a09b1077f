// Writes the graphics of the on-screen display into a directory: flat
// shapes in the monitor's look (black panels, grey borders, the green
// accent 0xff20a200). TGA files are 32-bit with straight alpha, top row
// first; the start-up logo is a baseline JPEG.
//
// Usage: kt9-gui-graphics <output directory>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <jpeglib.h>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t kAccent = 0xff20a200;
constexpr uint32_t kWhite = 0xffffffff;
constexpr uint32_t kGrey = 0xff333333;

struct canvas {
    int w, h;
    std::vector<uint32_t> px; // straight ARGB

    canvas(int width, int height, uint32_t fill = 0) : w(width), h(height), px(size_t(width) * height, fill) {}

    // Paints the colour over every pixel by the coverage of `inside`,
    // sampled 4 x 4 times per pixel, so that edges are smooth.
    void paint(uint32_t color, const std::function<bool(double, double)> &inside)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int hits = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx)
                        hits += inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
                if (hits)
                    over(px[size_t(y) * w + x], color, hits * 255 / 16);
            }
    }
    void rect(double x0, double y0, double x1, double y1, uint32_t color)
    {
        paint(color, [=](double x, double y) { return x >= x0 && x < x1 && y >= y0 && y < y1; });
    }

    static void over(uint32_t &dst, uint32_t src, int coverage)
    {
        const int sa = int(src >> 24) * coverage / 255, da = int(dst >> 24);
        const int oa = sa + da * (255 - sa) / 255;
        if (oa == 0)
            return;
        uint32_t out = uint32_t(oa) << 24;
        for (int shift = 0; shift < 24; shift += 8) {
            int sc = int(src >> shift) & 0xff, dc = int(dst >> shift) & 0xff;
            int c = (sc * sa + dc * da * (255 - sa) / 255) / oa;
            out |= uint32_t(std::min(c, 255)) << shift;
        }
        dst = out;
    }
};

bool write_tga(const std::string &path, const canvas &c)
{
    uint8_t header[18] = {};
    header[2] = 2; // uncompressed true colour
    header[12] = uint8_t(c.w);
    header[13] = uint8_t(c.w >> 8);
    header[14] = uint8_t(c.h);
    header[15] = uint8_t(c.h >> 8);
    header[16] = 32;
    header[17] = 0x28; // 8 alpha bits, top row first
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(header, 1, sizeof(header), f) == sizeof(header);
    for (uint32_t p : c.px) {
        uint8_t bgra[4] = {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16), uint8_t(p >> 24)};
        ok = ok && fwrite(bgra, 1, 4, f) == 4;
    }
    return fclose(f) == 0 && ok;
}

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

// The switch in its "on" position: a green pill with a white knob at the
// right, 72 x 36.
canvas toggle_on()
{
    canvas c(72, 36);
    auto pill = [](double x, double y, double x0, double x1, double cy, double r) {
        double cx = std::min(std::max(x, x0), x1);
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
    };
    c.paint(kAccent, [&](double x, double y) { return pill(x, y, 18, 54, 18, 17); });
    c.paint(kWhite, [&](double x, double y) { return (x - 54) * (x - 54) + (y - 18) * (y - 18) <= 13 * 13; });
    return c;
}

// Block letters on a 5 x 7 grid, one bit per cell, the leftmost in bit 4.
const uint8_t kLetterK[7] = {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11};
const uint8_t kLetter9[7] = {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C};
const uint8_t kLetterT[7] = {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04};

void letter(canvas &c, const uint8_t rows[7], double x, double y, double cell, uint32_t color)
{
    for (int r = 0; r < 7; ++r)
        for (int col = 0; col < 5; ++col)
            if (rows[r] & (0x10 >> col))
                c.rect(x + col * cell, y + r * cell, x + (col + 1) * cell, y + (r + 1) * cell, color);
}

// The start-up logo, 480 x 200: "KT9" in white block letters on black
// between a grey frame and a green accent bar.
canvas startup_logo()
{
    canvas c(480, 200, 0xff000000);
    c.rect(0, 0, 480, 3, kGrey);
    c.rect(0, 197, 480, 200, kGrey);
    c.rect(0, 0, 3, 200, kGrey);
    c.rect(477, 0, 480, 200, kGrey);
    const double cell = 14, top = 40, width = 5 * cell, gap = 30;
    double x = (480 - 3 * width - 2 * gap) / 2;
    letter(c, kLetterK, x, top, cell, kWhite);
    letter(c, kLetterT, x + width + gap, top, cell, kWhite);
    letter(c, kLetter9, x + 2 * (width + gap), top, cell, kAccent);
    c.rect(x, top + 7 * cell + 16, 480 - x, top + 7 * cell + 24, kAccent);
    return c;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    bool ok =
        write_tga(dir + "/toggle_on.tga", toggle_on()) && write_jpeg(dir + "/startup_logo.jpg", startup_logo(), 92);
    if (!ok) {
        fprintf(stderr, "%s: cannot write the graphics into %s\n", argv[0], dir.c_str());
        return 1;
    }
    return 0;
}
