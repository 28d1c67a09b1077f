// The file-system node provider: a directory tree of the unit under a root
// path. Folders are containers; regular files and symbolic links are
// items, kept only when they carry one of the provider's extensions (all
// of them without a list). Names beginning with '.' are never listed. Each
// listing has the folders first, then the files, each in natural order
// ("Look2" before "Look10"); a node's display name is its name without the
// last '.' and what follows.
//
// Listings are read from the disk once and kept; only a folder created
// through the provider makes it read the disk again. A folder that cannot
// be read is logged, gives NULL and is read again next time.
#pragma once

#include "app/menu/nodebrowser_provider.h"

// `extensions`: a NULL-terminated list compared case-sensitively with the
// text after a file name's last '.', or NULL for every file. Everything is
// copied. NULL when out of memory or without a root.
nodebrowser_provider_t *nodebrowser_provider_fs_new(const char *label, const char *name, const char *root,
                                                    const char *const *extensions);
// Frees the kept listings, the copies and the record; NULL, or a provider
// of another kind, is ignored.
void nodebrowser_provider_fs_free(nodebrowser_provider_t *provider);
