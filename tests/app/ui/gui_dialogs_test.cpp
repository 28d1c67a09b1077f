// System messages, confirm dialogs, popup notices and the button and box
// widgets they are made of, driven by scripted events and the simulated
// clock.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/ui/confirm_ctrl.h"
#include "app/ui/popup.h"
#include "app/ui/response_ctrl.h"
#include "app/ui/sysmsg.h"
#include "app/ui/widgets/widget_box.h"
#include "app/ui/widgets/widget_button.h"
#include "brenmar/base/log.h"
#include "brenmar/unit/event.h"
#include "dialogs_fixture.h"

namespace
{

// Log of callback calls in the order they happened; on_open_close, on_done, present_next and
// notice_done append to it, and the fixture constructor empties it so each test starts with an
// empty list.
std::vector<std::string> calls;

class gui_dialogs_test : public dialogs_fixture
{
protected:
    // Runs before each test: clears the call log, then start_dialogs() brings up the dialog
    // machinery the tests drive.
    gui_dialogs_test()
    {
        calls.clear();
        start_dialogs();
    }
    // Wraps the event type in a user-input event and hands it to the responder stack; the result
    // is what response_ctrl_process_event reports, 0 while a dialog takes it and -1 once none
    // does.
    int offer(enum event_type type)
    {
        struct event e = {EVENT_CATEGORY_USER_INPUT, type, 0, 0};
        return response_ctrl_process_event(&e);
    }
    // The top `n` widgets, bottom first.
    static std::vector<widget_t *> top(size_t n)
    {
        std::vector<widget_t *> all = zorder();
        // Slices the last n entries of the z-order, clamped to its size: with 10 widgets and n = 4
        // it returns entries 6 to 9, and with 2 widgets it returns both.
        return std::vector<widget_t *>(all.end() - std::min(n, all.size()), all.end());
    }
    // Width of the first element with an allocated surface, taken as the rendered text width; 0
    // when the widget has no such element.
    static int text_width(widget_t *w)
    {
        for (int i = 0; i < widget_nelements(w); ++i)
            if (element_t *e = widget_element(w, i); e->surface && e->surface_allocated)
                return e->w;
        return 0;
    }
};

// ---- system messages ----

TEST_F(gui_dialogs_test, InformationMessageLayoutAndReplacement)
{
    // Advance of one character in the 30-point mono font and its height; every size below is a
    // count of characters times a30.
    const int a30 = mono_advance(30);
    int th = 0;
    font_get_dimensions(mono(30), "A", nullptr, &th);
    widget_t *existing = widget_create(0, 0, 10, 10);

    sysmsg_set_info("Loading look...", "100% of %s");
    EXPECT_TRUE(sysmsg_is_pending());
    EXPECT_FALSE(sysmsg_is_active());
    sysmsg_activate();
    ASSERT_TRUE(sysmsg_is_active());
    // A second activation changes nothing and only logs.
    sysmsg_activate();
    EXPECT_TRUE(log_.has("sysmsg already active\n"));
    // top(4) gives the four widgets the message added, lowest first.
    std::vector<widget_t *> w = top(4); // dim, box, message, title
    // The pre-existing widget sits fifth from the top, so all four message widgets went above it.
    EXPECT_EQ(zorder()[zorder().size() - 5], existing) << "all above what was there";
    EXPECT_EQ(w[0]->w, 1280);
    EXPECT_EQ(w[0]->bg_color, 0x82000000u);
    EXPECT_TRUE(w[0]->enabled);
    // "Loading look..." is 15 characters and "100% of %s" is 10; bw is a one-character gap between
    // title and message.
    const int tw = 15 * a30, mw = 10 * a30, bw = a30;
    // Box width is title + gap + message plus 32 on each side, matching the title's x offset of 32
    // below.
    EXPECT_EQ(w[1]->w, tw + bw + mw + 64);
    // Title sits 16 below the box top, so 16 above and 16 below the text.
    EXPECT_EQ(w[1]->h, th + 32);
    EXPECT_EQ(w[1]->x, (1280 - w[1]->w) / 2);
    // Box bottom is y + h = 800 - th - 84 + th + 32 = 748, 52 pixels above the panel's bottom
    // edge.
    EXPECT_EQ(w[1]->y, 800 - th - 84);
    EXPECT_EQ(text_width(w[2]), mw) << "the message shown as text, percent signs and all";
    EXPECT_EQ(w[2]->x, w[1]->x + 32 + tw + bw);
    EXPECT_EQ(text_width(w[3]), tw);
    EXPECT_EQ(w[3]->x, w[1]->x + 32);
    EXPECT_EQ(w[3]->y, w[1]->y + 16);

    // A new message replaces the shown one at once; input stays off.
    sysmsg_set_info("Saved.", "");
    EXPECT_TRUE(sysmsg_is_active());
    EXPECT_FALSE(sysmsg_is_pending());
    // With an empty message no message label is made, so only three widgets are added and there is
    // no one-character gap.
    w = top(3); // dim, box, title: no message label
    // "Saved." is 6 characters: 6 * a30 plus the 64 of margins.
    EXPECT_EQ(w[1]->w, 6 * a30 + 64);
    EXPECT_EQ(text_width(w[2]), 6 * a30);

    // Clearing removes every widget the message added, leaving the earlier widget on top again.
    sysmsg_clear();
    EXPECT_FALSE(sysmsg_is_active());
    EXPECT_EQ(zorder().back(), existing);
}

TEST_F(gui_dialogs_test, DimmingIsForTheNextMessageOnly)
{
    // Dim 0 applies to the next activation only; "Two" below is dimmed again without any call.
    sysmsg_set_dim(0);
    sysmsg_set_info("One", "x");
    sysmsg_activate();
    // The dimming widget is still created but left disabled.
    EXPECT_FALSE(top(4)[0]->enabled) << "no dimming layer shown";
    sysmsg_clear();
    sysmsg_set_info("Two", "y");
    sysmsg_activate();
    EXPECT_TRUE(top(4)[0]->enabled);
    sysmsg_clear();
}

TEST_F(gui_dialogs_test, TerminalMessageStaysAndBlocksInformation)
{
    // A terminal message ignores later information messages and sysmsg_clear; nothing in this test
    // removes it.
    sysmsg_set_terminal();
    sysmsg_activate();
    std::vector<widget_t *> w = top(4);
    sysmsg_set_info("Loading look...", "");
    EXPECT_TRUE(log_.has("sysmsg: terminal message already set\n"));
    EXPECT_EQ(top(4), w) << "the terminal message is untouched";
    // A module clearing its own message must not take "Oops." away.
    sysmsg_clear();
    EXPECT_TRUE(sysmsg_is_active());
    EXPECT_EQ(top(4), w);
    // Its title is red, its text white.
    redraw();
    // Looks for a pure red pixel anywhere in the title's rectangle, masking off the top byte.
    bool red = false;
    for (int y = w[3]->y; y < w[3]->y + w[3]->h; ++y)
        for (int x = w[3]->x; x < w[3]->x + w[3]->w; ++x)
            red = red || (pixel(x, y) & 0x00ffffff) == 0xff0000;
    EXPECT_TRUE(red);
}

TEST_F(gui_dialogs_test, UserInputIsDroppedWhileAMessageIsUp)
{
    sysmsg_set_info("Busy", "");
    // Events typed on the pipe while the message is up never arrive.
    int fd = open(host("/tmp/kt9-event").c_str(), O_WRONLY | O_NONBLOCK);
    // Writes two scripted input lines into the event pipe the test host exposes.
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "push\nrelease\n", 13), 13);
    close(fd);
    struct event e {
    };
    // Drains everything queued; none of it may be user input while the message is up.
    while (event_get(&e) == 1)
        EXPECT_NE(e.cat, EVENT_CATEGORY_USER_INPUT);
    sysmsg_clear();
    // After clearing, the queue is empty: the dropped events are not held back for later.
    EXPECT_EQ(event_get(&e), 0);
}

// ---- confirm dialogs ----

const char *kThree[] = {"Yes", "No", "Maybe"};
// Single option used where a dialog needs one button.
const char *kOne[] = {"OK"};

// Listener callback: records the string passed as its user pointer, once when a dialog opens and
// once when it closes.
void on_open_close(void *user) { calls.push_back(static_cast<const char *>(user)); }
void on_done(int selected) { calls.push_back("done " + std::to_string(selected)); }

TEST_F(gui_dialogs_test, ConfirmSelectionWrapsAndChoosesOnPushThenRelease)
{
    confirm_ctrl_add_listener(on_open_close, const_cast<char *>("listener"));
    // Three options with option 2 focused first; the message holds a line break.
    confirm_ctrl_request req = {"Delete?", "The look\nwill be gone.", kThree, 3, 2, on_done};
    ASSERT_EQ(confirm_ctrl_present(&req), 0);
    EXPECT_EQ(calls, std::vector<std::string>{"listener"});
    // From the bottom: dim, box, buttons (last option lowest), message, title.
    std::vector<widget_t *> w = top(7);
    EXPECT_EQ(w[0]->bg_color, 0x82000000u);
    EXPECT_EQ(w[1]->w, 480);
    // Buttons sit in the z-order with the last option lowest, so this reorders them by option
    // index: buttons[0] is "Yes".
    widget_t *buttons[3] = {w[4], w[3], w[2]};
    auto focused = [&] {
        int f = -1;
        for (int i = 0; i < 3; ++i)
            if (buttons[i]->focused == 1)
                f = i;
        return f;
    };
    // Focus starts on the requested default, index 2.
    EXPECT_EQ(focused(), 2);
    const int x = (1280 - 480) / 2;
    // Three 148-wide buttons centred in 504: (504 - 444) / 2 = 30, the same offset as the title's
    // x + 30.
    EXPECT_EQ(buttons[0]->x, x + (504 - 3 * 148) / 2);
    EXPECT_EQ(buttons[2]->x, buttons[0]->x + 2 * 148);
    EXPECT_EQ(w[6]->x, x + 30);

    struct step {
        enum event_type type;
        int selected;
    };
    // From 2, right wraps to 0, left wraps back to 2 and then goes to 1; a button-3 press and a
    // release with no push before it leave the selection and dialog alone.
    const step steps[] = {{EVENT_SCROLL_RIGHT, 0},
                          {EVENT_SCROLL_LEFT, 2},
                          {EVENT_SCROLL_LEFT, 1},
                          {EVENT_BUTTON_3_PRESS, 1},
                          {EVENT_RELEASE, 1}};
    for (const step &s : steps) {
        EXPECT_EQ(offer(s.type), 0);
        EXPECT_EQ(focused(), s.selected);
        EXPECT_TRUE(confirm_ctrl_is_presenting()) << "a release without a push does not choose";
    }
    // A push then a release chooses the focused option, 1.
    offer(EVENT_PUSH);
    offer(EVENT_RELEASE);
    EXPECT_FALSE(confirm_ctrl_is_presenting());
    // The listener is called on open and on close, before done gets the chosen index.
    EXPECT_EQ(calls, (std::vector<std::string>{"listener", "listener", "done 1"}));
    EXPECT_EQ(offer(EVENT_PUSH), -1) << "the responder is gone";
    confirm_ctrl_remove_listener(on_open_close);
}

// done gets only the selected index, so the dialog to present next is passed through this global.
confirm_ctrl_request *next_request;
// Done callback that records its call and presents another dialog from inside it.
void present_next(int selected)
{
    calls.push_back("done " + std::to_string(selected));
    confirm_ctrl_present(next_request);
}

TEST_F(gui_dialogs_test, ConfirmRefusalsAndAChainedDialog)
{
    const char *four[] = {"a", "b", "c", "d"};
    const size_t before = zorder().size();
    // Refused requests: more options than allowed, zero options, a default past the last option
    // and a negative default; each returns -1 and shows nothing.
    confirm_ctrl_request bad[] = {
        {"t", "m", four, 4, 0, nullptr},
        {"t", "m", kOne, 0, 0, nullptr},
        {"t", "m", kOne, 1, 1, nullptr},
        {"t", "m", kOne, 1, -1, nullptr},
    };
    for (confirm_ctrl_request &r : bad)
        EXPECT_EQ(confirm_ctrl_present(&r), -1);
    EXPECT_TRUE(log_.has("confirm_ctrl: too many options\n"));
    log_.clear();
    // A null request logs "invalid options", not the earlier "too many options" message.
    EXPECT_EQ(confirm_ctrl_present(nullptr), -1);
    EXPECT_TRUE(log_.has("confirm_ctrl: invalid options\n"));
    EXPECT_FALSE(log_.has("confirm_ctrl: too many options\n"));
    EXPECT_EQ(zorder().size(), before) << "nothing shown";
    EXPECT_FALSE(confirm_ctrl_is_presenting());

    confirm_ctrl_request second = {"Second", "", kOne, 1, 0, on_done};
    // first's done callback presents second, so second opens while first's choice is being
    // reported.
    confirm_ctrl_request first = {"First", "", kOne, 1, 0, present_next};
    next_request = &second;
    ASSERT_EQ(confirm_ctrl_present(&first), 0);
    // Presenting while a dialog is up is refused and logged.
    EXPECT_EQ(confirm_ctrl_present(&second), -1);
    EXPECT_TRUE(log_.has("confirm_ctrl: already presenting\n"));
    offer(EVENT_SCROLL_RIGHT); // one option: stays on it
    offer(EVENT_PUSH);
    offer(EVENT_RELEASE);
    // The nested present succeeded, so presenting from within done is accepted.
    EXPECT_TRUE(confirm_ctrl_is_presenting()) << "done presented the next dialog";
    offer(EVENT_PUSH);
    offer(EVENT_RELEASE);
    EXPECT_EQ(calls, (std::vector<std::string>{"done 0", "done 0"}));
    // After both dialogs close, every widget they added is gone.
    EXPECT_EQ(zorder().size(), before);
}

// Every notice shares one record: a second one while the first is up must
// leave the shown dialog as it is.
TEST_F(gui_dialogs_test, NoticesHaveOneOkAndDoNotChangeTheOneShown)
{
    ASSERT_EQ(confirm_ctrl_notice("First", "shown"), 0);
    // confirm_ctrl_presented exposes the request being shown; a notice builds one with a single
    // "OK" and no done callback.
    const confirm_ctrl_request *shown = confirm_ctrl_presented();
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->count, 1);
    EXPECT_STREQ(shown->options[0], "OK");
    EXPECT_EQ(shown->done, nullptr);
    EXPECT_EQ(confirm_ctrl_notice("Second", "refused"), -1);
    EXPECT_TRUE(log_.has("confirm_ctrl: already presenting\n"));
    EXPECT_STREQ(confirm_ctrl_presented()->title, "First");
    EXPECT_STREQ(confirm_ctrl_presented()->message, "shown");
    offer(EVENT_PUSH);
    offer(EVENT_RELEASE);
    EXPECT_FALSE(confirm_ctrl_is_presenting());
    // Once the first notice is dismissed, a new notice is accepted and shown.
    ASSERT_EQ(confirm_ctrl_notice("Third", "next"), 0);
    EXPECT_STREQ(confirm_ctrl_presented()->title, "Third");
    offer(EVENT_PUSH);
    offer(EVENT_RELEASE);
}

TEST_F(gui_dialogs_test, RaiseKeepsTheDialogAndItsResponderOnTop)
{
    confirm_ctrl_request req = {"T", "M", kOne, 1, 0, nullptr};
    ASSERT_EQ(confirm_ctrl_present(&req), 0);
    std::vector<widget_t *> dialog = top(5);
    widget_t *later = widget_create(0, 0, 5, 5);
    // Static so the captureless lambda below, stored as a plain function pointer, can reach it.
    static int later_calls;
    later_calls = 0;
    // A responder that takes every user-input event, pushed after the dialog's.
    static responder_t later_responder = {"later", EVENT_CATEGORY_USER_INPUT, nullptr, 0, [](struct event *) {
                                              ++later_calls;
                                              return 1;
                                          }};
    response_ctrl_push_responder(&later_responder);
    // Raising puts the dialog's five widgets back above `later` and its responder back ahead of
    // later_responder.
    confirm_ctrl_raise();
    EXPECT_EQ(top(5), dialog);
    EXPECT_EQ(zorder()[zorder().size() - 6], later);
    offer(EVENT_SCROLL_LEFT);
    // The scroll went to the dialog, not to later_responder.
    EXPECT_EQ(later_calls, 0);
    response_ctrl_remove_responder(&later_responder);
}

// ---- popup notices ----

void notice_done(int cancelled) { calls.push_back("done " + std::to_string(cancelled)); }

TEST_F(gui_dialogs_test, NoticeLayoutWithAndWithoutText)
{
    // A solid 40 x 30 icon; its height drives the panel sizes below.
    image_t *icon = solid_image(40, 30, 0xffffffff);
    popup_notice both = {icon, "Locked", notice_done};
    popup_post(&both);
    std::vector<widget_t *> w = top(2);
    EXPECT_EQ(w[0]->w, 280);
    // With text the icon panel is icon height + 70 = 100 tall, and the icon sits 10 below its
    // centre: (100 - 30) / 2 + 10 = 45.
    EXPECT_EQ(w[0]->h, 30 + 70);
    EXPECT_EQ(w[0]->bg_color, 0xc8000000u);
    element_t *img = widget_element(w[0], 0);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->x, (280 - 40) / 2);
    EXPECT_EQ(img->y, (100 - 30) / 2 + 10);
    EXPECT_EQ(w[1]->x, w[0]->x);
    EXPECT_EQ(w[1]->y, w[0]->y + w[0]->h);
    EXPECT_EQ(w[0]->x, (1280 - 280) / 2);
    // The icon panel and the text panel under it are centred together vertically.
    EXPECT_EQ(w[0]->y, (800 - w[0]->h - w[1]->h) / 2);
    popup_cancel(&both);
    // Cancelling a shown notice calls done with 1.
    EXPECT_EQ(calls, std::vector<std::string>{"done 1"});

    popup_notice icon_only = {icon, nullptr, nullptr};
    popup_post(&icon_only);
    widget_t *panel = top(1)[0];
    EXPECT_EQ(panel->w, 280);
    // Icon only: a 280 x 280 square with the icon centred, at y = (280 - 30) / 2 = 125.
    EXPECT_EQ(panel->h, 280);
    EXPECT_EQ(widget_element(panel, 0)->y, (280 - 30) / 2);
    popup_cancel(&icon_only);

    // An empty text is a text: its panel goes below the icon.
    popup_notice empty_text = {icon, "", nullptr};
    // An empty string, not a null one, still gets a text panel.
    popup_post(&empty_text);
    w = top(2);
    EXPECT_EQ(w[0]->h, 30 + 70);
    EXPECT_EQ(w[1]->w, 280);
    EXPECT_EQ(w[1]->y, w[0]->y + w[0]->h);
    popup_cancel(&empty_text);
    image_delete(icon);
}

TEST_F(gui_dialogs_test, NoticeTimingFadeAndQueue)
{
    // Three queued notices share one done callback, which records 1 when cancelled and 0 when the
    // notice runs out.
    popup_notice first = {nullptr, "One", notice_done};
    popup_notice second = {nullptr, "Two", notice_done};
    popup_notice third = {nullptr, "Three", notice_done};
    popup_post(&first);
    popup_post(&second);
    popup_post(&third);
    widget_t *panel = top(1)[0];
    // Full opacity until 1,500 ms, half (128) by 1,600 ms as it fades.
    after(1500);
    EXPECT_EQ(panel->alpha, 255);
    after(100); // 1,600 ms
    EXPECT_EQ(panel->alpha, 128);
    // Cancelling a queued notice leaves the shown one alone.
    popup_cancel(&third);
    EXPECT_EQ(calls, std::vector<std::string>{"done 1"});
    EXPECT_EQ(top(1)[0], panel);
    // By 1,705 ms the first notice has run out: done 0 and its panel removed.
    after(105); // past 1,700 ms
    EXPECT_EQ(calls, (std::vector<std::string>{"done 1", "done 0"}));
    const size_t without = zorder().size();
    // A gap of about 150 ms follows in which nothing is shown.
    after(150);
    EXPECT_EQ(zorder().size(), without) << "the gap";
    // 1,500 + 100 + 105 + 150 + 60 = 1,915 ms: the second notice's panel has been added.
    after(60); // about 1,900 ms after the first appeared
    EXPECT_EQ(zorder().size(), without + 1) << "the second shows";
}

TEST_F(gui_dialogs_test, NoticePostedInTheGapIsNotShownTwice)
{
    popup_notice first = {nullptr, "One", notice_done};
    popup_notice second = {nullptr, "Two", notice_done};
    popup_post(&first);
    // After 1,710 ms the first is gone and the gap has started; the second, posted now, shows at
    // once.
    after(1710);
    popup_post(&second); // shown at once
    widget_t *panel = top(1)[0];
    const size_t count = zorder().size();
    // When the gap ends the task sees a notice already up and neither adds a panel nor restarts
    // its timer.
    after(250); // the gap task finds a notice showing
    EXPECT_EQ(top(1)[0], panel);
    EXPECT_EQ(zorder().size(), count);
    EXPECT_EQ(panel->alpha, 255) << "not restarted, not faded";
}

// ---- buttons and boxes ----

TEST_F(gui_dialogs_test, ButtonStateOneFallsBackToStateZero)
{
    // Only state 0 is set up at first; pixel (1,1) lies in the 3-pixel border and (5,5) inside it.
    widget_t *b = button_widget_create(124, 36);
    button_widget_set_bg_color(b, 0, 0xff101010);
    button_widget_set_border_width(b, 0, 3);
    button_widget_set_border_color(b, 0, 0xff333333);
    button_widget_set_label(b, 0, mono(), WIDGET_H_ALIGN_CENTER, widget_insets_zero, 0xffffffff, "%s", "OK");
    widget_enable(b, 1);
    auto look = [&] {
        // Re-applies the current focus state before redrawing so the look reflects it.
        widget_focus(b, b->focused == 1 ? 1 : 0);
        redraw();
        return std::vector<uint32_t>{pixel(1, 1), pixel(5, 5)};
    };
    widget_focus(b, 0);
    std::vector<uint32_t> normal = look();
    EXPECT_EQ(normal, (std::vector<uint32_t>{0xff333333, 0xff101010}));
    widget_focus(b, 1);
    // With nothing set for state 1, focused draws exactly as state 0.
    EXPECT_EQ(look(), normal) << "nothing set for state 1";
    button_widget_set_bg_color(b, 1, 0xff20a200);
    EXPECT_EQ(look(), (std::vector<uint32_t>{0xff333333, 0xff20a200}));
    widget_focus(b, 0);
    EXPECT_EQ(look(), normal);
    // A negative border width is not stored.
    button_widget_set_border_width(b, 1, -1); // ignored
    widget_delete(b);
}

TEST_F(gui_dialogs_test, BoxFrame)
{
    widget_t *box = box_widget_create(20, 10);
    box_widget_set_border_width(box, 3);
    box_widget_set_border_color(box, 0xff333333);
    widget_enable(box, 1);
    redraw();
    EXPECT_EQ(pixel(0, 0), 0xff333333u);
    // (3,3) is the first pixel inside a 3-pixel frame; the fill reads 0xff000000 since no colour
    // was set.
    EXPECT_EQ(pixel(3, 3), 0xff000000u);
    EXPECT_EQ(pixel(19, 9), 0xff333333u);
    // Width 0 removes the frame, so the corner shows the fill.
    box_widget_set_border_width(box, 0);
    redraw();
    EXPECT_EQ(pixel(0, 0), 0xff000000u);
    widget_delete(box);
}

TEST_F(gui_dialogs_test, ButtonAndBoxSettersThatChangeNothingMarkNothing)
{
    widget_t *b = button_widget_create(124, 36);
    widget_t *box = box_widget_create(20, 10);
    widget_move(box, 0, 40);
    auto set_all = [&] {
        button_widget_set_bg_color(b, 0, 0xff101010);
        button_widget_set_border_width(b, 0, 3);
        button_widget_set_border_color(b, 0, 0xff333333);
        button_widget_set_label(b, 0, mono(), WIDGET_H_ALIGN_CENTER, widget_insets_zero, 0xffffffff, "%s", "OK");
        box_widget_set_border_width(box, 2);
        box_widget_set_bg_color(box, 0xff445566);
    };
    set_all();
    widget_enable(b, 1);
    widget_enable(box, 1);
    redraw();
    // Repeating every setter with the same values must leave nothing marked for redraw.
    set_all();
    EXPECT_TRUE(dirty().empty());

    // A state-1 value equal to the stored one still gives state 1 its own
    // look: no border when focused.
    button_widget_set_border_width(b, 1, 0);
    // Focused, pixel (1,1) shows the fill colour instead of the border.
    widget_focus(b, 1);
    redraw();
    EXPECT_EQ(pixel(1, 1), 0xff101010u);
    widget_focus(b, 0);
    redraw();
    // Unfocused, state 0's 3-pixel border is back.
    EXPECT_EQ(pixel(1, 1), 0xff333333u);
    widget_delete(b);
    widget_delete(box);
}

} // namespace
