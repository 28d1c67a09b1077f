// The lock switch over menus and dialogs: what gets swallowed, which
// notice shows and how often, and a switch that cannot be read.
#include "app/controls/lock_ctrl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ui/response_ctrl.h"
#include "controls_fixture.h"
#include "sim/models/sim_i2c.h"
#include "widget_probe.h"

namespace
{

std::vector<std::string> received;

int record_menu(struct event *e)
{
    received.push_back("menu " + std::string(event_type_name(e->type)));
    return 1;
}

int record_dialog(struct event *e)
{
    received.push_back("dialog " + std::string(event_type_name(e->type)));
    return 1;
}

class lock_ctrl_test : public controls_fixture
{
protected:
    lock_ctrl_test()
    {
        received.clear();
        EXPECT_EQ(lock_ctrl_init(), 0);
        response_ctrl_push_responder(&menu_);
    }
    ~lock_ctrl_test() override { lock_ctrl_uninit(); }

    void switch_lock(bool on)
    {
        msp430().set_lock(on);
        EXPECT_EQ(offer(EVENT_LOCK_CHANGE, EVENT_CATEGORY_SYSTEM), 0);
    }
    // The notice on screen: "locked", "unlocked" or "" for none.
    static std::string notice()
    {
        for (widget_t *w : zorder()) {
            if (!shown(w))
                continue;
            if (image_shown(w, graphic("locked.tga")))
                return "locked";
            if (image_shown(w, graphic("unlocked.tga")))
                return "unlocked";
        }
        return "";
    }
    // Past the end of a notice and the gap before the next one.
    void notice_over()
    {
        after(1600);
        after(250);
        after(250);
    }

    responder_t menu_ = {"menu", EVENT_CATEGORY_USER_INPUT, nullptr, 0, record_menu};
};

TEST_F(lock_ctrl_test, LockedSwallowsInputAboveMenusAndDialogsAndTellsOnce)
{
    ASSERT_NE(graphic("locked.tga"), nullptr);
    switch_lock(true);
    EXPECT_EQ(lock_ctrl_is_locked(), 1);
    EXPECT_EQ(notice(), "locked");
    notice_over();
    ASSERT_EQ(notice(), "");

    // A dialog opened after the lock pushes its responder on top; the main
    // loop puts the blocker back above it.
    responder_t dialog = {"dialog", EVENT_CATEGORY_USER_INPUT, nullptr, 0, record_dialog};
    response_ctrl_push_responder(&dialog);
    lock_ctrl_raise_responder();

    EXPECT_EQ(offer(EVENT_SCROLL_RIGHT), 0);
    EXPECT_EQ(notice(), "locked");
    // More input while the notice shows queues nothing.
    offer(EVENT_SCROLL_LEFT);
    offer(EVENT_BUTTON_3_PRESS);
    notice_over();
    EXPECT_EQ(notice(), "");
    // A hand near the sensors is no reason for a notice; its leaving goes
    // on, or a menu it opened would wait for it for good.
    offer(EVENT_PROX_2_IN);
    EXPECT_EQ(notice(), "");
    EXPECT_TRUE(received.empty()) << received.front();
    offer(EVENT_PROX_2_OUT);
    EXPECT_EQ(notice(), "");
    EXPECT_EQ(received, std::vector<std::string>{"dialog prox-2-out"});
    received.clear();
    response_ctrl_remove_responder(&dialog);

    switch_lock(false);
    EXPECT_EQ(lock_ctrl_is_locked(), 0);
    EXPECT_EQ(notice(), "unlocked");
    offer(EVENT_SCROLL_RIGHT);
    EXPECT_EQ(received, std::vector<std::string>{"menu scroll-right"});
}

TEST_F(lock_ctrl_test, SwitchingAgainReplacesTheNoticeShowing)
{
    switch_lock(true);
    switch_lock(false);
    EXPECT_EQ(notice(), "unlocked");
    notice_over();
    EXPECT_EQ(notice(), "");
}

TEST_F(lock_ctrl_test, SwitchSetAtStartUpIsAppliedByTheCheck)
{
    msp430().set_lock(true);
    lock_ctrl_check();
    EXPECT_EQ(lock_ctrl_is_locked(), 1);
    offer(EVENT_PUSH);
    EXPECT_TRUE(received.empty());
}

TEST_F(lock_ctrl_test, UnreadableSwitchChangesNothing)
{
    log_capture log;
    msp430().set_lock(true);
    sim_i2c_get_adapter(sim())->fail_reads_of(0x12, 0x1d);
    EXPECT_EQ(offer(EVENT_LOCK_CHANGE, EVENT_CATEGORY_SYSTEM), 0);
    EXPECT_EQ(lock_ctrl_is_locked(), 0);
    EXPECT_TRUE(log.has("lock-ctrl: failed to get locked state\n"));
    EXPECT_EQ(notice(), "");
    offer(EVENT_PUSH);
    EXPECT_EQ(received, std::vector<std::string>{"menu push"});

    // Locked, a failed read leaves the unit locked.
    sim_i2c_get_adapter(sim())->clear_faults();
    switch_lock(true);
    sim_i2c_get_adapter(sim())->fail_reads_of(0x12, 0x1d);
    msp430().set_lock(false);
    offer(EVENT_LOCK_CHANGE, EVENT_CATEGORY_SYSTEM);
    EXPECT_EQ(lock_ctrl_is_locked(), 1);
}

} // namespace
