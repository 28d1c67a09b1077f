/*
 * Runs a timed press-and-hold on a menu button and, through menu_back_hold, turns a long hold of
 * the back button into switching the menu off. menu_hold::start records the start time and adds a
 * repeating tick task; each tick measures the elapsed time and calls the ops table's progress,
 * armed, complete or dropped callbacks with the user pointer. release and stop remove the task. A
 * lock query installed by menu_hold_set_lock is polled on every tick and drops the hold when it
 * reports true. menu_back_hold feeds progress into the button's hold bar and images, and restores
 * the rest image whenever the hold ends.
 */
#include "app/menu/menu_hold.h"

#include "app/menu/menu.h"
#include "app/menu/widget_menubutton.h"
#include "brenmar/base/platform.h"

namespace
{

// Progress is silent before kFeedbackMs, then runs from 0 to 100 percent by kCompleteMs; kArmMs is
// both when armed fires and the hold time from which release reports true.
constexpr int kTickMs = 15;
constexpr uint32_t kFeedbackMs = 200, kArmMs = 300, kCompleteMs = 800;

// Null until menu_hold_set_lock installs a query; while null, a hold is never dropped.
int (*lock_query)(void) = nullptr;

} // namespace

void menu_hold_set_lock(int (*is_locked)(void)) { lock_query = is_locked; }

void menu_hold::start(const menu_hold_ops_t *ops, void *user)
{
    // Stopping first means a restarted hold never leaves the previous tick task running.
    stop();
    ops_ = ops;
    user_ = user;
    start_ms_ = plat_monotonic_ms();
    armed_ = false;
    task_ = tasks_add(tick, this, kTickMs, 1);
}

bool menu_hold::release()
{
    // True only if the tick task was still running and at least kArmMs had passed. A hold that
    // already completed or was dropped has a null task_ and reports false.
    const bool swallow = task_ != nullptr && plat_monotonic_ms() - start_ms_ >= kArmMs;
    stop();
    return swallow;
}

void menu_hold::stop()
{
    if (task_)
        tasks_stop(task_);
    task_ = nullptr;
    armed_ = false;
}

int menu_hold::tick(void *self)
{
    auto *h = static_cast<menu_hold *>(self);
    // Unsigned milliseconds since start, so the subtraction stays correct when the clock wraps.
    const uint32_t t = plat_monotonic_ms() - h->start_ms_;
    const menu_hold_ops_t *ops = h->ops_;
    void *user = h->user_;
    // Checked at every tick, not only at the end: the lock takes the
    // press's release, so a hold it crossed, even briefly, has no end of
    // its own and must not complete after an unlock.
    const bool locked = lock_query && lock_query();
    if (locked || t > kCompleteMs) {
        // The task ends with this run: forget it before anyone can stop it.
        h->task_ = nullptr;
        h->armed_ = false;
        if (locked) {
            if (ops && ops->dropped)
                ops->dropped(user);
        } else if (ops && ops->complete) {
            ops->complete(user);
        }
        // Returning 1 ends the task. The other paths return 0 to keep it running.
        return 1;
    }
    if (t < kFeedbackMs)
        return 0;
    if (ops && ops->progress)
        ops->progress(user, static_cast<int>((t * 100 - 20000) / 600));
    // armed_ makes armed fire once per hold, on the first tick at or after kArmMs.
    if (t >= kArmMs && !h->armed_) {
        h->armed_ = true;
        if (ops && ops->armed)
            ops->armed(user);
    }
    return 0;
}

// A null image changes only the progress bar. Otherwise the same image is set for both button
// states 0 and 1.
void menu_hold_show(widget_t *button, int percent, image_t *image)
{
    menubutton_widget_set_hold_progress(button, percent);
    if (image)
        for (int state = 0; state < 2; ++state)
            menubutton_widget_set_image(button, state, image);
}

const menu_hold_ops_t menu_back_hold::kOps = {progress, nullptr, complete, dropped};

void menu_back_hold::press(widget_t *button, image_t *rest, image_t *held)
{
    // A second press during a running hold is ignored, so it neither restarts the timer nor
    // retargets the button.
    if (hold_.running())
        return;
    button_ = button;
    rest_ = rest;
    held_ = held;
    hold_.start(&kOps, this);
}

bool menu_back_hold::release()
{
    if (!hold_.running())
        return false;
    const bool swallow = hold_.release();
    // The bar and the rest image are restored whether or not the release is swallowed.
    menu_hold_show(button_, 0, rest_);
    return swallow;
}

void menu_back_hold::cancel()
{
    if (!hold_.running())
        return;
    hold_.stop();
    menu_hold_show(button_, 0, rest_);
}

void menu_back_hold::progress(void *self, int percent)
{
    auto *h = static_cast<menu_back_hold *>(self);
    menu_hold_show(h->button_, percent, h->held_);
}

void menu_back_hold::dropped(void *self)
{
    auto *h = static_cast<menu_back_hold *>(self);
    menu_hold_show(h->button_, 0, h->rest_);
}

void menu_back_hold::complete(void *self)
{
    auto *h = static_cast<menu_back_hold *>(self);
    menu_hold_show(h->button_, 0, h->rest_);
    menu_move_to_state(MENU_STATE_OFF);
    // After the menu is switched off, the menu is told to ignore the next release, which belongs
    // to this same press.
    menu_swallow_next_release();
}
