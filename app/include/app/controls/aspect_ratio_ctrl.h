// The aspect-ratio label of the custom guide ("1.78:1") at the bottom
// left of the screen. Main thread only.
#pragma once

#include "brenmar/gui/widgets.h"

// 0, or -1 when already initialised or out of memory. The font must
// outlive the control.
int aspect_ratio_ctrl_init(font_t *font);
void aspect_ratio_ctrl_uninit(void);
void aspect_ratio_ctrl_present(void);
void aspect_ratio_ctrl_dismiss(void);
// The guide's width and height in pixels; a shown label follows.
void aspect_ratio_ctrl_set_width(int width);
void aspect_ratio_ctrl_set_height(int height);
