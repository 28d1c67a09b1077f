// What the panel of the monitor shows: the DM365's composition of its
// display windows, bottom to top: black, the picture window (BT.709 studio
// UYVY) at its position, the second video window when shown (zoomed and
// expanded), and the RGB565 OSD blended per pixel by the 4-bit attribute
// plane (level / 7, 0 transparent, 7 opaque).
//
// The FPGA's screen path (sim_fpga_screen.h: screen matrix, screen LUT,
// bypass mask) lies on the way to the panel: it colours the two video
// windows as they are composed, each pixel with the mask at the screen
// position it is shown at, before the OSD is blended over them. The OSD is
// shown as the program drew it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <linux/fb.h>
#include <memory>
#include <string>
#include <vector>

#include "sim/models/sim_fpga_screen.h"

// One framebuffer as the display controller reads it.
struct sim_panel_plane {
    const uint8_t *mem = nullptr; // nullptr: never set up, not shown
    size_t capacity = 0;
    struct fb_var_screeninfo var {
    };
    int x = 0, y = 0;
    unsigned zoom_h = 0, zoom_v = 0; // 0 x1, 1 x2, 2 x4
    bool v_expand = false;           // 6/5
    bool blanked = false;
};

// By device number: 0 OSD, 1 picture, 2 OSD attribute, 3 second video.
struct sim_panel_planes {
    sim_panel_plane fb[4];
    // The FPGA's screen path for the video windows; none (or one that
    // passes the picture unchanged): the display controller's own BT.709.
    std::shared_ptr<const sim_fpga_screen> screen;
};

// Composes a w x h panel into `out` (0x00RRGGBB, w x h words).
void sim_panel_compose(const sim_panel_planes &planes, int w, int h, uint32_t *out);

// The same composition frame after frame, redoing only what changed. It
// keeps a copy of each plane's shown frame, line by line; `take` reads the
// planes' memory as the display's scan-out does (sim_dma.h: the caller
// holds sim_dma_lock around it) and notes the lines that differ, and
// `compose` builds again only the panel lines those reach. Picture lines
// are converted to RGB once for as long as their bytes and the screen path
// stay, and a line equal to the one above it shares that one's conversion;
// while a bypass mask is in use a line is kept converted both with and
// without the LUT, and the mask's row picks per pixel as the line is
// drawn. Not shared between threads: one thread at a time uses a composer.
class sim_panel_composer
{
public:
    sim_panel_composer(int w, int h);

    // Reads what `planes` show; whether the panel changed since the last
    // take (a plane's geometry or a line it shows).
    bool take(const sim_panel_planes &planes);
    // Brings frame() up to what the last take read; `turned`: the frame as
    // seen on a panel mounted upside down (turned by 180 degrees).
    void compose(bool turned = false);
    // 0x00RRGGBB, w x h words, row by row; empty before the first compose.
    const std::vector<uint32_t> &frame() const { return frame_; }
    // The lines of frame() the last compose changed: [first, end), empty
    // when none.
    int changed_first() const { return changed_first_; }
    int changed_end() const { return changed_end_; }
    // Whether the OSD or its attribute plane changed for the last compose.
    bool osd_changed() const { return osd_changed_; }

private:
    struct plane_copy {
        bool shown = false;
        sim_panel_plane view; // the geometry last taken; its memory is not kept
        size_t line_bytes = 0;
        std::vector<uint8_t> lines;   // the shown frame, line_bytes per line
        std::vector<uint8_t> changed; // per line, since the last compose
        // Video planes: each line's own conversion to RGB at the plane's
        // width (in the order compose draws it) and whether it still holds
        // for the line's bytes; and the line whose conversion a line shows
        // (-1: not worked out since the picture last changed).
        std::vector<uint32_t> rgb;
        std::vector<uint32_t> rgb_bypassed; // the same without the LUT, while a mask is in use
        std::vector<uint8_t> rgb_own;
        std::vector<int> rgb_from;
        // Attribute plane: lines whose every level is 0 (transparent).
        std::vector<uint8_t> clear;
    };
    void refit(plane_copy &c, const sim_panel_plane &p, bool shown, int number);
    void forget_conversions();
    bool line_changed(int y) const;
    int rgb_line(plane_copy &c, int line);
    bool masked() const { return screen_ && !screen_->same_everywhere(); }
    void draw_video_line(plane_copy &c, int y, uint32_t *out);
    void draw_osd_line(int y, uint32_t *out);

    int w_, h_;
    plane_copy planes_[4];
    // The screen path the video lines are converted with; null: the
    // controller's own conversion.
    std::shared_ptr<const sim_fpga_screen> screen_;
    bool all_changed_ = true;
    bool turned_ = false;
    bool osd_taken_ = false; // the OSD changed in a take since the last compose
    bool osd_changed_ = false;
    std::vector<uint32_t> frame_;
    int changed_first_ = 0, changed_end_ = 0;
};

// BT.709 studio range to RGB, as the panel shows a video window.
uint32_t sim_panel_yuv_to_rgb(int y, int u, int v);

// Whether a screenshot may be written to `host_path`: its name ends in
// ".png", and nothing is there or a PNG picture is (a file of another kind
// is never replaced). false with *error set otherwise.
bool sim_panel_png_target_ok(const std::string &host_path, std::string *error);
// Writes 0x00RRGGBB pixels as an 8-bit RGB PNG where the target is
// acceptable (above); 0, or -1 with *error set.
int sim_panel_write_png(const std::string &host_path, const uint32_t *pixels, int w, int h, std::string *error);
