// A simulated monitor with its display planes and the widget core started
// on an OSD of a chosen size, with helpers to read what the compositor
// made of the widgets.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "brenmar/gui/widgets.h"
#include "sim_fixture.h"

inline bool operator==(const rect_t &a, const rect_t &b)
{
    return a.orig.x == b.orig.x && a.orig.y == b.orig.y && a.size.w == b.size.w && a.size.h == b.size.h;
}
inline std::ostream &operator<<(std::ostream &os, const rect_t &r)
{
    return os << "{" << r.orig.x << "," << r.orig.y << " " << r.size.w << "x" << r.size.h << "}";
}

class widgets_fixture : public sim_test
{
protected:
    explicit widgets_fixture(int osd_w = 64, int osd_h = 48,
                             sim_clock::mode clock_mode = sim_clock::mode::auto_advance);
    ~widgets_fixture() override;

    // DejaVu Sans Mono: every character has the same advance, so widths
    // are counts of characters.
    static font_t *mono(int size = 20);
    static int mono_advance(int size = 20);
    // An image of one premultiplied colour; delete with image_delete.
    static image_t *solid_image(int w, int h, uint32_t color);
    // The same, deleted with the fixture.
    image_t *image(int w, int h, uint32_t color);
    static std::vector<uint32_t> surface_pixels(SDL_Surface *s);

    // The widgets from bottom to top.
    static std::vector<widget_t *> zorder();
    // What the next redraw hands to the OSD renderer.
    std::vector<rect_t> dirty() const;
    void redraw() { widgets_redraw(); }
    // Draws, keeps the panel as <name>.png in `dir` (or $KT9_GALLERY_DIR) for
    // review (gallery_picture) and gives its pixels (0x00RRGGBB); a picture
    // of another size than the OSD fails the test.
    std::vector<uint32_t> gallery_dump(const std::string &name, const std::string &dir);
    // A pixel of the compose surface (straight ARGB).
    uint32_t pixel(int x, int y) const;
    // Copies a file of this machine into the unit's file system.
    void install_file(const std::string &host_source, const std::string &unit_path);

private:
    std::vector<image_t *> images_;
};

// The menus' colours as a surface holds them (ARGB): the skin's green and
// grey, white and black.
namespace skin_colours
{
constexpr uint32_t G = 0xff20a200, GREY = 0xff333333, W = 0xffffffff, B = 0xff000000;
}
