// The look editor driven with the wheel through the menu framework, on
// look control and the simulated FPGA: the node list and its focus rules,
// moving and deleting nodes (also when the look changed behind an open
// dialog), the grade editor opened from "Add Correction" with the picture
// following each step, save and export with their dialogs and files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/color/look_ctrl.h"
#include "app/color/lut_bypass.h"
#include "app/config/config_ctrl.h"
#include "app/looks/look_file.h"
#include "app/looks/lookstore_ctrl.h"
#include "app/menu/menu.h"
#include "app/menu/menu_hold.h"
#include "brenmar/base/log.h"
#include "look_files.h"
#include "look_menus_fixture.h"
#include "widget_probe.h"

namespace
{

class lookedit_test : public look_menus_fixture
{
protected:
    lookedit_test() { EXPECT_EQ(look_ctrl_init(), 0); }

    void put_on_screen(const std::vector<int> &lumas)
    {
        look_t *look = graded_look(lumas);
        look_ctrl_set_look(LOOK_TARGET_SCREEN, look);
        look_destroy(look);
    }
    void open_editor()
    {
        menu_controller_open("lookedit_menu");
        menu_move_to_state(MENU_STATE_ON);
    }
    // The node rows and "Add Correction", top to bottom.
    static std::vector<widget_t *> rows()
    {
        std::vector<widget_t *> out;
        for (widget_t *w : shown(232, 36))
            if (w->x == 524 && w->y >= 95 && w->y < 667)
                out.push_back(w);
        return out;
    }
    // The open child list.
    static std::vector<widget_t *> children()
    {
        std::vector<widget_t *> out;
        for (widget_t *w : shown(232, 36))
            if (w->x == 786)
                out.push_back(w);
        return out;
    }
    static int focused_row()
    {
        const auto r = rows();
        for (size_t i = 0; i < r.size(); i++)
            if (r[i]->focused == 1)
                return static_cast<int>(i);
        return -1;
    }
    // The screen look's overall lumas, in order.
    static std::vector<int> screen_lumas()
    {
        std::vector<int> out;
        look_t *copy = look_ctrl_copy_look(LOOK_TARGET_SCREEN);
        for (linked_node_t *n = copy->nodes->head; n; n = n->next) {
            auto *node = static_cast<look_node_t *>(n->data);
            out.push_back(node->type == LOOK_NODE_GRADE ? static_cast<look_gradenode_t *>(node->payload)->overall.luma
                                                        : -1000);
        }
        look_destroy(copy);
        return out;
    }
    // From the row `index` (focused), into its children, to child `child`.
    void to_child(int index, int child)
    {
        while (focused_row() < index)
            scroll(EVENT_SCROLL_RIGHT);
        while (focused_row() > index)
            scroll(EVENT_SCROLL_LEFT);
        press();
        scroll(EVENT_SCROLL_RIGHT, child);
    }
    void delete_row(int index)
    {
        to_child(index, 0);
        scroll(EVENT_SCROLL_RIGHT, static_cast<int>(children().size()) - 2); // "Delete" is before back
        press();
        ASSERT_EQ(dialog(), "Delete Grade?: Are you sure you would like to delete this grade?");
        answer(1);
    }
};

TEST_F(lookedit_test, TheNodeListFollowsTheLook)
{
    struct {
        std::vector<int> look;
        int delete_row;
        std::vector<int> after;
        int rows_after; // with "Add Correction" when fewer than five nodes
        int focus_after;
    } cases[] = {
        {{1, 2, 3, 4, 5}, 2, {1, 2, 4, 5}, 5, 2}, // five nodes: no "Add Correction" until one goes
        {{1, 2, 3}, 2, {1, 2}, 3, 1},             // the last one: the new last node
        {{7}, 0, {}, 1, 0},                       // the only one: "Add Correction"
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.look.size());
        put_on_screen(c.look);
        open_editor();
        const size_t n = c.look.size();
        EXPECT_EQ(rows().size(), n < 5 ? n + 1 : n);
        EXPECT_EQ(focused_row(), 0);
        to_child(0, 0);
        // Edit, Enable, Move (only with more than one node), Delete, back.
        EXPECT_EQ(children().size(), n > 1 ? 5u : 4u);
        scroll(EVENT_SCROLL_LEFT, 5);
        press(); // "Edit Grade": the grade editor
        EXPECT_EQ(shown(190, 190).size(), 1u);
        menu_controller_set_active("lookedit_menu");
        delete_row(c.delete_row);
        EXPECT_EQ(screen_lumas(), c.after);
        EXPECT_EQ(rows().size(), static_cast<size_t>(c.rows_after));
        EXPECT_EQ(focused_row(), c.focus_after);
        menu_move_to_state(MENU_STATE_OFF);
    }
}

TEST_F(lookedit_test, MoveModeSwapsNeighboursUntilTheRelease)
{
    put_on_screen({10, 20, 30});
    open_editor();
    to_child(0, 2); // "Move"
    press();
    EXPECT_EQ(rows().size(), 3u) << "no Add Correction while moving";
    scroll(EVENT_SCROLL_LEFT); // already first
    EXPECT_EQ(screen_lumas(), (std::vector<int>{10, 20, 30}));
    scroll(EVENT_SCROLL_RIGHT);
    EXPECT_EQ(screen_lumas(), (std::vector<int>{20, 10, 30}));
    EXPECT_EQ(focused_row(), 1);
    scroll(EVENT_SCROLL_RIGHT);
    scroll(EVENT_SCROLL_RIGHT); // already last
    EXPECT_EQ(screen_lumas(), (std::vector<int>{20, 30, 10}));
    offer(EVENT_RELEASE);
    EXPECT_EQ(rows().size(), 4u);
    EXPECT_EQ(focused_row(), 2);
}

TEST_F(lookedit_test, ADeleteAnsweredAfterTheLookChangedTouchesNothing)
{
    put_on_screen({10, 20});
    open_editor();
    to_child(0, 3);
    press();
    ASSERT_EQ(dialog(), "Delete Grade?: Are you sure you would like to delete this grade?");
    put_on_screen({77}); // a smart key, say: the editor reloads its copy
    answer(1);
    EXPECT_EQ(screen_lumas(), std::vector<int>{77});
    EXPECT_EQ(rows().size(), 2u);
}

TEST_F(lookedit_test, TheLookDesignerGradesThePictureLive)
{
    open_editor();
    ASSERT_EQ(rows().size(), 1u); // "Add Correction" alone
    press();
    press(); // "Open Look Designer"
    EXPECT_EQ(screen_lumas(), std::vector<int>{0});
    idle();
    EXPECT_TRUE(fpga_->screen()->bypassed_at(100, 100)) << "the curve shows the picture without the look";

    for (int i = 0; i < 3; i++)
        press();                   // the range selector: "Overall"
    scroll(EVENT_SCROLL_RIGHT, 4); // saturation, the wheel's hue and strength, luma
    press();
    std::vector<uint8_t> before = lut(FPGA_LUT_SCREEN_PRIMARY);
    for (int step = 1; step <= 3; step++) {
        scroll(EVENT_SCROLL_RIGHT);
        EXPECT_EQ(screen_lumas(), std::vector<int>{step});
        const std::vector<uint8_t> now = lut(FPGA_LUT_SCREEN_PRIMARY);
        EXPECT_NE(now, before) << "step " << step;
        before = now;
    }
    EXPECT_EQ(config_ctrl_get_int("look.screen.unsaved"), 1);
    press();
    scroll(EVENT_SCROLL_RIGHT, 2); // "Enable", back
    press();
    // Back in the editor: the grade's row, its summary, and the picture
    // whole again.
    ASSERT_EQ(rows().size(), 2u);
    EXPECT_EQ(focused_row(), 0);
    EXPECT_FALSE(shown(48, 56).empty()) << "one changed part in the summary";
    idle();
    EXPECT_FALSE(fpga_->screen()->bypassed_at(100, 100));
}

TEST_F(lookedit_test, SavingOverALookAsksFirstAndNamesANewerOne)
{
    std::string newer = look_file_with_unknown_node("Day");
    newer[4] = 2; // version 2
    for (bool is_newer : {false, true}) {
        SCOPED_TRACE(is_newer);
        write_unit_file("/media/flash/looks/created/Day.brm", is_newer ? newer : look_file_with_unknown_node("Day"));
        ASSERT_EQ(look_ctrl_load_look(LOOK_TARGET_SCREEN, "internal_created/Day.brm"), 0);
        wait_ms(5);
        if (confirm_ctrl_presented())
            answer(0); // "Unsupported Features"
        open_editor();
        for (widget_t *w : shown(232, 36))
            if (w->x == 524 && w->y == 667)
                while (focused_of(shown(232, 36)) != w)
                    scroll(EVENT_SCROLL_RIGHT);
        press(); // "Save": the dialog, with the look's own name and folder
        for (int i = 0; i < 4; i++)
            scroll(EVENT_SCROLL_RIGHT);
        press(); // its save button
        EXPECT_EQ(dialog(), is_newer ? "Replace Look?: A look with the selected name already exists. The existing "
                                       "look has been created by a newer software version and any new features "
                                       "will be lost if it is replaced. Would you like to replace the existing look?"
                                     : "Replace Look?: A look with the selected name already exists. Would you like "
                                       "to replace the existing look?");
        answer(1);
        EXPECT_EQ(dialog(), "");
        wait_ms(250);
        EXPECT_EQ(str("look.screen.path"), "internal_created/Day.brm");
        EXPECT_EQ(config_ctrl_get_int("look.screen.unsaved"), 0);
        int result = 0;
        EXPECT_EQ(lookstore_ctrl_get_look_version("internal_created/Day.brm", &result), 1);
        menu_move_to_state(MENU_STATE_OFF);
    }
}

TEST_F(lookedit_test, ExportNeedsTheCardAndWritesTheChosenFormat)
{
    put_on_screen({40});
    open_editor();
    auto to_export = [&] {
        for (int i = 0; i < 4; i++)
            scroll(EVENT_SCROLL_RIGHT);
        press();
    };
    to_export();
    EXPECT_EQ(dialog(), "SD Card Required: An SD card is required to export looks. Please insert a card and try "
                        "again.");
    answer(0);

    insert_card();
    config_ctrl_set_str("look.export_fmt", "autodesk_lustre_33");
    to_export(); // the dialog opens on that format, the card as location
    EXPECT_EQ(dialog(), "");
    // No name yet (the look was never saved): type one.
    press(); // the name row opens the keyboard
    press(); // "a"
    scroll(EVENT_SCROLL_LEFT);
    press(); // Done
    for (int i = 0; i < 5; i++)
        scroll(EVENT_SCROLL_RIGHT);
    press(); // Export
    wait_ms(250);
    EXPECT_TRUE(lookstore_ctrl_node_exists("sdcard/a.3dl"));

    // Again: the file is there now.
    to_export();
    press();
    press();
    scroll(EVENT_SCROLL_LEFT);
    press();
    for (int i = 0; i < 5; i++)
        scroll(EVENT_SCROLL_RIGHT);
    press();
    EXPECT_EQ(dialog(), "Replace File?: A file with the selected name already exists. Would you like to replace the "
                        "existing file?");
    EXPECT_EQ(confirm_ctrl_presented()->default_option, 0);

    // Replaced, and the card pulled while "Exporting look..." shows: the
    // file must not go to the unit's own folder behind the mount point.
    answer(1);
    remove_card();
    wait_ms(250);
    EXPECT_EQ(dialog(), "Look Export Failed: A file operation error occured when attempting to export the look.");
    EXPECT_FALSE(std::filesystem::exists(host("/media/sdcard/a.3dl")));
}

TEST_F(lookedit_test, SplitBypassesTheLeftHalfAndAHeldBackClosesTheMenus)
{
    put_on_screen({40});
    open_editor();
    scroll(EVENT_SCROLL_LEFT, 2); // on/off, split
    press();
    idle();
    EXPECT_EQ(lut_bypass_get_split(), 1);
    EXPECT_TRUE(fpga_->screen()->bypassed_at(100, 400));
    EXPECT_FALSE(fpga_->screen()->bypassed_at(1180, 400));
    press();
    idle();
    EXPECT_FALSE(fpga_->screen()->bypassed_at(100, 400));

    scroll(EVENT_SCROLL_LEFT); // back
    offer(EVENT_PUSH);
    wait_ms(500);
    EXPECT_FALSE(rows().empty()) << "not yet";
    wait_ms(400);
    EXPECT_TRUE(rows().empty());
    offer(EVENT_RELEASE); // swallowed: it opens nothing
    EXPECT_TRUE(main_calls().empty());
    EXPECT_TRUE(rows().empty());
}

// The back held past 300 ms when the lock comes on: the lock takes the
// release, and the next click on another row is that row's.
TEST_F(lookedit_test, ABackHoldTheLockCrossedLeavesTheNextClickItsOwn)
{
    static int locked = 0;
    menu_hold_set_lock([] { return locked; });
    put_on_screen({40});
    open_editor();
    scroll(EVENT_SCROLL_LEFT, 3); // back
    offer(EVENT_PUSH);
    wait_ms(500);
    locked = 1;
    wait_ms(30);
    menu_clear_pushed(); // as the main loop does while locked
    locked = 0;
    EXPECT_FALSE(rows().empty()) << "the editor stays";
    scroll(EVENT_SCROLL_RIGHT); // split
    press();
    idle();
    EXPECT_EQ(lut_bypass_get_split(), 1);
    menu_hold_set_lock(nullptr);
}

TEST_F(lookedit_test, SelectLookReplacesTheNodesLutOrSaysWhyNot)
{
    insert_card();
    write_unit_file("/media/sdcard/Cool.cube", cube_text(9, 0.5));
    write_unit_file("/media/sdcard/Warm.cube", cube_text(9, 0.8));
    write_unit_file("/media/sdcard/Zjunk.cube", "LUT_3D_SIZE 2\nnot numbers at all\n");
    lookstore_ctrl_notify("sdcard"); // as a change made on the unit would
    int result = 0;
    look_t *look = look_new();
    look_node_t *node = look_node_new(LOOK_NODE_LOOK);
    auto *ln = look_looknode_new();
    look_looknode_set_path(ln, "sdcard/Warm.cube");
    lut_t *warm = lookstore_ctrl_load_lut("sdcard/Warm.cube", &result);
    look_looknode_set_lut(ln, warm);
    lut_unref(warm);
    node->payload = ln;
    node->enabled = 1;
    linked_list_append(look->nodes, node);
    look_ctrl_set_look(LOOK_TARGET_SCREEN, look);
    look_destroy(look);
    const std::vector<uint8_t> warm_lut = lut(FPGA_LUT_SCREEN_PRIMARY);
    open_editor();
    auto node_path = [] {
        look_t *copy = look_ctrl_copy_look(LOOK_TARGET_SCREEN);
        auto *n = static_cast<look_node_t *>(copy->nodes->head->data);
        std::string path = static_cast<look_looknode_t *>(n->payload)->path;
        look_destroy(copy);
        return path;
    };
    // "Select Look" opens the browser on the node's own file: one step on
    // is the broken file, one step back the other look.
    struct {
        event_type step;
        std::string dialog, path;
    } cases[] = {
        {EVENT_SCROLL_RIGHT, "Look Load Failed: A file operation error occured when attempting to load the look.",
         "sdcard/Warm.cube"}, // the reader gives -3 for lines without numbers
        {EVENT_SCROLL_LEFT, "", "sdcard/Cool.cube"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        to_child(0, 0);
        press();
        scroll(c.step);
        press();
        wait_ms(600);
        EXPECT_EQ(dialog(), c.dialog);
        if (!c.dialog.empty())
            answer(0);
        EXPECT_EQ(node_path(), c.path);
    }
    EXPECT_NE(lut(FPGA_LUT_SCREEN_PRIMARY), warm_lut);
}

TEST_F(lookedit_test, AFullFlashSaysSoAndLeavesTheLookUnsaved)
{
    put_on_screen({40});
    sim().set_filesystem_space("/media/flash", 4096, 25600, 256); // 1 MiB left
    open_editor();
    scroll(EVENT_SCROLL_RIGHT, 2); // "Add Correction", "Save"
    press();
    press(); // the name row: the keyboard
    press(); // "a"
    scroll(EVENT_SCROLL_LEFT);
    press(); // Done
    scroll(EVENT_SCROLL_RIGHT, 6);
    press();
    wait_ms(250);
    EXPECT_EQ(dialog(), "Look Save Failed: There was not enough space to save the look.");
    EXPECT_EQ(config_ctrl_get_int("look.screen.unsaved"), 1);
    EXPECT_FALSE(lookstore_ctrl_node_exists("internal_created/a.brm"));
}

} // namespace
