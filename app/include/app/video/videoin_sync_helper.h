// Sync helpers: timer tasks that help a receiver lock onto its input. On an
// SDI input without signal the hardware briefly switches to the HDMI input
// and back, with an SDI dwell that grows from 600 ms by 50 ms per cycle up
// to 5000 ms; on an HDMI or wireless input without signal the HDMI output
// is pulsed off and on every 2500 ms.
//
// Main thread only: the helpers run from the main loop's timer tasks (the
// HDMI pulse holds the main thread for 50 ms). They follow the input
// functions of the feature model, so they start after the component
// controller.
#pragma once

// Registers the three repeating tasks; -1 when already running.
int videoin_sync_helper_init(void);
// Stops them; nothing when not running.
void videoin_sync_helper_uninit(void);
