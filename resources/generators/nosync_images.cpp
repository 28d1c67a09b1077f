// Writes the no-signal pictures, one per video input: raw packed 4:2:2
// (U, Y0, V, Y1), no header, each 124 lines high. The background is pure
// black (Y 0), which the no-signal drawing leaves transparent; the text is
// drawn from a 5 x 7 dot font of our own, magnified.

#include "resgen.h"

namespace
{

using namespace resgen;

// A grey frame with a red signal mark at the left, the text centred.
std::vector<uint8_t> make(int w, int h, const std::string &name)
{
    yuv_picture p(w, h);
    const int border = 4;
    p.fill(0, 0, w, border, 180, 128, 128);
    p.fill(0, h - border, w, h, 180, 128, 128);
    p.fill(0, 0, border, h, 180, 128, 128);
    p.fill(w - border, 0, w, h, 180, 128, 128);
    const std::string s = "NO SIGNAL: " + name;
    const int scale = 7;
    const int mark = 40, gap = 20;
    int text_w = static_cast<int>(s.size()) * 6 * scale - scale;
    int x = (w - text_w - mark - gap) / 2;
    int y = (h - 7 * scale) / 2;
    // BT.709 studio red.
    p.fill(x, (h - mark) / 2, x + mark, (h + mark) / 2, 63, 102, 240);
    p.text(s, x + mark + gap, y, scale, 235);
    return p.uyvy();
}

} // namespace

int main(int argc, char **argv)
{
    const struct {
        const char *file;
        int w;
        const char *name;
    } images[] = {
        {"nosync_sdi.uyvy", 768, "SDI"},           {"nosync_sdi2.uyvy", 824, "SDI 2"},
        {"nosync_hdmi.uyvy", 816, "HDMI"},         {"nosync_composite.uyvy", 1018, "COMPOSITE"},
        {"nosync_wireless.uyvy", 950, "WIRELESS"},
    };
    return run(argc, argv, [&](const std::string &dir) {
        for (auto &im : images)
            if (!write_file(dir + "/" + im.file, make(im.w, 124, im.name)))
                return false;
        return true;
    });
}
