/*
 * Keeps a list of screen rectangles and the split and flip settings in one file-wide state, and
 * turns them into the bypass mask for the FPGA colour LUT. Adding or clearing rectangles only
 * changes the list. The mask is rebuilt by lut_bypass_update, which set_split and set_flip call
 * only when a setting actually changes. Each rebuild starts a fresh mask at the screen width, adds
 * every region (mirrored when flipped) and then the split half, renders the bytes and passes them
 * on.
 */
#include "app/color/lut_bypass.h"

#include <vector>

#include "app/color/fpga_clut_ctrl.h"
#include "app/color/lut_bypass_mask.h"
#include "brenmar/gui/widgets.h"

namespace
{

struct lut_bypass_state {
    bool initialised = false;
    std::vector<rect_t> regions; // in the order they were added
    bool split = false;
    bool hflip = false, vflip = false;
};

lut_bypass_state _b;

} // namespace

void lut_bypass_init(void)
{
    _b = lut_bypass_state{};
    _b.initialised = true;
}

void lut_bypass_uninit(void) { _b = lut_bypass_state{}; }

void lut_bypass_add_rect(const rect_t *rect)
{
    if (rect)
        _b.regions.push_back(*rect);
}

void lut_bypass_clear_rects(void) { _b.regions.clear(); }

void lut_bypass_set_split(int on)
{
    if ((on != 0) == _b.split)
        return;
    _b.split = on != 0;
    lut_bypass_update();
}

int lut_bypass_get_split(void) { return _b.split ? 1 : 0; }

void lut_bypass_set_flip(int horizontal, int vertical)
{
    if ((horizontal != 0) == _b.hflip && (vertical != 0) == _b.vflip)
        return;
    _b.hflip = horizontal != 0;
    _b.vflip = vertical != 0;
    lut_bypass_update();
}

void lut_bypass_update(void)
{
    int w = 0, h = 0;
    widgets_get_screen_size(&w, &h);
    lut_bypass_mask_set_width(w);
    // The regions are drawn on the screen the user sees; the mask works on
    // the picture before it is flipped.
    for (const rect_t &r : _b.regions) {
        if (!_b.hflip && !_b.vflip) {
            lut_bypass_mask_add_rect(&r);
            continue;
        }
        rect_t m = r;
        // Mirrors a region across the screen: with w = 1920, a region at x = 100 of width 200
        // lands at x = 1620 and covers 1620 to 1819.
        if (_b.hflip)
            m.orig.x = w - r.orig.x - r.size.w;
        if (_b.vflip)
            m.orig.y = h - r.orig.y - r.size.h;
        lut_bypass_mask_add_rect(&m);
    }
    if (_b.split) {
        // The split half is mirrored too: with w = 1921, w / 2 = 960, so the flipped half starts
        // at 961, the mirror of columns 0 to 959.
        rect_t half = {{_b.hflip ? w - w / 2 : 0, 0}, {w / 2, h}};
        lut_bypass_mask_add_rect(&half);
    }
    unsigned char mask[FPGA_CLUT_BYPASS_MASK_BYTES];
    lut_bypass_mask_render(mask, sizeof(mask));
    fpga_clut_set_lut_bypass(1, mask, static_cast<int>(sizeof(mask)));
}
