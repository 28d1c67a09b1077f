/*
 * Builds a yes/no confirmation frame with a title centred at the top and one or two answer texts
 * along the bottom, and marks the current answer by which background image lies under it.
 * confirm_widget_create sizes the frame from the title and the images, fills the private record
 * that widget_frame_create hands back through &c, and has place_images position the images. The
 * setters find that record through confirm_of and move the images again, and confirm_free deletes
 * it. Without affirmative text the widget has only the negative answer, with one image centred
 * under it, and its answer stays 0.
 */
#include "updater/kt9-updater/widget_confirm.h"

#include <algorithm>

#include "brenmar/gui/widget_frame.h"

namespace
{

constexpr uint32_t kTextColor = 0xffffffff;
constexpr int kMargin = 15;

struct confirm_widget {
    confirm_t state{0, 0};
    element_t *selected = nullptr;
    element_t *unselected = nullptr;
    int image_w = 0, image_h = 0;
};

void confirm_free(widget_t *widget) { delete static_cast<confirm_widget *>(widget_get_private(widget)); }

widget_handlers_t confirm_handlers = {nullptr, nullptr, confirm_free};

confirm_widget *confirm_of(widget_t *widget)
{
    // The handler table's address marks widgets made here, so any other widget yields nullptr and
    // the public calls do nothing or return 0.
    if (!widget || widget->handlers != &confirm_handlers)
        return nullptr;
    return static_cast<confirm_widget *>(widget->widget_data);
}

// Both images rest 15 pixels above the bottom edge; the selected one goes
// under the chosen answer.
void place_images(widget_t *widget, confirm_widget *c)
{
    const int y = widget->h - kMargin - c->image_h;
    // With width 246 and 100-pixel images, left is 15 and right is 131, which leaves 16 pixels
    // between the images.
    const int left = kMargin, right = widget->w - c->image_w - kMargin;
    if (c->state.negate_only) {
        element_move(c->selected, (widget->w - c->image_w) / 2, y);
        return;
    }
    element_move(c->selected, c->state.affirmative ? left : right, y);
    element_move(c->unselected, c->state.affirmative ? right : left, y);
}

// An answer centred in the span [x0, x0 + span) with its bottom on the
// images' bottom.
void add_answer(widget_t *widget, font_t *font, const char *text, int x0, int span)
{
    int w = 0, h = 0;
    font_get_dimensions(font, text, &w, &h);
    widget_add_text(widget, x0 + (span - w) / 2, widget->h - h - kMargin, font, kTextColor, text);
}

} // namespace

widget_t *confirm_widget_create(font_t *font, image_t *selected_bg, image_t *unselected_bg, const char *title,
                                const char *affirmative_text, const char *negative_text)
{
    // affirmative_text alone may be null; that selects the single-answer layout.
    if (!font || !selected_bg || !unselected_bg || !title || !negative_text)
        return nullptr;
    int iw = 0, ih = 0, uw = 0, uh = 0;
    image_info(selected_bg, &iw, &ih);
    image_info(unselected_bg, &uw, &uh);
    // place_images moves both images with one width and height, so two images of different sizes
    // are refused.
    if (iw != uw || ih != uh)
        return nullptr;
    int tw = 0, th = 0;
    font_get_dimensions(font, title, &tw, &th);

    // For example, images 100 wide and a title 180 wide give inner = max(215, 180) = 215 and width
    // = 215 + 30 + 1 = 246.
    const int inner = std::max(2 * iw + kMargin, tw);
    // Even, so that the two halves are the same width.
    const int width = inner + 2 * kMargin + (inner % 2);
    // Three margins: above the title, between the title and the images, and below the images.
    const int height = th + ih + 3 * kMargin;

    confirm_widget *c = nullptr;
    widget_t *widget = widget_frame_create(width, height, &confirm_handlers, &c);
    if (!widget)
        return nullptr;
    c->state.negate_only = affirmative_text == nullptr;
    c->image_w = iw;
    c->image_h = ih;
    widget_add_text(widget, (width - tw) / 2, kMargin, font, kTextColor, title);
    // Images start at 0,0; place_images sets their real positions once the state is known.
    c->selected = widget_add_image(widget, 0, 0, selected_bg);
    if (c->state.negate_only) {
        add_answer(widget, font, negative_text, 0, width);
    } else {
        c->unselected = widget_add_image(widget, 0, 0, unselected_bg);
        // The affirmative answer takes the left half, where place_images puts the selected image
        // when affirmative is 1.
        add_answer(widget, font, affirmative_text, 0, width / 2);
        add_answer(widget, font, negative_text, width / 2, width / 2);
    }
    place_images(widget, c);
    return widget;
}

void confirm_widget_set_affirmative(widget_t *widget, int affirmative)
{
    confirm_widget *c = confirm_of(widget);
    if (!c)
        return;
    // Forced to 0 in single-answer mode, so the lone image stays centred; otherwise any non-zero
    // value becomes 1.
    c->state.affirmative = c->state.negate_only ? 0 : (affirmative ? 1 : 0);
    place_images(widget, c);
}

int confirm_widget_get_affirmative(widget_t *widget)
{
    confirm_widget *c = confirm_of(widget);
    return c ? c->state.affirmative : 0;
}

void confirm_widget_toggle(widget_t *widget)
{
    if (confirm_widget *c = confirm_of(widget))
        confirm_widget_set_affirmative(widget, !c->state.affirmative);
}
