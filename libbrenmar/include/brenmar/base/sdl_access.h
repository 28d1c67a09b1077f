// Reference-counted start of SDL video: the first user starts it, the last
// one stops it. Main thread only.
#pragma once

// Starts SDL video on the first call, only counts on later ones; 0.
int sdl_init(void);
// Drops one reference; the last one quits SDL.
void sdl_uninit(void);
