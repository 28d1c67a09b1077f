/*
 * Loads a kernel module from its file and checks /proc/modules for a module by name. insmod joins
 * its variadic parameter strings with spaces, reads the whole file into memory and gives it to
 * plat_init_module. It then decides the result by looking the module up with module_is_loaded.
 */
#include "app/base/kmod.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"

namespace
{

// The joined parameter string is cut to 199 characters.
constexpr size_t kParamsMax = 199;

// Strips the folder and a trailing ".ko": "/lib/modules/foo.ko" gives "foo".
std::string module_name(const char *name)
{
    std::string n = name;
    size_t slash = n.rfind('/');
    if (slash != std::string::npos)
        n.erase(0, slash + 1);
    if (n.size() >= 3 && n.compare(n.size() - 3, 3, ".ko") == 0)
        n.erase(n.size() - 3);
    return n;
}

} // namespace

int module_is_loaded(const char *name)
{
    FILE *f = plat_fopen("/proc/modules", "r");
    if (!f) {
        int err = errno;
        LOGMSG(LOG_err, "Error: Failed to open /proc/modules: [%d] %s\n", err, strerror(err));
        // A /proc/modules that cannot be opened reads as "not loaded".
        return 0;
    }
    std::string want = module_name(name);
    char line[256];
    int found = 0;
    while (fgets(line, sizeof(line), f)) {
        // Prefix match on the line, so "snd" also matches a line for "snd_pcm".
        if (strncmp(line, want.c_str(), want.size()) == 0) {
            found = 1;
            break;
        }
    }
    fclose(f);
    return found;
}

int insmod(const char *path, ...)
{
    std::string params;
    va_list ap;
    va_start(ap, path);
    // The parameter list must end with a null pointer.
    while (const char *p = va_arg(ap, const char *)) {
        if (!params.empty())
            params += ' ';
        params += p;
    }
    va_end(ap);
    if (params.size() > kParamsMax)
        params.resize(kParamsMax);

    struct stat st {
    };
    if (plat_stat(path, &st) != 0) {
        int err = errno;
        LOGMSG(LOG_err, "Unable to load module file '%s': [%d] %s\n", path, err, strerror(err));
        return -err;
    }
    auto size = static_cast<long long>(st.st_size);
    void *image = malloc(static_cast<size_t>(size) + 1);
    if (!image) {
        int err = errno;
        LOGMSG(LOG_err, "Unable to allocate %lld bytes: [%d] %s\n", size, err, strerror(err));
        return -err;
    }
    FILE *f = plat_fopen(path, "rb");
    if (!f) {
        int err = errno;
        LOGMSG(LOG_err, "Unable to open module file '%s': [%d] %s\n", path, err, strerror(err));
        free(image);
        return -err;
    }
    size_t got = fread(image, 1, static_cast<size_t>(size), f);
    // errno when the stream reports an error, otherwise EIO, for a file that came out shorter than
    // stat said.
    int read_err = ferror(f) ? errno : EIO;
    fclose(f);
    if (got != static_cast<size_t>(size)) {
        LOGMSG(LOG_err, "Unable to read %lld bytes from %s: [%d] %s\n", size, path, read_err, strerror(read_err));
        free(image);
        return -read_err;
    }

    int result = 0;
    if (plat_init_module(image, static_cast<unsigned long>(size), params.c_str()) != 0) {
        int err = errno;
        LOGMSG(LOG_err, "Unable to init module '%s %s': [%d] %s\n", path, params.c_str(), err, strerror(err));
        result = -err;
    }
    free(image);

    // Checked even after the kernel refused, so a module that is already loaded logs success but
    // still returns the kernel's negative errno, such as -EEXIST.
    if (module_is_loaded(path)) {
        LOGMSG(LOG_info, "Module '%s %s' loaded successfully\n", path, params.c_str());
        return result;
    }
    // The kernel reported success but the module is not listed.
    if (result == 0) {
        LOGMSG(LOG_err, "Module '%s' failed to load after 1 second\n", path);
        return -1;
    }
    return result;
}
