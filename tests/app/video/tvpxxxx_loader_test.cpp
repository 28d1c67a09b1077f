#include "app/video/tvpxxxx_loader.h"

#include "sim/models/sim_i2c.h"
#include "sim/models/sim_tvp.h"
#include "sim_fixture.h"

namespace
{

class tvpxxxx_loader_test : public sim_test
{
protected:
    tvpxxxx_loader_test() : sim_test(sim_clock::mode::manual) {}
};

// One start-up runs the loader once, so one test covers its whole life.
TEST_F(tvpxxxx_loader_test, RunsTheSetUpOnceOnItsOwnThreadAndReportsAFailure)
{
    sim_i2c_get_adapter(sim())->set_absent(0x2e, true);
    auto tvp7002 = sim_tvp_get(sim(), 0x5c);
    auto tvp5150 = sim_tvp_get(sim(), 0x5d);
    ASSERT_TRUE(tvp7002 && tvp5150);

    ASSERT_EQ(tvpxxxx_background_init(), 0);
    // The caller goes on while the loader waits before its first write.
    run_clock_ms(0);
    EXPECT_EQ(sim().clock().sleepers(), 1);
    EXPECT_TRUE(tvp7002->writes().empty());

    sim().clock().set_mode(sim_clock::mode::auto_advance);
    tvpxxxx_background_wait();
    EXPECT_EQ(tvp7002->writes().size(), 3u);
    EXPECT_FALSE(tvp5150->writes().empty()) << "a missing chip does not stop the ones after it";
    EXPECT_EQ(log_.count("tvpxxxx: init failed\n"), 1);

    // After shutdown has waited for it, a program started again in the same
    // process sets the chips up again.
    log_.clear();
    EXPECT_EQ(tvpxxxx_background_init(), 0);
    tvpxxxx_background_wait();
    EXPECT_EQ(tvp7002->writes().size(), 6u);
    EXPECT_EQ(log_.count("tvpxxxx: init failed\n"), 1);
}

} // namespace
