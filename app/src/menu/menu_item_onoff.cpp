/*
 * Makes an on/off switch item. Releases go to the ops table's pressed callback, and refresh maps
 * the function state given by provide_state onto the switch widget's three states.
 */
#include "app/menu/menu_item_onoff.h"

#include "app/menu/widget_onoff.h"

namespace
{

struct onoff_private {
    menu_item_t *item = nullptr;
    const menu_item_onoff_ops_t *ops = nullptr;
    // Holds the last function state accepted by refresh, in COMP_FUNC numbering rather than the
    // widget's.
    int state = COMP_FUNC_OFF;
};

int handle_event(menu_item_t *item, const struct event *e)
{
    const menu_item_onoff_ops_t *ops = static_cast<onoff_private *>(item->priv)->ops;
    return menu_item_release_event(item, e, ops ? ops->pressed : nullptr, "menu-onoff-item: can't handle event\n");
}

// The one place where a function's state becomes the switch's own
// numbering; any other value leaves the switch as it is.
void refresh(menu_item_t *item)
{
    auto *o = static_cast<onoff_private *>(item->priv);
    if (!o->ops || !o->ops->provide_state)
        return;
    const int state = o->ops->provide_state(item);
    int shown;
    switch (state) {
    case COMP_FUNC_ON: shown = ONOFF_WIDGET_ON; break;
    case COMP_FUNC_SUPPRESSED: shown = ONOFF_WIDGET_SUPPRESSED; break;
    case COMP_FUNC_OFF: shown = ONOFF_WIDGET_OFF; break;
    default: return;
    }
    // Stored only after a known state is matched, so an unknown value leaves state and widget in
    // step.
    o->state = state;
    onoff_widget_set_state(item->widget, shown);
}

const menu_item_kind_t kind = {handle_event, refresh, nullptr, menu_item_free_private<onoff_private>};

} // namespace

menu_item_t *menu_item_onoff_create(font_t *font, image_t *on_image, image_t *off_image, image_t *suppressed_image)
{
    onoff_private *o = nullptr;
    return menu_item_make(&kind, onoff_widget_create(font, on_image, off_image, suppressed_image), 0, &o);
}

void menu_item_onoff_set_ops(menu_item_t *item, const menu_item_onoff_ops_t *ops)
{
    menu_item_set_kind_ops<onoff_private>(item, &kind, ops);
}
