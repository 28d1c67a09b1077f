// The on-screen keyboard driven with the wheel through the menu framework:
// where the keys stand, the 19-character text, Done's rule, holding a
// letter for its capital, CAPS, the editing keys, wrapping and the
// accelerated scroll.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/menu/menu_item.h"
#include "app/menu/menu_name.h"
#include "menu_screens_fixture.h"

namespace
{

std::vector<std::string> said; // "done TEXT", "cancel"
int (*validate_with)(const char *) = nullptr;
int field_x = -1, field_y = -1;

int validate(const char *text) { return validate_with ? validate_with(text) : 1; }
void cancel() { said.push_back("cancel"); }
void done(const char *text) { said.push_back(std::string("done ") + text); }
void position(int *x, int *y)
{
    *x = field_x;
    *y = field_y;
}

keyboard_menu_request centred = {nullptr, validate, cancel, done, "Name:", "caller"};
keyboard_menu_request placed = {position, validate, cancel, done, "Folder name:", "caller"};

// The keys' row tops with the keyboard in the middle of 800 lines: the
// panel's top is (800 - 230) / 2.
constexpr int kTop = 285, kRow1 = kTop + 76, kRow2 = kTop + 118, kRow3 = kTop + 174;
// Rows are centred; neighbours overlap by 3 pixels (an advance of 33 for a
// 36-pixel key): 26 x 33 = 858 wide, so the first key is at 211.
constexpr int kLeft = 211;

class keyboard_menu_test : public menu_screens_fixture
{
protected:
    keyboard_menu_test()
    {
        said.clear();
        validate_with = nullptr;
    }
    void start(keyboard_menu_request *request = &centred)
    {
        menu_controller_set_defaults("keyboard_menu");
        keyboard_menu_open(request);
        open("keyboard_menu");
    }
    static widget_t *focused() { return focused_of(shown(0, 0)); }
    // Moves the focus by single steps until it stands on the key at (x, y).
    void go_to(int x, int y)
    {
        for (int i = 0; i < 49 && !(x_of(focused()) == x && y_of(focused()) == y); ++i)
            scroll(EVENT_SCROLL_RIGHT, 1);
        ASSERT_EQ(x_of(focused()), x);
        ASSERT_EQ(y_of(focused()), y);
    }
    void go_to_letter(char c) { go_to(kLeft + 33 * (c - 'a'), kRow1); }
    // Done's text, by pressing it (from "a", one step left).
    std::string finish()
    {
        go_to_letter('a');
        scroll(EVENT_SCROLL_LEFT, 1);
        press();
        return said.empty() ? "(nothing)" : said.back();
    }
    static widget_t *done_key() { return shown(232, 36).size() == 2 ? shown(232, 36)[1] : nullptr; }
};

TEST_F(keyboard_menu_test, FortyNineKeysInThreeCentredRowsBelowTheTextField)
{
    start();
    const std::vector<widget_t *> keys36 = shown(36, 36);
    const std::vector<widget_t *> wide = shown(69, 36);
    const std::vector<widget_t *> big = shown(232, 36);
    ASSERT_EQ(keys36.size(), 44u); // a-z, 0-9, . ( ) _ -, the arrows and delete
    ASSERT_EQ(wide.size(), 3u);    // space, clear, CAPS
    ASSERT_EQ(big.size(), 2u);     // Cancel, Done
    EXPECT_EQ(x_of(keys36[0]), kLeft);
    EXPECT_EQ(y_of(keys36[0]), kRow1);
    EXPECT_EQ(x_of(keys36[25]), kLeft + 25 * 33); // z
    // The second row: 1-9, 0 with 33 after it, the five signs, space (69,
    // 33 after), the arrows and delete, clear and CAPS: 858 wide as well.
    EXPECT_EQ(x_of(keys36[26]), kLeft);
    EXPECT_EQ(y_of(keys36[26]), kRow2);
    EXPECT_EQ(x_of(keys36[36]), kLeft + 9 * 33 + 66); // "."
    EXPECT_EQ(x_of(wide[0]), kLeft + 9 * 33 + 66 + 5 * 33);
    EXPECT_EQ(x_of(keys36[41]), x_of(wide[0]) + 99); // cursor left
    EXPECT_EQ(x_of(wide[2]), x_of(keys36[43]) + 33 + 66);
    EXPECT_EQ(x_of(wide[2]) + 69, kLeft + 858 + 3);
    // Cancel (232, 10 after) and Done: 468 wide.
    EXPECT_EQ(x_of(big[0]), (1280 - 468) / 2);
    EXPECT_EQ(x_of(big[1]), (1280 - 468) / 2 + 239);
    EXPECT_EQ(y_of(big[0]), kRow3);
    // The panel across the screen, the text field in its middle.
    EXPECT_EQ(shown(1280, 230).size(), 1u);
    EXPECT_EQ(y_of(shown(1280, 230)[0]), kTop);
    ASSERT_EQ(shown(376, 36).size(), 1u);
    EXPECT_EQ(x_of(shown(376, 36)[0]), (1280 - 376) / 2);
    EXPECT_EQ(y_of(shown(376, 36)[0]), kTop + 20);
    EXPECT_EQ(x_of(focused()), kLeft);
}

TEST_F(keyboard_menu_test, APlacedTextFieldTakesThePanelAlongAndTheLabelStandsLeftOfIt)
{
    field_x = 501;
    field_y = 339;
    start(&placed);
    ASSERT_EQ(shown(376, 36).size(), 1u);
    EXPECT_EQ(x_of(shown(376, 36)[0]), 501);
    EXPECT_EQ(y_of(shown(1280, 230)[0]), 319);
    EXPECT_EQ(y_of(shown(36, 36)[0]), 319 + 76);
    int w = 0, h = 0;
    font_get_dimensions(font(20), "Folder name:", &w, &h);
    ASSERT_EQ(shown(w, 36).size(), 1u);
    EXPECT_EQ(x_of(shown(w, 36)[0]), 501 - w - 10);
}

TEST_F(keyboard_menu_test, TheTextHoldsNineteenCharacters)
{
    start();
    for (int i = 0; i < 20; ++i)
        press();
    EXPECT_EQ(finish(), "done " + std::string(19, 'a'));
    EXPECT_EQ(caller_calls(), std::vector<std::string>{"caller.show"});
}

TEST_F(keyboard_menu_test, DoneIsOutOfReachWhileTheTextIsEmptyOrRefused)
{
    validate_with = menu_name_valid;
    start();
    ASSERT_NE(done_key(), nullptr);
    EXPECT_EQ(done_key()->alpha, 127);
    // Left of "a" is the end of the keys: Done, or Cancel when Done is off.
    scroll(EVENT_SCROLL_LEFT, 1);
    EXPECT_EQ(x_of(focused()), (1280 - 468) / 2);
    scroll(EVENT_SCROLL_RIGHT, 1);
    EXPECT_EQ(x_of(focused()), kLeft);
    // "." alone breaks the name rule; "a" after it does not help (the name
    // still begins with '.'); clearing and typing "a" does.
    go_to(kLeft + 9 * 33 + 66, kRow2);
    press();
    go_to_letter('a');
    press();
    EXPECT_EQ(done_key()->alpha, 127);
    scroll(EVENT_SCROLL_LEFT, 1);
    EXPECT_EQ(x_of(focused()), (1280 - 468) / 2);
    go_to(kLeft + 9 * 33 + 66 + 5 * 33 + 99 + 99, kRow2); // clear
    press();
    go_to_letter('a');
    scroll(EVENT_SCROLL_LEFT, 1);
    EXPECT_EQ(x_of(focused()), (1280 - 468) / 2);
    scroll(EVENT_SCROLL_RIGHT, 1);
    press();
    EXPECT_EQ(done_key()->alpha, 255);
    EXPECT_EQ(said, std::vector<std::string>{});
    EXPECT_EQ(finish(), "done a");
}

TEST_F(keyboard_menu_test, HoldingALetterTypesItsCapitalOnce)
{
    start();
    // A tap, a hold let go at 500 ms (nothing), a hold of 900 ms (the
    // capital at once; its release is the hold's) and another tap.
    offer(EVENT_PUSH);
    wait_ms(150);
    offer(EVENT_RELEASE);
    offer(EVENT_PUSH);
    wait_ms(500);
    offer(EVENT_RELEASE);
    offer(EVENT_PUSH);
    wait_ms(900);
    offer(EVENT_RELEASE);
    press();
    EXPECT_EQ(finish(), "done aAa");
}

TEST_F(keyboard_menu_test, WithCapsOnALetterTypesItsCapitalWithoutAHold)
{
    start();
    go_to(kLeft + 9 * 33 + 66 + 5 * 33 + 99 + 99 + 66, kRow2); // CAPS
    press();
    go_to_letter('b');
    offer(EVENT_PUSH);
    wait_ms(900);
    offer(EVENT_RELEASE);
    go_to(kLeft + 9 * 33 + 66 + 5 * 33 + 99 + 99 + 66, kRow2);
    press();
    go_to_letter('c');
    press();
    EXPECT_EQ(finish(), "done Bc");
}

TEST_F(keyboard_menu_test, EditingKeysStopAtTheEndsOfTheText)
{
    start();
    const int space = kLeft + 9 * 33 + 66 + 5 * 33;
    const int left = space + 99, right = left + 33, del = right + 33;
    // The cursor blinks: it is looked for whether it is lit or not.
    auto cursor_x = [] {
        for (const linked_node_t *n = widgets_zorder()->head; n; n = n->next)
            if (auto *w = static_cast<widget_t *>(n->data); w->w == 2 && w->h == 24)
                return x_of(w);
        return -1;
    };
    auto text_w = [](const char *s) {
        int w = 0, h = 0;
        font_get_dimensions(font(20), s, &w, &h);
        return w;
    };
    const int field = (1280 - 376) / 2;
    EXPECT_EQ(cursor_x(), field + 10);
    press(); // a
    go_to_letter('b');
    press();
    EXPECT_EQ(cursor_x(), field + text_w("ab") + 10);
    go_to(left, kRow2);
    press();
    press();
    press();
    EXPECT_EQ(cursor_x(), field + 10);
    go_to(del, kRow2);
    press(); // nothing before the cursor
    go_to(right, kRow2);
    press();
    press();
    press();
    EXPECT_EQ(cursor_x(), field + text_w("ab") + 10);
    go_to(left, kRow2);
    press();
    go_to(space, kRow2);
    press();
    EXPECT_EQ(cursor_x(), field + text_w("a ") + 10);
    go_to(del, kRow2);
    press();
    press();
    EXPECT_EQ(finish(), "done b");
}

TEST_F(keyboard_menu_test, TheFocusGoesRoundTheEndsAndQuickTurnsSkip)
{
    start();
    press();
    scroll(EVENT_SCROLL_LEFT, 1);
    EXPECT_EQ(x_of(focused()), (1280 - 468) / 2 + 239); // Done
    scroll(EVENT_SCROLL_RIGHT, 1);
    EXPECT_EQ(x_of(focused()), kLeft);
    // After a pause one step; quick turns that follow go two at a time.
    wait_ms(500);
    offer(EVENT_SCROLL_RIGHT);
    wait_ms(20);
    offer(EVENT_SCROLL_RIGHT);
    wait_ms(20);
    offer(EVENT_SCROLL_RIGHT);
    EXPECT_EQ(x_of(focused()), kLeft + 4 * 33);
}

TEST_F(keyboard_menu_test, CancelTellsTheCallerAndGoesBack)
{
    start();
    press();
    scroll(EVENT_SCROLL_LEFT, 2); // Done, Cancel
    press();
    EXPECT_EQ(said, std::vector<std::string>{"cancel"});
    EXPECT_EQ(caller_calls(), std::vector<std::string>{"caller.show"});
    EXPECT_TRUE(shown(36, 36).empty());
}

TEST(menu_item_find_shown_test, SearchesStopWhereNothingCanBeReached)
{
    menu_item_t a{}, b{}, c{};
    menu_item_t *items[] = {&a, &b, &c};
    struct {
        int shown[3];
        int from, step;
        bool wrap;
        int expected;
    } cases[] = {
        {{1, 1, 1}, 0, 1, false, 1}, {{1, 0, 1}, 0, 1, false, 2},  {{1, 1, 0}, 1, 1, false, -1},
        {{1, 1, 0}, 1, 1, true, 0},  {{0, 1, 1}, 1, -1, true, 2},  {{0, 0, 0}, 1, 1, true, -1},
        {{0, 0, 1}, 2, 1, true, 2},  {{1, 1, 1}, -1, 1, false, 0}, {{1, 1, 1}, -1, -1, true, 2},
    };
    for (auto &t : cases) {
        a.shown = t.shown[0];
        b.shown = t.shown[1];
        c.shown = t.shown[2];
        EXPECT_EQ(menu_item_find_shown(items, 3, t.from, t.step, t.wrap), t.expected)
            << t.shown[0] << t.shown[1] << t.shown[2] << " from " << t.from << " step " << t.step;
    }
}

} // namespace
