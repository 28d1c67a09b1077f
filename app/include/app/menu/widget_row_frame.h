// The two-row frame of the menu rows that show a label above a value (the
// choice, colour, labelled range and location rows, 282 x 69): its skin
// colours per style and its rectangles per look. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/ui/widgets/widget_parts.h"

constexpr int kRowFrameW = 282, kRowFrameH = 69;
constexpr uint32_t kRowGreen = 0xff20a200, kRowGrey = 0xff333333, kRowWhite = 0xffffffff;

// Style 1 is the light skin (dark text on light rows); any other value the
// dark one.
struct row_frame_skin {
    uint32_t label; // L: texts
    uint32_t bg1;   // label row
    uint32_t bg2;   // value row
};
row_frame_skin row_frame_skin_of(int style);

enum row_frame_look {
    ROW_FRAME_NORMAL = 0,
    ROW_FRAME_FOCUSED = 1, // focused, not editing
    ROW_FRAME_EDITING = 2, // editing, focused or not
};
row_frame_look row_frame_look_of(int focused, int editing);

// The frame's rectangles for `look`, for widget_rects::set. A location row
// has no editing look, and its value row stays as when not focused.
std::vector<widget_rect_spec> row_frame_rects(const row_frame_skin &skin, row_frame_look look, int location);

// A text of a menu row drawn twice, in its own colour and in white, of
// which the look shows one (the one-row choice and pager rows too).
struct row_frame_text {
    element_t *text[2] = {nullptr, nullptr}; // own colour, white
    // Replaces both; `limit` > 0 cuts them with "..." to that width.
    void set(widget_t *widget, int x, int y, int limit, font_t *font, uint32_t color, const std::string &s);
    void show(int white) const;
};

// A row with a label and a value text laid out for its state: the frame of
// its look, the label white while focused, the value white while editing
// and the focus image while focused. Returns the look, for the parts of
// the row's own kind.
row_frame_look row_frame_show(widget_t *widget, widget_rects *rects, const row_frame_skin &skin, int focused,
                              int editing, const row_frame_text &label, const row_frame_text &value,
                              element_t *focus_image);

// Text positions: the label in the top row, the value in the bottom one,
// both centred vertically in 34-pixel bands.
int row_frame_label_y(font_t *font);
int row_frame_value_y(font_t *font);
