/*
 * Writes test JPEGs in memory through libjpeg. encode drives one compression with a setup callback
 * and a row callback supplied by the caller, and the two public makers choose the input colour
 * space, the component count and the setup for each colour model. Each row is filled by repeating
 * one pixel's samples, so every row is uniform and the picture changes only between its upper and
 * lower halves. The swatch tables are shared with the tests, which compare decoded pixels against
 * them.
 */
#include "jpeg_models.h"

#include <cstdlib>
#include <functional>
#include <vector>

#include <jpeglib.h>

// Inks follow the usual RGB-to-CMYK rule scaled to 255: for the first swatch k = 255 - 200 = 55
// and c = 255 x (255 - 30 - 55) / (255 - 55) = 216.75, rounded to 217.
const swatch kSwatches[2] = {{30, 60, 200, 217, 179, 0, 55}, {200, 120, 40, 0, 102, 204, 55}};
const uint8_t kSwatchGreys[2] = {60, 200};

namespace
{

// A JPEG file of libjpeg's: `setup` adjusts the compressor after its
// defaults, `pixel` gives the samples of each row's pixels.
std::string encode(int w, int h, int components, J_COLOR_SPACE space,
                   const std::function<void(jpeg_compress_struct &)> &setup,
                   const std::function<std::vector<uint8_t>(int row)> &pixel)
{
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // On an error, the standard error manager's error exit ends the process.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *mem = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates the output buffer with malloc and sets mem and size when compression
    // finishes; the buffer is freed below after it is copied.
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = components;
    c.in_color_space = space;
    // jpeg_set_defaults reads in_color_space and input_components, so it must come after them;
    // setup then overrides the choices it made.
    jpeg_set_defaults(&c);
    setup(c);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(size_t(w) * size_t(components));
    while (c.next_scanline < c.image_height) {
        const std::vector<uint8_t> samples = pixel(int(c.next_scanline));
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = samples[i % samples.size()];
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::string file(reinterpret_cast<char *>(mem), size);
    free(mem);
    return file;
}

} // namespace

std::string two_swatch_jpeg(int w, int h, colour_model model)
{
    const bool inks = model == colour_model::cmyk || model == colour_model::adobe_cmyk || model == colour_model::ycck;
    // Adobe CMYK and YCCK store each ink as 255 minus its value, so c = 217 is written as 38.
    const bool inverted = model == colour_model::adobe_cmyk || model == colour_model::ycck;
    // Components: 1 for grey, 2 for two components, 4 for any ink model, otherwise 3, since YCbCr
    // and RGB both start from RGB input.
    const int components = model == colour_model::grey ? 1 : model == colour_model::two_components ? 2 : inks ? 4 : 3;
    // JCS_UNKNOWN has libjpeg store the two components without any colour conversion.
    const J_COLOR_SPACE space = model == colour_model::grey             ? JCS_GRAYSCALE
                                : model == colour_model::two_components ? JCS_UNKNOWN
                                : inks                                  ? JCS_CMYK
                                                                        : JCS_RGB;
    auto setup = [model](jpeg_compress_struct &c) {
        // Without a colour-space call, RGB input is stored as YCbCr, which is the ycbcr model; rgb
        // keeps RGB, and ycck converts the CMYK input to YCCK.
        if (model == colour_model::rgb)
            jpeg_set_colorspace(&c, JCS_RGB);
        if (model == colour_model::ycck)
            jpeg_set_colorspace(&c, JCS_YCCK);
        // Adobe's marker is what says the inks are stored inverted, as
        // Photoshop stores them; a plain CMYK file has none.
        if (model == colour_model::cmyk)
            c.write_Adobe_marker = FALSE;
        // Sampling factors of 1 keep every component at full resolution; with h a multiple of 16,
        // the boundary at h/2 falls on an 8-row block edge, so no block mixes the two halves.
        for (int i = 0; i < c.num_components; ++i)
            c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
        // Quality 90 with baseline forced, which keeps the quantisation values within 8 bits.
        jpeg_set_quality(&c, 90, TRUE);
    };
    auto pixel = [=](int row) -> std::vector<uint8_t> {
        // With h = 32, rows 0 to 15 show the first swatch and rows 16 to 31 the second.
        const int half = row < h / 2 ? 0 : 1;
        const swatch &s = kSwatches[half];
        auto ink = [inverted](uint8_t v) { return static_cast<uint8_t>(inverted ? 255 - v : v); };
        if (model == colour_model::grey)
            return {kSwatchGreys[half]};
        // The second component is 90 in both halves.
        if (model == colour_model::two_components)
            return {kSwatchGreys[half], 90};
        if (inks)
            return {ink(s.c), ink(s.m), ink(s.y), ink(s.k)};
        return {uint8_t(s.r), uint8_t(s.g), uint8_t(s.b)};
    };
    return encode(w, h, components, space, setup, pixel);
}

std::string grey_rgb_jpeg(int w, int h, uint8_t grey, bool progressive)
{
    // One grey value repeated over three components gives R = G = B = grey; the defaults then
    // store the picture as YCbCr with chroma subsampled.
    return encode(
        w, h, 3, JCS_RGB,
        [progressive](jpeg_compress_struct &c) {
            // jpeg_simple_progression sets a progressive scan script; otherwise the file is
            // sequential.
            if (progressive)
                jpeg_simple_progression(&c);
        },
        [grey](int) { return std::vector<uint8_t>{grey}; });
}
