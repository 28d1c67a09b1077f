// The menus inside kt9_app on the simulator, driven through the event pipe
// and the control channel as a user at the unit would: the main menu's
// Input section switches the input (configuration, FPGA input register,
// "toggle off disabled"), the edit page of the waveform switches it on and
// sets its size, "Active Filters" clears what was switched on, holding a
// back item closes the menus, and a card pulled after the menus closed over
// a browser brings no screen back. Panel pictures go to the gallery
// directory for review.
#include <gtest/gtest.h>

#include <string>

#include "driven_app.h"

namespace
{

class menus_process_test : public ::testing::Test, protected driven_app
{
protected:
    void SetUp() override { start(); }
    // The line of `name` in the "features" answer, without its name.
    std::string feature_value(const std::string &kind, const std::string &name)
    {
        const std::string answer = session().ask("features");
        const std::string key = kind + " " + name + " ";
        const size_t at = answer.find(key);
        if (at == std::string::npos)
            return "";
        return answer.substr(at + key.size(), answer.find('\n', at) - at - key.size());
    }
    // Until the function's line starts with `value` ("value 1").
    void function_is(const std::string &name, const std::string &value)
    {
        require(session().until([&] { return feature_value("function", name).rfind(value, 0) == 0; }),
                name + " " + value + ", not " + feature_value("function", name));
    }
    int fpga_reg(int reg) { return session().fpga_register(reg); }
    void keep_picture(const std::string &name) { driven_app::keep_picture(name, KT9_GALLERY_DIR); }
    // The wheel pushed on Tools > Focus Assist, the lock switched on 100 ms
    // later, the wheel let go after `locked_ms` more, then the lock off;
    // nothing may have come of it.
    void push_across_the_lock(int locked_ms)
    {
        input("release");
        controller("main_menu");
        input("scroll-right", 2); // Tools
        input("release");         // focus assist
        input("push");
        idle(100);
        session().ask("lock 1");
        wait_log("lock-ctrl: locked\n");
        idle(locked_ms);
        input("release");
        session().ask("lock 0");
        wait_log("lock-ctrl: unlocked\n");
        EXPECT_EQ(session().log_count("menu: set active controller: edit_menu"), 0) << session().log();
    }
};

TEST_F(menus_process_test, InputEditPageActiveFiltersAndHoldToClose)
{
    // Scenario: the Input section.
    input("release");
    controller("main_menu");
    keep_picture("menus-main-top.png");
    input("release"); // into Input: input_sdi
    keep_picture("menus-main-input.png");
    // HDMI is the input of a fresh unit.
    function_is("input_hdmi", "value 1");
    const int hdmi_code = fpga_reg(0x00);
    input("release");
    function_is("input_sdi", "value 1");
    function_is("input_hdmi", "value 0");
    EXPECT_NE(fpga_reg(0x00), hdmi_code) << "the FPGA's input changed";
    input("release"); // the input that is on stays on
    wait_log("menu-tree: function toggle off disabled\n");
    function_is("input_sdi", "value 1");
    cnf_with({"opt.input.sdi_on: 1", "opt.input.hdmi_on: 0"});

    // Scenario: the waveform's edit page.
    input("scroll-left", 8); // the column's back item
    input("release");        // to the Input section
    input("scroll-right");   // Scopes
    input("release");        // waveform
    input("release");        // its edit page, the switch focused
    controller("edit_menu");
    input("release");
    function_is("waveform", "value 1");
    input("scroll-right", 2); // Size
    input("release");         // edit it
    input("scroll-right", 2); // full_width -> full_width_tall -> full_screen
    input("release");
    feature("property waveform_size 'full_screen'");
    keep_picture("menus-edit-waveform.png");

    // The store thread saves 2 s after the change.
    cnf_with({"opt.scope.waveform.size: 'full_screen'"});

    // Scenario: Active Filters. Zebra 1 and false colour on as well.
    input("scroll-left", 8);
    input("release");         // back to the main menu, on the waveform
    input("scroll-left", 8);  // the column's back item
    input("release");         // Scopes
    input("scroll-right");    // Tools
    input("release");         // focus assist
    input("scroll-right", 2); // false colour
    input("release");
    input("release"); // its switch
    function_is("false_color", "value 1");
    input("scroll-left", 8);
    input("release");
    input("scroll-right"); // zebra 1
    input("release");
    input("release");
    function_is("zebra1", "value 1");
    EXPECT_NE(fpga_reg(0x41) & 0x01, 0) << "zebra 1 in the FPGA";
    input("scroll-left", 8);
    input("release");
    input("scroll-left", 12);
    input("release");         // Tools
    input("scroll-right", 4); // Settings
    input("release");         // "Active Filters"
    input("release");
    controller("activefunc");
    keep_picture("menus-active-filters.png");
    input("release"); // Clear
    wait_log("sysmsg: info set: 'Clearing filters...': ''\n");
    function_is("waveform", "value 0");
    function_is("zebra1", "value 0");
    function_is("false_color", "value 0");
    EXPECT_EQ(fpga_reg(0x41) & 0x01, 0);
    message_gone();

    // Scenario: holding a back item closes the menus.
    input("scroll-left", 3);
    input("push");
    idle(1200);
    input("release");
    wait_log("menu: moved to state: off\n");
    EXPECT_EQ(stop(), 0);
}

// The lock switched on while the wheel is held on a menu point: the hold
// does nothing under the lock, and after unlocking a click is a click.
TEST_F(menus_process_test, AHoldTheLockCameInOnDoesNothing)
{
    push_across_the_lock(1200);
    keep_picture("menus-hold-under-lock.png");

    // A click opens the point's edit page, and no hold follows it.
    press();
    controller("edit_menu");
    idle(1200);
    EXPECT_EQ(session().log_count("menu: set active controller: edit_menu"), 1) << session().log();
    EXPECT_EQ(stop(), 0);
}

// A short press the lock came in on and went off again: neither a hold
// after the unlock, nor a wheel that turns nothing until the next push.
TEST_F(menus_process_test, AShortPressTheLockCrossedLeavesTheWheelWorking)
{
    push_across_the_lock(100);
    idle(1200);
    EXPECT_EQ(session().log_count("menu: set active controller: edit_menu"), 0) << session().log();

    input("scroll-right", 2); // false colour
    press();                  // its edit page, the switch focused
    controller("edit_menu");
    press();
    function_is("false_color", "value 1");
    function_is("focus_assist", "value 0");
    EXPECT_EQ(stop(), 0);
}

// The browser of Image Capture's "Save Location" left open when the menus
// close: pulling the card afterwards puts no menu back on the screen, and
// the menus stay off.
TEST_F(menus_process_test, ACardPulledAfterTheMenusClosedBringsNoScreenBack)
{
    insert_card();
    input("release");
    controller("main_menu");
    input("scroll-right", 2); // Tools
    input("release");         // focus assist
    input("scroll-right", 9); // image capture
    input("release");
    controller("edit_menu");
    input("scroll-right"); // Save Location
    input("release");
    controller("nodebrowse_menu");
    keep_picture("menus-capture-browser.png");
    input("touch-1");
    wait_log("menu: moved to state: off\n");
    const int shown_before = session().log_count("menu: set active controller: ");
    remove_card();
    idle(1000);
    keep_picture("menus-capture-card-pulled.png");
    EXPECT_EQ(session().log_count("menu: set active controller: "), shown_before) << session().log();
    panel_shot shot;
    require(session().screenshot("/tmp/pulled.png", &shot), "a screenshot");
    // No title banner over the picture: its top band is the camera's.
    EXPECT_EQ(shot.count(0, 0, shot.w, 40, 0xffffff, 60), 0);
    EXPECT_EQ(stop(), 0);
}

} // namespace
