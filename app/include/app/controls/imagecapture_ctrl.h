// Image capture: saves the picture on screen as "Image-N.jpg" in the
// capture folder on internal flash or the SD card, and hands the new file
// to the image overlay as the most recent capture. Main thread only.
//
// Locations are store paths: "internal" or "sdcard", alone or followed by
// a slash and a folder below that root.
#pragma once

#include <cstddef>

// 0, or -1 when already initialised.
int imagecapture_ctrl_init(void);
void imagecapture_ctrl_uninit(void);
// A copy is kept; NULL forgets the location.
void imagecapture_ctrl_set_location(const char *store_path);
// The file-system path of a store path: 0, or -1 for an unknown root, a
// path with an empty, "." or ".." component, or one that does not fit.
int imagecapture_ctrl_get_path(const char *store_path, char *buffer, size_t size);
// 1 when the store path lies on the SD card and no card is mounted: its
// mount point is then the unit's own folder, which neither takes a still
// nor holds a picture of the card.
int imagecapture_ctrl_card_missing(const char *store_path);
// Starts a capture; non-zero `hide_scopes` takes the waveform and the RGB
// parade off the saved frame.
void imagecapture_ctrl_capture(int hide_scopes);
// Deletes the captured images on internal flash (factory reset).
void imagecapture_ctrl_delete_all(void);
