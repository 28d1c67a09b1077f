// Shared drawing for the resource generators: an ARGB canvas with smooth
// edges, a UYVY picture, a 5 x 7 dot font, and the file writers. Every
// generator is a small program that writes its files into the directory
// it is given; the build runs each one once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace resgen
{

// The monitor's look: black panels, grey borders, the green accent.
constexpr uint32_t kAccent = 0xff20a200;
constexpr uint32_t kWhite = 0xffffffff;
constexpr uint32_t kGrey = 0xff333333;

// The 7 rows of a character of the dot font, 5 dots per row with the
// leftmost in bit 4. Upper-case letters, digits and ' ', ':', '.', ',',
// '-', '+', '%', '/', '(', ')', '?', '!'; lower case is drawn as upper case,
// anything else as a blank. Each cell is 6 dots wide with the spacing.
const uint8_t *glyph(char c);

// Straight (not premultiplied) ARGB, top row first.
struct canvas {
    int w, h;
    std::vector<uint32_t> px;

    canvas(int width, int height, uint32_t fill = 0);

    // Paints `color` over every pixel by the coverage of `inside`, sampled
    // 4 x 4 times per pixel, so that edges are smooth.
    void paint(uint32_t color, const std::function<bool(double, double)> &inside);
    // The same over the pixels [x0, x1) x [y0, y1) only.
    void paint_within(int x0, int y0, int x1, int y1, uint32_t color,
                      const std::function<bool(double, double)> &inside);
    void rect(double x0, double y0, double x1, double y1, uint32_t color);
    // Text in the dot font, `cell` pixels per dot, top left at (x, y).
    void text(const std::string &s, double x, double y, double cell, uint32_t color);

    // Source over destination with the source's alpha scaled by coverage
    // (0 to 255).
    static void over(uint32_t &dst, uint32_t src, int coverage);
};

// A picture kept per pixel in Y, Cb and Cr, written as packed 4:2:2
// (U, Y0, V, Y1) with the chroma of the even pixel.
struct yuv_picture {
    int w, h;
    std::vector<uint8_t> y, u, v;

    yuv_picture(int width, int height, uint8_t luma = 0, uint8_t cb = 128, uint8_t cr = 128);
    void set(int x, int yy, uint8_t luma, uint8_t cb, uint8_t cr);
    void fill(int x0, int y0, int x1, int y1, uint8_t luma, uint8_t cb, uint8_t cr);
    void text(const std::string &s, int x, int y, int scale, uint8_t luma);
    // Text `scale_x` by `scale_y` pixels per dot, for a picture the display
    // stretches.
    void text(const std::string &s, int x, int y, int scale_x, int scale_y, uint8_t luma);
    std::vector<uint8_t> uyvy() const;
};

// 32-bit TGA with straight alpha, top row first (what the image loader takes).
bool write_tga(const std::string &path, const canvas &c);
// 8-bit RGBA PNG with straight alpha (for files the programs load by a
// ".png" name).
bool write_png(const std::string &path, const canvas &c);
// Baseline JPEG of the canvas's colours.
bool write_jpeg(const std::string &path, const canvas &c, int quality);
bool write_file(const std::string &path, const std::vector<uint8_t> &bytes);

// The common main of a generator: checks the one argument, calls `write`
// with the output directory, and reports a failure on stderr with status 1.
int run(int argc, char **argv, const std::function<bool(const std::string &dir)> &write);

} // namespace resgen
