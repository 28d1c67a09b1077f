// The tally display: a red frame round the screen and red corner brackets
// while the camera's tally input is active, and the tally LED. Main thread
// only.
#pragma once

// Indicator mask bits.
enum {
    TALLY_INDICATOR_BRACKETS = 1,
    TALLY_INDICATOR_FRAME = 2,
};

// 0, or -1 when already initialised or out of memory.
int tally_ctrl_init(void);
void tally_ctrl_uninit(void);
// 0 the input is active high, 1 active low.
void tally_ctrl_set_active_level(int level);
void tally_ctrl_set_indicators(int mask);
