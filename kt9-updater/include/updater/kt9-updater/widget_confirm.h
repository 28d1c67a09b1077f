// The updater's confirm widget: a title over one or two answers, each
// answer a text on a background image; the selected answer's image differs
// from the other's. Created hidden at (0, 0); deleted with widget_delete.
#pragma once

#include "brenmar/gui/widgets.h"

typedef struct confirm {
    int affirmative;
    int negate_only;
} confirm_t;

// NULL when an image is missing, the two images differ in size or memory
// runs out. A NULL `affirmative_text` makes a widget with the negative
// answer only. The images must outlive the widget. The negative answer is
// selected at first.
widget_t *confirm_widget_create(font_t *font, image_t *selected_bg, image_t *unselected_bg, const char *title,
                                const char *affirmative_text, const char *negative_text);
// 1 selects the affirmative answer, 0 the negative; a negative-only widget
// stays negative.
void confirm_widget_set_affirmative(widget_t *widget, int affirmative);
// The selection (0 for a widget that is not a confirm widget).
int confirm_widget_get_affirmative(widget_t *widget);
void confirm_widget_toggle(widget_t *widget);
