// The grade summary of the look editor: one compact cell per changed part
// of a grade node (shadows, midtones, highlights, overall, saturation), an
// icon over a short text such as "+grn, <" (a push towards green with the
// luma lowered). Created hidden at (0, 0), 1 x 1 until a grade is shown;
// the look editor moves, shows and deletes it. Icons and font are the
// caller's and must outlive the widget. Main thread only.
#pragma once

#include "app/looks/look.h"
#include "brenmar/gui/widgets.h"

// NULL when out of memory.
widget_t *grade_summary_widget_create(font_t *font, image_t *shadows_icon, image_t *midtones_icon,
                                      image_t *highlights_icon, image_t *overall_icon, image_t *saturation_icon);
// Shows the changed parts of `grade` (read now, not kept): the widget
// becomes (50 n - 2) x 56 for n changed parts. A grade with nothing changed
// shows nothing and leaves the size as it was.
void grade_summary_widget_set_grade(widget_t *widget, const look_gradenode_t *grade);
