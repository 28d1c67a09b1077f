// The look editor ("lookedit_menu", "Edit Look"): the screen look as an
// ordered chain of at most five nodes, grade corrections (edited in the
// grade editor, menu_gradeedit.h) and looks or LUT files taken from the
// look stores. Each node can be switched off, moved, replaced or deleted;
// the whole look can be switched on and off, shown on one half of the
// picture only, saved as a native look file, or exported to the SD card as
// a LUT file of another grading tool.
//
// The editor works on its own copy of the screen look and hands the copy
// to the screen slot (look_ctrl.h) after every change, so the picture
// always shows the edit. It uses the node browser and the save dialog,
// which must be registered. Main thread only.
#pragma once

#include "brenmar/gui/widgets.h"

// Fonts and images, kept by pointer; they must outlive the registration.
typedef struct lookedit_skin {
    font_t *label_font;  // 20 pt
    font_t *detail_font; // 10 pt: node details
    image_t *back;
    image_t *back_longpress;
    image_t *addnode;
    image_t *gradenode;
    image_t *looknode;
    image_t *nodearrow;
    image_t *nodearrow_up;
    image_t *nodeenable_on;
    image_t *nodeenable_off;
    image_t *grade_shadows; // grade summary
    image_t *grade_midtones;
    image_t *grade_highlights;
    image_t *grade_overall;
    image_t *grade_saturation;
    image_t *onoff_on; // the whole look on or off
    image_t *onoff_off;
    image_t *split_on;
    image_t *split_off;
} lookedit_skin_t;

// 0, or -1 when the menu framework refuses it.
int lookedit_menu_register(const lookedit_skin_t *skin);
void lookedit_menu_unregister(void);
