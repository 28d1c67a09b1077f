/*
 * Checks the reference-counted SDL start. The first sdl_init starts SDL video, sets SDL_NOMOUSE
 * and SDL_FB_BROKEN_MODES and puts the simulated console into KD_TEXT, later calls only count, and
 * the last matching sdl_uninit quits. A console that cannot be opened is logged without failing
 * the start.
 */
#include "brenmar/base/sdl_access.h"

#include <SDL/SDL.h>
#include <cstdlib>
#include <linux/kd.h>

#include "sim/models/sim_display.h"
#include "sim_fixture.h"

namespace
{

class sdl_access_test : public sim_test
{
protected:
    // The dummy video driver lets SDL start without a display.
    sdl_access_test() { setenv("SDL_VIDEODRIVER", "dummy", 1); }
};

TEST_F(sdl_access_test, LastReferenceQuits)
{
    auto tty = sim_tty_of(sim());
    ASSERT_TRUE(tty);
    EXPECT_EQ(sdl_init(), 0);
    EXPECT_TRUE(SDL_WasInit(SDL_INIT_VIDEO));
    EXPECT_STREQ(getenv("SDL_NOMOUSE"), "1");
    EXPECT_STREQ(getenv("SDL_FB_BROKEN_MODES"), "y");
    EXPECT_EQ(tty->kd_modes(), std::vector<int>{KD_TEXT});

    EXPECT_EQ(sdl_init(), 0);
    EXPECT_EQ(tty->kd_modes(), std::vector<int>{KD_TEXT}) << "a second start only counts";
    sdl_uninit();
    EXPECT_TRUE(SDL_WasInit(SDL_INIT_VIDEO));
    sdl_uninit();
    EXPECT_FALSE(SDL_WasInit(SDL_INIT_VIDEO));
    sdl_uninit(); // one too many changes nothing
    EXPECT_EQ(sdl_init(), 0);
    EXPECT_TRUE(SDL_WasInit(SDL_INIT_VIDEO));
    sdl_uninit();
}

TEST_F(sdl_access_test, MissingConsoleIsLogged)
{
    // The logged line carries the error's number and its text.
    sim_tty_of(sim())->fail_open(ENOENT);
    EXPECT_EQ(sdl_init(), 0);
    EXPECT_TRUE(log_.has("can't open console: [2] No such file or directory\n"));
    sdl_uninit();
}

} // namespace
