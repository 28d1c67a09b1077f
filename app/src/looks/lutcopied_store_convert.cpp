#include "app/looks/lutcopied_store_convert.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "app/base/atomic_file.h"
#include "app/base/system.h"
#include "app/config/config.h"
#include "app/looks/lookstore_ctrl.h"
#include "app/looks/lookstore_fs.h"
#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/base/regular_file.h"
#include "brenmar/base/unique_fd.h"

namespace
{

const char kList[] = "/media/flash/luts/stored/stored-luts.cfg";
const char kStoredDir[] = "/media/flash/luts/stored/";
// The list's own file and the temporary one it is rewritten through lie
// among the stored LUTs, but are never one of them.
const char kListName[] = "stored-luts.cfg";
const char kListTemporary[] = "stored-luts.cfg.tmp";
// Conversions in one start; the rest waits for the next.
constexpr size_t kMaxConversions = 999;
// Entries converted before the list is written without them: a power cut
// before that write leaves their copies and their entries, which the next
// start copies again under the next free names, so this bounds those
// duplicates. Written after every entry instead, a list of a thousand cost
// half a minute of flash writes at the first start.
constexpr size_t kEntriesPerWrite = 32;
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
    if (plat_stat(kList, &st) != 0) {
        LOGMSG(LOG_err, "loadlut-ctrl: file '%s' not accessable\n", kList);
    } else if (unique_fd fd = regular_file_open(kList); !fd) {
        int err = errno;
        LOGMSG(LOG_err, "loadlut-ctrl: failed to open '%s': [%d] %s\n", kList, err, strerror(err));
    } else {
        char buf[4096];
        ssize_t n;
        while ((n = plat_read(fd.get(), buf, sizeof(buf))) > 0 || (n < 0 && errno == EINTR))
            if (n > 0)
                text->append(buf, static_cast<size_t>(n));
        if (n < 0) {
            int err = errno;
            LOGMSG(LOG_err, "loadlut-ctrl: failed to read from '%s': [%d] %s\n", kList, err, strerror(err));
        } else {
            ok = true;
        }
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

// The names taken in the "internal_copied" store: listed once, then kept
// up to date by the conversion itself, so that the free names of a list
// of equal names are found without listing the folder for every try.
class taken_names
{
public:
    bool taken(const std::string &name)
    {
        if (!listed_) {
            listed_ = true;
            linked_list_t *nodes = lookstore_ctrl_get_nodes("internal_copied");
            for (linked_node_t *n = nodes ? nodes->head : nullptr; n; n = n->next)
                names_.insert(static_cast<lookstore_node_t *>(n->data)->name);
            lookstore_ctrl_free_nodes(nodes);
        }
        return names_.count(name) != 0;
    }
    void take(const std::string &name) { names_.insert(name); }
    // Every number up to this one is taken for a base and extension (names
    // are only ever added): the next entry of the same name goes on from
    // there instead of trying 1, 2, ... again.
    int &taken_up_to(const std::string &base, const std::string &ext) { return taken_up_to_[base + '\0' + ext]; }

private:
    bool listed_ = false;
    std::set<std::string> names_;
    std::map<std::string, int> taken_up_to_;
};

// The name the entry is copied to in the store: its name, or with the first
// free number from 1 ("Warm_1.cube") when the store has that name already.
bool target_name(const std::string &name, taken_names &names, std::string *out)
{
    if (name.size() > kMaxName)
        return false;
    size_t dot = name.rfind('.');
    std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot);
    if (ext.size() > kMaxExtension + 1)
        return false;
    std::string candidate = base + ext;
    if (names.taken(candidate)) {
        int &known = names.taken_up_to(base, ext);
        for (int i = known + 1;; ++i) {
            if (i > kMaxSuffix)
                return false;
            candidate = base + "_" + std::to_string(i) + ext;
            if (!names.taken(candidate))
                break;
            known = i;
        }
    }
    *out = candidate;
    return true;
}

// The name the copy gets, one the store lists. Older firmware's names
// carry the extension; one without a listed extension takes its file's,
// lower-cased ("Cool" of "4.CUBE" is "Cool.cube"). False when the file's
// kind is not known either, or the name would be hidden: the entry then
// stays in the list with its file, where a copy under that name would be
// out of the user's reach with the file gone.
bool listed_name(const entry &e, std::string *out)
{
    std::string name = e.name;
    if (fs_lookstore_file_type(name.c_str()) == LOOK_TYPE_UNKNOWN) {
        const size_t dot = e.path.rfind('.');
        if (dot == std::string::npos)
            return false;
        std::string ext = e.path.substr(dot);
        for (char &c : ext)
            c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        if (fs_lookstore_file_type(ext.c_str()) == LOOK_TYPE_UNKNOWN)
            return false;
        name += ext;
    }
    if (name.empty() || name[0] == '.')
        return false;
    *out = name;
    return true;
}

int convert_entry(const entry &e, taken_names &names)
{
    if (!plain_file_name(e.name) || !plain_file_name(e.path) || e.path == kListName || e.path == kListTemporary) {
        LOGMSG(LOG_err, "lutcopied-conv: refused stored lut name or path: %s (%s)\n", e.name.c_str(), e.path.c_str());
        return -1;
    }
    std::string wanted;
    std::string name;
    if (!listed_name(e, &wanted) || !target_name(wanted, names, &name)) {
        LOGMSG(LOG_err, "lutcopied-conv: failed to find converted name for lut\n");
        return -1;
    }
    const std::string target = "internal_copied/" + name;
    LOGMSG(LOG_info, "lutcopied-conv: converting to: %s\n", target.c_str());
    std::string source = kStoredDir + e.path;
    int r = lookstore_ctrl_copy_from_fs_path(source.c_str(), target.c_str());
    if (r < 0) {
        LOGMSG(LOG_err, "lutcopied-conv: failed to copy lut: %s\n", look_result_text(r));
        return -1;
    }
    names.take(name);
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

} // namespace

// The list is read once and its entries taken in order; the entries copied
// are taken out of it, and it is written without them after every
// kEntriesPerWrite of them and at the end. A stored file goes only after
// the list without its entries is on the medium: a cut before leaves
// entries that are copied again at the next start (a second copy under the
// next free name) rather than entries whose files have gone. An entry that
// fails waits for the next start (tried again within this run it would only
// fail again).
int lutcopied_store_convert(void)
{
    if (!path_is_file(kList))
        return 0;
    std::string text;
    if (!read_list(&text))
        return -1;
    config_holder cfg{config_create()};
    if (!cfg.config)
        return -1;
    config_apply_str(cfg.config, text.c_str());
    linked_list_t *luts = config_get_map(cfg.config, "luts");
    if (!luts) {
        plat_unlink(kList);
        return 0;
    }
    std::vector<entry> entries;
    std::map<std::string, int> users; // stored file -> entries still naming it
    for (linked_node_t *n = luts->head; n; n = n->next) {
        auto *item = static_cast<config_entry_t *>(n->data);
        std::string prefix = std::string("luts.") + item->name;
        entries.push_back({item->name, str_at(cfg.config, prefix + ".name"), str_at(cfg.config, prefix + ".path")});
        ++users[entries.back().path];
    }

    // Copied, and out of the list in memory but not yet on the medium.
    std::vector<const entry *> unwritten;
    // Writes the list without them, then deletes the stored files no entry
    // names any more; false when the list cannot be written.
    auto write_out = [&]() {
        if (unwritten.empty())
            return true;
        if (!rewrite_list(cfg.config)) {
            for (const entry *e : unwritten)
                LOGMSG(LOG_err, "lutcopied-conv: failed to delete: %s (%s)\n", e->name.c_str(), e->path.c_str());
            return false;
        }
        for (const entry *e : unwritten) {
            int &left = users[e->path];
            if (left != 0)
                continue;
            left = -1; // deleted once, however many entries shared it
            std::string file = kStoredDir + e->path;
            LOGMSG(LOG_info, "lutcopied-conv: deleting lut file '%s'\n", file.c_str());
            if (plat_unlink(file.c_str()) != 0)
                LOGMSG(LOG_err, "lutcopied-conv: failed to delete stored lut file '%s'\n", file.c_str());
        }
        unwritten.clear();
        return true;
    };

    taken_names names;
    size_t converted = 0;
    bool written = true;
    for (const entry &e : entries) {
        if (converted == kMaxConversions)
            break;
        LOGMSG(LOG_info, "lutcopied-conv: converting: %s (%s)\n", e.name.c_str(), e.path.c_str());
        if (convert_entry(e, names) != 0) {
            LOGMSG(LOG_err, "lutcopied-conv: failed to convert: %s (%s)\n", e.name.c_str(), e.path.c_str());
            continue;
        }
        LOGMSG(LOG_info, "lutcopied-conv: deleteing %s (%s)\n", e.name.c_str(), e.path.c_str());
        config_remove(cfg.config, ("luts." + e.id).c_str());
        --users[e.path];
        LOGMSG(LOG_info, "lutcopied-conv: single conversion complete\n");
        ++converted;
        unwritten.push_back(&e);
        if (unwritten.size() == kEntriesPerWrite && !(written = write_out()))
            break;
    }
    if (written)
        written = write_out();
    if (converted == 0)
        return 0;
    LOGMSG(LOG_info, "lutcopied-conv: converted %d luts\n", static_cast<int>(converted));
    if (converted == kMaxConversions && path_is_file(kList))
        LOGMSG(LOG_info, "lutcopied-conv: didn't complete all conversions\n");
    return written ? 0 : -1;
}
