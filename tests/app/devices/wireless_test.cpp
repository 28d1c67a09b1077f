/*
 * Tests the wireless peripheral driver against a simulated wireless link on the simulated MSP430:
 * poll answers and logged direction changes, read timeouts timed on the simulated clock, the
 * two-slot driver table, plugging through the control channel, refusal of an unknown id, and the
 * delayed removal report. SetUp initialises the msp430 and then the task loop, and TearDown
 * removes wireless, tasks and msp430 in the reverse order. Change callbacks only show after
 * tasks_run, so tests pump the tasks until the shared counter reaches a target.
 */
#include <chrono>
#include <functional>
#include <thread>

#include "app/base/tasks.h"
#include "app/devices/peripheral.h"
#include "app/devices/wireless.h"
#include "brenmar/devices/msp430.h"
#include "sim/models/sim_wireless.h"
#include "sim/sim_control.h"
#include "sim_fixture.h"

namespace
{

// Shared by count_callback and the fixture, and reset in SetUp so that each test counts from zero.
int callbacks;
int count_callback()
{
    ++callbacks;
    return 0;
}

class wireless_test : public sim_test
{
protected:
    explicit wireless_test(sim_clock::mode mode = sim_clock::mode::auto_advance) : sim_test(mode) {}

    void SetUp() override
    {
        callbacks = 0;
        ASSERT_EQ(msp430_init(), 0);
        ASSERT_EQ(tasks_init(), 0);
    }
    void TearDown() override
    {
        wireless_uninit();
        tasks_uninit();
        msp430_uninit();
    }

    // The returned pointer lets a test change the module's direction or mute it, and read the
    // bytes it received; the default id is the one wireless_insert accepts below.
    std::shared_ptr<sim_wireless_link> plug(int direction, uint16_t id = 0x7701)
    {
        auto module = std::make_shared<sim_wireless_link>(direction, id);
        sim_wireless_plug(sim(), module);
        return module;
    }

    // Runs the main loop's tasks until the change callback has run `n`
    // times in all.
    static bool callback_runs(int n)
    {
        return eventually([n] {
            tasks_run();
            return callbacks >= n;
        });
    }

    // Counting the request bytes a module received shows how many requests the driver sent, for
    // example the 0x56 bytes of each direction poll.
    static int count(const std::vector<uint8_t> &bytes, uint8_t b)
    {
        return static_cast<int>(std::count(bytes.begin(), bytes.end(), b));
    }
};

TEST_F(wireless_test, PollAsksForTheDirectionAndReportsChanges)
{
    auto module = plug(sim_wireless_link::kReceiver);
    ASSERT_EQ(msp430_peripheral_enable(), 0);
    // Only the id of the plugged module is accepted: 0x7702 against a module of 0x7701 gives -1.
    EXPECT_EQ(wireless_insert(0x7702), -1);
    ASSERT_EQ(wireless_insert(0x7701), 0);
    EXPECT_FALSE(wireless_is_input());

    wireless_poll();
    EXPECT_TRUE(wireless_is_input());
    EXPECT_FALSE(wireless_is_output());
    EXPECT_TRUE(log_.has("wireless: is input\n"));

    // The same answer twice is one change.
    module->set_direction(sim_wireless_link::kTransmitter);
    log_.clear();
    wireless_poll();
    wireless_poll();
    EXPECT_TRUE(wireless_is_output());
    EXPECT_EQ(log_.count("wireless: changed occured\n"), 1);
    EXPECT_TRUE(log_.has("wireless: is output\n"));

    // A module that stops answering: three attempts, then neither input
    // nor output, and the routing hears of the loss once.
    module->set_mute(true);
    log_.clear();
    // Taken as a baseline so that one poll's retries show as a difference: three attempts add
    // exactly 3.
    const int asked = count(module->received(), 0x56);
    wireless_poll();
    EXPECT_EQ(count(module->received(), 0x56), asked + 3);
    EXPECT_FALSE(wireless_is_output());
    EXPECT_FALSE(wireless_is_input());
    EXPECT_TRUE(log_.has("wireless: poll: failed to get data, ret = 0\n"));
    EXPECT_TRUE(log_.has("wireless: poll: unexpected direction value: 99\n"));
    EXPECT_EQ(log_.count("wireless: not present\n"), 1);
    log_.clear();
    wireless_poll();
    EXPECT_EQ(log_.count("wireless: changed occured\n"), 0);
    EXPECT_TRUE(log_.has("wireless: poll: unexpected direction value: 99\n")) << "every silent poll says so";
}

TEST_F(wireless_test, ReadGivesUpAfterItsWaits)
{
    char buf[2];
    msp430_peripheral_data_ready(); // the driver's 30 ms spacing starts here
    sim().clock().advance_ms(100);
    // Taken after the 100 ms advance, so only the read's own waits are measured: 2 × 50 ms =
    // 100000000 ns.
    const uint64_t t0 = sim().clock().now_ns();
    EXPECT_EQ(peripheral_read(buf, 2, 20), 0);
    EXPECT_EQ(sim().clock().now_ns() - t0, 100000000ull); // two waits of 50 ms
}

TEST_F(wireless_test, TwoDriversAtMost)
{
    // Static because the drivers' hooks are lambdas without captures that become plain function
    // pointers and can reach only statics; they are reset here because statics outlive each test.
    static std::atomic<int> offered_a{0}, offered_b{0};
    offered_a = offered_b = 0;
    static const peripheral_driver a = {[](int) {
                                            ++offered_a;
                                            return -1;
                                        },
                                        nullptr, nullptr};
    static const peripheral_driver b = {[](int) {
                                            ++offered_b;
                                            return -1;
                                        },
                                        nullptr, nullptr};
    static const peripheral_driver c = {nullptr, nullptr, nullptr};
    ASSERT_EQ(peripheral_install(&a), 0);
    ASSERT_EQ(peripheral_install(&b), 0);
    // The table holds two drivers, so the third install is refused and logged.
    EXPECT_EQ(peripheral_install(&c), -1);
    EXPECT_TRUE(log_.has("peripheral: too many devices\n"));
    peripheral_remove(&c);
    EXPECT_TRUE(log_.has("peripheral: attempted to remove unregistered device\n"));

    // Both are still asked, first slot first, again and again while nobody
    // takes the module.
    auto module = plug(sim_wireless_link::kReceiver, 0x1234);
    EXPECT_TRUE(eventually([] { return offered_b >= 2; }));
    // Slot a is offered the module before slot b on every round, so its count can never fall
    // behind b's.
    EXPECT_GE(offered_a.load(), offered_b.load());
    peripheral_remove(&a);
    peripheral_remove(&b);
}

TEST_F(wireless_test, PluggingThroughTheControlChannel)
{
    ASSERT_EQ(wireless_init(), 0);
    wireless_set_change_callback(count_callback);

    EXPECT_EQ(sim_control_execute(sim(), "wireless plug rx"), "wireless: rx\n");
    ASSERT_TRUE(eventually([] { return wireless_is_input() != 0; }));
    EXPECT_TRUE(callback_runs(1));

    sim_control_execute(sim(), "wireless plug tx");
    ASSERT_TRUE(eventually([] { return wireless_is_output() != 0; }));
    EXPECT_FALSE(wireless_is_input());
    EXPECT_TRUE(callback_runs(2));

    sim_control_execute(sim(), "wireless unplug");
    ASSERT_TRUE(eventually([] { return !wireless_is_output() && !wireless_is_input(); }));
    EXPECT_TRUE(callback_runs(3));
    EXPECT_TRUE(log_.has("wireless: not present\n"));
}

TEST_F(wireless_test, AnUnknownModuleIsRefusedAndAskedAgain)
{
    ASSERT_EQ(wireless_init(), 0);
    auto module = plug(sim_wireless_link::kReceiver, 0x7702);
    EXPECT_TRUE(eventually([&] { return count(module->received(), 0x55) >= 2; }));
    EXPECT_EQ(count(module->received(), 0x56), 0);
    EXPECT_FALSE(wireless_is_input());
}

class wireless_timing_test : public wireless_test
{
protected:
    // A manual clock lets the test step time to the exact millisecond instead of letting it
    // advance by itself.
    wireless_timing_test() : wireless_test(sim_clock::mode::manual) {}
    // The poll thread sleeps on the stopped clock: let it run to its end.
    void TearDown() override
    {
        sim().clock().set_mode(sim_clock::mode::auto_advance);
        wireless_test::TearDown();
    }
};

TEST_F(wireless_timing_test, ARemovalReachesTheRoutingWithinASecond)
{
    ASSERT_EQ(wireless_init(), 0);
    wireless_set_change_callback(count_callback);
    // Stands in for the poll thread's report, so the test controls when the removal starts.
    wireless_removed(); // as the poll thread reports it
    // At 999 ms no callback has run; one more millisecond, 1000 ms in all, brings exactly one.
    sim().clock().advance_ms(999);
    tasks_run();
    EXPECT_EQ(callbacks, 0);
    sim().clock().advance_ms(1);
    tasks_run();
    EXPECT_EQ(callbacks, 1);
    // Reported once.
    sim().clock().advance_ms(1000);
    tasks_run();
    EXPECT_EQ(callbacks, 1);
}

} // namespace
