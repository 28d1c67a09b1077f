// Writes the icons of the look status strip at the top of the display: the
// screen look (a small panel), the output look (a signal leaving a box) and
// the two linked (the panel beside the output). White line art with the
// green accent, 32-bit TGA with straight alpha, at most 28 pixels high so
// that they sit centred in the 40-pixel strip.

#include "resgen.h"

#include <cmath>

namespace
{

using namespace resgen;

// A line of `width` pixels from (x0, y0) to (x1, y1), with round ends.
void line(canvas &c, double x0, double y0, double x1, double y1, double width, uint32_t color)
{
    c.paint(color, [=](double x, double y) {
        double dx = x1 - x0, dy = y1 - y0;
        double t = ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy);
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
        double px = x0 + t * dx - x, py = y0 + t * dy - y;
        return px * px + py * py <= width * width / 4;
    });
}

void frame(canvas &c, double x0, double y0, double x1, double y1, double width, uint32_t color)
{
    c.rect(x0, y0, x1, y0 + width, color);
    c.rect(x0, y1 - width, x1, y1, color);
    c.rect(x0, y0, x0 + width, y1, color);
    c.rect(x1 - width, y0, x1, y1, color);
}

// The panel: a green screen in a white frame on a stand, `x` its left edge.
void panel(canvas &c, double x)
{
    c.rect(x + 3, 3, x + 31, 19, kAccent);
    frame(c, x + 1, 1, x + 33, 21, 3, kWhite);
    c.rect(x + 14, 21, x + 20, 25, kWhite);
    c.rect(x + 9, 25, x + 25, 27, kWhite);
}

// An arrow to the right ending at `x1`.
void arrow(canvas &c, double x0, double x1, double y, uint32_t color)
{
    line(c, x0, y, x1 - 2, y, 3.5, color);
    c.paint(color, [=](double x, double yy) {
        double d = x1 - x;
        return d >= 0 && d <= 9 && std::fabs(yy - y) <= d * 0.7;
    });
}

canvas screen_icon()
{
    canvas c(34, 28);
    panel(c, 0);
    return c;
}

// The output: a signal leaving a box, `x` its left edge.
void output(canvas &c, double x)
{
    frame(c, x + 1, 4, x + 21, 24, 3, kWhite);
    arrow(c, x + 11, x + 35, 14, kAccent);
}

canvas output_icon()
{
    canvas c(36, 28);
    output(c, 0);
    return c;
}

canvas linked_icon()
{
    canvas c(76, 28);
    panel(c, 0);
    output(c, 40);
    return c;
}

} // namespace

int main(int argc, char **argv)
{
    return run(argc, argv, [](const std::string &dir) {
        return write_tga(dir + "/lutstat_primary_on.tga", screen_icon()) &&
               write_tga(dir + "/lutstat_output_on.tga", output_icon()) &&
               write_tga(dir + "/lutstat_linked.tga", linked_icon());
    });
}
