/*
 * Builds plain button and menu-button items that share one private record holding a single pressed
 * callback. The event hook passes releases to that callback through menu_item_release_event and
 * logs any other event as refused.
 */
#include "app/menu/menu_item_button.h"

#include "app/menu/widget_menubutton.h"
#include "app/ui/widgets/widget_button.h"

namespace
{

struct button_private {
    menu_item_t *item = nullptr;
    // Called on release; may be null.
    menu_item_event_fn ops = nullptr; // pressed
};

int handle_event(menu_item_t *item, const struct event *e)
{
    // priv is read without a null check, so the item must have been created by one of the create
    // functions below.
    return menu_item_release_event(item, e, static_cast<button_private *>(item->priv)->ops,
                                   "menu-item-button: can't handle event\n");
}

const menu_item_kind_t button_kind = {handle_event, nullptr, nullptr, menu_item_free_private<button_private>};
// Same hooks as button_kind but a separate table; each set_ops function passes its own table to
// menu_item_set_kind_ops.
const menu_item_kind_t menubutton_kind = {handle_event, nullptr, nullptr, menu_item_free_private<button_private>};

} // namespace

menu_item_t *menu_item_button_create(int w, int h)
{
    button_private *b = nullptr;
    return menu_item_make(&button_kind, button_widget_create(w, h), 0, &b);
}

void menu_item_button_set_ops(menu_item_t *item, menu_item_event_fn pressed)
{
    menu_item_set_kind_ops<button_private>(item, &button_kind, pressed);
}

menu_item_t *menu_item_menubutton_create(int w, int h)
{
    button_private *b = nullptr;
    return menu_item_make(&menubutton_kind, menubutton_widget_create(w, h), 0, &b);
}

void menu_item_menubutton_set_ops(menu_item_t *item, menu_item_event_fn pressed)
{
    menu_item_set_kind_ops<button_private>(item, &menubutton_kind, pressed);
}
