// The audio-meter panel at the top right: made and deleted with the
// application, never shown yet. Main thread only.
#pragma once

// 0, or -1 when already initialised or out of memory.
int audio_meter_ctrl_init(void);
void audio_meter_ctrl_uninit(void);
