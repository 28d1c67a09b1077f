/*
 * Tracks the unit's lock state, read from the msp430. While the unit is locked, an input responder
 * swallows user input, and each change of state shows a Locked or Unlocked popup.
 * EVENT_LOCK_CHANGE reaches check_lock through a system responder pushed at init. Only a reading
 * that differs from `locked` moves the input responder and reposts the notice. One `notice` struct
 * is reused for every popup: `notice_shown` is set when it is posted and cleared by notice_done.
 * Init reads no state; lock_ctrl_check does, once initialised.
 */
#include "app/controls/lock_ctrl.h"

#include "app/ui/popup.h"
#include "app/ui/response_ctrl.h"
#include "app/ui/ui_resources.h"
#include "brenmar/base/log.h"
#include "brenmar/devices/msp430.h"

namespace
{

int handle_lock_change(struct event *e);
int handle_input(struct event *e);
void notice_done(int cancelled);

const enum event_type kLockTypes[] = {EVENT_LOCK_CHANGE};
responder_t lock_change_responder = {"lock_ctrl_lockchage", EVENT_CATEGORY_SYSTEM, kLockTypes, 1, handle_lock_change};
responder_t input_responder = {"lock_ctrl_user_input", EVENT_CATEGORY_USER_INPUT, nullptr, 0, handle_input};

bool initialized = false;
int locked = 0;
bool notice_shown = false;
image_t *locked_image = nullptr;
image_t *unlocked_image = nullptr;
popup_notice notice = {nullptr, nullptr, notice_done};

// Clearing the flag lets the next blocked input post the notice again.
void notice_done(int) { notice_shown = false; }

void post_notice(bool is_locked)
{
    notice.icon = is_locked ? locked_image : unlocked_image;
    notice.text = is_locked ? "Locked" : "Unlocked";
    notice_shown = true;
    popup_post(&notice);
}

void check_lock()
{
    int now = msp430_get_locked();
    // A failed read must not lock the user out (nor unlock a locked unit).
    if (now < 0) {
        LOGMSG(LOG_err, "lock-ctrl: failed to get locked state\n");
        return;
    }
    LOGMSG(LOG_dbg, "lock-ctrl: %s\n", now ? "locked" : "unlocked");
    if (now == locked)
        return;
    locked = now;
    if (locked)
        response_ctrl_push_responder(&input_responder);
    else
        response_ctrl_remove_responder(&input_responder);
    // The reused notice is withdrawn before it is posted again with new text and icon.
    if (notice_shown)
        popup_cancel(&notice);
    post_notice(locked != 0);
}

int handle_lock_change(struct event *e)
{
    if (e->type != EVENT_LOCK_CHANGE)
        return 0;
    check_lock();
    return 1;
}

// Pushed only while locked. Returns 1 for an event it takes and 0 for one it lets pass.
int handle_input(struct event *e)
{
    if (e->type >= EVENT_PROX_1_IN && e->type <= EVENT_PROX_4_IN)
        return 1;
    // A hand leaving changes no setting, and a menu that saw it come waits
    // for it to leave before it closes.
    if (e->type >= EVENT_PROX_1_OUT && e->type <= EVENT_PROX_4_OUT)
        return 0;
    if (!notice_shown)
        post_notice(true);
    return 1;
}

} // namespace

int lock_ctrl_init(void)
{
    if (initialized)
        return 0;
    locked_image = ui_resources_image("../graphics/locked.tga");
    unlocked_image = ui_resources_image("../graphics/unlocked.tga");
    response_ctrl_push_responder(&lock_change_responder);
    initialized = true;
    return 0;
}

void lock_ctrl_uninit(void)
{
    if (!initialized)
        return;
    if (notice_shown)
        popup_cancel(&notice);
    // The input responder is in the list only while locked. `locked` is reset so that the first
    // check after the next init sees any locked reading as a change.
    if (locked)
        response_ctrl_remove_responder(&input_responder);
    response_ctrl_remove_responder(&lock_change_responder);
    locked = 0;
    initialized = false;
}

void lock_ctrl_check(void)
{
    if (initialized)
        check_lock();
}

void lock_ctrl_raise_responder(void)
{
    // Nothing is done while unlocked, since the input responder is then not in the list.
    if (!locked)
        return;
    response_ctrl_remove_responder(&input_responder);
    response_ctrl_push_responder(&input_responder);
}

int lock_ctrl_is_locked(void) { return locked; }
