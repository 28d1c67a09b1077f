// The group label of the main menu: a background of two images, the top
// one stretched to the widget's height less the bottom one's, and a label
// image over it at (0, 0). Created hidden at (0, 0); the menu moves, shows
// and deletes it. The images are the caller's and must outlive the widget;
// the stretched copy of the top image belongs to the widget. Main thread
// only.
#pragma once

#include "brenmar/gui/widgets.h"

// A widget of the top image's width and both images' heights; NULL when an
// image is missing or out of memory.
widget_t *group_label_widget_create(image_t *top_image, image_t *bottom_image);
// NULL removes the label image.
void group_label_widget_set_label_image(widget_t *widget, image_t *image);
// At least the bottom image's height + 10.
void group_label_widget_set_height(widget_t *widget, int height);
