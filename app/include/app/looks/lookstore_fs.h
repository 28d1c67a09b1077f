// Look stores backed by a directory of the unit: the looks created on the
// monitor, the files copied in from the SD card, and the SD card itself.
// Items are the text LUT files (".lut", ".3dl", ".cube", ".dat", ".cms",
// ".txt"; LOOK_TYPE_LUT) and native look files (".brm"; LOOK_TYPE_LOOK);
// names beginning with '.' and other files are not listed. Main thread
// only.
#pragma once

#include "app/looks/lookstore_ctrl.h"

// Operations a directory store offers besides listing and file paths.
enum fs_lookstore_flags {
    FS_LOOKSTORE_SAVE = 1,    // save_look, save_look_as_lut
    FS_LOOKSTORE_MKDIR = 2,   // create_container
    FS_LOOKSTORE_DELETE = 4,  // delete_node
    FS_LOOKSTORE_COPY_IN = 8, // save_from_fs_path
};

// A store over `root` (copied); `short_name` NULL uses `name`. NULL when out
// of memory.
lookstore_t *fs_lookstore_new(const char *uid, const char *name, const char *short_name, const char *root, int flags);
// The look type of a file name by its extension; LOOK_TYPE_UNKNOWN for
// files that are not listed.
look_type fs_lookstore_file_type(const char *name);
