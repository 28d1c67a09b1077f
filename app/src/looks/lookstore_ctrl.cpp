#include "app/looks/lookstore_ctrl.h"

#include <cstring>
#include <string>

#include "brenmar/base/log.h"

namespace
{

// The look path of an older LUT reference; empty when it names no store.
std::string lut_reference_path(const char *type, const char *collection, const char *lut)
{
    if (strcmp(type, "local") == 0 && strcmp(collection, "log_correction") == 0) {
        const char *slash = strrchr(lut, '/');
        return std::string("default_log_correction/") + (slash ? slash + 1 : lut);
    }
    if (strcmp(type, "local_stored") == 0) {
        const char *colon = strchr(lut, ':');
        return colon ? std::string("internal_copied/") + (colon + 1) : std::string();
    }
    if (strcmp(type, "external") == 0)
        return std::string("sdcard/") + lut;
    return {};
}

} // namespace

int lookstore_lutstore_path_conv(const char *collection_type, const char *collection_uid, const char *lut_uid,
                                 char *buffer, size_t size)
{
    std::string path;
    if (collection_type && collection_uid && lut_uid && buffer)
        path = lut_reference_path(collection_type, collection_uid, lut_uid);
    // A cut path would name another file, so it counts as no path.
    if (path.empty() || path.size() >= size) {
        LOGMSG(LOG_err, "lookstore-ctrl: couldn't convert lut details to look path\n");
        return -1;
    }
    memcpy(buffer, path.c_str(), path.size() + 1);
    return 0;
}
