// Writes the graphics of the on-screen display into a directory: flat
// shapes in the monitor's look (black panels, grey borders, the green
// accent 0xff20a200). TGA files are 32-bit with straight alpha, top row
// first; the start-up logo is a baseline JPEG.

#include "resgen.h"

#include <algorithm>

namespace
{

using namespace resgen;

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
    c.text("K", x, top, cell, kWhite);
    c.text("T", x + width + gap, top, cell, kWhite);
    c.text("9", x + 2 * (width + gap), top, cell, kAccent);
    c.rect(x, top + 7 * cell + 16, 480 - x, top + 7 * cell + 24, kAccent);
    return c;
}

} // namespace

int main(int argc, char **argv)
{
    return run(argc, argv, [](const std::string &dir) {
        return write_tga(dir + "/toggle_on.tga", toggle_on()) &&
               write_jpeg(dir + "/startup_logo.jpg", startup_logo(), 92);
    });
}
