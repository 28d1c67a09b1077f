// Writes the pictures of the on-screen controls: the padlock of the lock
// notices (closed and open), the horizon indicator's two backgrounds
// (level in green, tilted in red) and its cursor, the battery indicator's
// outlines and bars, and the two false-colour legends. 32-bit TGA with
// straight alpha.

#include "resgen.h"
#include "resources/false_colour.h"

#include <string>

namespace
{

using namespace resgen;

canvas padlock(bool open)
{
    canvas c(64, 72);
    // The shackle: an arch of two posts and a top bar, lifted when open.
    const double lift = open ? 10 : 0;
    c.rect(14, 8 - lift, 22, 36 - lift, kWhite);
    c.rect(14, 4 - lift, 50, 12 - lift, kWhite);
    if (!open)
        c.rect(42, 8, 50, 36, kWhite);
    else
        c.rect(42, -6, 50, 14, kWhite);
    c.rect(6, 32, 58, 72, kWhite);
    c.rect(28, 44, 36, 60, open ? kAccent : 0xff000000);
    return c;
}

canvas horizon_bg(uint32_t colour)
{
    canvas c(320, 20);
    c.rect(0, 8, 320, 12, colour);
    c.rect(158, 0, 162, 20, colour);
    for (int x : {0, 80, 240, 316})
        c.rect(x, 4, x + 4, 16, colour);
    return c;
}

canvas horizon_cursor()
{
    canvas c(12, 20);
    c.paint(kWhite,
            [](double x, double y) { return y >= 0 && y <= 20 && x >= 6 - (20 - y) * 0.3 && x <= 6 + (20 - y) * 0.3; });
    return c;
}

canvas battery_outline(bool available)
{
    // Ten bars at 2 + 10 i, 8 wide, fit inside.
    canvas c(106, 24);
    const uint32_t edge = available ? kWhite : 0xff808080;
    c.rect(0, 0, 104, 2, edge);
    c.rect(0, 22, 104, 24, edge);
    c.rect(0, 0, 2, 24, edge);
    c.rect(102, 0, 104, 24, edge);
    c.rect(104, 8, 106, 16, edge);
    if (!available)
        c.text("N/A", 42, 6, 2, edge);
    return c;
}

canvas battery_bar(uint32_t colour)
{
    canvas c(8, 16);
    c.rect(0, 0, 8, 16, colour);
    return c;
}

// A legend at the right edge of an otherwise clear screen: one swatch per
// band of the scheme with its levels, brightest first, as the FPGA paints
// them.
canvas false_colour_guide(const false_colour_scheme &scheme)
{
    canvas c(1280, 800);
    const double x0 = 1280 - 118, y0 = 200;
    const double row = 32;
    c.rect(x0 - 8, y0 - 8, 1280 - 10, y0 + row * static_cast<double>(scheme.count) + 4, 0xc0000000);
    for (size_t i = 0; i < scheme.count; ++i) {
        const double y = y0 + row * static_cast<double>(i);
        c.rect(x0, y, x0 + 24, y + 24, scheme.bands[i].argb);
        c.text(scheme.bands[i].label, x0 + 32, y + 5, 2, kWhite);
    }
    return c;
}

} // namespace

int main(int argc, char **argv)
{
    return run(argc, argv, [](const std::string &dir) {
        return write_tga(dir + "/locked.tga", padlock(false)) && write_tga(dir + "/unlocked.tga", padlock(true)) &&
               write_tga(dir + "/horizon_bg_green.tga", horizon_bg(0xff20c020)) &&
               write_tga(dir + "/horizon_bg_red.tga", horizon_bg(0xffe02020)) &&
               write_tga(dir + "/horizon_cursor.tga", horizon_cursor()) &&
               write_tga(dir + "/battery-bg.tga", battery_outline(true)) &&
               write_tga(dir + "/battery-na-bg.tga", battery_outline(false)) &&
               write_tga(dir + "/battery-bar-green.tga", battery_bar(0xff20c020)) &&
               write_tga(dir + "/battery-bar-yellow.tga", battery_bar(0xffe0e020)) &&
               write_tga(dir + "/battery-bar-organe.tga", battery_bar(0xffff8000)) &&
               write_tga(dir + "/battery-bar-red.tga", battery_bar(0xffe02020)) &&
               write_tga(dir + "/false-color-guide.tga", false_colour_guide(false_colour_standard())) &&
               write_tga(dir + "/false-color-guide-brenmar.tga", false_colour_guide(false_colour_maker()));
    });
}
