/*
 * Makes a menu item that picks one colour from a fixed list of options, each with a value key, a
 * label and an ARGB colour. Left and right scrolls move the selected index without wrapping, then
 * update the widget and report the entry's value and index through value_updated. refresh asks the
 * menu for the current value key and selects the matching entry. The swatches are handed to the
 * widget once at creation; the private list keeps the keys and labels.
 */
#include "app/menu/menu_item_color.h"

#include <string>
#include <vector>

#include "app/menu/widget_color.h"
#include "brenmar/base/log.h"

namespace
{

struct entry {
    std::string value, label;
    uint32_t argb = 0;
};

struct color_private {
    menu_item_t *item = nullptr;
    const menu_item_color_ops_t *ops = nullptr;
    // Holds at least one entry once creation succeeds, which show and handle_event rely on when
    // they index it.
    std::vector<entry> entries;
    // Index into entries; starts at 0 until refresh finds the menu's value.
    int index = 0;
};

int handle_event(menu_item_t *item, const struct event *e);
void refresh(menu_item_t *item);
void set_editing(menu_item_t *item, int on) { color_widget_set_editing(item->widget, on); }
const menu_item_kind_t kind = {handle_event, refresh, set_editing, menu_item_free_private<color_private>};

color_private *of(menu_item_t *item) { return menu_item_private<color_private>(item, &kind); }

void show(color_private *c)
{
    widget_t *w = c->item->widget;
    color_widget_set_value_text(w, c->entries[c->index].label.c_str());
    color_widget_set_index(w, c->index);
    color_widget_set_editing(w, c->item->editing);
}

int handle_event(menu_item_t *item, const struct event *e)
{
    color_private *c = of(item);
    if (!c || (e->type != EVENT_SCROLL_LEFT && e->type != EVENT_SCROLL_RIGHT)) {
        LOGMSG(LOG_dbg, "menu-color-item: can't handle event\n");
        return 0;
    }
    // Clamped at both ends. A scroll at an end still re-shows the item and reports the unchanged
    // entry.
    if (e->type == EVENT_SCROLL_LEFT && c->index > 0)
        --c->index;
    else if (e->type == EVENT_SCROLL_RIGHT && c->index < static_cast<int>(c->entries.size()) - 1)
        ++c->index;
    show(c);
    if (c->ops && c->ops->value_updated)
        c->ops->value_updated(item, c->entries[c->index].value.c_str(), c->index);
    return 1;
}

void refresh(menu_item_t *item)
{
    color_private *c = of(item);
    if (!c || !c->ops || !c->ops->provide_value)
        return;
    const char *key = c->ops->provide_value(item);
    // A null key leaves the selection and the widget as they are.
    if (!key)
        return;
    for (size_t i = 0; i < c->entries.size(); ++i)
        if (c->entries[i].value == key) {
            c->index = static_cast<int>(i);
            show(c);
            return;
        }
    // An unknown key is logged and the previous selection stays.
    LOGMSG(LOG_err, "menu-color-item: invalid color value '%s'\n", key);
}

} // namespace

menu_item_t *menu_item_color_create(int style, font_t *font, image_t *focus_image, image_t *marker_image,
                                    const comp_color_option_t *entries, int count, uint32_t label_color,
                                    const char *label)
{
    if (!entries || count < 1)
        return nullptr;
    // Options beyond kColorWidgetMaxColors are dropped, both from the widget and from the entries.
    if (count > kColorWidgetMaxColors)
        count = kColorWidgetMaxColors;
    uint32_t colors[kColorWidgetMaxColors];
    for (int i = 0; i < count; ++i)
        colors[i] = entries[i].argb;
    color_private *c = nullptr;
    menu_item_t *item = menu_item_make(
        &kind, color_widget_create(style, font, focus_image, marker_image, colors, count, label_color, label), 1, &c);
    if (!item)
        return nullptr;
    try {
        for (int i = 0; i < count; ++i)
            c->entries.push_back(
                {entries[i].value ? entries[i].value : "", entries[i].label ? entries[i].label : "", entries[i].argb});
    } catch (const std::bad_alloc &) {
        // Freeing the item also deletes the widget it was given.
        menu_item_free(item);
        return nullptr;
    }
    return item;
}

void menu_item_color_set_ops(menu_item_t *item, const menu_item_color_ops_t *ops)
{
    menu_item_set_kind_ops<color_private>(item, &kind, ops);
}
