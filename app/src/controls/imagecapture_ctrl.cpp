/*
 * Saves the frame on screen as a JPEG in a folder named by a store path such as "internal/..." or
 * "sdcard/...". A capture checks the location, card, folder and flash space at once, shows a busy
 * message and queues a one-shot task. That task picks the first free Image-N.jpg name, can hide
 * the scopes for a frame, copies and converts the frame and saves it. It then hands the saved
 * store path to the image overlay or tells the user why the save failed. Store paths become
 * file-system paths only through imagecapture_ctrl_get_path, which keeps them inside their root.
 */
#include "app/controls/imagecapture_ctrl.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <time.h>

#include "app/base/atomic_file.h"
#include "app/base/sdcard.h"
#include "app/base/system.h"
#include "app/base/tasks.h"
#include "app/controls/image_flip.h"
#include "app/controls/imageoverlay_ctrl.h"
#include "app/controls/scope_visibility.h"
#include "app/ui/confirm_ctrl.h"
#include "app/ui/display_text.h"
#include "app/ui/image_save.h"
#include "app/ui/sysmsg.h"
#include "app/video/video.h"
#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/codec/buffer_memory.h"
#include "brenmar/display/imgconv.h"
#include "brenmar/display/kt9_fb.h"

namespace
{

constexpr char kInternalDir[] = "/media/flash/images-captured";
// Names run from Image-1.jpg to Image-9999.jpg; with every one taken, the capture fails.
constexpr int kMaxImages = 9999;
// 1 MiB: a capture to the internal flash is refused once usable space is at or below this.
constexpr int kMinFreeBytes = 1048576;
// One frame, so that the frame grabbed was drawn without the scopes.
constexpr unsigned kHideSettleUs = 33332;

struct capture_root {
    const char *name;
    const char *dir;
};
// Store-path prefixes and the folders they stand for. Neither name is a prefix of the other, so at
// most one matches.
const capture_root kRoots[] = {{"internal", kInternalDir}, {"sdcard", "/media/sdcard"}};

bool initialized = false;
// Null until a location is set; a capture without one is refused.
std::unique_ptr<std::string> location;
// Set by the press and read by the task that runs after it.
int hide_scopes = 0;

bool starts_with_root(const std::string &path, const char *root)
{
    const size_t n = strlen(root);
    // Matches the whole root or the root followed by '/': "sdcard/x" matches "sdcard", but
    // "sdcard2" does not.
    return path.compare(0, n, root) == 0 && (path.size() == n || path[n] == '/');
}

bool card_missing(const std::string &store_path) { return imagecapture_ctrl_card_missing(store_path.c_str()) != 0; }

bool is_dir(const std::string &path)
{
    struct stat st {
    };
    return plat_stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_regular(const std::string &path)
{
    struct stat st {
    };
    return plat_stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// What the user is told when the still was not saved: the medium's state
// when that is the cause, as the user can put it right.
const char *save_failure_text(const std::string &store_path, int err)
{
    // A dialog keeps the text it shows: these live for the process.
    static const std::string card_full = std::string(storage_full_text("/media/sdcard")) + " The image was not saved.";
    static const std::string flash_full = std::string(storage_full_text(kInternalDir)) + " The image was not saved.";
    const bool card = starts_with_root(store_path, "sdcard");
    // A missing card is checked first, so it is reported over any error code.
    if (card && (card_missing(store_path) || !sdcard_present()))
        return "The SD card was removed. The image was not saved.";
    // EDQUOT is reported as full, like ENOSPC.
    if (err == ENOSPC || err == EDQUOT)
        return card ? card_full.c_str() : flash_full.c_str();
    if (err == EROFS)
        return card ? "The SD card is read-only. The image was not saved."
                    : "The internal flash is read-only. The image was not saved.";
    return "An error occured when saving the image.";
}

int image_capture_completion(void *)
{
    char dir[4096];
    if (imagecapture_ctrl_get_path(location ? location->c_str() : nullptr, dir, sizeof(dir)) != 0) {
        LOGMSG(LOG_err, "imagecapture-ctrl: failed to get base path\n");
        sysmsg_clear();
        return 1;
    }
    char name[32] = "";
    // The first name not held by a regular file wins: with Image-1 and Image-3 present, Image-2 is
    // used, so gaps left by deletions are filled.
    for (int n = 1; n <= kMaxImages && !name[0]; ++n) {
        char candidate[32];
        snprintf(candidate, sizeof(candidate), "Image-%d.jpg", n);
        if (!is_regular(std::string(dir) + "/" + candidate))
            snprintf(name, sizeof(name), "%s", candidate);
    }
    if (!name[0]) {
        LOGMSG(LOG_err, "imagecapture-ctrl: failed to get next image name\n");
        sysmsg_clear();
        return 1;
    }
    if (hide_scopes) {
        scope_visibility_set_capture_hide(1);
        // Microseconds to nanoseconds: 33,332,000 ns.
        const struct timespec settle = {0, static_cast<long>(kHideSettleUs) * 1000};
        plat_nanosleep(&settle);
    }

    const std::string path = std::string(dir) + "/" + name;
    bool saved = false;
    int save_error = 0;
    int w = 0, h = 0, bpp = 0;
    // A card pulled since the press was unmounted in the main loop before
    // this task.
    const bool frame = !card_missing(*location) && kt9_fb_current_frame(FB_VIDEO_0, &w, &h, &bpp) != nullptr;
    // Bytes of the frame as first reported: 1920 x 1080 at 16 bits gives 4,147,200.
    const unsigned size = static_cast<unsigned>(w) * static_cast<unsigned>(h) * static_cast<unsigned>(bpp) / 8;
    // Without a frame, or with a zero size, nothing is allocated and the capture counts as failed.
    void *copy = frame && size ? buffer_alloc(size) : nullptr;
    if (copy && video_copy_shown_frame(copy, size, &w, &h, &bpp) != 0) {
        buffer_free(copy, size);
        copy = nullptr;
    }
    if (copy) {
        auto *data = static_cast<uint8_t *>(copy);
        // The frame is turned for a panel hanging upside down; the still
        // shows what the person in front of the panel sees, so it takes
        // that turn back (a flip the user chose stays, as on the screen).
        int mount_h = 0, mount_v = 0;
        image_flip_get_mount_inversion(&mount_h, &mount_v);
        if (mount_h || mount_v)
            imgconv_uyvy_flip(data, data, w / 2, h, mount_h, mount_v);
        // Converted in place, so no second buffer is needed.
        imgconv_uyvy_rec709_studio_to_uyvy_jpeg(data, w, h, data);
        // The saver writes beside the name and renames once the picture and
        // the folder are on the medium: a failure or a power cut never
        // leaves a broken Image-N.jpg, nor loses one reported as saved.
        const int rc = image_save_yuv_data_to_jpeg_file(data, path.c_str(), w, h);
        saved = rc == 0;
        // A return of -1 takes errno; any other failure is a negated code, so -ENOSPC gives
        // ENOSPC.
        save_error = rc == -1 ? errno : -rc;
        buffer_free(copy, size);
    }
    if (saved) {
        // The overlay gets the store path, not the file-system path.
        const std::string store_path = *location + "/" + name;
        imageoverlay_ctrl_set_last_path(store_path.c_str());
    } else {
        LOGMSG(LOG_err, "imagecapture-ctrl: failed to save current video frame\n");
        confirm_ctrl_notice("Image Save Failed", save_failure_text(*location, save_error));
    }
    // The scopes come back only after the save, whether it worked or not.
    if (hide_scopes)
        scope_visibility_set_capture_hide(0);
    sysmsg_clear();
    return 1;
}

} // namespace

int imagecapture_ctrl_init(void)
{
    if (initialized) {
        LOGMSG(LOG_err, "imagecapture-ctrl: already initialized\n");
        return -1;
    }
    // A folder that cannot be made is only logged: init still succeeds, and captures there stop at
    // the folder check.
    if (!is_dir(kInternalDir) && make_folder_durably(kInternalDir, 0755) != 0)
        LOGMSG(LOG_warn, "imagecapture-ctrl: failed to create '%s'\n", kInternalDir);
    initialized = true;
    return 0;
}

void imagecapture_ctrl_uninit(void)
{
    location.reset();
    initialized = false;
}

void imagecapture_ctrl_set_location(const char *store_path)
{
    if (store_path)
        location = std::make_unique<std::string>(store_path);
    else
        location.reset();
}

int imagecapture_ctrl_card_missing(const char *store_path)
{
    // Only an sdcard store path can be missing; an internal one never is.
    return store_path && starts_with_root(store_path, "sdcard") && !sdcard_mounted() ? 1 : 0;
}

int imagecapture_ctrl_get_path(const char *store_path, char *buffer, size_t size)
{
    if (!store_path || !buffer || size == 0)
        return -1;
    const std::string path(store_path);
    const capture_root *root = nullptr;
    for (const capture_root &r : kRoots)
        if (starts_with_root(path, r.name))
            root = &r;
    if (!root)
        return -1;
    // A location comes from the configuration, which a profile from the
    // SD card can set: it must never lead outside its root.
    const std::string rest = path.substr(strlen(root->name));
    if (!rest.empty()) {
        size_t start = 1;
        for (;;) {
            const size_t end = rest.find('/', start);
            const std::string part = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (part.empty() || part == "." || part == "..")
                return -1;
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    const std::string full = std::string(root->dir) + rest;
    // The length must leave room for the terminating NUL and fit the 4096-byte buffers used here.
    if (full.size() >= size || full.size() > 4095)
        return -1;
    memcpy(buffer, full.c_str(), full.size() + 1);
    return 0;
}

void imagecapture_ctrl_capture(int hide)
{
    if (!location) {
        LOGMSG(LOG_err, "imagecapture-ctrl: not path set\n");
        return;
    }
    // A card location with no mounted card shows the unavailable message instead.
    if (card_missing(*location)) {
        sdcard_show_unavailable();
        return;
    }
    char dir[4096];
    if (imagecapture_ctrl_get_path(location->c_str(), dir, sizeof(dir)) != 0) {
        LOGMSG(LOG_err, "imagecapture-ctrl: failed to get base path\n");
        return;
    }
    if (!is_dir(dir)) {
        LOGMSG(LOG_info, "imagecapture-ctrl: capture directoy doesn't exist\n");
        confirm_ctrl_notice("Save Location Not Found", "The selected save location was not found.");
        return;
    }
    // Only the internal flash is checked for space here; a full card shows up as ENOSPC from the
    // save.
    if (starts_with_root(*location, "internal") && flash_remaining_usable_space() <= kMinFreeBytes) {
        LOGMSG(LOG_info, "imagecapture-ctrl: user space full\n");
        confirm_ctrl_notice("Not Enough Space", "There was not enough space to save the image.");
        return;
    }
    // Read by the task later, not passed to it.
    hide_scopes = hide;
    sysmsg_set_dim(0);
    sysmsg_set_info("Capturing image...", nullptr);
    tasks_add(image_capture_completion, nullptr, 0, 0);
}

void imagecapture_ctrl_delete_all(void)
{
    DIR *dir = plat_opendir(kInternalDir);
    if (!dir) {
        const int err = errno;
        LOGMSG(LOG_err, "imagecapture-ctrl: unable to open '%s': [%d] %s\n", kInternalDir, err, strerror(err));
        return;
    }
    while (struct dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        const std::string path = std::string(kInternalDir) + "/" + name;
        struct stat st {
        };
        // lstat means a link is removed itself and never followed; folders and other kinds are
        // skipped.
        if (plat_lstat(path.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
            continue;
        // Hidden names, and any name that does not start with "Image" and end with ".jpg", are
        // left alone.
        if (name[0] == '.' || name.compare(0, 5, "Image") != 0 || name.size() < 4 ||
            name.compare(name.size() - 4, 4, ".jpg") != 0)
            continue;
        LOGMSG(LOG_dbg, "imagecapture-ctrl: deleteing '%s'\n", path.c_str());
        // A failed delete is logged, and the remaining entries are still tried.
        if (plat_unlink(path.c_str()) != 0) {
            const int err = errno;
            LOGMSG(LOG_err, "imagecapture-ctrl: failed to delete '%s': [%d] %s\n", path.c_str(), err, strerror(err));
        }
    }
    closedir(dir);
}
