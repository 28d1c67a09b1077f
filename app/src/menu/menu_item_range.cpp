/*
 * Makes a slider item over min..max that moves by step. It drives either a labelled range widget
 * or an inline row widget, chosen by labelled at creation. Left and right scrolls clamp the value
 * to the bounds, show it and report it through value_updated. refresh takes the value from
 * provide_value. The editing look is forwarded to whichever widget the item owns.
 */
#include "app/menu/menu_item_range.h"

#include "app/menu/widget_range.h"
#include "brenmar/base/log.h"

namespace
{

struct range_private {
    menu_item_t *item = nullptr;
    const menu_item_range_ops_t *ops = nullptr;
    int min = 0, max = 0, step = 0, value = 0;
    // Nonzero selects the labelled range_widget calls; zero selects the range_row_widget calls. It
    // must match the widget created.
    int labelled = 0;
};

int handle_event(menu_item_t *item, const struct event *e);
void refresh(menu_item_t *item);
void set_editing(menu_item_t *item, int on);
const menu_item_kind_t kind = {handle_event, refresh, set_editing, menu_item_free_private<range_private>};

range_private *of(menu_item_t *item) { return menu_item_private<range_private>(item, &kind); }

void show(range_private *r)
{
    widget_t *w = r->item->widget;
    if (r->labelled) {
        range_widget_set_value(w, r->value);
        range_widget_set_editing(w, r->item->editing);
    } else {
        range_row_widget_set_value(w, r->value);
        range_row_widget_set_editing(w, r->item->editing);
    }
}

int handle_event(menu_item_t *item, const struct event *e)
{
    range_private *r = of(item);
    if (!r || (e->type != EVENT_SCROLL_LEFT && e->type != EVENT_SCROLL_RIGHT)) {
        LOGMSG(LOG_dbg, "menu-range-range: can't handle event\n");
        return 0;
    }
    if (e->type == EVENT_SCROLL_LEFT)
        r->value = r->value - r->step < r->min ? r->min : r->value - r->step;
    else
        r->value = r->value + r->step > r->max ? r->max : r->value + r->step;
    show(r);
    if (r->ops && r->ops->value_updated)
        r->ops->value_updated(item, r->value);
    return 1;
}

void refresh(menu_item_t *item)
{
    range_private *r = of(item);
    if (!r)
        return;
    if (r->ops && r->ops->provide_value)
        r->value = r->ops->provide_value(item);
    show(r);
}

void set_editing(menu_item_t *item, int on)
{
    if (range_private *r = of(item)) {
        if (r->labelled)
            range_widget_set_editing(item->widget, on);
        else
            range_row_widget_set_editing(item->widget, on);
    }
}

menu_item_t *make(widget_t *widget, int min, int max, int step, int labelled)
{
    range_private *r = nullptr;
    menu_item_t *item = menu_item_make(&kind, widget, 1, &r);
    if (item) {
        // The value starts at min until refresh reads the menu's value.
        r->min = r->value = min;
        r->max = max;
        r->step = step;
        r->labelled = labelled;
    }
    return item;
}

} // namespace

menu_item_t *menu_item_range_create(int style, font_t *font, image_t *focus_image, image_t *scale_image,
                                    image_t *pointer_image, int min, int max, int step, int percent,
                                    uint32_t label_color, const char *label)
{
    // percent goes only to the widget; the item keeps min, max and step for its own stepping.
    return make(range_widget_create(style, font, focus_image, scale_image, pointer_image, min, max, percent,
                                    label_color, label),
                min, max, step, 1);
}

menu_item_t *menu_item_range_create_inline(int style, font_t *font, image_t *focus_image, image_t *scale_image,
                                           image_t *pointer_image, int min, int max, int step, int percent)
{
    return make(range_row_widget_create(style, font, focus_image, scale_image, pointer_image, min, max, percent), min,
                max, step, 0);
}

void menu_item_range_set_ops(menu_item_t *item, const menu_item_range_ops_t *ops)
{
    menu_item_set_kind_ops<range_private>(item, &kind, ops);
}
