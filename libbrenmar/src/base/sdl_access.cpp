/*
 * Counts the users of SDL video. The first sdl_init sets SDL's environment switches, puts the
 * console in text mode, starts video with the cursor hidden and arranges SDL_Quit at exit. The
 * last matching sdl_uninit shuts SDL down.
 */
#include "brenmar/base/sdl_access.h"

#include <SDL/SDL.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/kd.h>

#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/base/unique_fd.h"

namespace
{

int references;
bool quit_registered;

void console_text_mode()
{
    unique_fd fd(plat_open("/dev/tty0", O_RDWR));
    if (!fd) {
        int err = errno;
        LOGMSG(LOG_err, "can't open console: [%d] %s\n", err, strerror(err));
        return;
    }
    // The widgets put the console back in graphics mode when the
    // framebuffers are open (kt9_fb_console_graphics).
    plat_ioctl(fd.get(), KDSETMODE, reinterpret_cast<void *>(KD_TEXT));
}

} // namespace

int sdl_init(void)
{
    if (references == 0) {
        setenv("SDL_NOMOUSE", "1", 1);
        setenv("SDL_FB_BROKEN_MODES", "y", 1);
        console_text_mode();
        SDL_Init(SDL_INIT_VIDEO);
        SDL_WM_SetCaption("Brenmar KT9", nullptr);
        SDL_ShowCursor(SDL_DISABLE);
        // Registered only once, even though SDL may be started again later.
        if (!quit_registered)
            atexit(SDL_Quit);
        quit_registered = true;
    }
    ++references;
    return 0;
}

void sdl_uninit(void)
{
    // A call without a matching sdl_init is ignored, so the count never goes below zero.
    if (references <= 0)
        return;
    if (--references == 0)
        SDL_Quit();
}
