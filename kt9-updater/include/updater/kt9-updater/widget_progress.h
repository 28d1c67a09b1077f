// The updater's progress bar: 400 x 14, a grey frame whose inside fills
// with grey from the left as the percentage rises. Created hidden at
// (0, 0) at 0 %; deleted with widget_delete.
#pragma once

#include "brenmar/gui/widgets.h"

typedef struct progress {
    int progress;
} progress_t;

widget_t *progress_widget_create(void);
// A value outside 0-100 is ignored.
void progress_widget_set_progress(widget_t *widget, int progress);
// The value shown (0 for a widget that is not a progress bar).
int progress_widget_get_progress(widget_t *widget);
