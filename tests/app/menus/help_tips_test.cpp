// Which help tips each menu screen shows, with the tips on as a new unit
// has them: the main menu by where its focus stands and what the focused
// option's source lists, the edit page and "Active Filters" always their
// own, and every assignment the assignment's two.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/menus/edit_menu.h"
#include "app/menus/main_menu.h"
#include "app/menus/menus.h"
#include "menus_fixture.h"

namespace
{

class help_tips_test : public menus_fixture
{
protected:
    void SetUp() override { start(); }
    // The tips on the panel, by picture ("tips-settings1-1"): a tip stands
    // at its table position.
    static std::set<std::string> tips()
    {
        std::set<std::string> out;
        for (const linked_node_t *n = widgets_zorder()->head; n; n = n->next) {
            auto *w = static_cast<widget_t *>(n->data);
            if (!w->enabled)
                continue;
            for (int i = 0; i < menus_config.tip_count; ++i) {
                const menu_config_tip_t &t = menus_config.tips[i];
                if (t.x == w->x && t.y == w->y) {
                    const std::string path = t.image_path;
                    out.insert(path.substr(path.rfind('/') + 1, path.size() - path.rfind('/') - 5));
                }
            }
        }
        return out;
    }
    using names = std::set<std::string>;
};

TEST_F(help_tips_test, MainMenuByFocusAndSource)
{
    press(); // the main menu, on Input
    EXPECT_EQ(tips(), (names{"tips-settings1-1", "tips-settings1-2"})) << "the top row: how to leave";
    press(); // its first option, SDI: may go on a smart key
    EXPECT_EQ(tips(), (names{"tips-settings1-1", "tips-settings1-3", "tips-settings1-4"}));
    scroll(-10); // the column's back item: inside the source, nothing to hold
    EXPECT_EQ(tips(), (names{"tips-settings1-1", "tips-settings1-4"}));
    press();
    go_to("Guides");
    press();
    go_to("tally"); // may not go on a smart key
    EXPECT_EQ(tips(), (names{"tips-settings1-1", "tips-settings1-4"}));
    scroll(-20);
    press();
    go_to("look");
    press(); // the Look group's row, on Browse
    EXPECT_EQ(tips(), (names{"tips-settings1-1"}));
    press(); // a folder of Browse: the looks source's own three
    EXPECT_EQ(tips(), (names{"tips-settings1-1", "tips-settings1-lut1", "tips-settings1-lut2", "tips-settings1-lut3"}));
}

TEST_F(help_tips_test, EditPageAndActiveFiltersAndTheirAssignment)
{
    const tree_component_ref_t ref = {TREE_COMPONENT_FUNC, "waveform"};
    const tree_row_t row = {TREE_ROW_COMPONENT, &ref, nullptr, 0};
    edit_menu_set_subject(&row);
    menu_controller_open_on("edit_menu");
    EXPECT_EQ(tips(), (names{"tips-settings2-1", "tips-settings2-2", "tips-settings2-3"}));
    menu_controller_set_skassign_mode("edit_menu");
    EXPECT_EQ(tips(), (names{"tips-skassign-1", "tips-skassign-2"}));

    menu_controller_open_on("activefunc");
    EXPECT_EQ(tips(), (names{"tips-settings2-1", "tips-settings2-3", "tips-activefunc-3"}));
    menu_controller_set_skassign_mode("activefunc");
    EXPECT_EQ(tips(), (names{"tips-skassign-1", "tips-skassign-2"}));
}

} // namespace
