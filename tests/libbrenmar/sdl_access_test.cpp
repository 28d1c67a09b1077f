/*
 * Tests the reference counting in sdl_init and sdl_uninit under the simulator. The first init
 * starts SDL video and sets the environment flags, and a second init only counts. Video stops only
 * when the last reference is released, and an extra uninit changes nothing.
 */
#include "brenmar/sdl_access.h"

#include <SDL/SDL.h>
#include <cstdlib>

#include "sim_fixture.h"

namespace
{

class sdl_access_test : public sim_test
{
protected:
    // Set before any test body runs, so that SDL video can start without a real display.
    sdl_access_test() { setenv("SDL_VIDEODRIVER", "dummy", 1); }
};

TEST_F(sdl_access_test, LastReferenceQuits)
{
    EXPECT_EQ(sdl_init(), 0);
    EXPECT_TRUE(SDL_WasInit(SDL_INIT_VIDEO));
    EXPECT_STREQ(getenv("SDL_NOMOUSE"), "1");
    EXPECT_STREQ(getenv("SDL_FB_BROKEN_MODES"), "y");
    // The simulated monitor has no console node.
    EXPECT_TRUE(log_.has("can't open console: [2] No such file or directory\n"));

    EXPECT_EQ(sdl_init(), 0);
    EXPECT_EQ(log_.count("can't open console: [2] No such file or directory\n"), 1) << "a second start only counts";
    sdl_uninit();
    EXPECT_TRUE(SDL_WasInit(SDL_INIT_VIDEO));
    sdl_uninit();
    EXPECT_FALSE(SDL_WasInit(SDL_INIT_VIDEO));
    sdl_uninit(); // one too many changes nothing
    EXPECT_EQ(sdl_init(), 0);
    EXPECT_TRUE(SDL_WasInit(SDL_INIT_VIDEO));
    sdl_uninit();
}

} // namespace
