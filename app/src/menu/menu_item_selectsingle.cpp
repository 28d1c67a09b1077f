/*
 * Makes a single-choice item whose current choice lives in the menu, not in the item. Left and
 * right scrolls call the menu's previous or next step, then read the new text back with
 * provide_value and show it. refresh performs the same read and show. Editing mode only changes
 * how the widget looks.
 */
#include "app/menu/menu_item_selectsingle.h"

#include <string>

#include "app/menu/widget_selectsingle.h"
#include "brenmar/base/log.h"

namespace
{

struct selectsingle_private {
    menu_item_t *item = nullptr;
    const menu_item_selectsingle_ops_t *ops = nullptr;
    // Copy of the last text shown, kept so it outlives the provider's pointer.
    std::string text;
};

// The text the menu gives, with the edit look; nothing without one.
void selectsingle_show(menu_item_t *item, selectsingle_private *s)
{
    const char *text = s->ops && s->ops->provide_value ? s->ops->provide_value(item) : nullptr;
    if (!text)
        return;
    s->text = text;
    selectsingle_widget_set_value(item->widget, "%s", text);
    selectsingle_widget_set_editing(item->widget, item->editing);
}

int selectsingle_event(menu_item_t *item, const struct event *e)
{
    auto *s = static_cast<selectsingle_private *>(item->priv);
    if (e->type != EVENT_SCROLL_LEFT && e->type != EVENT_SCROLL_RIGHT) {
        LOGMSG(LOG_dbg, "menu-selectsingle-item: can't handle event\n");
        return 0;
    }
    if (s->ops) {
        // The item keeps no index; moving is left entirely to the menu's previous or next
        // callback.
        void (*step)(menu_item_t *) = e->type == EVENT_SCROLL_LEFT ? s->ops->previous : s->ops->next;
        if (step)
            step(item);
    }
    // The text is re-read even when no step callback exists, so a scroll still refreshes the shown
    // value.
    selectsingle_show(item, s);
    return 1;
}

void selectsingle_refresh(menu_item_t *item)
{
    selectsingle_show(item, static_cast<selectsingle_private *>(item->priv));
}

void selectsingle_set_editing(menu_item_t *item, int on) { selectsingle_widget_set_editing(item->widget, on); }

const menu_item_kind_t selectsingle_kind = {selectsingle_event, selectsingle_refresh, selectsingle_set_editing,
                                            menu_item_free_private<selectsingle_private>};

} // namespace

menu_item_t *menu_item_selectsingle_create(int style, font_t *font, image_t *focus_image, image_t *edit_image,
                                           const char *label)
{
    selectsingle_private *s = nullptr;
    return menu_item_make(&selectsingle_kind, selectsingle_widget_create(style, font, focus_image, edit_image, label),
                          1, &s);
}

void menu_item_selectsingle_set_ops(menu_item_t *item, const menu_item_selectsingle_ops_t *ops)
{
    menu_item_set_kind_ops<selectsingle_private>(item, &selectsingle_kind, ops);
}
