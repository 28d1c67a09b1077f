// The image overlay: a still image (the most recent capture or a file the
// user picked) laid half transparent under every other widget, centred,
// optionally blinking and mirrored with the display flip, so that a shot
// can be lined up with an earlier one. Main thread only.
#pragma once

// 0, or -1 when already initialised. Reads the most recent capture from
// the configuration and reloads it after every data reset.
int imageoverlay_ctrl_init(void);
void imageoverlay_ctrl_uninit(void);
// Starts loading the selected image: 0, or -1 when there is nothing to
// load (a dialog says why once notices are enabled). An image that then
// cannot be shown switches the function "image_overlay" off, with a
// dialog that says why once notices are enabled. During start-up (notices
// not yet enabled) a picture on an SD card that is not in is waited for:
// 0, and it shows once the card is in.
//
// The overlay follows the card its picture is on: the picture goes when
// the card is removed and is loaded again from the next card; a card
// without it, or with one that does not load, switches the function off
// with a dialog that says why.
int imageoverlay_ctrl_present(void);
void imageoverlay_ctrl_dismiss(void);
// 0..255; a shown overlay reloads with it.
int imageoverlay_ctrl_set_opacity(int alpha);
// 0 the most recent capture, 1 the specified image.
void imageoverlay_ctrl_set_selection(int selection);
// Store paths ("internal/...", "sdcard/..."); NULL is ignored.
void imageoverlay_ctrl_set_specified_path(const char *store_path);
void imageoverlay_ctrl_set_last_path(const char *store_path);
// Milliseconds shown and hidden; a hidden time of 0 does not blink.
void imageoverlay_ctrl_set_blink(int shown_ms, int hidden_ms);
// The flip the user chose for the display (stills are upright; the
// display's turn for a panel mounted inverted turns the overlay with the
// picture).
void imageoverlay_ctrl_set_flip(int horizontal, int vertical);
// Start-up is over: from now on a missing image is reported by a dialog.
void imageoverlay_ctrl_enable_notices(int enable);
// Reads the most recent capture from the configuration again.
void imageoverlay_ctrl_reload_last_path(void);
