// The updater's view controller and views in this process, on the
// simulated clock: the start-up gate, the move into the update and out of
// it, and the controller's guards.
#include "updater/kt9-updater/ui_ctrl.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "brenmar/base/log.h"
#include "brenmar/devices/fpga.h"
#include "brenmar/devices/msp430.h"
#include "sim/models/sim_msp430.h"
#include "update_fixture.h"
#include "updater/engine/update.h"
#include "updater/kt9-updater/file_select.h"
#include "updater/kt9-updater/ui_views.h"
#include "widgets_fixture.h"

namespace
{

const char kStickFile[] = "/var/tmp/usb/kt9-update.bin";

class updater_ui_test : public widgets_fixture
{
protected:
    updater_ui_test() : widgets_fixture(1280, 800)
    {
        log_level_enable(LOG_dbg);
        EXPECT_EQ(ui_init(), 0);
    }
    ~updater_ui_test() override
    {
        ui_uninit();
        get_selected_file_forget();
        update_dm_installation(0);
    }

    // The flashed system: its version blob at the start of the system
    // partition.
    void flashed(const std::string &version)
    {
        std::ofstream(sim().root() + "/.sim/mtd2.bin", std::ios::binary | std::ios::trunc)
            << system_partition_with_version(version);
    }

    // The start-up view from its setup to its move: nothing happens for a
    // second, then the search, then the gate. Gives what was printed.
    std::string run_startup()
    {
        EXPECT_EQ(ui_move_to_view(UI_CTRL_VIEW_STARTUP), 0);
        testing::internal::CaptureStdout();
        ui_tick();
        sim().clock().advance_ms(999);
        ui_tick();
        ui_tick();
        const int view_before = ui_current_view();
        const bool searched_early = log_.has("Find file name\n");
        sim().clock().advance_ms(1);
        // The search and the gate take a tick each.
        for (int i = 0; i < 3 && ui_current_view() == UI_CTRL_VIEW_STARTUP; ++i)
            ui_tick();
        const bool searched = log_.has("Find file name\n");
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(view_before, UI_CTRL_VIEW_STARTUP);
        EXPECT_FALSE(searched_early) << "searched before the second was over";
        EXPECT_TRUE(searched);
        return out;
    }

    static int widgets_shown()
    {
        int n = 0;
        for (linked_node_t *node = widgets_zorder()->head; node; node = node->next)
            n += static_cast<widget_t *>(node->data)->enabled ? 1 : 0;
        return n;
    }
};

struct gate_case {
    const char *name;
    bool bundle;
    bool installation;
    const char *cmdline;
    const char *flashed; // nullptr: an erased system partition
    int view;
};

void PrintTo(const gate_case &c, std::ostream *os) { *os << c.name; }

class updater_gate_test : public updater_ui_test, public ::testing::WithParamInterface<gate_case>
{
};

// One process per case: the flashed version is read once per process.
TEST_P(updater_gate_test, StartupDecidesTheView)
{
    const gate_case &c = GetParam();
    if (c.bundle)
        write_unit_file(kStickFile, "not an update file");
    if (c.cmdline)
        write_unit_file("/proc/cmdline", c.cmdline);
    if (c.flashed)
        flashed(c.flashed);
    update_dm_installation(c.installation ? 1 : 0);

    const std::string out = run_startup();

    EXPECT_EQ(ui_current_view(), c.view);
    EXPECT_EQ(out.find("flashed_major is") != std::string::npos, c.bundle && !c.installation)
        << "the flashed version is read only past the search, and not for an installation";
    if (c.view == UI_CTRL_VIEW_ERROR) {
        EXPECT_TRUE(log_.has("No update file found\n"));
        EXPECT_STREQ(ui_errormsg_get(), "No firmware file found.");
        EXPECT_TRUE(log_.has("error message display: No firmware file found.\n"));
    }
    if (c.view == UI_CTRL_VIEW_COMPLETE) {
        // Only the update view moves to "complete": the file that did not
        // load failed the update without writing anything.
        EXPECT_TRUE(log_.has("update file_name /var/tmp/usb//kt9-update.bin\n"));
        EXPECT_TRUE(log_.has("update failed\n"));
        EXPECT_EQ(ui_views_update_result(), 1);
    }
    if (c.view == UI_CTRL_VIEW_INTRO) {
        EXPECT_TRUE(log_.has("ui: moved to view \"intro\"\n"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    updater, updater_gate_test,
    ::testing::Values(gate_case{"NoBundle", false, false, nullptr, "2.0|x", UI_CTRL_VIEW_ERROR},
                      gate_case{"Installation", true, true, nullptr, "1.4|x", UI_CTRL_VIEW_COMPLETE},
                      gate_case{"Scrollwheels", true, false, "console=ttyS0 scrollwheels mem=128M", "1.4|x",
                                UI_CTRL_VIEW_COMPLETE},
                      gate_case{"FlashedMajor2", true, false, "console=ttyS0", "2.0|x", UI_CTRL_VIEW_COMPLETE},
                      gate_case{"FlashedMajor1", true, false, "console=ttyS0", "1.4|x", UI_CTRL_VIEW_INTRO},
                      gate_case{"FlashedMajor0", true, false, nullptr, "0.9|x", UI_CTRL_VIEW_INTRO},
                      gate_case{"FlashedUnknown", true, false, nullptr, nullptr, UI_CTRL_VIEW_INTRO}),
    [](const ::testing::TestParamInfo<gate_case> &info) { return std::string(info.param.name); });

TEST_F(updater_ui_test, ViewsOutsideTheTableAreRefused)
{
    ASSERT_EQ(ui_move_to_view(UI_CTRL_VIEW_CANCELED), 0);
    EXPECT_EQ(ui_current_view(), UI_CTRL_VIEW_CANCELED);
    for (int bad : {-1, -100, 7, 100}) {
        EXPECT_EQ(ui_move_to_view(bad), -1) << bad;
        EXPECT_EQ(ui_current_view(), UI_CTRL_VIEW_CANCELED) << "a refused move leaves the view alone";
    }
    // A view without a handler says so; one without a tick is not ticked.
    struct event e {
        EVENT_CATEGORY_USER_INPUT, EVENT_PUSH, 0, 0
    };
    ui_handle_event(&e);
    EXPECT_TRUE(log_.has("ui: view \"canceled\" doesn't handle keys\n"));
    ui_tick();
    // Title, subtitle and the box, nothing left of earlier views.
    EXPECT_EQ(widgets_shown(), 3);
}

TEST_F(updater_ui_test, IntroRefusesAndAPushCancels)
{
    ASSERT_EQ(ui_move_to_view(UI_CTRL_VIEW_INTRO), 0);
    EXPECT_EQ(widgets_shown(), 4) << "title, subtitle, box and the confirm widget";
    for (event_type t : {EVENT_SCROLL_LEFT, EVENT_SCROLL_RIGHT, EVENT_BUTTON_1_PRESS, EVENT_RELEASE}) {
        struct event e {
            EVENT_CATEGORY_USER_INPUT, t, 0, 0
        };
        ui_handle_event(&e);
        EXPECT_EQ(ui_current_view(), UI_CTRL_VIEW_INTRO);
    }
    struct event push {
        EVENT_CATEGORY_USER_INPUT, EVENT_PUSH, 0, 0
    };
    ui_handle_event(&push);
    EXPECT_TRUE(log_.has("user canceled update\n"));
    EXPECT_EQ(ui_current_view(), UI_CTRL_VIEW_CANCELED);
    EXPECT_EQ(widgets_shown(), 3) << "the confirm widget went with the intro";
}

// The update view's setup runs the engine; the completion moves on to
// "complete" from inside it. The move cleans the update view up once and
// the outer move leaves "complete" current (the sanitizer build checks
// that nothing freed is touched).
TEST_F(updater_ui_test, TheUpdateHandsOverToCompleteFromInsideItsSetup)
{
    KT9_REQUIRE_TOOL(kDtcPath, "device-tree-compiler");
    KT9_REQUIRE_TOOL(kSrecCatPath, "srecord");
    temp_dir work;
    test_bundle bundle = make_test_bundle(work.path(), 0);
    std::string file = make_update_file(work.path(), bundle.payloads());
    ASSERT_FALSE(file.empty());
    write_unit_file(kStickFile, read_host_file(file));
    flashed("2.0|old");

    sim().clock().set_mode(sim_clock::mode::real);
    ASSERT_EQ(msp430_init(), 0);
    ASSERT_EQ(fpga_init(), 0);
    sim().clock().set_mode(sim_clock::mode::auto_advance);

    const std::string out = run_startup();

    EXPECT_EQ(ui_current_view(), UI_CTRL_VIEW_COMPLETE);
    EXPECT_EQ(ui_views_update_result(), 0) << out;
    EXPECT_TRUE(log_.has("upgrade complete\n"));
    EXPECT_EQ(log_.count("ui: moved to view \"complete\"\n"), 2) << "the nested move and the outer one";
    EXPECT_FALSE(log_.has("ui: moved to view \"update\"\n"));
    EXPECT_EQ(widgets_shown(), 3) << "title, subtitle and the outcome: the bar and the update box are gone";
    widget_t *subtitle = ui_views_subtitle();
    ASSERT_NE(subtitle, nullptr);
    redraw();
    int x, y, w, h;
    widget_get_location(subtitle, &x, &y, &w, &h);
    EXPECT_EQ(y, 160);
    EXPECT_EQ(x, (1280 - w) / 2);
    int green = 0;
    for (int yy = y; yy < y + h; ++yy)
        for (int xx = x; xx < x + w; ++xx)
            green += pixel(xx, yy) == 0xff00ff00u ? 1 : 0;
    EXPECT_GT(green, 50) << "\"Update complete\" in green";

    sim().clock().set_mode(sim_clock::mode::real);
    fpga_uninit();
    msp430_uninit();
}

} // namespace
