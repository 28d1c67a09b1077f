// The back button held to close the menus, on the simulated clock: what the
// button shows while held and after a hold that ends early.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/base/tasks.h"
#include "app/menu/menu_hold.h"
#include "app/menu/widget_menubutton.h"
#include "widget_probe.h"
#include "widgets_fixture.h"

namespace
{

using namespace skin_colours;

class menu_hold_test : public widgets_fixture
{
protected:
    menu_hold_test() : widgets_fixture(1280, 800) { tasks_init(); }
    ~menu_hold_test() override
    {
        for (widget_t *b : buttons_)
            widget_delete(b);
        tasks_uninit();
    }

    // Moves the clock in the menus' 15 ms steps, running the due tasks.
    void wait_ms(int ms)
    {
        for (int left = ms; left > 0; left -= 15) {
            sim().clock().advance_ms(left < 15 ? left : 15);
            tasks_run();
        }
    }

    // A focused 100-pixel button at rest, as the menus make their back
    // items: the rest image in both states.
    widget_t *button(image_t *rest)
    {
        widget_t *b = menubutton_widget_create(100, 40);
        menubutton_widget_set_bg_color(b, 0, B);
        menubutton_widget_set_bg_color(b, 1, G);
        for (int state = 0; state < 2; ++state)
            menubutton_widget_set_image(b, state, rest);
        widget_focus(b, 1);
        buttons_.push_back(b);
        return b;
    }

    // Where the focused fill starts: 0 at rest, further right as a hold
    // goes on; -1 when nothing of it is left.
    static int fill_x(widget_t *b)
    {
        for (const probe_rect &r : shown_rects(b))
            if (r.color == G)
                return r.x;
        return -1;
    }

private:
    std::vector<widget_t *> buttons_;
};

TEST_F(menu_hold_test, AHoldEndedEarlyPutsTheRestLookBack)
{
    image_t *rest = image(20, 20, 0xff0000ff), *held = image(20, 20, 0xffff0000);
    struct end_case {
        int ms;
        bool cancel;
        bool swallowed; // by release()
    };
    const end_case cases[] = {
        {100, false, false}, // before any feedback: a tap
        {240, false, false}, // feedback shown, not yet the hold's
        {495, false, true},  // past 300 ms: the release is the hold's
        {495, true, false},  // the menu went away under the press
    };
    for (const end_case &c : cases) {
        widget_t *b = button(rest);
        menu_back_hold hold;
        hold.press(b, rest, held);
        wait_ms(c.ms);
        ASSERT_TRUE(hold.running()) << c.ms;
        if (c.ms >= 200) {
            EXPECT_TRUE(image_shown(b, held)) << c.ms;
            EXPECT_EQ(fill_x(b), (100 * c.ms - 20000) / 600) << c.ms;
        }
        if (c.cancel)
            hold.cancel();
        else
            EXPECT_EQ(hold.release(), c.swallowed) << c.ms;
        EXPECT_FALSE(hold.running()) << c.ms;
        EXPECT_TRUE(image_shown(b, rest)) << c.ms << (c.cancel ? " cancelled" : " released");
        EXPECT_FALSE(image_shown(b, held)) << c.ms;
        EXPECT_EQ(fill_x(b), 0) << c.ms;
        EXPECT_FALSE(hold.release()) << "a release with no hold running is the button's";
    }
}

TEST_F(menu_hold_test, APressDuringAHoldKeepsFollowingTheFirstButton)
{
    image_t *rest = image(20, 20, 0xff0000ff), *held = image(20, 20, 0xffff0000);
    image_t *other_rest = image(20, 20, 0xff00ff00), *other_held = image(20, 20, 0xffffff00);
    widget_t *first = button(rest), *second = button(other_rest);
    menu_back_hold hold;
    hold.press(first, rest, held);
    wait_ms(240);
    hold.press(second, other_rest, other_held);
    wait_ms(255);
    EXPECT_EQ(fill_x(first), (100 * 495 - 20000) / 600) << "the first press's time goes on";
    EXPECT_EQ(fill_x(second), 0);
    EXPECT_TRUE(image_shown(second, other_rest));
    EXPECT_TRUE(hold.release());
    EXPECT_TRUE(image_shown(first, rest));
    EXPECT_EQ(fill_x(first), 0);
}

// The lock takes the input from the moment it comes on: a hold it finds
// running is dropped at once, even when the lock goes off again before the
// hold's end, and the owner's rest look comes back.
TEST_F(menu_hold_test, AHoldTheLockCrossesIsDroppedNotCompleted)
{
    static int locked = 0, completed = 0, dropped = 0;
    static const menu_hold_ops_t ops = {nullptr, nullptr, [](void *) { ++completed; }, [](void *) { ++dropped; }};
    menu_hold_set_lock([] { return locked; });
    struct lock_case {
        int on_ms, off_ms; // the lock's span in the hold; -1: never
        int completed, dropped;
    };
    const lock_case cases[] = {
        {-1, -1, 1, 0},                     // no lock: the hold completes
        {0, 900, 0, 1},                     // locked from the start
        {100, 900, 0, 1}, {100, 250, 0, 1}, // a short press the lock crossed
        {700, 900, 0, 1},
    };
    for (const lock_case &c : cases) {
        SCOPED_TRACE(std::to_string(c.on_ms) + "-" + std::to_string(c.off_ms));
        locked = completed = dropped = 0;
        menu_hold hold;
        hold.start(&ops, nullptr);
        int at = 0;
        if (c.on_ms >= 0) {
            wait_ms(c.on_ms);
            locked = 1;
            wait_ms(15);
            EXPECT_FALSE(hold.running()) << "dropped at the next tick";
            wait_ms(c.off_ms - c.on_ms - 15);
            locked = 0;
            at = c.off_ms;
        }
        wait_ms(900 - at);
        EXPECT_FALSE(hold.running());
        EXPECT_EQ(completed, c.completed);
        EXPECT_EQ(dropped, c.dropped);
    }

    // The back button: its rest look, and nothing closed.
    image_t *rest = image(20, 20, 0xff0000ff), *held = image(20, 20, 0xffff0000);
    widget_t *b = button(rest);
    locked = 0;
    menu_back_hold back;
    back.press(b, rest, held);
    wait_ms(400);
    EXPECT_TRUE(image_shown(b, held));
    locked = 1;
    wait_ms(15);
    EXPECT_FALSE(back.release()) << "the hold is over";
    EXPECT_TRUE(image_shown(b, rest));
    EXPECT_FALSE(image_shown(b, held));
    EXPECT_EQ(fill_x(b), 0);
    menu_hold_set_lock(nullptr);
}

} // namespace
