#include "app/looks/lutcopied_store_convert.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

#include "app/base/atomic_file.h"
#include "app/base/system.h"
#include "app/config/config.h"
#include "app/looks/lookstore_ctrl.h"
#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"

namespace
{

const char kList[] = "/media/flash/luts/stored/stored-luts.cfg";
const char kStoredDir[] = "/media/flash/luts/stored/";
constexpr int kMaxPasses = 999;
constexpr size_t kMaxName = 511;
constexpr size_t kMaxExtension = 127;
constexpr int kMaxSuffix = 9999;

struct config_holder {
    config_t *config;
    ~config_holder() { config_destroy(config); }
};

struct entry {
    std::string id, name, path;
};

bool read_list(std::string *text)
{
    LOGMSG(LOG_dbg, "lutcopied-conv: loading config\n");
    bool ok = false;
    struct stat st {
    };
    int fd = -1;
    if (plat_stat(kList, &st) != 0) {
        LOGMSG(LOG_err, "loadlut-ctrl: file '%s' not accessable\n", kList);
    } else if ((fd = plat_open(kList, O_RDONLY)) < 0) {
        int err = errno;
        LOGMSG(LOG_err, "loadlut-ctrl: failed to open '%s': [%d] %s\n", kList, err, strerror(err));
    } else {
        char buf[4096];
        ssize_t n;
        while ((n = plat_read(fd, buf, sizeof(buf))) > 0 || (n < 0 && errno == EINTR))
            if (n > 0)
                text->append(buf, static_cast<size_t>(n));
        if (n < 0) {
            int err = errno;
            LOGMSG(LOG_err, "loadlut-ctrl: failed to read from '%s': [%d] %s\n", kList, err, strerror(err));
        } else {
            ok = true;
        }
        plat_close(fd);
    }
    if (!ok)
        LOGMSG(LOG_err, "lutcopied-conv: failed to load config\n");
    return ok;
}

// Names and paths of the list become file names in two folders, and the
// stored file is deleted after the copy: neither may reach another folder.
bool plain_file_name(const std::string &s)
{
    return !s.empty() && s != "." && s != ".." && s.find('/') == std::string::npos;
}

std::string str_at(config_t *config, const std::string &path)
{
    const char *s = config_get_str(config, path.c_str());
    return s ? s : "";
}

// The look path the entry is copied to: its name, or with the first free
// number from 1 ("Warm_1.cube") when the store has that name already.
bool target_path(const std::string &name, std::string *out)
{
    if (name.size() > kMaxName)
        return false;
    size_t dot = name.rfind('.');
    std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot);
    if (ext.size() > kMaxExtension + 1)
        return false;
    std::string path = "internal_copied/" + base + ext;
    for (int i = 1; lookstore_ctrl_path_exists(path.c_str()); ++i) {
        if (i > kMaxSuffix)
            return false;
        path = "internal_copied/" + base + "_" + std::to_string(i) + ext;
    }
    *out = path;
    return true;
}

int convert_entry(const entry &e)
{
    if (!plain_file_name(e.name) || !plain_file_name(e.path)) {
        LOGMSG(LOG_err, "lutcopied-conv: refused stored lut name or path: %s (%s)\n", e.name.c_str(), e.path.c_str());
        return -1;
    }
    std::string target;
    if (!target_path(e.name, &target)) {
        LOGMSG(LOG_err, "lutcopied-conv: failed to find converted name for lut\n");
        return -1;
    }
    LOGMSG(LOG_info, "lutcopied-conv: converting to: %s\n", target.c_str());
    std::string source = kStoredDir + e.path;
    int r = lookstore_ctrl_copy_from_fs_path(source.c_str(), target.c_str());
    if (r < 0) {
        LOGMSG(LOG_err, "lutcopied-conv: failed to copy lut: %s\n", look_result_text(r));
        return -1;
    }
    return 0;
}

// Replaces the list through a temporary file and a rename, so that a power
// loss leaves the old or the new list; an empty list goes away.
bool rewrite_list(config_t *config)
{
    char *text = config_to_str(config);
    if (!text)
        return false;
    bool ok = true;
    if (!*text) {
        if (plat_unlink(kList) != 0) {
            int err = errno;
            LOGMSG(LOG_err, "loadlut-ctrl: failed to delete '%s': [%d] %s\n", kList, err, strerror(err));
            ok = false;
        }
    } else {
        atomic_file f;
        if (!f.create(kList)) {
            int err = errno;
            LOGMSG(LOG_err, "loadlut-ctrl: failed to open '%s' for writing: [%d] %s\n", kList, err, strerror(err));
            ok = false;
        } else {
            f.write(text, strlen(text));
            if (int err = f.commit()) {
                LOGMSG(LOG_err, "loadlut-ctrl: failed to write to '%s': [%d] %s\n", kList, err, strerror(err));
                ok = false;
            }
        }
    }
    free(text);
    return ok;
}

// Takes the entry out of the list, then deletes its stored file unless
// another entry still needs it. The list goes first: a cut between the two
// leaves a stray file rather than an entry whose source has gone.
bool remove_entry(config_t *config, linked_list_t *luts, const entry &e)
{
    LOGMSG(LOG_info, "lutcopied-conv: deleteing %s (%s)\n", e.name.c_str(), e.path.c_str());
    int sharing = 0;
    for (linked_node_t *n = luts->head; n; n = n->next) {
        auto *other = static_cast<config_entry_t *>(n->data);
        if (str_at(config, std::string("luts.") + other->name + ".path") == e.path)
            ++sharing;
    }
    config_remove(config, ("luts." + e.id).c_str());
    if (!rewrite_list(config))
        return false;
    if (sharing == 1) {
        std::string file = kStoredDir + e.path;
        LOGMSG(LOG_info, "lutcopied-conv: deleting lut file '%s'\n", file.c_str());
        if (plat_unlink(file.c_str()) != 0)
            LOGMSG(LOG_err, "lutcopied-conv: failed to delete stored lut file '%s'\n", file.c_str());
    }
    return true;
}

enum pass_result { PASS_CONVERTED, PASS_NOTHING, PASS_DONE, PASS_FAILED };

pass_result convert_pass()
{
    std::string text;
    if (!read_list(&text))
        return PASS_FAILED;
    config_holder cfg{config_create()};
    if (!cfg.config)
        return PASS_FAILED;
    config_apply_str(cfg.config, text.c_str());
    linked_list_t *luts = config_get_map(cfg.config, "luts");
    if (!luts) {
        plat_unlink(kList);
        return PASS_DONE;
    }
    for (linked_node_t *n = luts->head; n; n = n->next) {
        auto *item = static_cast<config_entry_t *>(n->data);
        std::string prefix = std::string("luts.") + item->name;
        entry e{item->name, str_at(cfg.config, prefix + ".name"), str_at(cfg.config, prefix + ".path")};
        LOGMSG(LOG_info, "lutcopied-conv: converting: %s (%s)\n", e.name.c_str(), e.path.c_str());
        if (convert_entry(e) != 0) {
            LOGMSG(LOG_err, "lutcopied-conv: failed to convert: %s (%s)\n", e.name.c_str(), e.path.c_str());
            continue;
        }
        // An entry left in the list would be copied again at every pass.
        if (!remove_entry(cfg.config, luts, e)) {
            LOGMSG(LOG_err, "lutcopied-conv: failed to delete: %s (%s)\n", e.name.c_str(), e.path.c_str());
            return PASS_FAILED;
        }
        LOGMSG(LOG_info, "lutcopied-conv: single conversion complete\n");
        return PASS_CONVERTED;
    }
    return PASS_NOTHING;
}

} // namespace

int lutcopied_store_convert(void)
{
    int converted = 0;
    int passes = 0;
    int rc = 0;
    for (; passes < kMaxPasses && path_is_file(kList); ++passes) {
        pass_result r = convert_pass();
        if (r == PASS_CONVERTED) {
            ++converted;
            continue;
        }
        // Entries that failed wait for the next start.
        if (r == PASS_FAILED)
            rc = -1;
        break;
    }
    if (converted > 0)
        LOGMSG(LOG_info, "lutcopied-conv: converted %d luts\n", converted);
    if (passes == kMaxPasses && path_is_file(kList))
        LOGMSG(LOG_info, "lutcopied-conv: didn't complete all conversions\n");
    return rc;
}
