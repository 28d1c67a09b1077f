// The look-store registry: names every stored look and LUT by a look path,
// the uid of its store, a '/' and the path inside the store
// ("internal_created/Day/Warm.brm").
#pragma once

#include <cstddef>

// Converts a LUT reference of older firmware (collection type, collection
// uid, LUT uid) into a look path in `buffer`:
//     "local", collection "log_correction": "default_log_correction/<file name of the LUT uid>"
//     "local_stored":                       "internal_copied/<LUT uid after its first ':'>"
//     "external":                           "sdcard/<LUT uid>"
// 0, or -1 (logged) for any other reference, a "local_stored" uid without
// ':' or a path that does not fit `size`.
int lookstore_lutstore_path_conv(const char *collection_type, const char *collection_uid, const char *lut_uid,
                                 char *buffer, size_t size);
