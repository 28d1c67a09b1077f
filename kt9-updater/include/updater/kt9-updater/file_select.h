// Where the updater finds its update file: the first of these directories
// that holds exactly one matching name (letters of any case) wins.
//   "/var/tmp/usb/"      "kt9*update*.bin"      (the USB stick)
//   "/media/sd/"         "kt9*update*.bin"      (the SD card)
//   "/media/sd/boot/"    "kt9*installer*.bin"   (the SD card)
// A directory with two or more matches is passed over, as nobody can tell
// which one was meant.
#pragma once

struct search_candidate {
    const char *dir;
    const char *pattern;
};

// The path of the update file (the directory, which ends in "/", a "/" and
// the name), found once and kept; NULL when there is none. A path longer
// than 99 characters counts as none.
const char *get_selected_file(void);
// "USB stick" when the path is on the stick, else "SD card".
const char *get_selected_file_source(void);
// Forgets the file found, so that the next call searches again.
void get_selected_file_forget(void);
