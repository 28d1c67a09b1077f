/*
 * Handles the factory-reset input event and tells the user about the settings store. A reset turns
 * the local store off, restores and applies the defaults, tells the listeners, then asks whether
 * to keep them. The dialog's answer either turns the store back on over the defaults or reloads
 * the previous file first. A repeating task, started by init and stopped by uninit, tells the user
 * once that the stored settings were unreadable, and tells again when the storage fills up or has
 * room again. It waits while another dialog is up. Listeners hear every wholesale change of the
 * configuration: a reset, a reload or a loaded file.
 */
#include "app/controls/datareset_ctrl.h"

#include <cerrno>
#include <string>

#include "app/base/tasks.h"
#include "app/color/look_ctrl.h"
#include "app/config/config_ctrl.h"
#include "app/controls/imagecapture_ctrl.h"
#include "app/features/compctrl.h"
#include "app/looks/lookstore_ctrl.h"
#include "app/ui/confirm_ctrl.h"
#include "app/ui/display_text.h"
#include "app/ui/response_ctrl.h"
#include "brenmar/base/log.h"

namespace
{

// The one event this responder takes; the count 1 in reset_responder must match this array's
// length.
const enum event_type kTypes[] = {EVENT_FACTORY_RESET};
responder_t reset_responder = {"datareset-ctrl", EVENT_CATEGORY_USER_INPUT, kTypes, 1, datareset_ctrl_handle_event};

const char *const kOptions[] = {"Factory", "Previous"};
enum { kFactory = 0, kPrevious = 1 };

// Answered through datareset_ctrl_confirm_result with the chosen entry of kOptions.
const confirm_ctrl_request reset_dialog = {
    "Factory Reset",
    "All settings have been reset to factory defaults. Would you like to continue with these default settings or "
    "return to the previous settings?",
    kOptions,
    2,
    kPrevious,
    datareset_ctrl_confirm_result};

listener_list_t *reset_listeners = nullptr;
// Set while a presented reset dialog waits for its answer; a second reset event meanwhile is taken
// and ignored.
bool dialog_pending = false;

void notify()
{
    if (reset_listeners)
        listener_list_notify(reset_listeners, nullptr, nullptr);
}

// What the store of the settings met that the user must know of: told once
// each, as soon as no other dialog is shown.
constexpr int kWatchIntervalMs = 500;
task_t *watch_task = nullptr;
bool unreadable_told = false;
bool full_told = false;
// A notice's text must outlive the notice.
std::string unreadable_text;
std::string full_text;

void tell_unreadable()
{
    const char *kept = nullptr;
    // 0 means nothing was lost. Above 0, the old file was kept aside and kept names it. Below 0,
    // it could not be kept.
    const int state = config_ctrl_unreadable_kept(&kept);
    // Nothing to tell: marked as told so later runs skip it.
    if (state == 0) {
        unreadable_told = true;
        return;
    }
    std::string text = "The settings stored on the unit could not be read, so the factory defaults are in use. ";
    if (state > 0) {
        const std::string name = kept;
        // Only the last path component is shown: "/x/y/old.cfg" gives "old.cfg". With no slash,
        // rfind's npos plus one is 0, so the whole name stays.
        text += "The old settings file was kept as " + name.substr(name.rfind('/') + 1) + ".";
    } else {
        text += "The old settings file could not be kept aside, so changes to the settings are not saved.";
    }
    // With a dialog up nothing is shown and the flag stays false, so the next run 500 ms later
    // tries again; the text is stored only when it is handed to a notice.
    if (!confirm_ctrl_is_presenting()) {
        unreadable_text = std::move(text);
        unreadable_told = confirm_ctrl_notice("Settings Reset", unreadable_text.c_str()) == 0;
    }
}

void tell_store_state()
{
    const int err = config_ctrl_store_error();
    if (confirm_ctrl_is_presenting())
        return;
    // The full notice is shown once per spell of ENOSPC. full_told then stays set until a "saved"
    // notice has been shown after the error clears, so a refused notice is retried on later runs.
    // Other error codes change nothing.
    if (err == ENOSPC && !full_told) {
        const char *full = storage_full_text(config_ctrl_local_path());
        full_text = std::string(full ? full : "The storage is full.") +
                    " Changes to the settings are not saved until there is space again, and are lost when the "
                    "power is switched off.";
        full_told = confirm_ctrl_notice("Settings Not Saved", full_text.c_str()) == 0;
    } else if (err == 0 && full_told) {
        full_told = confirm_ctrl_notice("Settings Saved", "There is space again: the settings are saved.") != 0;
    }
}

int watch_store(void *)
{
    if (!unreadable_told)
        tell_unreadable();
    tell_store_state();
    return 0;
}

} // namespace

int datareset_ctrl_init(void)
{
    // A non-null list doubles as the initialized flag.
    if (reset_listeners) {
        LOGMSG(LOG_err, "datareset-ctrl: already initialized\n");
        return -1;
    }
    reset_listeners = listener_list_create();
    if (!reset_listeners)
        return -1;
    response_ctrl_push_responder(&reset_responder);
    // A fresh init tells the user again about an unreadable file or full storage.
    unreadable_told = full_told = false;
    watch_task = tasks_add(watch_store, nullptr, kWatchIntervalMs, 1);
    return 0;
}

void datareset_ctrl_uninit(void)
{
    if (!reset_listeners)
        return;
    response_ctrl_remove_responder(&reset_responder);
    if (watch_task)
        tasks_stop(watch_task);
    watch_task = nullptr;
    listener_list_destroy(reset_listeners);
    reset_listeners = nullptr;
    dialog_pending = false;
}

void datareset_ctrl_add_listener(listener_t *listener)
{
    if (reset_listeners && listener)
        listener_list_add(reset_listeners, listener);
}

void datareset_ctrl_remove_listener(listener_t *listener)
{
    if (reset_listeners && listener)
        listener_list_remove(reset_listeners, listener);
}

int datareset_ctrl_handle_event(struct event *e)
{
    if (e->type != EVENT_FACTORY_RESET)
        return 0;
    if (dialog_pending)
        return 1;
    // The file keeps the previous settings until the user has chosen.
    config_ctrl_local_store_enable(0);
    // Defaults are restored and applied before the listeners hear, so they read the new values.
    config_ctrl_restore_defaults(1);
    compctrl_init_components();
    notify();
    // If the dialog cannot be shown, no answer will come: the store goes back on at once with the
    // defaults in force.
    if (confirm_ctrl_present(&reset_dialog) == 0)
        dialog_pending = true;
    else
        config_ctrl_local_store_enable(1);
    return 1;
}

void datareset_ctrl_confirm_result(int selected)
{
    dialog_pending = false;
    // Any answer other than kPrevious keeps the defaults and lets them be stored.
    if (selected != kPrevious) {
        config_ctrl_local_store_enable(1);
        return;
    }
    // Storing the defaults now would overwrite the very file the user
    // chose to keep: without a good reload the store stays off until the
    // next start, and the user is told.
    if (config_ctrl_load_local() != 0) {
        LOGMSG(LOG_err, "datareset-ctrl: failed to reload the previous settings\n");
        confirm_ctrl_notice("Previous Settings Not Restored", "The previous settings could not be read. The factory "
                                                              "defaults are in use for now; the previous settings stay "
                                                              "on the unit and are read again at the next start.");
        return;
    }
    compctrl_init_components();
    config_ctrl_local_store_enable(1);
    notify();
}

void datareset_ctrl_reset_all(void)
{
    // Looks, both look stores and the stills on the internal flash are cleared before the settings
    // go back to their defaults.
    lookstore_ctrl_clear_data("internal_created");
    lookstore_ctrl_clear_data("internal_copied");
    look_ctrl_clear_data();
    imagecapture_ctrl_delete_all();
    // What the listeners set back (the smart keys' own keys) belongs to the
    // same reset on the flash.
    config_ctrl_group whole;
    config_ctrl_restore_defaults(1);
    compctrl_init_components();
    notify();
}

int datareset_ctrl_load_config(const char *path)
{
    config_ctrl_group whole;
    // A null path is refused and logged as an empty string; after a failed load, the components
    // are not reinitialized and no listener hears.
    if (!path || config_ctrl_load(path) != 0) {
        LOGMSG(LOG_err, "datareset-ctrl: failed to load config from '%s'\n", path ? path : "");
        return -1;
    }
    compctrl_init_components();
    notify();
    return 0;
}
