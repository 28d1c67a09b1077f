/*
 * Makes a page-selector item whose page number runs from 1 to the page count. Scrolls ask the menu
 * to change page through set_page, then read the count and current page back from the menu before
 * showing them. refresh does the same read and show, and menu_item_pager_set_page moves the shown
 * page without calling back into the menu.
 */
#include "app/menu/menu_item_pager.h"

#include "app/menu/widget_pager.h"
#include "brenmar/base/log.h"

namespace
{

struct pager_private {
    menu_item_t *item = nullptr;
    const menu_item_pager_ops_t *ops = nullptr;
    // page is 1-based and stays within 1..count while the widget shows it.
    int page = 1, count = 1;
};

int handle_event(menu_item_t *item, const struct event *e);
void refresh(menu_item_t *item);
void set_editing(menu_item_t *item, int on) { pager_widget_set_editing(item->widget, on); }
const menu_item_kind_t kind = {handle_event, refresh, set_editing, menu_item_free_private<pager_private>};

pager_private *of(menu_item_t *item) { return menu_item_private<pager_private>(item, &kind); }

void show(pager_private *p)
{
    pager_widget_set_page_count(p->item->widget, p->count);
    pager_widget_set_page(p->item->widget, p->page);
}

// The count and page as the menu has them.
void read_back(menu_item_t *item, pager_private *p)
{
    // Each value is replaced only when its callback exists. Otherwise the last known value stays.
    if (p->ops && p->ops->page_count)
        p->count = p->ops->page_count(item);
    if (p->ops && p->ops->current_page)
        p->page = p->ops->current_page(item);
}

int handle_event(menu_item_t *item, const struct event *e)
{
    pager_private *p = of(item);
    if (!p || (e->type != EVENT_SCROLL_LEFT && e->type != EVENT_SCROLL_RIGHT)) {
        LOGMSG(LOG_dbg, "menu-pager-item: can't handle event\n");
        return 0;
    }
    int page = p->page;
    if (e->type == EVENT_SCROLL_LEFT && page > 1)
        --page;
    else if (e->type == EVENT_SCROLL_RIGHT && page < p->count)
        ++page;
    else
        return 1; // at either end
    p->page = page;
    if (p->ops && p->ops->set_page)
        p->ops->set_page(item, page);
    // The menu may adjust or reject the page, so the widget shows what the menu reports rather
    // than the requested page.
    read_back(item, p);
    show(p);
    return 1;
}

void refresh(menu_item_t *item)
{
    if (pager_private *p = of(item)) {
        read_back(item, p);
        show(p);
    }
}

} // namespace

menu_item_t *menu_item_pager_create(int style, font_t *font, image_t *focus_image, image_t *focused_image,
                                    image_t *forward_arrow, image_t *back_arrow, uint32_t text_color)
{
    pager_private *p = nullptr;
    return menu_item_make(
        &kind, pager_widget_create(style, font, focus_image, focused_image, forward_arrow, back_arrow, text_color), 1,
        &p);
}

void menu_item_pager_set_ops(menu_item_t *item, const menu_item_pager_ops_t *ops)
{
    menu_item_set_kind_ops<pager_private>(item, &kind, ops);
}

void menu_item_pager_set_page(menu_item_t *item, int page)
{
    pager_private *p = of(item);
    // Pages outside 1..count, checked against the last count read, are ignored.
    if (!p || page < 1 || page > p->count)
        return;
    p->page = page;
    show(p);
}
