// The actions that ask the user first or report a failure in a dialog:
// factory reset and the configuration profile on the SD card, with the
// dialogs and system messages of the user interface.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/base/sdcard.h"
#include "app/catalog/comp_catalog.h"
#include "app/catalog/comp_handlers.h"
#include "app/catalog/config_def.h"
#include "app/config/config_ctrl.h"
#include "app/features/compctrl.h"
#include "app/ui/confirm_ctrl.h"
#include "app/ui/response_ctrl.h"
#include "app/ui/sysmsg.h"
#include "brenmar/base/log.h"
#include "brenmar/unit/event.h"
#include "dialogs_fixture.h"
#include "sim/models/sim_sdcard.h"

namespace
{

class comp_dialogs_test : public dialogs_fixture
{
protected:
    comp_dialogs_test()
    {
        log_level_enable(LOG_dbg);
        start_dialogs(false);
        config_ctrl_init("/media/flash/kt9.cnf");
        config_def_init_for_model(HW_MODEL_HB);
        config_ctrl_restore_defaults(0);
        compctrl_init(&compctrl_catalog, &comp_handlers);
    }
    ~comp_dialogs_test() override
    {
        compctrl_uninit();
        comp_handlers_reset();
        config_ctrl_uninit();
        stop_dialogs();
        log_reset();
    }
    int run(const char *name) { return compctrl_exec_action(compctrl_find_action(name)); }
    void offer(enum event_type type)
    {
        struct event e = {EVENT_CATEGORY_USER_INPUT, type, 0, 0};
        response_ctrl_process_event(&e);
    }
    void choose()
    {
        offer(EVENT_PUSH);
        offer(EVENT_RELEASE);
    }
    void mount_card()
    {
        ASSERT_TRUE(sim_sdcard_insert(sim()));
        ASSERT_EQ(mount_sdcard(), 0);
    }
};

TEST_F(comp_dialogs_test, FactoryResetAsksFirst)
{
    const int factory = config_ctrl_get_int("opt.peaking.scaling_factor");
    ASSERT_EQ(config_ctrl_set_int("opt.peaking.scaling_factor", 3), 0);
    ASSERT_NE(factory, 3);
    ASSERT_EQ(run("factory_reset_execute"), 0);
    ASSERT_TRUE(confirm_ctrl_is_presenting());
    choose(); // "Cancel" is the default
    EXPECT_FALSE(confirm_ctrl_is_presenting());
    after(100);
    EXPECT_EQ(sysmsg_is_pending() + sysmsg_is_active(), 0);
    EXPECT_EQ(config_ctrl_get_int("opt.peaking.scaling_factor"), 3);

    ASSERT_EQ(run("factory_reset_execute"), 0);
    offer(EVENT_SCROLL_RIGHT); // "Reset"
    choose();
    EXPECT_TRUE(log_.has("sysmsg: info set: 'Factory reset...': ''\n"));
    after(9);
    EXPECT_EQ(config_ctrl_get_int("opt.peaking.scaling_factor"), 3);
    after(1);
    EXPECT_EQ(config_ctrl_get_int("opt.peaking.scaling_factor"), factory) << "back to the default";
    EXPECT_EQ(sysmsg_is_pending() + sysmsg_is_active(), 0);
}

TEST_F(comp_dialogs_test, ProfilesReportWhatWentWrong)
{
    // No card: the SD-card prompt.
    ASSERT_EQ(run("config_save_execute"), 0);
    EXPECT_TRUE(confirm_ctrl_is_presenting());
    choose();

    mount_card();
    ASSERT_EQ(run("config_load_execute"), 0);
    EXPECT_TRUE(confirm_ctrl_is_presenting()) << "No Profile Found";
    EXPECT_EQ(sysmsg_is_pending(), 0);
    choose();

    // The card pulled before the save runs: the folder where it was
    // mounted is the unit's own, and must not take the profile.
    ASSERT_EQ(run("config_save_execute"), 0);
    ASSERT_EQ(unmount_sdcard(), 0);
    after(10);
    ASSERT_TRUE(confirm_ctrl_is_presenting());
    EXPECT_STREQ(confirm_ctrl_presented()->message,
                 "An error occured when attempting to save the configuration profile to the SD card.");
    EXPECT_FALSE(std::filesystem::exists(host("/media/sdcard/kt9.cnf")));
    choose();
    ASSERT_EQ(mount_sdcard(), 0);

    // A card that cannot take the file.
    sim().set_free_space("/media/sdcard", 0);
    ASSERT_EQ(run("config_save_execute"), 0);
    EXPECT_FALSE(confirm_ctrl_is_presenting());
    after(10);
    ASSERT_TRUE(confirm_ctrl_is_presenting());
    EXPECT_STREQ(confirm_ctrl_presented()->title, "Profile Save Failed");
    EXPECT_STREQ(confirm_ctrl_presented()->message, "The SD card is full. The configuration profile was not saved.");
    EXPECT_EQ(read_unit_file("/media/sdcard/kt9.cnf"), "");
    choose();
    unmount_sdcard();
}

} // namespace
