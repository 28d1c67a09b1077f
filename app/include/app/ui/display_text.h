// What the user reads for internal values: storage paths as display texts,
// the prompts shown when an action needs the SD card, and aspect ratios.
#pragma once

#include <cstddef>

// "sdcard/looks/Day.cube" becomes "SD Card / looks / Day": the first
// component by its display name, components joined by " / ", the last
// one's extension removed; "unknown" for a path of slashes alone. Only
// whole components that leave the text 2 characters short of `out_len`
// are added; `out` is always terminated.
void path_to_display_str(const char *path, char *out, size_t out_len);
// What the user reads when a file could not be written because its medium
// is full: "The SD card is full." for a path on the card, "The internal
// flash is full." for one on the flash file system; NULL for any other
// path, where "full" would name nothing the user knows.
const char *storage_full_text(const char *unit_path);
// Presents "SD Card Not Found" or "SD Card Not Usable" when the card cannot
// be used; nothing when it is mounted.
void sdcard_show_unavailable(void);
// numerator / denominator with up to two decimals, trailing zeros dropped,
// followed by ":1" ("2.35:1", "1.5:1", "2:1").
void ratio_to_str(char *out, size_t out_len, int numerator, int denominator);
