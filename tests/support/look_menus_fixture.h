// The look menus' world: look control on a simulated monitor
// (looks_fixture) with the menu framework, the node browser, the keyboard
// and the save dialog, the grade and look editors registered with skins of
// the generated pictures, the look load menu and the smart-key menu beside
// it, and a recording "main_menu". Input goes through
// the responder stack as the main loop hands it on; dialogs are read back
// as the user would see them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/menu/keyboard_menu.h"
#include "app/menu/menu.h"
#include "app/menu/nodebrowse_menu.h"
#include "app/menu/save_menu.h"
#include "app/menus/menu_gradeedit.h"
#include "app/menus/menu_lookedit.h"
#include "app/menus/menu_lookload.h"
#include "app/smartkeys/menu_smart.h"
#include "looks_fixture.h"

class look_menus_fixture : public looks_fixture
{
protected:
    look_menus_fixture();
    ~look_menus_fixture() override;

    // One input event through the responders, stamped with the clock.
    int offer(enum event_type type);
    // A press of the wheel: push, then release.
    void press();
    // Scrolls apart enough that each one is one step.
    void scroll(enum event_type type, int times = 1);
    // Lets `ms` pass in 5 ms steps, running the due tasks at each.
    void wait_ms(int ms);

    // The shown widgets of `w` x `h` (any size when 0), top to bottom, then
    // left to right; the focused one among them.
    static std::vector<widget_t *> shown(int w, int h);
    static widget_t *focused_of(const std::vector<widget_t *> &widgets);

    // The dialog on screen: "Title: message", or "" for none; and its
    // answer by option index (moving the selection, then push and release).
    static std::string dialog();
    void answer(int option);

    // "main_menu" shows and hides since the last look.
    static std::vector<std::string> main_calls();

    image_t *picture(const std::string &name);
    // The SD card in or out, with its mount and the listeners told.
    void insert_card();
    void remove_card();

    gradeedit_skin_t grade_skin_{};
    lookedit_skin_t lookedit_skin_{};
    lookload_skin_t lookload_skin_{};
    smart_skin_t smart_skin_{};
    keyboard_menu_skin keyboard_skin_{};
    nodebrowse_menu_skin browser_skin_{};
    save_menu_skin save_skin_{};

private:
    std::map<std::string, image_t *> pictures_;
    menu_skin_t menu_skin_{};
    menu_config_t config_{};
};
