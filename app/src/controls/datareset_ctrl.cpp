#include "app/controls/datareset_ctrl.h"

#include "app/color/look_ctrl.h"
#include "app/config/config_ctrl.h"
#include "app/controls/imagecapture_ctrl.h"
#include "app/features/compctrl.h"
#include "app/looks/lookstore_ctrl.h"
#include "app/ui/confirm_ctrl.h"
#include "app/ui/response_ctrl.h"
#include "brenmar/base/log.h"

namespace
{

const enum event_type kTypes[] = {EVENT_FACTORY_RESET};
responder_t reset_responder = {"datareset-ctrl", EVENT_CATEGORY_USER_INPUT, kTypes, 1, datareset_ctrl_handle_event};

const char *const kOptions[] = {"Factory", "Previous"};
enum { kFactory = 0, kPrevious = 1 };

const confirm_ctrl_request reset_dialog = {
    "Factory Reset",
    "All settings have been reset to factory defaults. Would you like to continue with these default settings or "
    "return to the previous settings?",
    kOptions,
    2,
    kPrevious,
    datareset_ctrl_confirm_result};

listener_list_t *listeners = nullptr;
bool dialog_pending = false;

void notify()
{
    if (listeners)
        listener_list_notify(listeners, nullptr, nullptr);
}

} // namespace

int datareset_ctrl_init(void)
{
    if (listeners) {
        LOGMSG(LOG_err, "datareset-ctrl: already initialized\n");
        return -1;
    }
    listeners = listener_list_create();
    if (!listeners)
        return -1;
    response_ctrl_push_responder(&reset_responder);
    return 0;
}

void datareset_ctrl_uninit(void)
{
    if (!listeners)
        return;
    response_ctrl_remove_responder(&reset_responder);
    listener_list_destroy(listeners);
    listeners = nullptr;
    dialog_pending = false;
}

void datareset_ctrl_add_listener(listener_t *listener)
{
    if (listeners && listener)
        listener_list_add(listeners, listener);
}

void datareset_ctrl_remove_listener(listener_t *listener)
{
    if (listeners && listener)
        listener_list_remove(listeners, listener);
}

int datareset_ctrl_handle_event(struct event *e)
{
    if (e->type != EVENT_FACTORY_RESET)
        return 0;
    if (dialog_pending)
        return 1;
    // The file keeps the previous settings until the user has chosen.
    config_ctrl_local_store_enable(0);
    config_ctrl_restore_defaults(1);
    compctrl_init_components();
    notify();
    if (confirm_ctrl_present(&reset_dialog) == 0)
        dialog_pending = true;
    else
        config_ctrl_local_store_enable(1);
    return 1;
}

void datareset_ctrl_confirm_result(int selected)
{
    dialog_pending = false;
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
    lookstore_ctrl_clear_data("internal_created");
    lookstore_ctrl_clear_data("internal_copied");
    look_ctrl_clear_data();
    imagecapture_ctrl_delete_all();
    config_ctrl_restore_defaults(1);
    compctrl_init_components();
    notify();
}

int datareset_ctrl_load_config(const char *path)
{
    if (!path || config_ctrl_load(path) != 0) {
        LOGMSG(LOG_err, "datareset-ctrl: failed to load config from '%s'\n", path ? path : "");
        return -1;
    }
    compctrl_init_components();
    notify();
    return 0;
}
