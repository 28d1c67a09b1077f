#include "app/smartkeys/skedit_common.h"

#include <algorithm>

#include "app/menu/menu.h"
#include "app/smartkeys/menu_smart.h"

int skedit_key_button_event(int index, int *held_button, const struct event *e)
{
    if (index < 0 || index >= kSmartKeyCount || !held_button || !e)
        return SKEDIT_KEY_OTHER;
    smart_set_key_highlight(index, 0);
    if (e->type >= EVENT_BUTTON_1_PRESS && e->type <= EVENT_BUTTON_8_PRESS && smart_key_index_from_event(e) == index) {
        smart_set_key_highlight(index, 1);
        *held_button = e->type - EVENT_BUTTON_1_PRESS;
        return SKEDIT_KEY_PRESSED;
    }
    if (e->type >= EVENT_BUTTON_1_RELEASE && e->type <= EVENT_BUTTON_8_RELEASE &&
        *held_button == e->type - EVENT_BUTTON_1_RELEASE) {
        *held_button = -1;
        return SKEDIT_KEY_LEAVE;
    }
    return SKEDIT_KEY_OTHER;
}

menu_item_t *skedit_next_shown(const std::vector<menu_item_t *> &items, const menu_item_t *from, int delta)
{
    const auto at = std::find(items.begin(), items.end(), from);
    if (at == items.end() || delta == 0)
        return nullptr;
    const long n = static_cast<long>(items.size());
    for (long i = (at - items.begin()) + delta; i >= 0 && i < n; i += delta)
        if (items[static_cast<size_t>(i)]->shown)
            return items[static_cast<size_t>(i)];
    return nullptr;
}

void skedit_smart_show(bool show)
{
    menu_controller_t *smart = menu_find_controller("smart");
    if (smart && show && smart->show)
        smart->show();
    else if (smart && !show && smart->hide)
        smart->hide();
}

int skedit_place_row(menu_item_t *item, int y)
{
    int x = 0, top = 0, w = 0, h = 0;
    widget_get_location(item->widget, &x, &top, &w, &h);
    widget_move(item->widget, kSkeditColumnX + item->x_offset, y);
    return y + h + 10;
}

bool skedit_move_focus(menu_item_t **focused, menu_item_t *item)
{
    if (*focused == item)
        return false;
    if (*focused) {
        menu_item_set_editing(*focused, 0);
        widget_focus((*focused)->widget, 0);
    }
    *focused = item;
    if (item)
        widget_focus(item->widget, 1);
    return true;
}
