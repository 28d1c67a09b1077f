// The console's line editing. Console keys arrive one by one only with the
// terminal out of its canonical mode; the mode the program found is put
// back however the program ends (shutdown, a stop signal, a crash), since
// a shell left without line editing is unusable.
#pragma once

// Saves the terminal mode of `fd` and clears ICANON (echo and the rest
// unchanged). 0, or -1 when `fd` is not a terminal (nothing to put back).
int console_mode_keys(int fd);
// Puts the saved mode back, once; nothing when none was changed. Safe in a
// signal handler.
void console_mode_restore(void);
