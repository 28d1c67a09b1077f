/*
 * Shared input and inspection helpers for menu tests. offer builds a user-input event stamped with
 * plat_monotonic_ms and gives it to response_ctrl. shown walks the widget z-order list, keeps the
 * enabled widgets of a given size and sorts them into reading order.
 */
#include "menu_input.h"

#include <algorithm>

#include "app/ui/response_ctrl.h"
#include "brenmar/base/platform.h"

int menu_input_offer(enum event_type type)
{
    struct event e = {EVENT_CATEGORY_USER_INPUT, type, plat_monotonic_ms(), 0};
    return response_ctrl_process_event(&e);
}

std::vector<widget_t *> menu_input_shown(int w, int h)
{
    std::vector<widget_t *> out;
    for (const linked_node_t *n = widgets_zorder()->head; n; n = n->next) {
        auto *widget = static_cast<widget_t *>(n->data);
        // A w or h of 0 matches any width or height; disabled widgets are skipped.
        if (widget->enabled && (!w || widget->w == w) && (!h || widget->h == h))
            out.push_back(widget);
    }
    // stable_sort keeps z-order among widgets at the same x and y.
    std::stable_sort(out.begin(), out.end(),
                     [](widget_t *a, widget_t *b) { return a->y != b->y ? a->y < b->y : a->x < b->x; });
    return out;
}

widget_t *menu_input_focused(const std::vector<widget_t *> &widgets)
{
    // Returns the first widget whose focused field is exactly 1.
    for (widget_t *w : widgets)
        if (w->focused == 1)
            return w;
    return nullptr;
}
