// The look load menu driven with the wheel and the buttons through the
// menu framework, on look control and the look stores: loading with its
// preview and removal, the copy names, copy and delete answered after the
// list changed, and binding a look to a smart key (also from an empty
// folder and with a release that has no key).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/color/look_ctrl.h"
#include "app/config/config_ctrl.h"
#include "app/looks/lookstore_ctrl.h"
#include "app/menus/menu_lookload.h"
#include "brenmar/base/log.h"
#include "look_files.h"
#include "look_menus_fixture.h"
#include "panel_png.h"

namespace
{

class lookload_test : public look_menus_fixture
{
protected:
    lookload_test() { EXPECT_EQ(look_ctrl_init(), 0); }

    void open_folder(const char *folder, int target = LOOK_TARGET_SCREEN)
    {
        lookload_menu_set_target(target);
        lookload_menu_set_folder(folder);
        menu_controller_open("lookload_menu");
        menu_move_to_state(MENU_STATE_ON);
    }
    // The look rows shown, top to bottom.
    static std::vector<widget_t *> looks()
    {
        std::vector<widget_t *> out;
        for (widget_t *w : shown(232, 36))
            if (w->x == 524 && w->y >= 141 && w->y < 654)
                out.push_back(w);
        return out;
    }
    // The panel kept as a PNG for review.
    void keep_picture(const std::string &name)
    {
        redraw();
        int w = 0, h = 0;
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(gallery_picture(sim(), name, KT9_GALLERY_DIR, &w, &h, &pixels));
    }
    void hold()
    {
        offer(EVENT_PUSH);
        wait_ms(900);
        offer(EVENT_RELEASE);
    }
    std::string key_id(int n)
    {
        return config_ctrl_get_string(("sk." + std::to_string(n) + ".id").c_str()).value_or("(none)");
    }
};

TEST_F(lookload_test, APressLoadsWithAPreviewAndASecondOneRemoves)
{
    insert_card();
    write_unit_file("/media/sdcard/Warm.cube", cube_text(9, 0.8));
    lookstore_ctrl_notify("sdcard");
    open_folder("sdcard");
    ASSERT_EQ(looks().size(), 1u);
    keep_picture("lookload-sdcard");
    press();
    wait_ms(50);
    EXPECT_EQ(str("look.screen.path"), "sdcard/Warm.cube");
    EXPECT_NE(lut(FPGA_LUT_SCREEN_PRIMARY), identity_);
    // The preview: the row alone on the picture, with its ON mark.
    EXPECT_EQ(shown(232, 36).size(), 1u);
    EXPECT_EQ(shown(62, 36).size(), 1u);
    EXPECT_EQ(shown(252, 0).size(), 0u) << "no panel";
    keep_picture("lookload-preview");
    press();
    wait_ms(50);
    EXPECT_EQ(str("look.screen.path"), "");
    EXPECT_EQ(lut(FPGA_LUT_SCREEN_PRIMARY), identity_);

    // On the output slot there is no preview.
    open_folder("sdcard", LOOK_TARGET_OUTPUT);
    press();
    wait_ms(50);
    EXPECT_EQ(str("look.output.path"), "sdcard/Warm.cube");
    EXPECT_GT(shown(232, 36).size(), 1u);
}

// A look that does not load starts no preview: the list stays as it was,
// the look on the screen stays, and the dialog says the file is malformed.
TEST_F(lookload_test, ALookThatFailsToLoadStartsNoPreview)
{
    insert_card();
    std::string broken = cube_text(9, 0.8);
    broken.replace(broken.rfind('\n', broken.size() - 2) + 1, std::string::npos, "nan 0 0\n");
    write_unit_file("/media/sdcard/Broken.cube", broken);
    write_unit_file("/media/sdcard/Warm.cube", cube_text(9, 0.8));
    lookstore_ctrl_notify("sdcard");
    open_folder("sdcard");
    ASSERT_EQ(looks().size(), 2u);
    scroll(EVENT_SCROLL_RIGHT); // Warm
    press();
    wait_ms(50);
    ASSERT_EQ(str("look.screen.path"), "sdcard/Warm.cube");
    ASSERT_EQ(shown(232, 36).size(), 1u) << "Warm's preview";
    scroll(EVENT_SCROLL_LEFT); // the preview ends; Broken
    ASSERT_EQ(looks().size(), 2u);

    press();
    wait_ms(50);
    EXPECT_EQ(dialog(), "Look Load Failed: The file had an invalid format.");
    EXPECT_EQ(str("look.screen.path"), "sdcard/Warm.cube");
    EXPECT_EQ(looks().size(), 2u) << "no preview";
    EXPECT_EQ(shown(252, 0).size(), 1u) << "the panel";
    keep_picture("lookload-failed-load");
    answer(0);
    EXPECT_EQ(looks().size(), 2u);
}

TEST_F(lookload_test, CopiesTakeTheFirstFreeNameAndTheLookOfTheirDialog)
{
    insert_card();
    write_unit_file("/media/sdcard/Warm.cube", cube_text(9, 0.8));
    write_unit_file("/media/sdcard/Zed.cube", cube_text(9, 0.6));
    lookstore_ctrl_notify("sdcard");
    open_folder("sdcard");
    for (const char *name : {"Warm.cube", "Warm_1.cube", "Warm_2.cube"}) {
        hold();
        EXPECT_EQ(dialog(), std::string("Copy Look?: This look will be copied to \"Stored from SD\" with the name \"") +
                                name + "\"");
        answer(1);
        EXPECT_EQ(read_unit_file(std::string("/media/flash/looks/copied/") + name), cube_text(9, 0.8));
    }
    // The list changes under the dialog (the card's Warm goes): the answer
    // still names Warm, which cannot be copied any more; Zed is not copied
    // in its place.
    hold();
    std::filesystem::remove(host("/media/sdcard/Warm.cube"));
    lookstore_ctrl_notify("sdcard");
    answer(1);
    EXPECT_EQ(dialog().rfind("Copy Failed: ", 0), 0u);
    EXPECT_FALSE(lookstore_ctrl_node_exists("internal_copied/Zed.cube"));
}

TEST_F(lookload_test, DeleteAsksAndEmptiesTheStoredFolder)
{
    write_unit_file("/media/flash/looks/copied/Warm.cube", cube_text(9, 0.8));
    lookstore_ctrl_notify("internal_copied");
    open_folder("internal_copied");
    ASSERT_EQ(looks().size(), 1u);
    EXPECT_TRUE(shown(230, 0).empty()) << "no info text beside a look";
    hold();
    EXPECT_EQ(dialog(), "Delete Look?: Are you sure you would like to delete this look?");
    answer(1);
    EXPECT_FALSE(lookstore_ctrl_node_exists("internal_copied/Warm.cube"));
    EXPECT_TRUE(looks().empty());
    EXPECT_EQ(shown(230, 0).size(), 1u) << "the info text";

    // The factory looks are only read: holding does nothing.
    write_unit_file("/media/flash/looks/default/log_correction/C-Log.lut", cube_text(9, 0.9));
    lookstore_ctrl_notify("default_log_correction");
    open_folder("default_log_correction");
    hold();
    EXPECT_EQ(dialog(), "");
}

TEST_F(lookload_test, NewSmartKeyBindsTheLookOnOrTheFirst)
{
    insert_card();
    write_unit_file("/media/sdcard/Warm.cube", cube_text(9, 0.8));
    lookstore_ctrl_notify("sdcard");
    open_folder("sdcard");
    scroll(EVENT_SCROLL_RIGHT); // "New Smart Key"
    press();
    // A release without its press binds nothing; then button 1 binds key 1.
    const std::string key2 = key_id(2);
    offer(EVENT_BUTTON_2_RELEASE);
    EXPECT_EQ(key_id(2), key2);
    offer(EVENT_BUTTON_1_PRESS);
    offer(EVENT_BUTTON_1_RELEASE);
    EXPECT_EQ(key_id(1), "look");
    EXPECT_EQ(str("sk.1.details.path"), "sdcard/Warm.cube");
    EXPECT_EQ(str("sk.1.details.target"), "screen");
}

TEST_F(lookload_test, AnEmptyFolderBindsNothingAndStaysInAssignment)
{
    open_folder("internal_copied");
    menu_controller_set_skassign_mode("lookload_menu");
    const std::string before = key_id(1);
    offer(EVENT_BUTTON_1_PRESS);
    offer(EVENT_BUTTON_1_RELEASE);
    EXPECT_EQ(key_id(1), before);
    EXPECT_TRUE(main_calls().empty());
    offer(EVENT_RELEASE); // leaving assignment from outside: the main menu
    EXPECT_EQ(main_calls(), std::vector<std::string>{"main.show"});
}

TEST_F(lookload_test, ThePagerTurnsToThePageItShowsAndOnlyShownRowsLoad)
{
    for (int i = 1; i <= 23; ++i) {
        char name[64];
        snprintf(name, sizeof name, "/media/flash/looks/copied/Look %02d.cube", i);
        write_unit_file(name, cube_text(9, 0.5));
    }
    lookstore_ctrl_notify("internal_copied");
    open_folder("internal_copied");
    ASSERT_EQ(looks().size(), 11u);
    scroll(EVENT_SCROLL_RIGHT, 11); // past the page's last row: the pager
    widget_t *pager = focused_of(shown(292, 36));
    ASSERT_NE(pager, nullptr);
    press(); // turning
    // Each page's rows stand where the first page's stood, 46 px apart; the
    // third page holds the 23rd look alone.
    for (size_t rows : {11u, 1u}) {
        scroll(EVENT_SCROLL_RIGHT);
        redraw();
        const std::vector<widget_t *> shown_rows = looks();
        ASSERT_EQ(shown_rows.size(), rows);
        for (size_t k = 0; k < rows; ++k)
            EXPECT_EQ(shown_rows[k]->y, int(141 + 46 * k)) << k;
    }
    keep_picture("lookload-page3");
    scroll(EVENT_SCROLL_LEFT); // back to page 2
    press();                   // done turning
    scroll(EVENT_SCROLL_LEFT); // onto the last row of the page shown
    widget_t *row = focused_of(looks());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->y, 141 + 46 * 10);
    press();
    wait_ms(50);
    EXPECT_EQ(str("look.screen.path"), "internal_copied/Look 22.cube");
}

// A folder of many looks has rows for one page, which show the looks of
// the page turned to; a change in the store keeps the focus on its look,
// whatever page that is on.
TEST_F(lookload_test, RowsAreMadeForOnePageAndTheFocusFollowsItsLook)
{
    auto rows_made = [] {
        size_t n = 0;
        for (widget_t *w : zorder())
            n += w->w == 232 && w->h == 36;
        return n;
    };
    write_unit_file("/media/flash/looks/copied/Look 01.cube", cube_text(9, 0.5));
    lookstore_ctrl_notify("internal_copied");
    open_folder("internal_copied");
    const size_t others = rows_made() - 1; // the folder's label is of a row's size
    for (int i = 2; i <= 40; ++i) {
        char name[64];
        snprintf(name, sizeof name, "/media/flash/looks/copied/Look %02d.cube", i);
        write_unit_file(name, cube_text(9, 0.5));
    }
    lookstore_ctrl_notify("internal_copied");
    EXPECT_EQ(rows_made(), others + 11) << "one page of rows for 40 looks";
    scroll(EVENT_SCROLL_RIGHT, 11); // the pager
    press();
    scroll(EVENT_SCROLL_RIGHT, 3); // page 4: looks 34 to 40
    press();
    scroll(EVENT_SCROLL_LEFT, 3); // Look 38
    ASSERT_EQ(looks().size(), 7u);
    EXPECT_EQ(focused_of(looks()), looks()[4]);

    // A look before it goes: Look 38 is now the fourth of page 4's six.
    ASSERT_TRUE(std::filesystem::remove(host("/media/flash/looks/copied/Look 01.cube")));
    lookstore_ctrl_notify("internal_copied");
    redraw();
    ASSERT_EQ(looks().size(), 6u);
    EXPECT_EQ(focused_of(looks()), looks()[3]);
    press();
    wait_ms(50);
    EXPECT_EQ(str("look.screen.path"), "internal_copied/Look 38.cube");
    EXPECT_EQ(rows_made(), others + 11);
}

} // namespace
