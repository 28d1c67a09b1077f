/*
 * Makes a menu item that shows a location path and reports releases through a pressed callback.
 * refresh asks the provider to fill a fixed-size buffer, then hands the text to the widget.
 */
#include "app/menu/menu_item_location.h"

#include <vector>

#include "app/menu/widget_location.h"

namespace
{

// Size of the buffer given to provide_value, including its terminating zero.
constexpr int kPathSize = 4096;

struct location_private {
    menu_item_t *item = nullptr;
    const menu_item_location_ops_t *ops = nullptr;
};

int handle_event(menu_item_t *item, const struct event *e)
{
    const menu_item_location_ops_t *ops = static_cast<location_private *>(item->priv)->ops;
    // A null refusal message means refused events are not logged for this kind.
    return menu_item_release_event(item, e, ops ? ops->pressed : nullptr, nullptr);
}

void refresh(menu_item_t *item)
{
    const menu_item_location_ops_t *ops = static_cast<location_private *>(item->priv)->ops;
    if (!ops || !ops->provide_value)
        return;
    // Zero-filled, so a provider that writes nothing leaves an empty string.
    std::vector<char> path(kPathSize, '\0');
    ops->provide_value(item, path.data(), kPathSize);
    path.back() = '\0'; // a provider that filled it all still ends here
    location_widget_set_value(item->widget, path.data());
}

const menu_item_kind_t kind = {handle_event, refresh, nullptr, menu_item_free_private<location_private>};

} // namespace

menu_item_t *menu_item_location_create(int style, font_t *font, image_t *image, uint32_t label_color, const char *label)
{
    location_private *l = nullptr;
    return menu_item_make(&kind, location_widget_create(style, font, image, label_color, label), 0, &l);
}

void menu_item_location_set_ops(menu_item_t *item, const menu_item_location_ops_t *ops)
{
    menu_item_set_kind_ops<location_private>(item, &kind, ops);
}
