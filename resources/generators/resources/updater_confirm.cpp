// Writes the answer backgrounds of the updater's confirm widget into a
// directory: rounded 150 x 34 plates, loaded by name as PNG files. The
// selected affirmative answer sits on the green accent, the selected
// negative answer on red, the other answer on a dark plate with a grey
// rim. All three have the same size, which the widget requires.

#include "resgen.h"

#include <algorithm>

namespace
{

using namespace resgen;

constexpr int kW = 150, kH = 34;
constexpr double kRadius = 8;

bool inside_plate(double x, double y, double inset)
{
    const double x0 = inset + kRadius, x1 = kW - inset - kRadius;
    const double y0 = inset + kRadius, y1 = kH - inset - kRadius;
    const double cx = std::clamp(x, x0, x1), cy = std::clamp(y, y0, y1);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= kRadius * kRadius;
}

canvas plate(uint32_t rim, uint32_t fill)
{
    canvas c(kW, kH);
    c.paint(rim, [](double x, double y) { return inside_plate(x, y, 0); });
    c.paint(fill, [](double x, double y) { return inside_plate(x, y, 2); });
    return c;
}

} // namespace

int main(int argc, char **argv)
{
    return run(argc, argv, [](const std::string &dir) {
        return write_png(dir + "/confirm_affirmative.png", plate(kAccent, kAccent)) &&
               write_png(dir + "/confirm_negative.png", plate(0xffc01818, 0xffc01818)) &&
               write_png(dir + "/confirm_deselected.png", plate(0xff808080, kGrey));
    });
}
