/*
 * Makes a selectable text item: a release calls the selected callback, and refresh shows whatever
 * state is_selected reports. The label is formatted once at creation from a printf-style format
 * and arguments.
 */
#include "app/menu/menu_item_select.h"

#include <string>

#include "app/menu/widget_select.h"
#include "app/ui/widgets/widget_parts.h"
#include "brenmar/base/log.h"

namespace
{

struct select_private {
    menu_item_t *item = nullptr;
    const menu_item_select_ops_t *ops = nullptr;
    int state = 0;
};

int select_event(menu_item_t *item, const struct event *e)
{
    const menu_item_select_ops_t *ops = static_cast<select_private *>(item->priv)->ops;
    return menu_item_release_event(item, e, ops ? ops->selected : nullptr, "menu-select-item: can't handle event\n");
}

void select_refresh(menu_item_t *item)
{
    auto *s = static_cast<select_private *>(item->priv);
    if (!s->ops || !s->ops->is_selected)
        return;
    const int state = s->ops->is_selected(item);
    // A negative state leaves the stored state and the widget unchanged.
    if (state < 0)
        return;
    s->state = state;
    select_widget_set_state(item->widget, state);
}

const menu_item_kind_t select_kind = {select_event, select_refresh, nullptr, menu_item_free_private<select_private>};

} // namespace

menu_item_t *menu_item_select_create(int style, font_t *font, image_t *selected, image_t *selected_focused,
                                     image_t *unselected, image_t *unselected_focused, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    // Formatting happens here once, and the result is passed on through "%s" so any percent sign
    // it contains is not formatted again.
    const std::string text = widget_parts_vformat(1023, format, ap);
    va_end(ap);
    select_private *s = nullptr;
    return menu_item_make(&select_kind,
                          select_widget_create(style, font, selected, selected_focused, unselected, unselected_focused,
                                               "%s", text.c_str()),
                          0, &s);
}

void menu_item_select_set_ops(menu_item_t *item, const menu_item_select_ops_t *ops)
{
    menu_item_set_kind_ops<select_private>(item, &select_kind, ops);
}
