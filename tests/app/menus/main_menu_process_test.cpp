// The main menu inside kt9_app on the simulator as the panel model and the
// card shape it: Settings offers the rows of the panel the unit reports, and
// the card's folders page in Browse once there are more than fit.
#include <gtest/gtest.h>

#include <string>

#include "driven_app.h"
#include "look_files.h"

namespace
{

// From Input, the section the main menu opens on.
constexpr int kToSettings = 6, kToLook = 3;

// Settings in column order: Active Filters, then on an OLED panel Sunhood
// Mode and Display Brightness, on SB Backlight; then Hand Detection and
// Help Tips on both. So the fourth row opens Hand Detection's page on OLED
// and Help Tips' on SB, whose switch (focused) turns it off: both are on in
// a fresh unit.
TEST(main_menu_process_test, SettingsFollowThePanelModel)
{
    struct model_case {
        const char *panel;
        const char *switched_off, *left_on;
    };
    for (const model_case &c :
         {model_case{"oled", "prox_sensor", "help_tips"}, model_case{"sb", "help_tips", "prox_sensor"}}) {
        SCOPED_TRACE(c.panel);
        driven_app app;
        app.session().write_unit_file("/.sim/msp430.conf", std::string("panel ") + c.panel + "\n");
        app.start();
        app.feature("function " + std::string(c.switched_off) + " value 1 state on");
        app.input("release");
        app.controller("main_menu");
        app.input("scroll-right", kToSettings);
        app.input("release"); // Active Filters
        app.keep_picture(std::string("menus-settings-") + c.panel + ".png", KT9_GALLERY_DIR);
        app.input("scroll-right", 3);
        app.input("release");
        app.controller("edit_menu");
        app.input("release");
        app.feature("function " + std::string(c.switched_off) + " value 0 state off");
        app.feature("function " + std::string(c.left_on) + " value 1 state on");
        EXPECT_EQ(app.stop(), 0);
    }
}

// Root and eight folders are nine options: Browse shows five a page with
// "Page 1 of 2"; the pager turns to the second page, whose folders open.
TEST(main_menu_process_test, CardFoldersPageInBrowse)
{
    driven_app app;
    for (int i = 1; i <= 8; ++i)
        app.card_file("Folder" + std::to_string(i) + "/Look" + std::to_string(i) + ".cube", cube_text(9, 0.5));
    app.start();
    app.insert_card();
    app.input("release");
    app.controller("main_menu");
    app.input("scroll-right", kToLook);
    app.input("release");         // Browse
    app.input("release");         // Log Correction
    app.input("scroll-right", 3); // Root
    app.keep_picture("menus-main-browse.png", KT9_GALLERY_DIR);
    // Folder1 to Folder4, then the pager: the second page's folders are
    // passed over until it turns.
    app.input("scroll-right", 5);
    app.input("release");
    app.input("scroll-right");
    app.input("release");
    app.keep_picture("menus-main-browse-page2.png", KT9_GALLERY_DIR);
    app.input("scroll-left", 2); // Folder7
    EXPECT_EQ(app.session().log().find("menu: set active controller: lookload_menu"), std::string::npos)
        << "no folder opened on the way";
    app.input("release");
    app.controller("lookload_menu");
    app.input("release"); // its look
    app.wait_log("lookstore-ctrl: loading look: sdcard/Folder7/Look7.cube");
    app.cnf_with({"look.screen.path: 'sdcard/Folder7/Look7.cube'"});
    EXPECT_EQ(app.stop(), 0);
}

} // namespace
