// The menu screens of the GUI toolkit (node browser, on-screen keyboard,
// save dialog) registered with the menu framework on a simulated monitor
// of 1280 x 800: the flash mounted with its look stores, timer tasks, the
// responder stack, dialogs, the display font and a skin of generated
// pictures. A recording screen "caller" stands for the menu that opens
// them and is made active again when they end; input goes through the
// framework's responder as the main loop hands it on.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/menu/keyboard_menu.h"
#include "app/menu/menu.h"
#include "app/menu/nodebrowse_menu.h"
#include "app/menu/save_menu.h"
#include "app/ui/confirm_ctrl.h"
#include "widgets_fixture.h"

class menu_screens_fixture : public widgets_fixture
{
protected:
    menu_screens_fixture();
    ~menu_screens_fixture() override;

    // Makes `uid` the active screen with the menus on.
    void open(const char *uid);
    // One input event, stamped with the clock; what the responders made of
    // it (0 handled or passed on to no one, -1 failure).
    int offer(enum event_type type);
    // A press of the wheel: push, then release.
    void press();
    void scroll(enum event_type type, int times);
    // Lets `ms` pass in 5 ms steps, running the due tasks at each.
    void wait_ms(int ms);

    // The shown widgets of `w` x `h` (any size when 0), top to bottom, then
    // left to right.
    static std::vector<widget_t *> shown(int w, int h);
    static widget_t *focused_of(const std::vector<widget_t *> &widgets);
    static int x_of(widget_t *w) { return w ? w->x : -1; }
    static int y_of(widget_t *w) { return w ? w->y : -1; }

    // The display font and the generated pictures, kept while the test
    // runs.
    static font_t *font(int size);
    image_t *picture(const std::string &name);

    // The caller's calls ("caller.show", "caller.hide") since the last look.
    static std::vector<std::string> caller_calls();

    keyboard_menu_skin keyboard_skin_{};
    nodebrowse_menu_skin browser_skin_{};
    save_menu_skin save_skin_{};

private:
    std::map<std::string, image_t *> pictures_;
    confirm_ctrl_resources confirm_res_{};
    menu_skin_t menu_skin_{};
};
