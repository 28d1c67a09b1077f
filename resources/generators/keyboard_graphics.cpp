// Writes the on-screen keyboard's key pictures: the cursor arrows and the
// delete key, white on transparent, 24 x 24, centred on their 36-pixel
// keys. 32-bit TGA with straight alpha.

#include "resgen.h"

#include <cmath>
#include <string>

namespace
{

using namespace resgen;

constexpr int kSize = 24;

// An arrow along the middle row: a head of 10 pixels and a shaft of 3.
canvas arrow(bool left)
{
    canvas c(kSize, kSize);
    const double mid = kSize / 2.0;
    c.paint(kWhite, [=](double x, double y) {
        const double along = left ? x : kSize - x; // 0 at the tip
        const double off = std::fabs(y - mid);
        const bool head = along >= 2 && along <= 12 && off <= (along - 2) * 0.8;
        const bool shaft = along > 11 && along <= 22 && off <= 1.5;
        return head || shaft;
    });
    return c;
}

// A key cap pointing left with a cross cut out of it: the usual "delete
// before the cursor".
canvas delete_key()
{
    canvas c(kSize, kSize);
    c.paint(kWhite, [](double x, double y) {
        const double off = std::fabs(y - 12);
        const bool body = x >= 9 && x <= 23 && off <= 7;
        const bool point = x >= 1 && x < 9 && off <= (x - 1) * 7.0 / 8;
        return body || point;
    });
    c.paint(0xff000000, [](double x, double y) {
        const double u = x - 15.5, v = y - 12;
        return std::fabs(u) <= 3.5 && std::fabs(v) <= 3.5 && (std::fabs(u - v) <= 1.1 || std::fabs(u + v) <= 1.1);
    });
    return c;
}

} // namespace

int main(int argc, char **argv)
{
    return run(argc, argv, [](const std::string &dir) {
        return write_tga(dir + "/keyboard_arrow_l.tga", arrow(true)) &&
               write_tga(dir + "/keyboard_arrow_r.tga", arrow(false)) &&
               write_tga(dir + "/keyboard_delete.tga", delete_key());
    });
}
