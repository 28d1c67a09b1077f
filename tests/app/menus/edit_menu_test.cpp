// The edit page on the simulated monitor: which items a function's page
// shows and where, how they follow the property rows' shown-if predicates,
// stepping a choice, the back item (press and hold) and smart-key
// assignment entered from the main menu or from "New Smart Key".
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/bindings/smart_keys.h"
#include "app/menus/edit_menu.h"
#include "app/menus/main_menu.h"
#include "app/menus/menus_toggle.h"
#include "menus_fixture.h"
#include "smart_menu_stub.h"

namespace
{

std::vector<std::string> calls;
void set_mode(int mode) { calls.push_back("mode " + std::to_string(mode)); }
void target(const smart_link_t *link) { calls.push_back(std::string("target ") + (link ? link->func->name : "-")); }
void flash(int index) { calls.push_back("flash " + std::to_string(index)); }
void page(int) {}
void highlight(int, int) {}
void nothing() {}
// The key-binding model bound a key.
void bound(int index)
{
    if (index >= 0)
        calls.push_back("assign " + std::to_string(index) + " " + smart_key_link(index)->func->name);
}
void sunhood(int) {}
const smart_screen_t kSmart = {nothing, nothing, set_mode, target, highlight, flash, page, smart_menu_stub_key,
                               nothing, bound,   nothing,  sunhood};

class edit_menu_test : public menus_fixture
{
protected:
    ~edit_menu_test() override
    {
        menu_unregister_controller(&smart_menu_stub);
        smart_screen_set(nullptr);
        smart_keys_uninit();
    }
    // The edit page of one function, opened as the main menu would.
    void edit(const char *func)
    {
        ref_ = {TREE_COMPONENT_FUNC, func};
        row_ = {TREE_ROW_COMPONENT, &ref_, nullptr, 0};
        edit_menu_set_subject(&row_);
        menu_controller_open_on("edit_menu");
        ASSERT_EQ(active_uid(), "edit_menu");
    }
    std::vector<std::string> shown()
    {
        std::vector<std::string> labels;
        for (const edit_menu_item_view &v : edit_menu_shown_items())
            labels.push_back(v.label);
        return labels;
    }
    int set(const char *func, const char *prop, const char *value)
    {
        comp_prop_val_t v{};
        v.is_string = 1;
        v.string = value;
        return compctrl_set_prop_val(compctrl_find_func_prop(compctrl_find_func(func), prop), &v);
    }
    std::string value(const char *func, const char *prop)
    {
        comp_prop_val_t v{};
        compctrl_get_prop_val(compctrl_find_func_prop(compctrl_find_func(func), prop), &v);
        return v.is_string && v.string ? v.string : std::to_string(v.integer);
    }

    tree_component_ref_t ref_{};
    tree_row_t row_{};
};

TEST_F(edit_menu_test, WaveformPageFollowsItsSize)
{
    start();
    edit("waveform");
    EXPECT_EQ(value("waveform", "waveform_size"), "full_width");
    EXPECT_EQ(shown(), (std::vector<std::string>{"back", "on/off", "Style", "Size", "Opacity", "New Smart Key"}));
    ASSERT_EQ(set("waveform", "waveform_size", "full_screen"), 0);
    EXPECT_EQ(shown(), (std::vector<std::string>{"back", "on/off", "Style", "Size", "Intensity", "Resolution", "Scale",
                                                 "New Smart Key"}));
    ASSERT_EQ(set("waveform", "waveform_size", "small"), 0);
    EXPECT_EQ(shown(),
              (std::vector<std::string>{"back", "on/off", "Style", "Size", "Location", "Opacity", "New Smart Key"}));
}

TEST_F(edit_menu_test, ItemsStandInOneColumnWithoutGaps)
{
    start();
    ASSERT_EQ(set("waveform", "waveform_size", "full_screen"), 0);
    edit("waveform");
    const std::vector<edit_menu_item_view> items = edit_menu_shown_items();
    ASSERT_EQ(items.size(), 8u);
    EXPECT_EQ(std::make_pair(items[0].x, items[0].y), std::make_pair(524, 49)) << "back";
    EXPECT_EQ(std::make_pair(items[1].x, items[1].y), std::make_pair(644, 49)) << "on/off";
    int y = 95;
    for (size_t i = 2; i + 1 < items.size(); ++i) {
        EXPECT_EQ(items[i].y, y) << items[i].label;
        EXPECT_EQ(items[i].x, 524 - 25) << items[i].label << " (choice and slider rows stand 25 px out)";
        y += items[i].h + 10;
    }
    EXPECT_EQ(std::make_pair(items.back().x, items.back().y), std::make_pair(524, 700)) << "New Smart Key";
}

TEST_F(edit_menu_test, ChoiceStepsWrapAndSetTheKey)
{
    start();
    const comp_prop_t *style = compctrl_find_func_prop(compctrl_find_func("waveform"), "waveform_style");
    const auto *sel = static_cast<const comp_select_t *>(style->constraint);
    ASSERT_GE(sel->count, 2);
    ASSERT_EQ(set("waveform", "waveform_style", sel->options[0].key), 0);
    edit("waveform");
    scroll(1);            // from the switch to Style
    offer(EVENT_RELEASE); // edit the choice
    std::vector<std::string> seen;
    for (int i = 0; i < sel->count; ++i) {
        scroll(-1);
        seen.push_back(value("waveform", "waveform_style"));
    }
    std::vector<std::string> expected;
    for (int i = sel->count - 1; i >= 0; --i)
        expected.push_back(sel->options[i].key);
    EXPECT_EQ(seen, expected) << "back from the first option to the last, then down to the first";
    scroll(1);
    EXPECT_EQ(value("waveform", "waveform_style"), sel->options[1].key);

    // A stored value that is none of the options shows the first and steps
    // to the first.
    ASSERT_EQ(set("waveform", "waveform_style", "no-such-style"), 0);
    scroll(1);
    EXPECT_EQ(value("waveform", "waveform_style"), sel->options[0].key);
}

TEST_F(edit_menu_test, BackReturnsOrClosesWhenHeld)
{
    start();
    edit("waveform");
    scroll(-5);
    press();
    EXPECT_EQ(active_uid(), "main_menu");
    edit("waveform");
    scroll(-5);
    offer(EVENT_PUSH);
    wait_ms(900, 15);
    EXPECT_EQ(menu_state_name(), "off");
}

TEST_F(edit_menu_test, AssignmentReturnsWhereItWasEntered)
{
    start();
    smart_screen_set(&kSmart);
    menu_register_controller(&smart_menu_stub);
    smart_keys_init();

    // From the main menu's hold: a wheel release goes back to the main menu.
    edit("waveform");
    menu_controller_set_skassign_mode("edit_menu");
    offer(EVENT_RELEASE);
    EXPECT_EQ(active_uid(), "main_menu");

    // From "New Smart Key": the release goes back to the page; a key binds.
    edit("waveform");
    scroll(20);
    press();
    ASSERT_EQ(shown(), (std::vector<std::string>{"Style", "Size", "Opacity"})) << "assignment shows the properties";
    offer(EVENT_RELEASE);
    EXPECT_EQ(active_uid(), "edit_menu");
    EXPECT_EQ(shown().back(), "New Smart Key");
    press();
    calls.clear();
    offer(EVENT_BUTTON_2_PRESS);
    offer(EVENT_BUTTON_2_RELEASE);
    EXPECT_EQ(calls, (std::vector<std::string>{"assign 1 waveform", "target waveform", "mode 0", "flash 1"}));
    EXPECT_EQ(active_uid(), "smart");
}

TEST_F(edit_menu_test, HorizonPageFollowsItsLayoutRow)
{
    start();
    edit("horizon_indicator");
    const std::vector<std::string> items = shown();
    ASSERT_GE(items.size(), 6u);
    EXPECT_EQ(items[items.size() - 2], "Set Zero");
    EXPECT_EQ(items.back(), "New Smart Key");
}

TEST_F(edit_menu_test, SwitchHonoursToggleOffDisabled)
{
    start();
    edit("input_sdi");
    ASSERT_EQ(switch_func("input_sdi", 1), 0);
    recorder.calls.clear();
    press(); // the switch has the focus
    EXPECT_TRUE(log_.has("menu-edit: function toggle off disabled\n"));
    EXPECT_EQ(onoff("input_sdi"), 1);
    edit("waveform");
    ASSERT_EQ(switch_func("waveform", 0), 0);
    press();
    EXPECT_EQ(onoff("waveform"), 1);
    press();
    EXPECT_EQ(onoff("waveform"), 0);

    // No function to switch is told apart from a state that cannot be read.
    EXPECT_EQ(menus_toggle_func(nullptr, "menu-edit"), -1);
    EXPECT_TRUE(log_.has("menu-edit: failed to get function\n"));
    EXPECT_FALSE(log_.has("menu-edit: failed to get function state\n"));
}

} // namespace

namespace
{

// A function whose only property is an unlabelled select shows its options
// as a list, filtered by panel; choosing one stores its key.
TEST_F(edit_menu_test, UnlabelledSelectIsAListOfTheModelsOptions)
{
    struct panel_case {
        hw_model model;
        std::vector<std::string> shown;
    };
    const panel_case cases[] = {{HW_MODEL_SB, {"back", "Native", "Rec 709"}},
                                {HW_MODEL_OLED, {"back", "Rec 709", "DCI P3", "Rec 601 NTSC"}}};
    for (const panel_case &c : cases) {
        SCOPED_TRACE(c.model);
        stop();
        start(c.model);
        edit("colorspace");
        EXPECT_EQ(shown(), c.shown);
    }
    // On the OLED panel the focus starts on the first option; the next is
    // DCI P3.
    scroll(1);
    press();
    EXPECT_EQ(value("colorspace", "colorspace"), "dci_p3");
}

} // namespace
