/*
 * Helpers shared by the smart-key edit screens: they turn hardware button events into press and
 * leave signals for the key being edited, build the screens' menu buttons, place rows, and move
 * focus. skedit_event runs each event through skedit_key_button_event, which keeps which button is
 * held in the caller's *held_button between calls. Events not used there go to the focused menu
 * item. A release of the held button calls the caller's leave hook.
 */
#include "app/smartkeys/skedit_common.h"

#include <algorithm>

#include "app/menu/menu.h"
#include "app/menu/menu_item_button.h"
#include "app/menu/menu_style.h"
#include "app/menu/widget_menubutton.h"
#include "app/smartkeys/menu_smart.h"

namespace
{

constexpr uint32_t kWhite = 0xffffffff, kBlack = 0xff000000;

} // namespace

int skedit_key_button_event(int index, int *held_button, const struct event *e)
{
    if (index < 0 || index >= kSmartKeyCount || !held_button || !e)
        return SKEDIT_KEY_OTHER;
    // The highlight is cleared on every event and set again only on a press of this key's own
    // button.
    smart_set_key_highlight(index, 0);
    if (e->type >= EVENT_BUTTON_1_PRESS && e->type <= EVENT_BUTTON_8_PRESS && smart_key_index_from_event(e) == index) {
        smart_set_key_highlight(index, 1);
        *held_button = e->type - EVENT_BUTTON_1_PRESS;
        return SKEDIT_KEY_PRESSED;
    }
    // A release of any other button is ignored; *held_button goes back to -1 only after the
    // matching release.
    if (e->type >= EVENT_BUTTON_1_RELEASE && e->type <= EVENT_BUTTON_8_RELEASE &&
        *held_button == e->type - EVENT_BUTTON_1_RELEASE) {
        *held_button = -1;
        return SKEDIT_KEY_LEAVE;
    }
    return SKEDIT_KEY_OTHER;
}

int skedit_event(int index, int *held_button, menu_item_t *focused, void (*leave)(), const struct event *e)
{
    switch (skedit_key_button_event(index, held_button, e)) {
    case SKEDIT_KEY_PRESSED: return 1;
    case SKEDIT_KEY_LEAVE: leave(); return 1;
    default: return focused ? menu_item_handle_event(focused, e) : 0;
    }
}

menu_item_t *skedit_button(int w, int h, image_t *normal, image_t *focused)
{
    menu_item_t *item = menu_item_menubutton_create(w, h);
    if (item) {
        menu_style_menubutton_light(item->widget);
        menubutton_widget_set_image(item->widget, 0, normal);
        menubutton_widget_set_image(item->widget, 1, focused);
    }
    return item;
}

// State 0 draws a black label over the image, and the focused state 1 draws a white one.
menu_item_t *skedit_delete_button(image_t *image, font_t *font)
{
    menu_item_t *item = skedit_button(232, 50, image, nullptr);
    if (item) {
        menubutton_widget_set_label(item->widget, 0, font, WIDGET_H_ALIGN_LEFT, 53, 0, 10, 10, kBlack, "%s", "Delete");
        menubutton_widget_set_label(item->widget, 1, font, WIDGET_H_ALIGN_LEFT, 53, 0, 10, 10, kWhite, "%s", "Delete");
    }
    return item;
}

// Steps from `from` by delta, skipping hidden items, without wrapping. Example: for a, hidden b, c
// and a step of 1 from a, the result is c. A missing `from`, a delta of 0, or running off either
// end gives null.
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
    if (const smart_screen_t *smart = smart_screen())
        show ? smart->show() : smart->hide();
}

// Puts the item at the column plus its own offset and returns where the next row starts: this
// row's height plus a 10-pixel gap.
int skedit_place_row(menu_item_t *item, int y)
{
    int x = 0, top = 0, w = 0, h = 0;
    widget_get_location(item->widget, &x, &top, &w, &h);
    widget_move(item->widget, kSkeditColumnX + item->x_offset, y);
    return y + h + 10;
}

// Returns false when the item already has focus. Otherwise the old item leaves editing and loses
// focus before the new one gets it; null clears focus.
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
