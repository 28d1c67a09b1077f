// The two false-colour schemes: which luma bands each paints over the
// picture, in which colour, and the text its legend shows beside each
// swatch. The FPGA's picture and the legend pictures the application shows
// ("false-color-guide.tga", "false-color-guide-brenmar.tga") are both made
// from these tables, so that what the legend says is what the picture shows.
#pragma once

#include <cstddef>
#include <cstdint>

// A band of exposure levels in percent of the studio range (0 % is luma 16,
// 100 % luma 235): from `lower` (inclusive) to `upper` (exclusive). The
// lowest band of a scheme reaches down to luma 0 and the highest up to 255.
struct false_colour_band {
    int lower;
    int upper;
    uint32_t argb;     // the colour painted, 0xAARRGGBB, opaque
    const char *label; // the legend's text for the band
};

struct false_colour_scheme {
    const false_colour_band *bands; // brightest first, as the legend lists them
    size_t count;
    // Pixels of no band keep their luma and lose their colour.
    bool grey_elsewhere;
};

// The standard scheme (the "Arri" style): a few narrow bands at the levels a
// camera operator exposes for (clipping, near clipping, skin one stop over,
// middle grey, near black, black), the rest of the picture in grey.
const false_colour_scheme &false_colour_standard(void);
// The maker's scheme (the "Brenmar" style): every level in a colour of its
// band, from black to clipping.
const false_colour_scheme &false_colour_maker(void);

// The band of `scheme` that an 8-bit studio-range luma falls in, or -1.
int false_colour_band_of(const false_colour_scheme &scheme, int luma);
