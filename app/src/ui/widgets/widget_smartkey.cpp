/*
 * Draws a 260 by 50 soft key with a label, one state indicator at a time, and press and hold
 * animations. The indicator is an on/off box, a value text, or a look image with an output mark.
 * All appearance comes from the fields of smartkey_widget: each setter stores its value and calls
 * layout. layout first stops any running animation, then shows or hides every layer and element
 * from the flags. The layers are created in the order normal, selected, assign, highlight,
 * disabled, so a later one covers an earlier one. Animations run as a task ticking every kTickMs
 * milliseconds that fades elements by elapsed time and ends itself; free_key stops that task
 * before the state is deleted.
 */
#include "app/ui/widgets/widget_smartkey.h"

#include <string>
#include <vector>

#include "app/base/tasks.h"
#include "app/ui/widgets/widget_parts.h"
#include "brenmar/base/platform.h"
#include "brenmar/gui/widget_frame.h"

namespace
{

constexpr int kW = 260, kH = 50;
// Period of the animation task, in milliseconds.
constexpr int kTickMs = 30;
constexpr uint32_t kOnGreen = 0xff17e600;

// Which indicator the key shows; only the one named by type can be visible, and IND_NONE shows
// none.
enum indicator { IND_NONE = 0, IND_ONOFF = 1, IND_VALUE = 2, IND_LOOK = 3 };
// Tells stop_animation what to undo.
enum animation { ANIM_NONE = 0, ANIM_PRESS = 1, ANIM_HOLD = 2 };

// One background look of the key: four rectangles (or one image) that are
// shown, hidden and faded together.
struct layer {
    // Elements the widget failed to create are not in the list, so show and alpha act only on
    // those that exist.
    std::vector<element_t *> elements;
    void show(int on) const
    {
        for (element_t *e : elements)
            element_enable(e, on);
    }
    void alpha(int a) const
    {
        for (element_t *e : elements)
            widget_parts_alpha(e, a);
    }
};

struct smartkey_widget {
    // Kept so place_label can re-create the label text without being handed the widget.
    widget_t *widget = nullptr;
    font_t *label_font = nullptr, *state_font = nullptr;
    int side = 0;
    // Bottom to top: the selected look lies under the focused one, so that
    // the hold fades from one into the other.
    layer normal, selected, assign, highlight, disabled;
    element_t *arrow = nullptr;
    element_t *on_box = nullptr, *suppressed = nullptr, *on_text = nullptr, *off_text = nullptr;
    element_t *look[4] = {nullptr, nullptr, nullptr, nullptr}; // on, off, off highlighted, output mark
    // Only one copy is visible at a time: the black one over the selected look, the white one
    // otherwise.
    element_t *value[2] = {nullptr, nullptr};                  // white, black
    element_t *label[2] = {nullptr, nullptr};                  // white, black
    std::string label_text, value_text;
    // Width limit the label elements were last made with; 0 forces place_label to make them again.
    int label_limit = 0;
    // Each flag holds 0 or 1, as set_flag stores them; blink is the phase of the assign arrow.
    int focused = 0, highlighted = 0, is_disabled = 0, assign_mode = 0, blink = 0, hide_state = 0;
    int type = IND_NONE, onoff_state = SMARTKEY_ONOFF_OFF, look_state = SMARTKEY_LOOK_SCREEN_OFF;
    int anim = ANIM_NONE;
    task_t *task = nullptr;
    // Read from plat_monotonic_ms; the ticks take elapsed time by unsigned subtraction, which
    // stays right when the counter wraps.
    uint32_t anim_start = 0;
};

// Declared ahead so the handler table can name them.
void set_focus(widget_t *widget, int focus);
void free_key(widget_t *widget);
widget_handlers_t handlers = {set_focus, nullptr, free_key};

smartkey_widget *of(widget_t *widget) { return widget_kind_of<smartkey_widget>(widget, &handlers); }

layer color_layer(widget_t *widget, int side, uint32_t bg, uint32_t border)
{
    // The edge towards the screen border has no border of its own.
    const int bg_x = side == SMARTKEY_SIDE_LEFT ? 0 : 3;
    // Example: on the left side the background starts at x 0 and the inner border strip sits at x
    // 257; on the right side the background starts at x 3 and the strip sits at x 0.
    const int inner_x = side == SMARTKEY_SIDE_LEFT ? kW - 3 : 0;
    layer l;
    // The four rectangles are the background, the inner border strip, the top border and the
    // bottom border, added in that order.
    for (const widget_rect_spec &r : std::initializer_list<widget_rect_spec>{{bg_x, 3, kW - 3, kH - 6, bg},
                                                                             {inner_x, 3, 3, kH - 6, border},
                                                                             {0, 0, kW, 3, border},
                                                                             {0, kH - 3, kW, 3, border}})
        if (element_t *e = widget_add_rectangle(widget, r.x, r.y, r.w, r.h, r.color))
            l.elements.push_back(e);
    return l;
}

// Back to the static look of whatever ran; the task ends with it.
void stop_animation(smartkey_widget *k)
{
    // The tick functions clear task before their last run returns, so this only stops a task that
    // is still live.
    if (k->task)
        tasks_stop(k->task);
    k->task = nullptr;
    // Press and hold each restore only what they changed; the visibility of the other layers is
    // left to the caller, such as layout.
    if (k->anim == ANIM_PRESS) {
        k->highlight.show(0);
        k->highlight.alpha(255);
    } else if (k->anim == ANIM_HOLD) {
        k->selected.show(0);
        widget_parts_show(k->label[1], 0);
        widget_parts_show(k->value[1], 0);
        k->highlight.alpha(255);
        widget_parts_alpha(k->label[1], 255);
        widget_parts_alpha(k->value[1], 255);
    }
    k->anim = ANIM_NONE;
}

void place_label(smartkey_widget *k)
{
    // Look keys leave the label 182 pixels and other keys 166, since their indicators take
    // different widths.
    const int limit = kW - (k->type == IND_LOOK ? 78 : 94);
    // Skips the rebuild when the limit is unchanged and either a label exists or there is nothing
    // to draw; set_label zeroes label_limit to force a rebuild.
    if (limit == k->label_limit && (k->label[0] || k->label_text.empty()))
        return;
    k->label_limit = limit;
    const int tw = widget_parts_text_width(k->label_font, k->label_text, limit);
    // On the left side the label is right-aligned 16 pixels from the key's right edge, so text 100
    // wide starts at x 144.
    const int x = k->side == SMARTKEY_SIDE_LEFT ? kW - tw - 16 : 16;
    const int y = widget_parts_center_y(k->label_font, 0, kH);
    widget_parts_text(k->widget, &k->label[0], x, y, limit, k->label_font, 0xffffffff, k->label_text);
    widget_parts_text(k->widget, &k->label[1], x, y, limit, k->label_font, 0xff000000, k->label_text);
}

void layout(smartkey_widget *k)
{
    // A running animation ends first, so the key is left in the look its
    // flags ask for rather than in what the animation's end hides.
    stop_animation(k);
    // Highlighted without focus means the white selected look with black text; focus wins and
    // shows the highlight layer instead.
    const bool selected_look = k->highlighted && !k->focused;
    // The normal layer stays on as the base under all the others.
    k->normal.show(1);
    k->highlight.show(k->focused);
    k->selected.show(selected_look);
    k->disabled.show(k->is_disabled);
    k->assign.show(k->assign_mode && !k->focused);
    widget_parts_show(k->arrow, k->assign_mode && k->blink);

    place_label(k);
    widget_parts_show(k->label[0], !selected_look);
    widget_parts_show(k->label[1], selected_look);

    // Every indicator element is hidden first, so a change of type never leaves the previous
    // indicator on screen; assign mode and hide_state keep them all hidden.
    for (element_t *e : {k->on_box, k->suppressed, k->on_text, k->off_text, k->look[0], k->look[1], k->look[2],
                         k->look[3], k->value[0], k->value[1]})
        widget_parts_show(e, 0);
    if (k->assign_mode || k->hide_state)
        return;
    switch (k->type) {
    case IND_ONOFF:
        widget_parts_show(k->on_box, k->onoff_state == SMARTKEY_ONOFF_ON);
        widget_parts_show(k->on_text, k->onoff_state == SMARTKEY_ONOFF_ON);
        widget_parts_show(k->suppressed, k->onoff_state == SMARTKEY_ONOFF_SUPPRESSED);
        break;
    case IND_VALUE:
        widget_parts_show(k->value[0], !selected_look);
        widget_parts_show(k->value[1], selected_look);
        break;
    case IND_LOOK: {
        // Both "on" states show look[0]. look[3] relies on the output states being ordered at or
        // after SMARTKEY_LOOK_OUTPUT_ON.
        const bool on = k->look_state == SMARTKEY_LOOK_SCREEN_ON || k->look_state == SMARTKEY_LOOK_OUTPUT_ON;
        widget_parts_show(k->look[0], on);
        // The off image follows highlighted alone, whether or not the key has focus.
        widget_parts_show(k->look[1], !on && !k->highlighted);
        widget_parts_show(k->look[2], !on && k->highlighted);
        widget_parts_show(k->look[3], k->look_state >= SMARTKEY_LOOK_OUTPUT_ON);
        break;
    }
    default: break;
    }
}

// Returning 0 keeps the task running and 1 ends it. The highlight stays at full alpha for 350 ms,
// then fades linearly over 1000 ms: at t 850 the alpha is 500 * 255 / 1000 = 127.
int press_tick(void *arg)
{
    auto *k = static_cast<smartkey_widget *>(arg);
    const uint32_t t = plat_monotonic_ms() - k->anim_start;
    if (t < 350) {
        k->highlight.alpha(255);
        return 0;
    }
    if (t < 1350) {
        k->highlight.alpha(static_cast<int>((1350 - t) * 255 / 1000));
        return 0;
    }
    k->task = nullptr; // the task ends with this run
    stop_animation(k);
    return 1;
}

// Waits 250 ms, then over 1000 ms fades the black label and value in while the highlight fades
// out, so the key settles into the selected look beneath it.
int hold_tick(void *arg)
{
    auto *k = static_cast<smartkey_widget *>(arg);
    const uint32_t t = plat_monotonic_ms() - k->anim_start;
    if (t < 250)
        return 0;
    if (t <= 1250) {
        // Equals (t - 250) * 255 / 1000, since 63750 is 250 * 255: at t 750 a is 127, and at t
        // 1250 it is 255.
        const int a = static_cast<int>((t * 255 - 63750) / 1000);
        widget_parts_alpha(k->label[1], a);
        widget_parts_alpha(k->value[1], a);
        k->highlight.alpha(255 - a);
        return 0;
    }
    // Ends in the selected look, at full strength.
    k->task = nullptr;
    // stop_animation is not called here, because it would hide the selected layer that this
    // animation leaves shown.
    k->anim = ANIM_NONE;
    k->highlight.show(0);
    k->highlight.alpha(255);
    widget_parts_alpha(k->label[1], 255);
    widget_parts_alpha(k->value[1], 255);
    return 1;
}

// Any earlier animation is undone first. If tasks_add fails, stop_animation puts anim back to
// ANIM_NONE, which the callers check before showing anything.
void start(smartkey_widget *k, int anim, task_fn tick)
{
    stop_animation(k);
    k->anim = anim;
    k->anim_start = plat_monotonic_ms();
    k->task = tasks_add(tick, k, kTickMs, 1);
    if (!k->task)
        stop_animation(k);
}

// The relayout on a focus change also cancels a running press or hold.
void set_focus(widget_t *widget, int focus)
{
    if (smartkey_widget *k = of(widget)) {
        k->focused = focus;
        layout(k);
    }
}

void free_key(widget_t *widget)
{
    // Reads the private state directly, and stops the task before the delete so the task no longer
    // runs with a pointer to the deleted state.
    auto *k = static_cast<smartkey_widget *>(widget_get_private(widget));
    if (k && k->task)
        tasks_stop(k->task);
    delete k;
}

// Matches the callback shape that widget_kind_set takes.
void relayout(widget_t *, smartkey_widget *k) { layout(k); }

// Any nonzero on is stored as 1.
void set_flag(widget_t *widget, int smartkey_widget::*flag, int on)
{
    widget_kind_set(widget, &handlers, flag, on ? 1 : 0, relayout);
}

} // namespace

widget_t *smartkey_widget_create(font_t *label_font, font_t *state_font, image_t *assign_image, image_t *arrow_image,
                                 image_t *suppressed_image, image_t *look_on, image_t *look_off,
                                 image_t *look_off_highlighted, image_t *look_output, int side)
{
    smartkey_widget *k = nullptr;
    widget_t *widget = widget_frame_create(kW, kH, &handlers, &k);
    if (!widget)
        return nullptr;
    const bool left = side == SMARTKEY_SIDE_LEFT;
    k->widget = widget;
    k->label_font = label_font;
    k->state_font = state_font;
    // Any side other than SMARTKEY_SIDE_LEFT becomes the right side.
    k->side = left ? SMARTKEY_SIDE_LEFT : SMARTKEY_SIDE_RIGHT;
    // Creation order is stacking order: normal, selected, assign image, highlight, disabled, then
    // the arrow and the indicators, with later ones on top.
    k->normal = color_layer(widget, k->side, 0xff000000, 0xff333333);
    k->selected = color_layer(widget, k->side, 0xffffffff, 0xff333333);
    if (element_t *e = widget_parts_image(widget, 0, 0, assign_image))
        k->assign.elements.push_back(e);
    k->highlight = color_layer(widget, k->side, 0xff20a200, 0xffffffff);
    k->disabled = color_layer(widget, k->side, 0xff606060, 0xffcbcbcb);
    k->arrow = widget_parts_image(widget, left ? 6 : 234, 7, arrow_image);

    // The 62-wide indicator box sits 7 pixels from the outer edge: x 7 on the left, or x 191 on
    // the right, ending at 253.
    const int ix = left ? 7 : 191;
    k->on_box = widget_add_rectangle(widget, ix, 7, 62, 36, kOnGreen);
    k->suppressed = widget_parts_image(widget, ix, 7, suppressed_image);
    const int ty = widget_parts_center_y(state_font, 0, kH);
    // ON and OFF are centred in the box, so text 30 wide starts at ix + 16.
    widget_parts_text(widget, &k->on_text, ix + (62 - widget_parts_text_width(state_font, "ON")) / 2, ty, 0, state_font,
                      0xff000000, "ON");
    widget_parts_text(widget, &k->off_text, ix + (62 - widget_parts_text_width(state_font, "OFF")) / 2, ty, 0,
                      state_font, 0xffffffff, "OFF");
    k->look[0] = widget_parts_image(widget, left ? 12 : 203, 8, look_on);
    k->look[1] = widget_parts_image(widget, left ? 12 : 203, 8, look_off);
    k->look[2] = widget_parts_image(widget, left ? 12 : 203, 8, look_off_highlighted);
    k->look[3] = widget_parts_image(widget, left ? 25 : 216, 28, look_output);
    // type is still IND_NONE, so the first layout shows the normal layer and hides every
    // indicator.
    layout(k);
    return widget;
}

void smartkey_widget_set_label(widget_t *widget, const char *text)
{
    smartkey_widget *k = of(widget);
    // A null text counts as empty, and an empty label removes the label elements.
    const std::string label = text ? text : "";
    if (!k || label == k->label_text)
        return;
    k->label_text = label;
    k->label_limit = 0; // re-made by the layout
    layout(k);
}

void smartkey_widget_clear_state(widget_t *widget)
{
    // Only type changes; the stored on/off state, look state and value text remain for the next
    // setter.
    if (smartkey_widget *k = of(widget); k && k->type != IND_NONE) {
        k->type = IND_NONE;
        layout(k);
    }
}

void smartkey_widget_set_onoff_state(widget_t *widget, int state)
{
    smartkey_widget *k = of(widget);
    // States outside the ON to OFF range are ignored, as is a repeat of the state already shown.
    if (!k || state < SMARTKEY_ONOFF_ON || state > SMARTKEY_ONOFF_OFF ||
        (k->type == IND_ONOFF && k->onoff_state == state))
        return;
    k->type = IND_ONOFF;
    k->onoff_state = state;
    layout(k);
}

void smartkey_widget_set_value(widget_t *widget, const char *format, ...)
{
    smartkey_widget *k = of(widget);
    if (!k)
        return;
    va_list ap;
    va_start(ap, format);
    // 1023 is the size limit passed to widget_parts_vformat.
    const std::string text = widget_parts_vformat(1023, format, ap);
    va_end(ap);
    // A repeat of the value already shown does nothing.
    if (k->type == IND_VALUE && text == k->value_text)
        return;
    // The text elements are rebuilt only when the text changed or none exist yet; switching back
    // from another indicator with the same text only relays out the key.
    if (text != k->value_text || !k->value[0]) {
        k->value_text = text;
        const int tw = widget_parts_text_width(k->state_font, text);
        // The value sits on the side opposite the label: on the right side, text 40 wide starts at
        // x 204.
        const int x = k->side == SMARTKEY_SIDE_LEFT ? 16 : kW - tw - 16;
        const int y = widget_parts_center_y(k->state_font, 0, kH);
        widget_parts_text(widget, &k->value[0], x, y, 0, k->state_font, 0xffffffff, text);
        widget_parts_text(widget, &k->value[1], x, y, 0, k->state_font, 0xff000000, text);
    }
    k->type = IND_VALUE;
    layout(k);
}

void smartkey_widget_set_look_state(widget_t *widget, int state)
{
    smartkey_widget *k = of(widget);
    if (!k || state < SMARTKEY_LOOK_SCREEN_ON || state > SMARTKEY_LOOK_OUTPUT_OFF ||
        (k->type == IND_LOOK && k->look_state == state))
        return;
    k->type = IND_LOOK;
    k->look_state = state;
    layout(k);
}

void smartkey_widget_set_disabled(widget_t *widget, int on) { set_flag(widget, &smartkey_widget::is_disabled, on); }

void smartkey_widget_set_highlight(widget_t *widget, int on) { set_flag(widget, &smartkey_widget::highlighted, on); }

void smartkey_widget_set_assign_mode(widget_t *widget, int on) { set_flag(widget, &smartkey_widget::assign_mode, on); }

// The phase is stored as 0 or 1.
void smartkey_widget_set_blink(widget_t *widget, int phase) { set_flag(widget, &smartkey_widget::blink, phase); }

void smartkey_widget_toggle_blink(widget_t *widget)
{
    if (smartkey_widget *k = of(widget))
        set_flag(widget, &smartkey_widget::blink, !k->blink);
}

void smartkey_widget_set_hide_state(widget_t *widget, int on) { set_flag(widget, &smartkey_widget::hide_state, on); }

void smartkey_widget_start_press_animation(widget_t *widget)
{
    smartkey_widget *k = of(widget);
    if (!k)
        return;
    start(k, ANIM_PRESS, press_tick);
    // start leaves anim at ANIM_NONE when the task could not be added, and then nothing is shown.
    if (k->anim == ANIM_PRESS) {
        k->highlight.show(1);
        k->highlight.alpha(255);
    }
}

void smartkey_widget_start_hold_animation(widget_t *widget)
{
    smartkey_widget *k = of(widget);
    if (!k)
        return;
    start(k, ANIM_HOLD, hold_tick);
    if (k->anim != ANIM_HOLD)
        return;
    // The selected layer is shown under the highlight and the black text starts invisible, so the
    // alpha changes in hold_tick make the cross-fade.
    k->selected.show(1);
    k->highlight.show(1);
    widget_parts_show(k->label[1], 1);
    widget_parts_alpha(k->label[1], 0);
    // These are the same conditions under which layout shows the value, so a hidden value is not
    // revealed.
    if (k->type == IND_VALUE && !k->assign_mode && !k->hide_state) {
        widget_parts_show(k->value[1], 1);
        widget_parts_alpha(k->value[1], 0);
    }
}
