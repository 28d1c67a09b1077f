// What the panel of the monitor shows: the DM365's composition of its
// display windows, bottom to top: black, the picture window (BT.709 studio
// UYVY) at its position, the second video window when shown (zoomed and
// expanded), and the RGB565 OSD blended per pixel by the 4-bit attribute
// plane (level / 7, 0 transparent, 7 opaque).
#pragma once

#include <cstddef>
#include <cstdint>
#include <linux/fb.h>
#include <string>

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
};

// Composes a w x h panel into `out` (0x00RRGGBB, w x h words).
void sim_panel_compose(const sim_panel_planes &planes, int w, int h, uint32_t *out);

// BT.709 studio range to RGB, as the panel shows a video window.
uint32_t sim_panel_yuv_to_rgb(int y, int u, int v);

// Whether a screenshot may be written to `host_path`: its name ends in
// ".png", and nothing is there or a PNG picture is (a file of another kind
// is never replaced). false with *error set otherwise.
bool sim_panel_png_target_ok(const std::string &host_path, std::string *error);
// Writes 0x00RRGGBB pixels as an 8-bit RGB PNG where the target is
// acceptable (above); 0, or -1 with *error set.
int sim_panel_write_png(const std::string &host_path, const uint32_t *pixels, int w, int h, std::string *error);
