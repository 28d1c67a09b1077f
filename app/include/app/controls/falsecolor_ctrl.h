// The false-colour legend: one of two full-screen guide images that name
// the exposure of each false colour. Main thread only.
#pragma once

#include "brenmar/gui/widgets.h"

typedef struct falsecolor_ctrl_init {
    image_t *guide;       // style 0
    image_t *maker_guide; // style 1
} falsecolor_ctrl_init_t;

// 0, or -1 when already initialised, an image is missing or out of memory.
int falsecolor_ctrl_init(const falsecolor_ctrl_init_t *init);
void falsecolor_ctrl_uninit(void);
void falsecolor_ctrl_present(void);
void falsecolor_ctrl_dismiss(void);
void falsecolor_ctrl_set_style(int style);
