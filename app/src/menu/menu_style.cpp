/*
 * Gives the menu's shared look to box, label, button and menubutton widgets by setting background,
 * border width and border colours through each widget kind's own setters. Buttons and menubuttons
 * take values per state: state 0 gets the base colours and state 1 gets kGreen. The outline
 * menubutton does not set a state-1 border colour; the other styles set it to kWhite. Each
 * function only sets appearance and expects a widget of the matching kind.
 */
#include "app/menu/menu_style.h"

#include <cstdint>

#include "app/menu/widget_menubutton.h"
#include "app/ui/widgets/widget_box.h"
#include "app/ui/widgets/widget_button.h"
#include "brenmar/gui/widget_label.h"

namespace
{

constexpr uint32_t kBlack = 0xff000000, kGrey = 0xff333333, kGreen = 0xff20a200, kWhite = 0xffffffff;

// Shared by the three menubutton styles. Only state 0 gets a border width. When focused_border is
// false, state 1's border colour is left as the widget already has it.
void menubutton_look(widget_t *widget, uint32_t bg0, uint32_t border0, bool focused_border)
{
    menubutton_widget_set_bg_color(widget, 0, bg0);
    menubutton_widget_set_bg_color(widget, 1, kGreen);
    menubutton_widget_set_border_width(widget, 0, 3);
    menubutton_widget_set_border_color(widget, 0, border0);
    if (focused_border)
        menubutton_widget_set_border_color(widget, 1, kWhite);
}

} // namespace

// Uses the same border width as menu_style_box, with different values for the background and
// border colours.
void menu_style_box_translucent(widget_t *widget)
{
    box_widget_set_bg_color(widget, 0x60000000);
    box_widget_set_border_width(widget, 3);
    box_widget_set_border_color(widget, 0x60333333);
}

void menu_style_box(widget_t *widget)
{
    box_widget_set_bg_color(widget, kBlack);
    box_widget_set_border_width(widget, 3);
    box_widget_set_border_color(widget, kGrey);
}

void menu_style_label(widget_t *widget)
{
    label_widget_set_bg_color(widget, kBlack);
    label_widget_set_border_width(widget, 3);
    label_widget_set_border_color(widget, kGrey);
}

void menu_style_button(widget_t *widget)
{
    button_widget_set_bg_color(widget, 0, kBlack);
    button_widget_set_bg_color(widget, 1, kGreen);
    button_widget_set_border_width(widget, 0, 3);
    button_widget_set_border_color(widget, 0, kGrey);
    button_widget_set_border_color(widget, 1, kWhite);
}

void menu_style_menubutton(widget_t *widget) { menubutton_look(widget, kBlack, kGrey, true); }

void menu_style_menubutton_light(widget_t *widget) { menubutton_look(widget, kWhite, kGrey, true); }

// The outline keeps its white border when focused.
void menu_style_menubutton_outline(widget_t *widget) { menubutton_look(widget, 0x00000000, kWhite, false); }
