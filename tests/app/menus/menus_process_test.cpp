// The menus inside kt9_app on the simulator, driven through the event pipe
// and the control channel as a user at the unit would: the main menu's
// Input section switches the input (configuration, FPGA input register,
// "toggle off disabled"), the edit page of the waveform switches it on and
// sets its size, "Active Filters" clears what was switched on, and holding
// a back item closes the menus. Panel pictures go to the gallery directory
// for review.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "app_session.h"

namespace
{

class menus_process_test : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(app_.start({"--console", "--nofadeout", "--debug"})) << app_.log(); }
    void TearDown() override
    {
        if (app_.running())
            app_.stop();
    }
    static void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    // One event; a pause lets the main loop take it before the next.
    void input(const std::string &name, int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            ASSERT_TRUE(app_.event(name)) << name;
            pause(250);
        }
    }
    // The line of `name` in the "features" answer, without its name.
    std::string feature(const std::string &kind, const std::string &name)
    {
        const std::string answer = app_.ask("features");
        const std::string key = kind + " " + name + " ";
        const size_t at = answer.find(key);
        if (at == std::string::npos)
            return "";
        return answer.substr(at + key.size(), answer.find('\n', at) - at - key.size());
    }
    // Waits until the function's line starts with `value`.
    bool function_becomes(const std::string &name, const std::string &value)
    {
        for (int i = 0; i < 200; ++i) {
            if (feature("function", name).rfind(value, 0) == 0)
                return true;
            pause(50);
        }
        return false;
    }
    int fpga_reg(int reg)
    {
        const std::string answer = app_.ask("fpga regs");
        char key[16];
        std::snprintf(key, sizeof key, "%02x:", reg & 0xf0);
        const size_t row = answer.find(key);
        if (row == std::string::npos)
            return -1;
        const std::string line = answer.substr(row, answer.find('\n', row) - row);
        const size_t col = 4 + 3 * size_t(reg & 0x0f);
        return col + 2 <= line.size() ? std::stoi(line.substr(col, 2), nullptr, 16) : -1;
    }
    void keep_picture(const std::string &name)
    {
        panel_shot shot;
        ASSERT_TRUE(app_.screenshot("/tmp/" + name, &shot));
        std::filesystem::create_directories(KT9_GALLERY_DIR);
        std::filesystem::copy_file(app_.host("/tmp/" + name), std::string(KT9_GALLERY_DIR) + "/" + name,
                                   std::filesystem::copy_options::overwrite_existing);
    }

    app_session app_;
};

TEST_F(menus_process_test, InputEditPageActiveFiltersAndHoldToClose)
{
    // Scenario: the Input section.
    input("release");
    ASSERT_TRUE(app_.wait_for_log("menu: set active controller: main_menu\n")) << app_.log();
    keep_picture("menus-main-top.png");
    input("release"); // into Input: input_sdi
    keep_picture("menus-main-input.png");
    // HDMI is the input of a fresh unit.
    ASSERT_TRUE(function_becomes("input_hdmi", "value 1")) << feature("function", "input_hdmi");
    const int hdmi_code = fpga_reg(0x00);
    input("release");
    ASSERT_TRUE(function_becomes("input_sdi", "value 1")) << app_.log();
    EXPECT_TRUE(function_becomes("input_hdmi", "value 0"));
    EXPECT_NE(fpga_reg(0x00), hdmi_code) << "the FPGA's input changed";
    input("release"); // the input that is on stays on
    EXPECT_TRUE(app_.wait_for_log("menu-tree: function toggle off disabled\n"));
    EXPECT_TRUE(function_becomes("input_sdi", "value 1"));
    std::string cnf;
    for (int i = 0; i < 100; ++i) {
        cnf = app_.read_unit_file("/media/flash/kt9.cnf");
        if (cnf.find("opt.input.sdi_on: 1") != std::string::npos)
            break;
        pause(100);
    }
    EXPECT_NE(cnf.find("opt.input.sdi_on: 1"), std::string::npos) << cnf;
    EXPECT_NE(cnf.find("opt.input.hdmi_on: 0"), std::string::npos);

    // Scenario: the waveform's edit page.
    input("scroll-left", 8); // the column's back item
    input("release");        // to the Input section
    input("scroll-right");   // Scopes
    input("release");        // waveform
    input("release");        // its edit page, the switch focused
    ASSERT_TRUE(app_.wait_for_log("menu: set active controller: edit_menu\n")) << app_.log();
    input("release");
    ASSERT_TRUE(function_becomes("waveform", "value 1"));
    input("scroll-right", 2); // Size
    input("release");         // edit it
    input("scroll-right", 2); // full_width -> full_width_tall -> full_screen
    input("release");
    for (int i = 0; i < 100 && feature("property", "waveform_size") != "'full_screen'"; ++i)
        pause(50);
    EXPECT_EQ(feature("property", "waveform_size"), "'full_screen'");
    keep_picture("menus-edit-waveform.png");

    // The store thread saves within about 2 s.
    for (int i = 0; i < 100; ++i) {
        cnf = app_.read_unit_file("/media/flash/kt9.cnf");
        if (cnf.find("full_screen") != std::string::npos)
            break;
        pause(100);
    }
    EXPECT_NE(cnf.find("full_screen"), std::string::npos) << cnf;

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
    ASSERT_TRUE(function_becomes("false_color", "value 1"));
    input("scroll-left", 8);
    input("release");
    input("scroll-right"); // zebra 1
    input("release");
    input("release");
    ASSERT_TRUE(function_becomes("zebra1", "value 1"));
    EXPECT_NE(fpga_reg(0x41) & 0x01, 0) << "zebra 1 in the FPGA";
    input("scroll-left", 8);
    input("release");
    input("scroll-left", 12);
    input("release");         // Tools
    input("scroll-right", 4); // Settings
    input("release");         // "Active Filters"
    input("release");
    ASSERT_TRUE(app_.wait_for_log("menu: set active controller: activefunc\n")) << app_.log();
    keep_picture("menus-active-filters.png");
    input("release"); // Clear
    ASSERT_TRUE(app_.wait_for_log("sysmsg: info set: 'Clearing filters...': ''\n"));
    EXPECT_TRUE(function_becomes("waveform", "value 0"));
    EXPECT_TRUE(function_becomes("zebra1", "value 0"));
    EXPECT_TRUE(function_becomes("false_color", "value 0"));
    EXPECT_EQ(fpga_reg(0x41) & 0x01, 0);
    pause(1000);

    // Scenario: holding a back item closes the menus.
    input("scroll-left", 3);
    ASSERT_TRUE(app_.event("push"));
    pause(1200);
    ASSERT_TRUE(app_.event("release"));
    EXPECT_TRUE(app_.wait_for_log("menu: moved to state: off\n")) << app_.log();
}

} // namespace
