// Opening a stored file (a look, a LUT, a profile, a list on the card or the
// flash) for reading. A card may hold anything another computer can make:
// a symbolic link to a file elsewhere (the unit's own configuration, or a
// folder of another medium), or a FIFO or device node whose open or read
// never returns. These opens take the named file only when it is itself an
// ordinary file: a link at the name fails with ELOOP, a folder with EISDIR
// and any other kind with EINVAL, without waiting on it.
#pragma once

#include <cstdio>

#include "brenmar/base/unique_fd.h"

// The file at `path`, open read-only; empty with errno set on failure.
unique_fd regular_file_open(const char *path);
// The same as a stdio stream ("rb"); NULL with errno set on failure.
FILE *regular_file_fopen(const char *path);
