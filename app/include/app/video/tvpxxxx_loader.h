// The video-decoder loader: the long register set-up of the video front-end
// chips (tvpxxxx_init) on a thread of its own, so that start-up does not
// wait for it.
#pragma once

// Starts the loader once per start-up; later calls do nothing until
// tvpxxxx_background_wait has seen it finish. 0, or -1 when the thread
// cannot be made.
int tvpxxxx_background_init(void);

// Waits until a started loader has finished; returns at once when none was
// started or it is done. Shutdown calls it so that the platform is never
// taken down under a loader that is still sending; afterwards the loader
// may be started again.
void tvpxxxx_background_wait(void);
