/*
 * Shows a row of kPospagesMax page slots 32 pixels apart, each made of a background image at alpha
 * 150 and a foreground image at the same spot. A slot below the page count shows its foreground
 * when marked used and its background otherwise; slots at or past the count show neither. The
 * setters validate, store and call layout only when a value changes.
 */
#include "app/ui/widgets/widget_pospages.h"

#include "app/ui/widgets/widget_parts.h"
#include "brenmar/base/log.h"
#include "brenmar/gui/widget_frame.h"

namespace
{

struct pospages_widget {
    element_t *bg[kPospagesMax] = {};
    element_t *fg[kPospagesMax] = {};
    // One flag per slot, kept as 0 or 1.
    int used[kPospagesMax] = {};
    // Pages in use until pospages_set_page_count changes it.
    int count = 3;
};

widget_handlers_t handlers = {nullptr, nullptr, widget_kind_free<pospages_widget>};

// Every entry point returns quietly when this yields null.
pospages_widget *of(widget_t *widget) { return widget_kind_of<pospages_widget>(widget, &handlers); }

// Derives all visibility from count and used alone, so it can run after any change.
void layout(pospages_widget *p)
{
    for (int i = 0; i < kPospagesMax; ++i) {
        widget_parts_show(p->fg[i], i < p->count && p->used[i]);
        widget_parts_show(p->bg[i], i < p->count && !p->used[i]);
    }
}

} // namespace

widget_t *pospages_create(image_t *background, image_t *foreground)
{
    pospages_widget *p = nullptr;
    widget_t *widget = widget_frame_create(182, 22, &handlers, &p);
    if (!widget)
        return nullptr;
    for (int i = 0; i < kPospagesMax; ++i) {
        p->bg[i] = widget_parts_image(widget, 32 * i, 0, background);
        widget_parts_alpha(p->bg[i], 150);
        p->fg[i] = widget_parts_image(widget, 32 * i, 0, foreground);
    }
    layout(p);
    return widget;
}

void pospages_set_page_count(widget_t *widget, int count)
{
    pospages_widget *p = of(widget);
    if (!p)
        return;
    // Out-of-range counts are logged and leave the widget unchanged; a count of 0 hides every
    // slot.
    if (count > kPospagesMax || count < 0) {
        LOGMSG(LOG_err, count < 0 ? "postpages: page count below zero\n" : "postpages: page count over max\n");
        return;
    }
    if (count != p->count) {
        p->count = count;
        layout(p);
    }
}

void pospages_enable_page(widget_t *widget, int index, int used)
{
    pospages_widget *p = of(widget);
    if (!p)
        return;
    if (index >= kPospagesMax || index < 0) {
        LOGMSG(LOG_err, index < 0 ? "postpages: page index below zero\n" : "postpages: page index over page max\n");
        return;
    }
    // !!used turns any nonzero value into 1, so passing 5 for a slot already used causes no
    // relayout.
    if (p->used[index] != !!used) {
        p->used[index] = !!used;
        layout(p);
    }
}

void pospages_clear(widget_t *widget)
{
    if (pospages_widget *p = of(widget)) {
        // Resets every slot, including those past the count.
        for (int &u : p->used)
            u = 0;
        layout(p);
    }
}
