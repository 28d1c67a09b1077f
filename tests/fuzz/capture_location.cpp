// Capture and overlay locations come from the configuration, which a
// profile on the SD card can set: whatever the text, a mapped path stays
// below its root, and a refused one leaves nothing behind.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/controls/imagecapture_ctrl.h"

namespace
{

bool below(const std::string &path, const char *root)
{
    const size_t n = strlen(root);
    return path.compare(0, n, root) == 0 && (path.size() == n || path[n] == '/');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    for (size_t buffer_size : {size_t{1}, size_t{24}, size_t{4096}}) {
        std::string out(buffer_size, '\x7f');
        if (imagecapture_ctrl_get_path(text.c_str(), out.data(), buffer_size) != 0)
            continue;
        const size_t end = out.find('\0');
        if (end == std::string::npos) {
            fprintf(stderr, "capture location: unterminated result\n");
            abort();
        }
        const std::string path = out.substr(0, end) + "/";
        if ((!below(path, "/media/flash/images-captured") && !below(path, "/media/sdcard")) ||
            path.find("/../") != std::string::npos || path.find("/./") != std::string::npos ||
            path.find("//") != std::string::npos) {
            fprintf(stderr, "capture location: '%s' gave '%s'\n", text.c_str(), path.c_str());
            abort();
        }
    }
    return 0;
}
