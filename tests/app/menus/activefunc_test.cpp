// "Active Filters" on the simulated monitor: what it lists, Clear over
// several functions while every listener refills, the limit of thirteen
// entries, changes while it is shown, and the way back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/menus/activefunc.h"
#include "app/menus/main_menu.h"
#include "menu_input.h"
#include "menus_fixture.h"
#include "widget_probe.h"

namespace
{

// Fixture for the Active Filters page. `only` sets which functions are on, `open` shows the page,
// and `labels` reads the listed entries in order.
class activefunc_test : public menus_fixture
{
protected:
    // Everything off, then `names` on.
    void only(std::initializer_list<const char *> names)
    {
        // The active functions are copied out and the list is destroyed before any is switched
        // off, so nothing changes while the list is walked. With no list returned, nothing is
        // switched off and only `names` are switched on.
        if (linked_list_t *active = compctrl_get_active_funcs()) {
            std::vector<const comp_func_t *> on;
            for (linked_node_t *n = active->head; n; n = n->next)
                on.push_back(static_cast<const comp_func_t *>(n->data));
            linked_list_destroy(active);
            for (const comp_func_t *f : on)
                compctrl_set_func_onoff(f, 0);
        }
        // ASSERT in a void helper leaves only the helper, not the test. The failing name is
        // streamed into the message.
        for (const char *name : names)
            ASSERT_EQ(switch_func(name, 1), 0) << name;
    }
    void open()
    {
        menu_controller_open_on("activefunc");
        ASSERT_EQ(active_uid(), "activefunc");
    }
    std::vector<std::string> labels()
    {
        std::vector<std::string> out;
        for (const activefunc_entry_view &e : activefunc_entries())
            out.push_back(e.label);
        return out;
    }
};

TEST_F(activefunc_test, SetUpFunctionsAreNotListed)
{
    start();
    // These three are on, yet the page is expected to list none of them.
    only({"prox_sensor", "input_hdmi", "output_sdi"});
    open();
    EXPECT_EQ(labels(), std::vector<std::string>{});
}

TEST_F(activefunc_test, ClearSwitchesTheSelectedOffAndKeepsTheDeselected)
{
    start();
    only({"waveform", "zebra1", "false_color"});
    open();
    const std::vector<std::string> listed = labels();
    ASSERT_EQ(listed.size(), 3u);
    // Focus starts on Clear; the first entry follows it. Deselect it.
    scroll(1);
    press();
    ASSERT_FALSE(activefunc_entries()[0].selected);
    scroll(-1);
    press(); // Clear
    EXPECT_TRUE(log_.has("sysmsg: info set: 'Clearing filters...': ''\n"));
    // 495 ms plus the next 10 ms brackets the 500 ms delay: nothing may change before it, and
    // Clear must have acted by 505 ms.
    wait_ms(495);
    EXPECT_EQ(onoff("zebra1") + onoff("false_color") + onoff("waveform"), 3) << "nothing before 500 ms";
    wait_ms(10);
    EXPECT_EQ(onoff("waveform"), 1) << "the deselected entry stays";
    EXPECT_EQ(onoff("zebra1"), 0);
    EXPECT_EQ(onoff("false_color"), 0);
    // The deselected first entry is the only function left on, so it is the only label, selected
    // again.
    EXPECT_EQ(labels(), std::vector<std::string>{listed[0]}) << "filled again once, all selected";
    EXPECT_TRUE(activefunc_entries()[0].selected);
    EXPECT_TRUE(sysmsg_is_pending() || sysmsg_is_active());
    // 505 + 250 = 755 ms after the press, just past the 750 ms at which the message must be gone.
    wait_ms(250);
    EXPECT_FALSE(sysmsg_is_pending() || sysmsg_is_active()) << "the message goes 750 ms after the press";
}

TEST_F(activefunc_test, ChangesWhileShownAppearAtOnce)
{
    start();
    only({"zebra1"});
    open();
    EXPECT_EQ(labels().size(), 1u);
    ASSERT_EQ(switch_func("zebra2", 1), 0);
    EXPECT_EQ(labels().size(), 2u);
}

TEST_F(activefunc_test, NoMoreThanThirteenEntries)
{
    start(HW_MODEL_OLED);
    only({});
    // Every toggleable function except the `input_` ones is switched on, to push the list past the
    // limit.
    for (int i = 0; i < compctrl_catalog.func_count; ++i) {
        const comp_func_t *f = compctrl_catalog.funcs[i];
        if (f->toggleable && std::string(f->name).rfind("input_", 0) != 0)
            compctrl_set_func_onoff(f, 1);
    }
    // Counts the active functions not named in the null-terminated `active_features_exclusions`.
    // The ASSERT below makes sure the 13-entry limit is really reached.
    int listed = 0;
    if (linked_list_t *active = compctrl_get_active_funcs()) {
        for (linked_node_t *n = active->head; n; n = n->next) {
            bool excluded = false;
            for (const char *const *x = active_features_exclusions; *x; ++x)
                excluded |= std::string(*x) == static_cast<const comp_func_t *>(n->data)->name;
            listed += !excluded;
        }
        linked_list_destroy(active);
    }
    ASSERT_GT(listed, 13);
    open();
    EXPECT_EQ(labels().size(), 13u);
    EXPECT_TRUE(log_.has("menu-activefeatures: too many active features to display\n"));
}

TEST_F(activefunc_test, BackFocusesItsOptionInTheMainMenu)
{
    start();
    open();
    // Five steps back from Clear is expected to land on the back item.
    scroll(-5);
    press();
    EXPECT_EQ(active_uid(), "main_menu");
    EXPECT_EQ(main_menu_focus_text(), "activefunc");
}

TEST_F(activefunc_test, NewSmartKeyStandsAtTheFootWithItsTextAt53By10)
{
    start();
    only({"zebra1"});
    open();
    const std::vector<widget_t *> buttons = menu_input_shown(232, 50);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0]->x, 524);
    EXPECT_EQ(buttons[0]->y, 700);
    const std::vector<element_t *> texts = shown_texts(buttons[0]);
    ASSERT_EQ(texts.size(), 1u);
    // x and y start at -1, so a call that writes nothing fails the 53 and 10 checks.
    int x = -1, y = -1, w = 0, h = 0;
    element_get_location(texts[0], &x, &y, &w, &h);
    EXPECT_EQ(x, 53);
    EXPECT_EQ(y, 10);
}

} // namespace
