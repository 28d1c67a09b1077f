// The frame the edit and active-features screens share: a translucent
// panel behind the item column, two side boxes and two HOLD hints that
// show while a back item has the focus, and the back button drawn at the
// top of the column while smart-key assignment hides the column.
//
// Main thread only.
#pragma once

#include "brenmar/gui/widgets.h"

class edit_frame
{
public:
    edit_frame() = default;
    edit_frame(const edit_frame &) = delete;
    edit_frame &operator=(const edit_frame &) = delete;
    ~edit_frame() { destroy(); }

    // 0, or -1 with nothing left made. Fonts and images are the caller's.
    int create(font_t *hold_count_font, font_t *hold_text_font, image_t *hold_exit, image_t *back);
    void destroy();
    // The list on show: panel, and the boxes and hints while a back item has
    // the focus.
    void show_list(bool back_focused);
    // Assignment: only the top back button.
    void show_assign();
    void hide();
    void set_alpha(int alpha);

private:
    widget_t *panel_ = nullptr, *box_left_ = nullptr, *box_right_ = nullptr;
    widget_t *hint_left_ = nullptr, *hint_right_ = nullptr, *top_back_ = nullptr;
};
