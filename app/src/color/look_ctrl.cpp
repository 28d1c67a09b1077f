/*
 * Keeps two look slots, screen and output, each with a shared look plus a path and type mirrored
 * into configuration keys, and hands each slot's look to the colour-LUT controller. File loads are
 * queued as one pending task that later requests replace, and the task installs the look, writes
 * the slot's keys as one group and tells listeners. Edits set on the screen slot raise an unsaved
 * flag and wake an idle-priority thread that writes the screen look to a fixed file after a short
 * delay; the slots' looks are swapped under a mutex the thread also takes. look_ctrl_init must run
 * first, since restore and the sends rely on the empty look it creates.
 */
#include "app/color/look_ctrl.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <sched.h>
#include <string>

#include "app/base/listeners.h"
#include "app/base/system.h"
#include "app/base/tasks.h"
#include "app/color/fpga_clut_ctrl.h"
#include "app/config/config_ctrl.h"
#include "app/features/compctrl.h"
#include "app/looks/look_file.h"
#include "app/looks/lookstore_ctrl.h"
#include "app/ui/confirm_ctrl.h"
#include "app/ui/popup.h"
#include "app/ui/sysmsg.h"
#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/base/worker.h"

namespace
{

// Holds the screen look while look.screen.unsaved is set; restore reads it back, and it is deleted
// when a new unsaved edit begins or data is cleared.
const char kUnsavedLook[] = "/media/flash/looks/unsaved_look";
// Edits within this time after the first are stored in one write.
constexpr uint32_t kUnsavedDelayMs = 2000;

struct slot_keys {
    const char *path, *type, *set;
};
// Indexed by slot number, so the entries must stay in the order of the slot values.
const slot_keys kKeys[2] = {
    {"look.screen.path", "look.screen.type", "look.screen.set"},
    {"look.output.path", "look.output.type", "look.output.set"},
};

// path and type mirror the slot's configuration keys; a null look means the slot has no look.
struct slot_state {
    // Shared with the colour-LUT controller and the unsaved-look thread,
    // never changed: an edit puts a new look in. Replaced only under the
    // lock.
    shared_look look;
    std::string path;
    look_type type = LOOK_TYPE_UNKNOWN;
};

struct listener {
    look_ctrl_listener_fn callback;
    void *user;
    bool operator==(const listener &) const = default;
};

void sdi_notice_done(int);
void func_changed(const comp_func_t *func, void *);

// Posted by sdi_notice_update; its done callback clears sdi_notice_posted.
popup_notice sdi_notice = {nullptr, "LUTs on SDI output coming soon.", sdi_notice_done};
// Only the function-changed callback is set, and it reacts to output_sdi alone.
compctrl_listener_t comp_listener = {nullptr, func_changed, nullptr};

struct look_ctrl_state {
    bool initialised = false;
    slot_state slots[2];
    bool screen_enabled = true;
    bool unsaved = false;
    bool linked = false;
    // A look without nodes, sent in place of a missing or disabled look.
    shared_look empty;
    listeners<listener> told;

    // Guards the slots' looks, which the unsaved-look thread takes a share
    // of.
    std::mutex lock;
    // Set and cleared under the lock, but read without it by the thread's wait predicate, hence
    // atomic.
    std::atomic<bool> dirty{false};
    worker_thread unsaved_writer;

    // One load waits at a time; a later request replaces it.
    std::string pending_path;
    int pending_slot = 0;
    task_t *pending_task = nullptr;
    look_ctrl_load_done_fn pending_done = nullptr;
    void *pending_user = nullptr;

    // True while the notice condition held at the last update, so the popup is posted only when
    // the condition starts to hold.
    bool sdi_condition_met = false;
    bool sdi_notice_posted = false;
};

look_ctrl_state _s;

bool valid_slot(int slot) { return slot == LOOK_TARGET_SCREEN || slot == LOOK_TARGET_OUTPUT; }

// A look with no nodes counts as no look for the SDI notice and for look_ctrl_look_is_empty.
bool has_nodes(const shared_look &look) { return look && look->nodes && look->nodes->head; }

void notify()
{
    _s.told.notify([](const listener &l) { l.callback(l.user); });
}

// Replaces the slot's look under the lock, where the unsaved-look thread
// takes its share; the old one goes with its last holder.
void replace_look(int slot, shared_look look)
{
    // The old look ends up in the parameter, which is destroyed after the guard unlocks, so it is
    // released outside the lock.
    std::lock_guard<std::mutex> g(_s.lock);
    _s.slots[slot].look.swap(look);
}

void send_screen_look()
{
    const shared_look &look = _s.slots[LOOK_TARGET_SCREEN].look;
    // The controller receives a share of the look, either the slot's or the empty one, so it can
    // keep using it after the slot is replaced.
    fpga_clut_share_look(FPGA_LUT_SCREEN_PRIMARY, _s.screen_enabled && look ? look : _s.empty);
}

void send_output_look()
{
    const shared_look &look = _s.slots[LOOK_TARGET_OUTPUT].look;
    // The output slot has no enable flag, unlike the screen slot.
    fpga_clut_share_look(FPGA_LUT_OUTPUT_PRIMARY, look ? look : _s.empty);
}

void send_look(int slot)
{
    if (slot == LOOK_TARGET_SCREEN)
        send_screen_look();
    else
        send_output_look();
}

// False when the function is unknown or its state cannot be read.
bool func_on(const char *name)
{
    comp_func_state state = COMP_FUNC_OFF;
    const comp_func_t *f = compctrl_find_func(name);
    return f && compctrl_get_func_onoff_state(f, &state) == 0 && state == COMP_FUNC_ON;
}

// The outputs cannot show a look over SDI yet: say so once each time a look
// starts to reach them while SDI is in and out.
void sdi_notice_update()
{
    const slot_state &screen = _s.slots[LOOK_TARGET_SCREEN];
    // With the looks linked the output shows the screen look, so that look counts only while
    // linked and enabled.
    bool reaches =
        has_nodes(_s.slots[LOOK_TARGET_OUTPUT].look) || (_s.linked && _s.screen_enabled && has_nodes(screen.look));
    if (!reaches || !func_on("input_sdi") || !func_on("output_sdi")) {
        _s.sdi_condition_met = false;
        return;
    }
    if (_s.sdi_condition_met)
        return;
    // Cancels a popup that is still up before posting again, so only one is shown.
    if (_s.sdi_notice_posted)
        popup_cancel(&sdi_notice);
    _s.sdi_notice_posted = true;
    popup_post(&sdi_notice);
    _s.sdi_condition_met = true;
}

void sdi_notice_done(int) { _s.sdi_notice_posted = false; }

void func_changed(const comp_func_t *func, void *)
{
    // Changes of input_sdi do not trigger an update here.
    if (func && func->name && strcmp(func->name, "output_sdi") == 0)
        sdi_notice_update();
}

const char *load_failure_text(int result)
{
    switch (result) {
    case LOOK_ERR_UNSUPPORTED: return "The file was not a supported look format.";
    case LOOK_ERR_FILE: return "A file operation error occured when attempting to load the look.";
    case LOOK_ERR_INVALID: return "The file had an invalid format.";
    default: return "The selected file could not be loaded.";
    }
}

// result_out receives the lookstore's result whether or not loading succeeded; a partial load
// still returns the look. Callers hand the returned look to look_share.
look_t *load(const std::string &path, bool dialogs, look_type *type, int *result_out = nullptr)
{
    int result = LOOK_ERR_UNKNOWN;
    look_t *look = lookstore_ctrl_load_look(path.c_str(), type, &result);
    if (result_out)
        *result_out = result;
    if (!look) {
        LOGMSG(LOG_err, "look-ctrl: failed to load look '%s': %s\n", path.c_str(), look_result_text(result));
        if (dialogs) {
            confirm_ctrl_notice("Look Load Failed", load_failure_text(result));
        }
    } else if (result == LOOK_SUCCESS_PARTIAL) {
        LOGMSG(LOG_err, "look-ctrl: loaded with exception: '%s': %s\n", path.c_str(), look_result_text(result));
        if (dialogs)
            confirm_ctrl_notice("Unsupported Features",
                                "The selected file was successfully loaded but contained unsupported features. "
                                "These features will not be retained when the look is saved next.");
    }
    return look;
}

void delete_unsaved_file()
{
    // A missing file is not an error; a failed unlink is only logged.
    if (path_is_file(kUnsavedLook) && plat_unlink(kUnsavedLook) != 0) {
        int err = errno;
        LOGMSG(LOG_err, "look-ctrl: failed to delete unsaved look: [%d] %s\n", err, strerror(err));
    }
}

void set_unsaved(bool on)
{
    // The file is deleted only when the flag goes from off to on; the configuration key is written
    // on every call.
    if (on && !_s.unsaved) {
        // The file still holds a look of an earlier edit, and this one is
        // written only after the thread's delay: a power cut in between
        // would bring that old look back under the flag. Without a file the
        // start-up takes the look this edit began from.
        delete_unsaved_file();
    }
    _s.unsaved = on;
    config_ctrl_set_int("look.screen.unsaved", on ? 1 : 0);
}

void set_path(int slot, const std::string &path)
{
    _s.slots[slot].path = path;
    config_ctrl_set_str(kKeys[slot].path, path.c_str());
}

void set_type(int slot, look_type type)
{
    _s.slots[slot].type = type;
    config_ctrl_set_str(kKeys[slot].type, look_type_name(type));
}

int load_look_task(void *)
{
    // Taken before loading, so a request arriving after this point schedules a new task instead of
    // being folded into this one.
    _s.pending_task = nullptr;
    std::string path;
    // All pending fields are moved out and cleared first, so a later request cannot replace this
    // load's callback.
    path.swap(_s.pending_path);
    const int slot = _s.pending_slot;
    const look_ctrl_load_done_fn done = _s.pending_done;
    void *const user = _s.pending_user;
    _s.pending_done = nullptr;
    _s.pending_user = nullptr;
    look_type type = LOOK_TYPE_UNKNOWN;
    look_t *look = load(path, true, &type);
    // On failure the slot keeps its current look and configuration.
    if (look) {
        // A power cut must find the look loaded or not, never half of its
        // keys.
        config_ctrl_group whole;
        replace_look(slot, look_share(look));
        config_ctrl_set_int(kKeys[slot].set, 1);
        set_type(slot, type);
        if (slot == LOOK_TARGET_SCREEN) {
            // A file loaded onto the screen slot discards the unsaved state and re-enables the
            // screen look.
            set_unsaved(false);
            _s.screen_enabled = true;
            config_ctrl_set_int("look.screen.enabled", 1);
        }
        set_path(slot, path);
        send_look(slot);
        notify();
        sdi_notice_update();
    }
    // Clears the "Loading look..." message on both outcomes; done gets 1 on success and 0 on
    // failure.
    sysmsg_clear();
    if (done)
        done(look ? 1 : 0, user);
    return 1;
}

// A missing key gives an empty string.
std::string config_str(const char *key) { return config_ctrl_get_string(key).value_or(""); }

int config_int(const char *key, int fallback)
{
    // v starts at fallback, which is returned unless config_ctrl_find_int writes v.
    int v = fallback;
    config_ctrl_find_int(key, &v);
    return v;
}

// The thread's one step: a share of the screen look taken under the lock,
// written without it.
void store_unsaved_look()
{
    shared_look look;
    {
        std::lock_guard<std::mutex> g(_s.lock);
        if (!_s.dirty)
            return;
        // Cleared before the write, so an edit made during the write sets it again and causes
        // another pass.
        _s.dirty = false;
        look = _s.slots[LOOK_TARGET_SCREEN].look;
    }
    if (!look)
        return;
    LOGMSG(LOG_dbg, "look-ctrl: storing unsaved look...\n");
    int r = look_write(look.get(), kUnsavedLook);
    if (r < 0)
        LOGMSG(LOG_err, "look-ctrl: failed to store unsaved look: %s\n", look_result_text(r));
    LOGMSG(LOG_dbg, "look-ctrl: unsaved look stored\n");
}

void unsaved_store_loop()
{
    // Runs while wait returns true; after it returns false a final store still runs.
    while (_s.unsaved_writer.wait([] { return _s.dirty.load(); })) {
        // Later edits in this time go into the same write.
        _s.unsaved_writer.sleep_ms(kUnsavedDelayMs);
        store_unsaved_look();
    }
    // A change made just before the stop is not lost.
    store_unsaved_look();
}

void unsaved_store_loop_start()
{
    if (_s.unsaved_writer.running())
        return;
    // The idle scheduling class at its lowest priority keeps the file write from competing with
    // other work.
    if (_s.unsaved_writer.start("look-unsaved", unsaved_store_loop, {SCHED_IDLE, sched_get_priority_min(SCHED_IDLE)}) !=
        0) {
        LOGMSG(LOG_err, "look-ctrl: failed to start unsaved look store thread\n\n");
        return;
    }
    // A scheduling failure is only logged; the thread keeps running.
    if (int err = _s.unsaved_writer.scheduling_error())
        LOGMSG(LOG_err, "look-ctrl: failed to set scheduling priority: [%d] %s\n", err, strerror(err));
}

void unsaved_store_loop_stop()
{
    if (!_s.unsaved_writer.running())
        return;
    if (int err = _s.unsaved_writer.stop())
        LOGMSG(LOG_err, "look-ctrl: thread join failed: %s\n", strerror(err));
}

void mark_unsaved_dirty()
{
    {
        std::lock_guard<std::mutex> g(_s.lock);
        // Only the change from clean to dirty wakes the thread; later edits are picked up by the
        // pending write.
        if (_s.dirty)
            return;
        _s.dirty = true;
    }
    _s.unsaved_writer.wake();
}

} // namespace

int look_ctrl_init(void)
{
    if (_s.initialised)
        return 0;
    // Created before restore, because the sends there fall back to it.
    _s.empty = look_share(look_new());
    _s.initialised = true;
    look_ctrl_restore();
    unsaved_store_loop_start();
    compctrl_add_listener(&comp_listener);
    return 0;
}

void look_ctrl_uninit(void)
{
    if (!_s.initialised)
        return;
    // Removed first, and the pending task stopped, so nothing calls back into the state while it
    // is torn down.
    compctrl_remove_listener(&comp_listener);
    if (_s.pending_task)
        tasks_stop(_s.pending_task);
    _s.pending_task = nullptr;
    _s.pending_path.clear();
    _s.pending_done = nullptr;
    _s.pending_user = nullptr;
    // Stopping runs the thread's final store while the slots still hold their looks, so a dirty
    // screen look is written before they are cleared.
    unsaved_store_loop_stop();
    if (_s.sdi_notice_posted)
        popup_cancel(&sdi_notice);
    for (int slot = 0; slot < 2; ++slot) {
        // Replaced under the lock first, then the rest of the slot is reset.
        replace_look(slot, nullptr);
        _s.slots[slot] = slot_state{};
    }
    _s.empty.reset();
    _s.told.clear();
    _s.screen_enabled = true;
    _s.unsaved = false;
    _s.linked = false;
    _s.dirty = false;
    _s.sdi_condition_met = _s.sdi_notice_posted = false;
    _s.initialised = false;
}

void look_ctrl_restore(void)
{
    if (!_s.initialised)
        return;
    _s.screen_enabled = config_int("look.screen.enabled", 1) != 0;
    _s.unsaved = config_int("look.screen.unsaved", 0) != 0;
    slot_state &screen = _s.slots[LOOK_TARGET_SCREEN];
    slot_state &output = _s.slots[LOOK_TARGET_OUTPUT];
    screen.path = config_str("look.screen.path");
    output.path = config_str("look.output.path");
    screen.type = static_cast<look_type>(look_type_from_name(config_str("look.screen.type").c_str()));
    output.type = static_cast<look_type>(look_type_from_name(config_str("look.output.type").c_str()));

    // The slot is emptied before the configuration decides what goes in.
    replace_look(LOOK_TARGET_SCREEN, nullptr);
    if (config_int("look.screen.set", 0) != 0) {
        look_t *look = nullptr;
        look_type type = screen.type;
        if (_s.unsaved) {
            int result = LOOK_ERR_UNKNOWN;
            // Read straight from the file with look_read, not through the lookstore.
            look = look_read(kUnsavedLook, &result);
            if (!look) {
                LOGMSG(LOG_err, "look-ctrl: failed to load unsaved look: %s\n", look_result_text(result));
                // Power went before the edit reached its file: the look it
                // began from is the nearest one the user had.
                if (!screen.path.empty() && (look = load(screen.path, false, &type))) {
                    // The fallback file loaded, so the unsaved state no longer applies.
                    set_unsaved(false);
                    set_type(LOOK_TARGET_SCREEN, type);
                }
            }
        } else if (!(look = load(screen.path, false, &type))) {
            LOGMSG(LOG_err, "look-ctrl: failed to load '%s'\n", screen.path.c_str());
        }
        // A screen look that cannot be loaded keeps its configuration, so
        // that the next start tries again.
        replace_look(LOOK_TARGET_SCREEN, look_share(look));
    }
    send_screen_look();
    notify();

    replace_look(LOOK_TARGET_OUTPUT, nullptr);
    if (config_int("look.output.set", 0) != 0) {
        look_type type = output.type;
        int result = LOOK_ERR_UNKNOWN;
        look_t *look = load(output.path, false, &type, &result);
        // Unlike the screen slot, an output look that cannot be loaded has its keys cleared.
        if (!look) {
            LOGMSG(LOG_err, "look-ctrl: failed to load %s: %s\n", output.path.c_str(), look_result_text(result));
            config_ctrl_group whole;
            config_ctrl_set_int("look.output.set", 0);
            set_path(LOOK_TARGET_OUTPUT, "");
            set_type(LOOK_TARGET_OUTPUT, LOOK_TYPE_UNKNOWN);
        }
        replace_look(LOOK_TARGET_OUTPUT, look_share(look));
    }
    send_output_look();
    notify();
}

void look_ctrl_clear_data(void)
{
    // Stopped first so the thread cannot rewrite the file after it is deleted; its final store
    // runs before the deletion.
    unsaved_store_loop_stop();
    delete_unsaved_file();
    if (_s.initialised)
        unsaved_store_loop_start();
}

int look_ctrl_get_look_state(int slot)
{
    if (!valid_slot(slot) || !_s.slots[slot].look)
        return 0;
    // 0 for no look or an invalid slot, 1 for a look, 2 for a screen look with unsaved edits.
    return slot == LOOK_TARGET_SCREEN && _s.unsaved ? 2 : 1;
}

int look_ctrl_get_look_type(int slot)
{
    return valid_slot(slot) && _s.slots[slot].look ? _s.slots[slot].type : LOOK_TYPE_UNKNOWN;
}

void look_ctrl_get_look_path(int slot, char *buffer, int length)
{
    if (!buffer || length <= 0)
        return;
    // The buffer is zeroed first, so the copy is always terminated; an invalid slot leaves an
    // empty string. With length 4 and path "abcdef", "abc" is copied.
    memset(buffer, 0, static_cast<size_t>(length));
    if (!valid_slot(slot))
        return;
    const std::string &path = _s.slots[slot].path;
    memcpy(buffer, path.data(), std::min(path.size(), static_cast<size_t>(length) - 1));
}

// An invalid slot also reports empty.
int look_ctrl_look_is_empty(int slot) { return valid_slot(slot) && has_nodes(_s.slots[slot].look) ? 0 : 1; }

look_t *look_ctrl_copy_look(int slot)
{
    if (!valid_slot(slot))
        return nullptr;
    const shared_look &look = _s.slots[slot].look;
    // The caller gets a copy, of the empty look when the slot has none.
    return look_copy(look ? look.get() : _s.empty.get());
}

int look_ctrl_get_screen_look_enabled(void) { return _s.screen_enabled ? 1 : 0; }

int look_ctrl_get_looks_linked(void) { return _s.linked ? 1 : 0; }

const char *look_ctrl_target_name(int target)
{
    switch (target) {
    case LOOK_TARGET_SCREEN: return "screen";
    case LOOK_TARGET_OUTPUT: return "output";
    case 2: return "unknown";
    default: return nullptr;
    }
}

int look_ctrl_target_from_name(const char *name)
{
    if (name && strcmp(name, "screen") == 0)
        return LOOK_TARGET_SCREEN;
    if (name && strcmp(name, "output") == 0)
        return LOOK_TARGET_OUTPUT;
    // Any other name, and null, gives 2, which look_ctrl_target_name calls "unknown".
    return 2;
}

int look_ctrl_load_look(int slot, const char *look_path)
{
    return look_ctrl_load_look_then(slot, look_path, nullptr, nullptr);
}

int look_ctrl_load_look_then(int slot, const char *look_path, look_ctrl_load_done_fn done, void *user)
{
    // Returns 0 once queued; the outcome arrives later through done.
    if (!valid_slot(slot) || !look_path)
        return -1;
    // The path goes into the configuration, whose lines cannot hold a line
    // end, and into the stores, which keep to their own folders.
    if (!lookstore_ctrl_path_valid(look_path)) {
        LOGMSG(LOG_err, "look-ctrl: refused look path '%s'\n", look_path);
        return -1;
    }
    sysmsg_set_dim(0);
    sysmsg_set_info("Loading look...", nullptr);
    _s.pending_path = look_path;
    _s.pending_slot = slot;
    const look_ctrl_load_done_fn replaced = _s.pending_done;
    void *const replaced_user = _s.pending_user;
    _s.pending_done = done;
    _s.pending_user = user;
    // The callback of the replaced request is told 0 only after the new one is stored.
    if (replaced)
        replaced(0, replaced_user);
    // A task is added only when none is pending; a queued task picks up the latest path.
    if (!_s.pending_task)
        _s.pending_task = tasks_add(load_look_task, nullptr, 1, 0);
    return 0;
}

void look_ctrl_set_look(int slot, const look_t *look)
{
    if (!valid_slot(slot))
        return;
    config_ctrl_group whole;
    if (look) {
        // The caller goes on editing its look: the slot takes what it holds
        // now, shared from here on.
        replace_look(slot, look_share(look_copy(look)));
        config_ctrl_set_int(kKeys[slot].set, 1);
        set_type(slot, LOOK_TYPE_LOOK);
        // The path is left as it was, so restore can fall back to the file the edit began from.
        if (slot == LOOK_TARGET_SCREEN) {
            // The file of an earlier edit goes first: the thread, once woken,
            // may write this one before this call ends.
            set_unsaved(true);
            mark_unsaved_dirty();
            _s.screen_enabled = true;
            config_ctrl_set_int("look.screen.enabled", 1);
        }
    } else {
        replace_look(slot, nullptr);
        config_ctrl_set_int(kKeys[slot].set, 0);
        set_type(slot, LOOK_TYPE_UNKNOWN);
        set_path(slot, "");
        // Clearing the screen slot drops the unsaved flag but does not delete the file.
        if (slot == LOOK_TARGET_SCREEN)
            set_unsaved(false);
    }
    send_look(slot);
    notify();
    sdi_notice_update();
}

void look_ctrl_set_screen_look_enabled(int on)
{
    // Nothing is sent or stored when the state is unchanged.
    if ((on != 0) == _s.screen_enabled)
        return;
    _s.screen_enabled = on != 0;
    config_ctrl_set_int("look.screen.enabled", on ? 1 : 0);
    send_screen_look();
    notify();
    sdi_notice_update();
}

void look_ctrl_set_looks_linked(int on)
{
    if ((on != 0) == _s.linked)
        return;
    // Kept only in memory; restore does not read it back.
    _s.linked = on != 0;
    fpga_clut_set_output_source(on ? FPGA_CLUT_OUTPUT_SCREEN_LOOK : FPGA_CLUT_OUTPUT_OUTPUT_LOOK);
    notify();
    sdi_notice_update();
}

int look_ctrl_screen_look_save(const char *look_path)
{
    if (!look_path || !lookstore_ctrl_path_valid(look_path)) {
        LOGMSG(LOG_err, "look-ctrl: refused look path '%s'\n", look_path ? look_path : "");
        return LOOK_ERR_UNKNOWN;
    }
    if (!_s.slots[LOOK_TARGET_SCREEN].look)
        look_ctrl_set_look(LOOK_TARGET_SCREEN, _s.empty.get());
    int r = lookstore_ctrl_save_look(_s.slots[LOOK_TARGET_SCREEN].look.get(), look_path);
    if (r < 0) {
        LOGMSG(LOG_err, "look-ctrl: failed to save look to '%s': %s\n", look_path, look_result_text(r));
        return r;
    }
    // On success the slot now refers to the saved file and is no longer unsaved.
    set_unsaved(false);
    set_type(LOOK_TARGET_SCREEN, LOOK_TYPE_LOOK);
    set_path(LOOK_TARGET_SCREEN, look_path);
    notify();
    return LOOK_SUCCESS;
}

void look_ctrl_add_listener(look_ctrl_listener_fn callback, void *user)
{
    // Null callbacks are ignored.
    if (callback)
        _s.told.add({callback, user});
}

void look_ctrl_remove_listener(look_ctrl_listener_fn callback)
{
    // Removes the first entry with this callback, whatever its user pointer.
    _s.told.remove_first([&](const listener &l) { return l.callback == callback; });
}
