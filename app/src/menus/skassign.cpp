// Smart-key assignment from the menus.
#include "app/menus/skassign.h"

#include "app/bindings/smart_keys.h"
#include "app/menu/menu.h"
#include "app/menu/menu_item_button.h"
#include "app/menu/menu_style.h"
#include "app/menu/widget_menubutton.h"
#include "brenmar/base/log.h"

namespace
{

bool button_press(int type) { return type >= EVENT_BUTTON_1_PRESS && type <= EVENT_BUTTON_8_PRESS; }
bool button_release(int type) { return type >= EVENT_BUTTON_1_RELEASE && type <= EVENT_BUTTON_8_RELEASE; }

} // namespace

skassign_handler::outcome skassign_handler::handle(const struct event *e, const smart_link_t *link, bool hand_link)
{
    return handle(e, link, hand_link, nullptr, nullptr);
}

skassign_handler::outcome skassign_handler::handle(const struct event *e, const smart_link_t *link, bool hand_link,
                                                   int (*bind)(int key, void *user), void *user)
{
    const smart_screen_t *smart = smart_screen();
    if (key_ >= 0 && smart)
        smart->set_key_highlight(key_, 0);
    const int type = e->type;
    if (type == EVENT_SCROLL_LEFT || type == EVENT_TOUCH_SWIPE_1) {
        if (smart)
            smart->move_page(0);
        return consumed;
    }
    if (type == EVENT_SCROLL_RIGHT || type == EVENT_TOUCH_SWIPE_2) {
        if (smart)
            smart->move_page(1);
        return consumed;
    }
    if (type == EVENT_RELEASE)
        return leave;
    if (!smart)
        return consumed;
    if (button_press(type)) {
        key_ = smart->key_index_from_event(e);
        if (key_ >= 0)
            smart->set_key_highlight(key_, 1);
        return consumed;
    }
    if (!button_release(type))
        return consumed;
    // Only the release of the button whose press chose a key binds it: a
    // release without that press (or of a button beside the keys) must not
    // bind anything.
    const int released = smart->key_index_from_event(e);
    if (key_ < 0 || released != key_) {
        if (key_ >= 0)
            smart->set_key_highlight(key_, 1);
        return consumed;
    }
    const int key = key_;
    key_ = -1;
    if (!link)
        return no_target;
    if ((bind ? bind(key, user) : smart_assign_link(key, link)) != 0) {
        LOGMSG(LOG_err, "menu: failed to assign sk\n");
        return failed;
    }
    if (hand_link)
        smart->set_target_link(link);
    smart->set_mode(SMART_MODE_NORMAL);
    menu_controller_set_active("smart");
    smart->flash_key(key);
    return bound;
}

menu_item_t *skassign_link_button(font_t *font, image_t *link_image)
{
    constexpr int kW = 232, kH = 50, kTextX = 53, kTextY = 10;
    constexpr char kText[] = "New Smart Key";
    menu_item_t *mi = menu_item_menubutton_create(kW, kH);
    if (!mi)
        return nullptr;
    menu_style_menubutton(mi->widget);
    menubutton_widget_set_image(mi->widget, 0, link_image);
    // The label is centred between its top and bottom insets: the bottom one
    // that leaves the font's height below the top puts the text at kTextY.
    int text_h = 0;
    font_get_dimensions(font, kText, nullptr, &text_h);
    menubutton_widget_set_label(mi->widget, 0, font, WIDGET_H_ALIGN_LEFT, kTextX, 0, kTextY, kH - kTextY - text_h,
                                0xffffffff, "%s", kText);
    return mi;
}
