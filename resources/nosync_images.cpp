// Writes the no-signal pictures, one per video input: raw packed 4:2:2
// (U, Y0, V, Y1), no header, each 124 lines high. The background is pure
// black (Y 0), which the no-signal drawing leaves transparent; the text is
// drawn from a 5 x 7 dot font of our own, magnified.
//
// Usage: kt9-nosync-images <output directory>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

struct glyph {
    char c;
    uint8_t rows[7]; // 5 dots per row, the leftmost in bit 4
};

// Looked up by a linear search on the character; the blank first entry also stands in for any
// character the table lacks.
const glyph kFont[] = {
    {' ', {0, 0, 0, 0, 0, 0, 0}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
};

const glyph *find_glyph(char c)
{
    for (const glyph &g : kFont)
        if (g.c == c)
            return &g;
    // A character with no entry, lowercase included, is drawn as a space: no dots, but it still
    // takes its full advance.
    return &kFont[0];
}

// Holds chroma per pixel so that drawing can set any pixel alone; the halving to 4:2:2 happens
// only in uyvy(). A new picture is all Y 0 with neutral chroma 128.
struct picture {
    int w, h;
    std::vector<uint8_t> y, u, v; // per pixel, halved for chroma when written

    picture(int width, int height)
        : w(width), h(height), y(static_cast<size_t>(width) * height, 0), u(static_cast<size_t>(width) * height, 128),
          v(static_cast<size_t>(width) * height, 128)
    {
    }
    void set(int x, int yy, uint8_t luma, uint8_t cb, uint8_t cr)
    {
        // Out-of-bounds dots are dropped, so text or marks that run past an edge are clipped
        // rather than wrapped.
        if (x < 0 || yy < 0 || x >= w || yy >= h)
            return;
        size_t i = static_cast<size_t>(yy) * w + x;
        y[i] = luma;
        u[i] = cb;
        v[i] = cr;
    }
    void fill(int x0, int y0, int x1, int y1, uint8_t luma, uint8_t cb, uint8_t cr)
    {
        for (int yy = y0; yy < y1; ++yy)
            for (int x = x0; x < x1; ++x)
                set(x, yy, luma, cb, cr);
    }
    std::vector<uint8_t> uyvy() const
    {
        std::vector<uint8_t> out(static_cast<size_t>(w) * h * 2);
        // Each pair of pixels shares the chroma of its even pixel, and the odd pixel's chroma is
        // dropped: pixels 0 and 1 become U0, Y0, V0, Y1 in out[0..3]. A last unpaired pixel would
        // be left as zeros.
        for (size_t i = 0; i + 1 < y.size(); i += 2) {
            out[2 * i] = u[i];
            out[2 * i + 1] = y[i];
            out[2 * i + 2] = v[i];
            out[2 * i + 3] = y[i + 1];
        }
        return out;
    }
};

// Each lit dot of the 5 x 7 glyph becomes a scale x scale block, so a character is 5 scale wide.
// The advance of 6 scale leaves one blank column between characters.
void text(picture &p, const std::string &s, int x, int y, int scale, uint8_t luma)
{
    for (char c : s) {
        const glyph *g = find_glyph(c);
        for (int r = 0; r < 7; ++r)
            for (int col = 0; col < 5; ++col)
                if (g->rows[r] & (0x10 >> col))
                    p.fill(x + col * scale, y + r * scale, x + (col + 1) * scale, y + (r + 1) * scale, luma, 128, 128);
        x += 6 * scale;
    }
}

// A grey frame with a red signal mark at the left, the text centred.
std::vector<uint8_t> make(int w, int h, const std::string &name)
{
    picture p(w, h);
    const int border = 4;
    p.fill(0, 0, w, border, 180, 128, 128);
    p.fill(0, h - border, w, h, 180, 128, 128);
    p.fill(0, 0, border, h, 180, 128, 128);
    p.fill(w - border, 0, w, h, 180, 128, 128);
    const std::string s = "NO SIGNAL: " + name;
    const int scale = 7;
    const int mark = 40, gap = 20;
    // The advance includes the blank column, so one scale is subtracted for the last character.
    // For "NO SIGNAL: SDI" (14 characters) at scale 7: 14 * 42 - 7 = 581.
    int text_w = static_cast<int>(s.size()) * 6 * scale - scale;
    // Centres the mark, gap and text together. For width 768: (768 - 581 - 40 - 20) / 2 = 63, and
    // y = (124 - 49) / 2 = 37. The mark spans rows 42 to 82.
    int x = (w - text_w - mark - gap) / 2;
    int y = (h - 7 * scale) / 2;
    // BT.709 studio red.
    p.fill(x, (h - mark) / 2, x + mark, (h + mark) / 2, 63, 102, 240);
    text(p, s, x + mark + gap, y, scale, 235);
    return p.uyvy();
}

} // namespace

int main(int argc, char **argv)
{
    // Returns 2 for wrong usage and 1 for a failed write, so a caller can tell them apart.
    if (argc != 2) {
        fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
        return 2;
    }
    struct {
        const char *file;
        int w;
        const char *name;
    } images[] = {
        {"nosync_sdi.uyvy", 768, "SDI"},           {"nosync_sdi2.uyvy", 824, "SDI 2"},
        {"nosync_hdmi.uyvy", 816, "HDMI"},         {"nosync_composite.uyvy", 1018, "COMPOSITE"},
        {"nosync_wireless.uyvy", 950, "WIRELESS"},
    };
    for (auto &im : images) {
        std::vector<uint8_t> data = make(im.w, 124, im.name);
        std::string path = std::string(argv[1]) + "/" + im.file;
        FILE *f = fopen(path.c_str(), "wb");
        // The first file that fails to open, write or close stops the run. Files written before it
        // stay in the directory.
        if (!f || fwrite(data.data(), 1, data.size(), f) != data.size() || fclose(f) != 0) {
            fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
            return 1;
        }
    }
    return 0;
}
