// The menus' long press: a button held down with the wheel. A 15 ms task
// follows the press: nothing happens before 200 ms; from 200 ms the button
// shows its progress, (t x 100 - 20000) / 600 percent (0 at 200 ms, 100 at
// 800 ms); from 300 ms the release that ends the press is the hold's, not a
// tap; after 800 ms the hold completes and the task ends. The owner turns
// these moments into its own looks and actions through the callbacks.
//
// Timed on the platform's monotonic clock; main thread only. An owner
// stops its hold before it deletes what the callbacks touch.
#pragma once

#include <cstdint>

#include "app/base/tasks.h"
#include "brenmar/gui/widgets.h"

typedef struct menu_hold_ops {
    // From 200 ms, at every tick until completion: 0..100.
    void (*progress)(void *user, int percent);
    // Once, when the 300 ms mark has passed.
    void (*armed)(void *user);
    // Once, after 800 ms; the hold is already over when it is called.
    void (*complete)(void *user);
    // Once, in place of `complete`, when the unit is found locked while
    // the hold runs (menu_hold_set_lock): the hold ends there, the owner
    // puts its rest look back and does nothing else.
    void (*dropped)(void *user);
} menu_hold_ops_t;

// Tells the holds how to ask whether the unit is locked (NULL: never). The
// lock takes the input from the moment it comes on, so a press it finds
// held must not go on to complete: it would act under the lock, or after
// it, with the press's release taken by the lock.
void menu_hold_set_lock(int (*is_locked)(void));

class menu_hold
{
public:
    menu_hold() = default;
    menu_hold(const menu_hold &) = delete;
    menu_hold &operator=(const menu_hold &) = delete;
    ~menu_hold() { stop(); }

    // Starts following a press now (a running hold is dropped first).
    // Optional callbacks may be NULL.
    void start(const menu_hold_ops_t *ops, void *user);
    // The press ended: stops the hold. True when the 300 ms mark had
    // passed, so the release belongs to the hold and is not a tap.
    bool release();
    // Drops the hold without telling anyone.
    void stop();
    bool running() const { return task_ != nullptr; }
    bool armed() const { return armed_; }

private:
    static int tick(void *self);

    task_t *task_ = nullptr;
    const menu_hold_ops_t *ops_ = nullptr;
    void *user_ = nullptr;
    uint32_t start_ms_ = 0;
    bool armed_ = false;
};

// A held button's look: its progress (0..100) and, unless `image` is NULL,
// that image in both states.
void menu_hold_show(widget_t *button, int percent, image_t *image);

// A back button held to close the menus: while held it shows `held` and its
// progress; a release, a cancel or the completion puts `rest` back; after
// 800 ms the menus close and the release that follows is swallowed.
class menu_back_hold
{
public:
    menu_back_hold() = default;
    menu_back_hold(const menu_back_hold &) = delete;
    menu_back_hold &operator=(const menu_back_hold &) = delete;

    // The wheel pressed on `button`: follows it unless a hold already runs.
    // The images must outlive the hold.
    void press(widget_t *button, image_t *rest, image_t *held);
    // The wheel released: ends a running hold and puts the look back. True
    // when the release belongs to the hold, not to the button.
    bool release();
    // Ends a running hold and puts the look back; the button must still be
    // alive.
    void cancel();
    // Drops a running hold without touching the button (it may be gone).
    void stop() { hold_.stop(); }
    bool running() const { return hold_.running(); }

private:
    static void progress(void *self, int percent);
    static void complete(void *self);
    static void dropped(void *self);
    static const menu_hold_ops_t kOps;

    menu_hold hold_;
    widget_t *button_ = nullptr;
    image_t *rest_ = nullptr, *held_ = nullptr;
};
