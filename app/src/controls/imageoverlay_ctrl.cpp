#include "app/controls/imageoverlay_ctrl.h"

#include <cstdio>
#include <string>
#include <unistd.h>

#include "app/base/listener.h"
#include "app/base/sdcard.h"
#include "app/base/tasks.h"
#include "app/config/config_ctrl.h"
#include "app/controls/datareset_ctrl.h"
#include "app/controls/imagecapture_ctrl.h"
#include "app/features/compctrl.h"
#include "app/ui/confirm_ctrl.h"
#include "app/ui/display_text.h"
#include "app/ui/sysmsg.h"
#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/gui/widgets.h"

namespace
{

constexpr char kLastPathKey[] = "opt.image_overlay.last_path";

char recent_missing_text[1024];

struct overlay_state {
    bool initialized = false;
    int alpha = 127;
    int shown_ms = 1, hidden_ms = 0;
    int selection = 0;
    std::string last_path, specified_path;
    int flip_h = 0, flip_v = 0;
    bool shown = false;
    bool loading = false;
    // Switched off while loading: the completion shows nothing.
    bool dismiss_pending = false;
    bool notices = false;
    // On, with the selected picture on the SD card and no card in: it shows
    // once a card is in.
    bool waiting_for_card = false;
    image_t *image = nullptr;
    widget_t *widget = nullptr;
    task_t *blink_task = nullptr;
    bool blink_visible = false;
    listener_t *reset_listener = nullptr;
};

overlay_state ov;

const std::string &selected_path() { return ov.selection ? ov.specified_path : ov.last_path; }

void stop_blink()
{
    if (ov.blink_task)
        tasks_stop(ov.blink_task);
    ov.blink_task = nullptr;
}

void remove_overlay()
{
    stop_blink();
    if (ov.widget)
        widget_delete(ov.widget);
    if (ov.image)
        image_delete(ov.image);
    ov.widget = nullptr;
    ov.image = nullptr;
    ov.shown = false;
}

int blink_step(void *)
{
    ov.blink_visible = !ov.blink_visible;
    widget_enable(ov.widget, ov.blink_visible ? 1 : 0);
    ov.blink_task = tasks_add(blink_step, nullptr, ov.blink_visible ? ov.shown_ms : ov.hidden_ms, 0);
    return 1;
}

void blink_start()
{
    if (ov.blink_task) {
        LOGMSG(LOG_err, "image-overlay: blink already started\n");
        return;
    }
    if (ov.shown_ms == 0 || ov.hidden_ms == 0) {
        widget_enable(ov.widget, ov.shown_ms != 0 ? 1 : 0);
        return;
    }
    ov.blink_visible = true;
    widget_enable(ov.widget, 1);
    ov.blink_task = tasks_add(blink_step, nullptr, ov.shown_ms, 0);
}

// Loads the selected image and shows it: IMAGE_FAILURE_NONE, or why
// nothing is shown (IMAGE_FAILURE_NONE too when it was switched off
// meanwhile).
int present_completion()
{
    if (ov.shown)
        remove_overlay();
    char path[4096];
    int failure = IMAGE_FAILURE_NONE;
    if (imagecapture_ctrl_card_missing(selected_path().c_str())) {
        // The card went while the load was pending.
        ov.waiting_for_card = !ov.dismiss_pending;
    } else if (!ov.dismiss_pending) {
        failure = IMAGE_FAILURE_FILE;
        if (imagecapture_ctrl_get_path(selected_path().c_str(), path, sizeof(path)) == 0) {
            ov.image = image_load_width_flat_alpha(path, static_cast<uint8_t>(ov.alpha));
            failure = ov.image ? IMAGE_FAILURE_NONE : image_last_failure();
        }
    }
    if (ov.image) {
        int sw = 0, sh = 0, w = 0, h = 0;
        widgets_get_screen_size(&sw, &sh);
        image_info(ov.image, &w, &h);
        ov.widget = widget_create((sw - w) / 2, (sh - h) / 2, w, h);
        if (ov.widget && widget_add_image(ov.widget, 0, 0, ov.image)) {
            widget_flip(ov.widget, ov.flip_h, ov.flip_v);
            widget_place_on_bottom(ov.widget);
            ov.shown = true;
            blink_start();
        } else {
            remove_overlay();
            failure = IMAGE_FAILURE_MEMORY;
        }
    }
    ov.dismiss_pending = false;
    return failure;
}

void notice(const char *title, const char *text)
{
    if (ov.notices)
        confirm_ctrl_notice(title, text);
}

const char *failure_text(int failure)
{
    switch (failure) {
    case IMAGE_FAILURE_FORMAT: return "The overlay image is not a JPEG, PNG or TGA picture.";
    case IMAGE_FAILURE_SIZE: return "The overlay image is larger than 3840 x 2160 pixels.";
    case IMAGE_FAILURE_DAMAGED: return "The overlay image is damaged.";
    case IMAGE_FAILURE_MEMORY: return "There is not enough memory for the overlay image.";
    case IMAGE_FAILURE_COLOURS: return "The overlay image's colours are in a form that cannot be shown.";
    default: return "The overlay image could not be read.";
    }
}

void switch_off()
{
    if (const comp_func_t *func = compctrl_find_func("image_overlay"))
        compctrl_set_func_onoff(func, 0);
}

// The switch must not read on over nothing: an image that cannot be shown
// switches the overlay off, and the user hears why.
void not_shown(int failure)
{
    LOGMSG(LOG_info, "imageoverlay-ctrl: image not shown\n");
    notice("Image Not Shown", failure_text(failure));
    switch_off();
}

int present_task(void *)
{
    const int failure = present_completion();
    sysmsg_clear();
    ov.loading = false;
    if (failure != IMAGE_FAILURE_NONE)
        not_shown(failure);
    return 1;
}

// With `wait_for_card`, a picture on an SD card that is not in is not
// refused: nothing shows (a picture shown goes) until a card comes in.
int present(const char *message, bool wait_for_card)
{
    ov.waiting_for_card = false;
    // A factory reset's "Previous" or a profile load switches the overlay
    // on before this control hears of it: the configuration already holds
    // the most recent capture it must show.
    if (!ov.selection)
        imageoverlay_ctrl_reload_last_path();
    const std::string &store_path = selected_path();
    if (store_path.empty()) {
        LOGMSG(LOG_info,
               ov.selection ? "imageoverlay-ctrl: blank specified path\n" : "imageoverlay-ctrl: blank last path\n");
        notice("No Overlay Image", ov.selection ? "No image has been selected." : "No images have yet been captured.");
        return -1;
    }
    const bool card_missing = imagecapture_ctrl_card_missing(store_path.c_str()) != 0;
    if (card_missing && wait_for_card) {
        LOGMSG(LOG_info, "imageoverlay-ctrl: waiting for the sd card\n");
        if (ov.shown)
            remove_overlay();
        ov.waiting_for_card = true;
        return 0;
    }
    char path[4096];
    if (imagecapture_ctrl_get_path(store_path.c_str(), path, sizeof(path)) != 0) {
        LOGMSG(LOG_err, "imageoverlay-ctrl: failed to get base path\n");
        return -1;
    }
    if (card_missing || plat_access(path, R_OK) != 0) {
        LOGMSG(LOG_info, "imageoverlay-ctrl: no accessable image\n");
        if (ov.selection) {
            notice("Image Not Found", "The overlay image was not found.");
        } else {
            char shown_path[512];
            path_to_display_str(store_path.c_str(), shown_path, sizeof(shown_path));
            snprintf(recent_missing_text, sizeof(recent_missing_text),
                     "The most recently captured image (%s) was not found.", shown_path);
            notice("Image Not Found", recent_missing_text);
        }
        return -1;
    }
    sysmsg_set_dim(0);
    sysmsg_set_info(message, nullptr);
    tasks_add(present_task, nullptr, 0, 0);
    ov.loading = true;
    return 0;
}

// A change of the picture while one shows, or while the overlay waits for
// the card, which the new picture may not need. Refused while waiting,
// nothing shows: the overlay goes off (a picture shown stays).
void reload_if_shown()
{
    if ((ov.shown || ov.waiting_for_card) && !ov.loading && present("Updating overlay image...", true) != 0 &&
        !ov.shown)
        switch_off();
}

// The overlay follows the card its picture is on: the picture goes with
// the card and comes back with the next one, read from that card. A card
// without the picture, or with one that does not load, switches the
// overlay off with the reason, as switching it on would.
void on_card_change(int unmounted)
{
    if (ov.loading)
        return; // the completion looks at the card
    if (unmounted) {
        if (ov.shown && imagecapture_ctrl_card_missing(selected_path().c_str()))
            present("Updating overlay image...", true);
    } else if (ov.waiting_for_card) {
        if (present("Loading overlay image...", false) != 0)
            switch_off();
    }
}

void on_data_reset(void *, void *, listener_t *) { imageoverlay_ctrl_reload_last_path(); }

} // namespace

int imageoverlay_ctrl_init(void)
{
    if (ov.initialized) {
        LOGMSG(LOG_err, "imageoverlay-ctrl: already initialized\n");
        return -1;
    }
    ov.reset_listener = listener_new(on_data_reset, nullptr, nullptr);
    datareset_ctrl_add_listener(ov.reset_listener);
    sdcard_add_mount_listener(on_card_change);
    imageoverlay_ctrl_reload_last_path();
    ov.initialized = true;
    return 0;
}

void imageoverlay_ctrl_uninit(void)
{
    if (!ov.initialized)
        return;
    remove_overlay();
    sdcard_remove_mount_listener(on_card_change);
    datareset_ctrl_remove_listener(ov.reset_listener);
    listener_free(ov.reset_listener);
    ov = overlay_state{};
}

int imageoverlay_ctrl_present(void)
{
    if (ov.loading) {
        ov.dismiss_pending = false;
        return 0;
    }
    if (ov.shown || ov.waiting_for_card)
        return 0;
    // The settings restored at start-up keep the overlay on for a card that
    // is not in yet; switched on later, it is refused without the card.
    return present("Loading overlay image...", !ov.notices);
}

void imageoverlay_ctrl_dismiss(void)
{
    ov.waiting_for_card = false;
    if (ov.loading)
        ov.dismiss_pending = true;
    else if (ov.shown)
        remove_overlay();
}

int imageoverlay_ctrl_set_opacity(int alpha)
{
    if (alpha < 0)
        alpha = 0;
    if (alpha > 255)
        alpha = 255;
    if (alpha == ov.alpha)
        return 0;
    // While loading, the completion loads with the alpha it finds.
    ov.alpha = alpha;
    reload_if_shown();
    return 0;
}

void imageoverlay_ctrl_set_selection(int selection)
{
    if (selection == ov.selection)
        return;
    ov.selection = selection;
    reload_if_shown();
}

void imageoverlay_ctrl_set_specified_path(const char *store_path)
{
    if (!store_path)
        return;
    ov.specified_path = store_path;
    reload_if_shown();
}

void imageoverlay_ctrl_set_last_path(const char *store_path)
{
    if (!store_path)
        return;
    ov.last_path = store_path;
    config_ctrl_set_str(kLastPathKey, store_path);
    if (ov.selection == 0)
        reload_if_shown();
}

void imageoverlay_ctrl_set_blink(int shown_ms, int hidden_ms)
{
    ov.shown_ms = shown_ms;
    ov.hidden_ms = hidden_ms;
    if (ov.shown && ov.widget) {
        stop_blink();
        blink_start();
    }
}

void imageoverlay_ctrl_set_flip(int horizontal, int vertical)
{
    ov.flip_h = horizontal;
    ov.flip_v = vertical;
    // A load in progress picks the flags up when it completes.
    if (ov.shown && !ov.loading) {
        const int failure = present_completion();
        if (failure != IMAGE_FAILURE_NONE)
            not_shown(failure);
    }
}

void imageoverlay_ctrl_enable_notices(int enable) { ov.notices = enable != 0; }

void imageoverlay_ctrl_reload_last_path(void) { ov.last_path = config_ctrl_get_string(kLastPathKey).value_or(""); }
