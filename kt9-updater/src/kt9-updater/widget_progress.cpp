/*
 * Draws a fixed 400x14 progress bar for a percentage from 0 to 100. A grey rectangle fills the
 * whole frame, and a black rectangle inside a 1-pixel border covers the part still to come,
 * rebuilt by show on each change. progress_widget_set_progress ignores values out of range and
 * widgets not made here.
 */
#include "updater/kt9-updater/widget_progress.h"

#include "brenmar/gui/widget_frame.h"

namespace
{

constexpr int kW = 400, kH = 14;
// The inner area leaves a 1-pixel grey border on every side.
constexpr int kInnerW = kW - 2, kInnerH = kH - 2;
constexpr uint32_t kGrey = 0xffcccccc;
constexpr uint32_t kBlack = 0xff000000;

struct progress_widget {
    progress_t state{0};
    element_t *unfilled = nullptr;
};

void progress_free(widget_t *widget) { delete static_cast<progress_widget *>(widget_get_private(widget)); }

widget_handlers_t progress_handlers = {nullptr, nullptr, progress_free};

progress_widget *progress_of(widget_t *widget)
{
    if (!widget || widget->handlers != &progress_handlers)
        return nullptr;
    return static_cast<progress_widget *>(widget->widget_data);
}

// The black part is what is still to come: it shrinks towards the right
// and the grey below shows through as the filled part.
void show(widget_t *widget, progress_widget *p)
{
    // The previous black rectangle is taken away first, so only one is ever present.
    widget_frame_remove(widget, &p->unfilled);
    // For example, progress 25 gives w = 75 * 398 / 100 = 298 (rounded down), placed at x = 399 -
    // 298 = 101; at 100, w is 0 and no rectangle is added.
    const int w = (100 - p->state.progress) * kInnerW / 100;
    if (w > 0)
        p->unfilled = widget_add_rectangle(widget, kW - 1 - w, 1, w, kInnerH, kBlack);
}

} // namespace

widget_t *progress_widget_create(void)
{
    progress_widget *p = nullptr;
    widget_t *widget = widget_frame_create(kW, kH, &progress_handlers, &p);
    if (!widget)
        return nullptr;
    // Added before show, so the black rectangle lies above it.
    widget_add_rectangle(widget, 0, 0, kW, kH, kGrey);
    show(widget, p);
    return widget;
}

void progress_widget_set_progress(widget_t *widget, int progress)
{
    progress_widget *p = progress_of(widget);
    if (!p || progress < 0 || progress > 100)
        return;
    p->state.progress = progress;
    show(widget, p);
}

int progress_widget_get_progress(widget_t *widget)
{
    progress_widget *p = progress_of(widget);
    return p ? p->state.progress : 0;
}
