// JPEG files in each colour model a JPEG may hold, written by libjpeg as
// an encoder of that model writes them: pictures of two known colours whose
// loaded pixels a test compares with those colours.
#pragma once

#include <cstdint>
#include <string>

enum class colour_model { ycbcr, rgb, grey, cmyk, adobe_cmyk, ycck, two_components };

struct swatch {
    int r, g, b;
    // The inks that print it: black for the darkness of its brightest
    // component, each other ink for the rest of its component's darkness.
    uint8_t c, m, y, k;
};
// The upper half of a two-swatch picture shows the first, the lower half
// the second; a grey picture shows the two grey levels instead.
extern const swatch kSwatches[2];
extern const uint8_t kSwatchGreys[2];

// A JPEG file of w x h pixels (h a multiple of 16) of the two swatches in
// one colour model, every component at full resolution so that the halves
// do not bleed into each other.
// CMYK is stored plainly without Adobe's marker; Adobe CMYK and YCCK
// inverted under it, as Photoshop stores them. Two components: the grey
// levels and a constant second component.
std::string two_swatch_jpeg(int w, int h, colour_model model);

// A JPEG file of w x h pixels of one grey, written from RGB samples with
// libjpeg's defaults (YCbCr, chroma halved both ways), progressive or not.
std::string grey_rgb_jpeg(int w, int h, uint8_t grey, bool progressive = false);
