// Copies the widget core's compose surface to the OSD: the colour of each
// dirty rectangle into the RGB565 OSD plane and its opacity into the 4-bit
// blend plane, mirrored when the picture is shown flipped. Main thread only.
#pragma once

#include <cstdint>

#include "brenmar/base/linked_list.h"
#include "brenmar/display/rect.h"

// `pixels`: OSD width x height straight ARGB words, row stride the OSD
// width. `dirty_rects`: rect_t entries in surface coordinates, read only.
// Rectangles are widened to whole pixel pairs and clipped to the screen.
void osdfb_render(uint32_t *pixels, linked_list_t *dirty_rects, int vflip, int hflip);
int osdfb_get_size(rect_size_t *size);
// Waits for the OSD's next vertical sync; this paces the main loop.
int osdfb_wait_vsync(void);
