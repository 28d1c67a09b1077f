// The edit screens' frame.
#include "app/menus/edit_frame.h"

#include <initializer_list>

#include "app/menu/menu_style.h"
#include "app/menu/widget_hold_hint.h"
#include "app/menu/widget_menubutton.h"
#include "app/ui/widgets/widget_box.h"

// Calls destroy() first, so calling create() again replaces the earlier widgets instead of leaking
// them. W and H start at 1280x800 and are then passed to widgets_get_screen_size, which can
// replace them.
int edit_frame::create(font_t *hold_count_font, font_t *hold_text_font, image_t *hold_exit, image_t *back)
{
    destroy();
    int W = 1280, H = 800;
    widgets_get_screen_size(&W, &H);
    panel_ = box_widget_create(252, H - 80);
    box_left_ = box_widget_create(138, 66);
    box_right_ = box_widget_create(138, 66);
    hint_left_ = hold_hint_widget_create(hold_count_font, hold_text_font, 0);
    hint_right_ = hold_hint_widget_create(hold_count_font, hold_text_font, 1);
    top_back_ = menubutton_widget_create(50, 36);
    // If any widget fails to create, destroy() frees the ones that did succeed and resets all six
    // pointers to null. The other methods check panel_ to tell whether create() succeeded.
    if (!panel_ || !box_left_ || !box_right_ || !hint_left_ || !hint_right_ || !top_back_) {
        destroy();
        return -1;
    }
    menu_style_box_translucent(panel_);
    widget_move(panel_, 514, 40);
    menu_style_box(box_left_);
    menu_style_box(box_right_);
    // The left box starts at x = -10, so part of it is off screen. It is centred vertically: with
    // H = 800 the y is (800 - 66) / 2 = 367.
    widget_move(box_left_, -10, (H - 66) / 2);
    // The right box mirrors the left one. At W = 1280 it sits at x = 1152, and being 138 wide it
    // runs 10 px past the right edge.
    widget_move(box_right_, W - 128, (H - 66) / 2);
    hold_hint_widget_set_image(hint_left_, hold_exit);
    hold_hint_widget_set_image(hint_right_, hold_exit);
    int x, y, w, h;
    // Only the left hint is measured. Its width and height are used to place both hints, 14 px in
    // from each screen edge.
    widget_get_location(hint_left_, &x, &y, &w, &h);
    widget_move(hint_left_, 14, (H - h) / 2);
    widget_move(hint_right_, W - w - 14, (H - h) / 2);
    menu_style_menubutton(top_back_);
    menubutton_widget_set_image(top_back_, 0, back);
    widget_move(top_back_, 524, 49);
    widget_focus(top_back_, 1);
    return 0;
}

void edit_frame::destroy()
{
    // Loops over the members' addresses so each one can be set back to nullptr. This makes
    // destroy() repeatable, so create() can call it both before building and after a failure.
    for (widget_t **w : {&panel_, &box_left_, &box_right_, &hint_left_, &hint_right_, &top_back_}) {
        if (*w)
            widget_delete(*w);
        *w = nullptr;
    }
}

void edit_frame::show_list(bool back_focused)
{
    // A null panel_ means create() did not succeed, and in that case every widget pointer is null.
    if (!panel_)
        return;
    widget_enable(top_back_, 0);
    widget_enable(panel_, 1);
    // The side boxes and hold hints are shown only while the back item has focus.
    for (widget_t *w : {box_left_, box_right_, hint_left_, hint_right_})
        widget_enable(w, back_focused);
}

void edit_frame::show_assign()
{
    if (!panel_)
        return;
    // In assign mode the only part of the frame left visible is the top back button.
    for (widget_t *w : {panel_, box_left_, box_right_, hint_left_, hint_right_})
        widget_enable(w, 0);
    widget_enable(top_back_, 1);
}

void edit_frame::hide()
{
    // The null checks let hide() and set_alpha() run before create() or after a failed create().
    for (widget_t *w : {panel_, box_left_, box_right_, hint_left_, hint_right_, top_back_})
        if (w)
            widget_enable(w, 0);
}

void edit_frame::set_alpha(int alpha)
{
    // The alpha is narrowed to uint8_t with no clamping here. edit_menu_set_alpha clamps it to
    // 0..255 before calling.
    for (widget_t *w : {panel_, box_left_, box_right_, hint_left_, hint_right_, top_back_})
        if (w)
            widget_set_alpha(w, uint8_t(alpha));
}
