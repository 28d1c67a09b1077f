// Menu items: the common dispatch (navigation, edit mode, the kind), and a
// table per kind with recording callbacks, read back through the widgets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/menu/menu_item.h"
#include "app/menu/menu_item_button.h"
#include "app/menu/menu_item_color.h"
#include "app/menu/menu_item_location.h"
#include "app/menu/menu_item_onoff.h"
#include "app/menu/menu_item_pager.h"
#include "app/menu/menu_item_range.h"
#include "app/menu/menu_item_select.h"
#include "app/menu/menu_item_selectsingle.h"
#include "app/menu/menu_style.h"
#include "app/menu/widget_menubutton.h"
#include "app/ui/widgets/widget_box.h"
#include "app/ui/widgets/widget_button.h"
#include "brenmar/gui/widget_label.h"
#include "widget_probe.h"
#include "widgets_fixture.h"

namespace
{

// Every recording callback below appends here. The fixture clears it and drain() takes it, so each
// test starts empty and each check sees only the calls made since the previous drain.
std::vector<std::string> calls;
// These are the values the provide callbacks hand back. A test sets one before menu_item_refresh
// to choose what the item shows. The pager callbacks read page and pages, and set_page writes
// page.
int provided = 0;
const char *provided_text = nullptr;
int page = 1, pages = 3;

class menu_item_test : public widgets_fixture
{
protected:
    // These globals outlive each test, so the constructor puts them back to their starting values.
    // Without this, a test would see calls, a text or a page left over by an earlier one.
    menu_item_test() : widgets_fixture(1280, 800)
    {
        calls.clear();
        provided = 0;
        provided_text = nullptr;
        page = 1;
        pages = 3;
    }
    // Feeds one user-input event of the given type and returns what menu_item_handle_event
    // returns. The tables below expect 1 when the item took the event and 0 when it leaves the
    // event to the menu.
    static int send(menu_item_t *item, enum event_type type)
    {
        struct event e = {EVENT_CATEGORY_USER_INPUT, type, 0, 0};
        return menu_item_handle_event(item, &e);
    }
    // Swapping leaves calls empty, so the next drain returns only what was recorded after this
    // one.
    static std::vector<std::string> drain()
    {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
    // The shown text whose width is `chars` characters of the test font.
    static bool shows(menu_item_t *item, int chars)
    {
        // Matching goes by width alone. With the fixed-advance test font this checks how many
        // characters a text has, not which ones, so any two-character text passes shows(item, 2).
        for (element_t *e : shown_texts(item->widget))
            if (e->w == chars * mono_advance())
                return true;
        return false;
    }
};

using calls_t = std::vector<std::string>;

// Reports each stepped value as "updated N". range_provide hands back provided, which
// menu_item_refresh reads to set the shown value.
void range_updated(menu_item_t *, int v) { calls.push_back("updated " + std::to_string(v)); }
int range_provide(menu_item_t *) { return provided; }
const menu_item_range_ops_t kRangeOps = {range_updated, range_provide};
// Stands in for the menu's focus move. Recording the event name lets the tables tell a navigation
// apart from a step taken by the kind.
void nav(menu_item_t *, const struct event *e) { calls.push_back(std::string("navigate ") + event_type_name(e->type)); }

TEST_F(menu_item_test, RangeStepsWithinItsEnds)
{
    image_t *pointer = image(10, 21, 0xffffffff);
    // Makes a range from 0 to 100 in steps of 30. The item starts navigating and editable but not
    // editing, so the first events move focus or step, and only a release enters edit mode.
    menu_item_t *item = menu_item_range_create(0, mono(), nullptr, image(140, 7, 0xff808080), pointer, 0, 100, 30, 0,
                                               0xffffffff, "Level");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->alpha, 255);
    EXPECT_TRUE(item->navigating);
    EXPECT_TRUE(item->editable);
    menu_item_range_set_ops(item, &kRangeOps);
    item->navigate_next = nav;
    // With provided at 90, the refresh shows the two-character "90", and the steps below start
    // from 90.
    provided = 90;
    menu_item_refresh(item);
    EXPECT_TRUE(shows(item, 2)) << "90";

    struct row {
        enum event_type event;
        int result;
        calls_t calls;
        bool editing;
    };
    // Traced from 90 with step 30: left gives 60. In edit mode, right gives 90, then 120 clamped
    // to 100, then 100 again. A push is left to the menu (0), and a second release leaves edit
    // mode.
    const row rows[] = {
        {EVENT_SCROLL_RIGHT, 1, {"navigate scroll-right"}, false}, // navigating: the menu's focus moves
        {EVENT_SCROLL_LEFT, 1, {"updated 60"}, false},             // no navigate_previous: the kind steps
        {EVENT_RELEASE, 1, {}, true},                              // into edit mode
        {EVENT_SCROLL_RIGHT, 1, {"updated 90"}, true},
        {EVENT_SCROLL_RIGHT, 1, {"updated 100"}, true}, // up to max
        {EVENT_SCROLL_RIGHT, 1, {"updated 100"}, true}, // stays at max, still reported
        {EVENT_PUSH, 0, {}, true},                      // not the kind's
        {EVENT_RELEASE, 1, {}, false},                  // out of edit mode
    };
    // Each row checks the return value, the recorded calls, and that navigating is always the
    // opposite of editing.
    for (const row &r : rows) {
        SCOPED_TRACE(event_type_name(r.event));
        EXPECT_EQ(send(item, r.event), r.result);
        EXPECT_EQ(drain(), r.calls);
        EXPECT_EQ(item->editing, r.editing);
        EXPECT_EQ(item->navigating, !r.editing);
    }
    EXPECT_TRUE(shows(item, 3)) << "100";
    // Entering edit mode directly, without a release event, gives the same edit look with the
    // pointer image.
    menu_item_set_editing(item, 1);
    EXPECT_TRUE(image_shown(item->widget, pointer)) << "the edit look";
    // Five steps of 30 from 100 go 70, 40, 10, then 0 clamped and 0 again, so the last report is
    // "updated 0".
    for (int i = 0; i < 5; ++i)
        send(item, EVENT_SCROLL_LEFT);
    EXPECT_EQ(drain().back(), "updated 0") << "down to min";
    menu_item_free(item);

    // A range of one value steps nowhere and draws its pointer at the start.
    menu_item_t *single =
        menu_item_range_create_inline(0, mono(), nullptr, image(140, 7, 0xff808080), pointer, 4, 4, 1, 1);
    ASSERT_NE(single, nullptr);
    menu_item_range_set_ops(single, &kRangeOps);
    menu_item_set_editing(single, 1);
    // With min and max both 4 the step has nowhere to go, but the event is taken and the value is
    // still reported.
    EXPECT_EQ(send(single, EVENT_SCROLL_RIGHT), 1);
    EXPECT_EQ(drain(), calls_t{"updated 4"});
    // x 106 is the pointer's place for the minimum, the same place the row-widget tests find for
    // value 0.
    EXPECT_EQ(image_element(single->widget, pointer)->x, 106);
    menu_item_free(single);
    // A min of 5 above a max of 4 makes no item, so create returns nullptr.
    EXPECT_EQ(menu_item_range_create(0, mono(), nullptr, nullptr, nullptr, 5, 4, 1, 0, 0xffffffff, "Bad"), nullptr);
}

// Ten options, more than the item keeps. Each has a value string, a name and a colour. The value
// string is what color_updated receives and what color_provide hands back.
const comp_color_option_t kColours[10] = {
    {"0xffffff", "White", 0xffffffff}, {"0x000000", "Black", 0xff000000},   {"0xff0000", "Red", 0xffff0000},
    {"0x00ff00", "Green", 0xff00ff00}, {"0x0000ff", "Blue", 0xff0000ff},    {"0xffff00", "Yellow", 0xffffff00},
    {"0x00ffff", "Cyan", 0xff00ffff},  {"0xff00ff", "Magenta", 0xffff00ff}, {"0x808080", "Grey", 0xff808080},
    {"0x404040", "Dark", 0xff404040},
};
// Records the chosen option's value string and its index.
void color_updated(menu_item_t *, const char *v, int i) { calls.push_back(std::string(v) + " " + std::to_string(i)); }
const char *color_provide(menu_item_t *) { return provided_text; }
const menu_item_color_ops_t kColorOps = {color_updated, color_provide};

TEST_F(menu_item_test, ColourEndsListAndUnknownValue)
{
    menu_item_t *item =
        menu_item_color_create(0, mono(), nullptr, image(12, 9, 0xffffffff), kColours, 10, 0xffffffff, "Colour");
    ASSERT_NE(item, nullptr);
    menu_item_color_set_ops(item, &kColorOps);
    // Editing starts at index 0, the first option.
    menu_item_set_editing(item, 1);
    EXPECT_EQ(send(item, EVENT_SCROLL_LEFT), 1);
    EXPECT_EQ(drain(), calls_t{"0xffffff 0"}) << "held at the first, still reported";
    // Twelve right steps from index 0 pass the end. The reports stop at index 7, the eighth
    // option, because only eight of the ten are kept.
    for (int i = 0; i < 12; ++i)
        send(item, EVENT_SCROLL_RIGHT);
    EXPECT_EQ(drain().back(), "0xff00ff 7") << "ten entries keep eight";
    // Nine frame rectangles, plus an outline and a fill for each of the eight swatches.
    EXPECT_EQ(shown_rects(item->widget).size(), 9u + 16u) << "eight swatches";

    menu_item_set_editing(item, 0);
    // Out of edit mode the row shows a name. A provided value string that matches an option shows
    // that option's name, here the three characters of "Red".
    provided_text = "0xff0000";
    menu_item_refresh(item);
    EXPECT_TRUE(shows(item, 3)) << "Red";
    // A value string that matches no option is logged and changes nothing shown.
    provided_text = "0x123456";
    menu_item_refresh(item);
    EXPECT_TRUE(log_.has("menu-color-item: invalid color value '0x123456'\n"));
    EXPECT_TRUE(shows(item, 3)) << "the last colour stays";
    // A null value from provide also leaves the last colour shown.
    provided_text = nullptr;
    menu_item_refresh(item);
    EXPECT_TRUE(shows(item, 3));
    // A push is not the colour kind's event, so it goes back to the menu.
    EXPECT_EQ(send(item, EVENT_PUSH), 0);
    menu_item_free(item);
}

// Pager callbacks over page and pages. set_page records the call and moves page, so the next
// current_page sees the new page.
int page_count(menu_item_t *) { return pages; }
int current_page(menu_item_t *) { return page; }
void set_page(menu_item_t *, int p)
{
    calls.push_back("set_page " + std::to_string(p));
    page = p;
}
const menu_item_pager_ops_t kPagerOps = {page_count, current_page, set_page};

TEST_F(menu_item_test, PagerTurnsWithinItsPages)
{
    image_t *fwd = image(30, 36, 0xffffffff), *back = image(30, 36, 0xffeeeeee);
    // fwd and back are the arrow images. Which arrows show depends on the page and on edit mode.
    menu_item_t *item = menu_item_pager_create(0, mono(), nullptr, nullptr, fwd, back, 0xffffffff);
    menu_item_pager_set_ops(item, &kPagerOps);
    // "Page 1 of 3" is eleven characters.
    menu_item_refresh(item);
    EXPECT_TRUE(shows(item, 11)) << "Page 1 of 3";
    menu_item_set_editing(item, 1);
    // At page 1, scroll left is taken but calls nothing, and the back arrow stays hidden.
    EXPECT_EQ(send(item, EVENT_SCROLL_LEFT), 1);
    EXPECT_EQ(drain(), calls_t{}) << "page 1: nowhere back to";
    EXPECT_FALSE(image_shown(item->widget, back));
    EXPECT_EQ(send(item, EVENT_SCROLL_RIGHT), 1);
    EXPECT_EQ(drain(), calls_t{"set_page 2"});
    EXPECT_TRUE(image_shown(item->widget, back));
    // The list shrank to two pages: after a refresh the last page is 2.
    pages = 2;
    // The refresh re-reads page_count, so page 2 is now the last. Right is taken but sets nothing,
    // and the forward arrow hides.
    menu_item_refresh(item);
    EXPECT_EQ(send(item, EVENT_SCROLL_RIGHT), 1);
    EXPECT_EQ(drain(), calls_t{});
    EXPECT_FALSE(image_shown(item->widget, fwd));

    // Pages outside 1..2 are ignored by menu_item_pager_set_page, so the text is unchanged.
    for (int bad : {0, 3, -1})
        menu_item_pager_set_page(item, bad);
    EXPECT_TRUE(shows(item, 11)) << "still Page 2 of 2";
    // A valid page is applied: going back to page 1 hides the back arrow.
    menu_item_pager_set_page(item, 1);
    EXPECT_FALSE(image_shown(item->widget, back));
    // In edit mode, a release leaves edit mode.
    EXPECT_EQ(send(item, EVENT_RELEASE), 1);
    EXPECT_FALSE(item->editing);
    menu_item_free(item);
}

// Frees its own item, as a menu rebuilding its list would.
void press_and_free(menu_item_t *item, const struct event *e)
{
    // The name is recorded before the free, since the item must not be touched afterwards.
    calls.push_back(std::string("pressed ") + event_type_name(e->type));
    menu_item_free(item);
}

TEST_F(menu_item_test, ButtonsAnswerOnlyTheRelease)
{
    // The same checks run on the plain button and on the menu button. Each one is freed by its own
    // final release, and the loop body does not touch item after that.
    for (menu_item_t *item : {menu_item_button_create(110, 46), menu_item_menubutton_create(232, 36)}) {
        ASSERT_NE(item, nullptr);
        EXPECT_FALSE(item->editable);
        EXPECT_EQ(send(item, EVENT_PUSH), 0) << "the menu sees the push";
        EXPECT_EQ(send(item, EVENT_RELEASE), 1) << "no callback yet";
        item->navigate_previous = nav;
        EXPECT_EQ(send(item, EVENT_SCROLL_LEFT), 1);
        EXPECT_EQ(send(item, EVENT_SCROLL_RIGHT), 0) << "no navigate_next: the kind says no";
        menu_item_button_set_ops(item, press_and_free); // only on the button kind
        menu_item_menubutton_set_ops(item, press_and_free);
        // This release reaches press_and_free, which records the press and frees item.
        EXPECT_EQ(send(item, EVENT_RELEASE), 1);
    }
    // Two items, each recording one navigation and one press, in loop order.
    EXPECT_EQ(drain(), (calls_t{"navigate scroll-left", "pressed release", "navigate scroll-left", "pressed release"}));
}

// The state handed to the switch on refresh. The table casts ints to it, including one that is no
// state.
comp_func_state func_state = COMP_FUNC_OFF;
comp_func_state provide_state(menu_item_t *) { return func_state; }
// One press callback shared by the switch, the option and the location kinds.
void pressed(menu_item_t *, const struct event *) { calls.push_back("pressed"); }
const menu_item_onoff_ops_t kOnoffOps = {pressed, provide_state};

TEST_F(menu_item_test, SwitchShowsTheFunctionState)
{
    // Three images with distinct colours, so image_shown can tell which one the widget shows.
    image_t *on = image(112, 36, 0x2000ff00), *off = image(112, 36, 0x20ff0000), *sup = image(112, 36, 0x200000ff);
    menu_item_t *item = menu_item_onoff_create(mono(), on, off, sup);
    menu_item_onoff_set_ops(item, &kOnoffOps);
    struct row {
        int state;
        image_t *shown;
        int text_chars; // "ON" 2, "OFF" 3, none 0
    };
    // Order matters here. 3 comes after OFF, so "unchanged" means the OFF image and text stay.
    // Suppressed shows its own image with no text.
    for (const row &r : {row{COMP_FUNC_ON, on, 2}, row{COMP_FUNC_SUPPRESSED, sup, 0}, row{COMP_FUNC_OFF, off, 3},
                         row{3, off, 3}}) {                 // not a state: unchanged
        func_state = static_cast<comp_func_state>(r.state); // 3 fits the type, not the states
        menu_item_refresh(item);
        EXPECT_TRUE(image_shown(item->widget, r.shown)) << r.state;
        EXPECT_EQ(shown_texts(item->widget).size(), r.text_chars ? 1u : 0u) << r.state;
        if (r.text_chars) {
            EXPECT_TRUE(shows(item, r.text_chars)) << r.state;
        }
    }
    // A release presses the switch. Scroll is not the switch's event, so it returns 0 and only one
    // press is recorded.
    EXPECT_EQ(send(item, EVENT_RELEASE), 1);
    EXPECT_EQ(send(item, EVENT_SCROLL_LEFT), 0);
    EXPECT_EQ(drain(), calls_t{"pressed"});
    menu_item_free(item);
}

// The value is_selected answers. 1 selects, and -1 is used to check that a value below 0 keeps the
// shown look.
int selected_state = 0;
int is_selected(menu_item_t *) { return selected_state; }
const menu_item_select_ops_t kSelectOps = {pressed, is_selected};
void previous(menu_item_t *) { calls.push_back("previous"); }
void next(menu_item_t *) { calls.push_back("next"); }
const char *choice(menu_item_t *) { return provided_text; }
// previous and next only record. choice hands back provided_text, which the item reads after each
// step.
const menu_item_selectsingle_ops_t kChoiceOps = {previous, next, choice};

TEST_F(menu_item_test, OptionAndChoice)
{
    image_t *sel = image(232, 36, 0x10ff0000), *unsel = image(232, 36, 0x1000ff00);
    // A file name with format directives is text.
    menu_item_t *option = menu_item_select_create(0, mono(), sel, nullptr, unsel, nullptr, "%s", "%n%s.cube");
    ASSERT_NE(option, nullptr);
    EXPECT_TRUE(shows(option, 9));
    menu_item_select_set_ops(option, &kSelectOps);
    selected_state = 1;
    menu_item_refresh(option);
    EXPECT_TRUE(image_shown(option->widget, sel));
    selected_state = -1;
    menu_item_refresh(option);
    EXPECT_TRUE(image_shown(option->widget, sel)) << "below 0 keeps the shown state";
    EXPECT_EQ(send(option, EVENT_RELEASE), 1);
    EXPECT_EQ(send(option, EVENT_SCROLL_RIGHT), 0);
    EXPECT_EQ(drain(), calls_t{"pressed"});
    menu_item_free(option);

    menu_item_t *item = menu_item_selectsingle_create(0, mono(), nullptr, nullptr, "Size");
    menu_item_selectsingle_set_ops(item, &kChoiceOps);
    provided_text = "Small";
    menu_item_refresh(item);
    EXPECT_TRUE(shows(item, 5));
    // A release enters edit mode. In it, each scroll calls next or previous and then reads the
    // choice back.
    EXPECT_EQ(send(item, EVENT_RELEASE), 1);
    EXPECT_TRUE(item->editing);
    provided_text = "Full width";
    // The choice is read after next, so setting provided_text first makes the new text show: "Full
    // width" is ten characters.
    EXPECT_EQ(send(item, EVENT_SCROLL_RIGHT), 1);
    EXPECT_TRUE(shows(item, 10));
    provided_text = nullptr;
    EXPECT_EQ(send(item, EVENT_SCROLL_LEFT), 1);
    EXPECT_TRUE(shows(item, 10)) << "NULL keeps the shown text";
    EXPECT_EQ(drain(), (calls_t{"next", "previous"}));
    menu_item_free(item);
}

// Fills all size bytes and leaves the item to bound what it reads. The row still shows its label
// and a path text.
void fill_whole_buffer(menu_item_t *, char *buffer, int size)
{
    memset(buffer, 'a', static_cast<size_t>(size)); // no terminator of its own
}
// Writes the twelve-character path within size.
void card_path(menu_item_t *, char *buffer, int size) { snprintf(buffer, static_cast<size_t>(size), "sdcard/looks"); }
const menu_item_location_ops_t kLongOps = {pressed, fill_whole_buffer};
const menu_item_location_ops_t kCardOps = {pressed, card_path};

TEST_F(menu_item_test, LocationPathAndPress)
{
    menu_item_t *item = menu_item_location_create(0, mono(), nullptr, 0xffffffff, "Where");
    menu_item_location_set_ops(item, &kCardOps);
    // "sdcard/looks" is twelve characters.
    menu_item_refresh(item);
    EXPECT_TRUE(shows(item, 12));
    menu_item_location_set_ops(item, &kLongOps);
    menu_item_refresh(item); // cut for the row, read safely
    EXPECT_EQ(shown_texts(item->widget).size(), 2u);
    // A release presses the location. Scroll left is not taken, so only one press is recorded.
    EXPECT_EQ(send(item, EVENT_RELEASE), 1);
    EXPECT_EQ(send(item, EVENT_SCROLL_LEFT), 0);
    EXPECT_EQ(drain(), calls_t{"pressed"});
    menu_item_free(item);
}

TEST_F(menu_item_test, Styles)
{
    // These are the colours the table expects. Each row gives the background and border unfocused,
    // then focused.
    constexpr uint32_t K = 0xff000000, G = 0xff20a200, GREY = 0xff333333, W = 0xffffffff;
    struct row {
        const char *what;
        widget_t *widget;
        void (*style)(widget_t *);
        uint32_t bg, border, focused_bg, focused_border;
    };
    const row rows[] = {
        {"translucent box", box_widget_create(100, 40), menu_style_box_translucent, 0x60000000, 0x60333333, 0x60000000,
         0x60333333},
        {"box", box_widget_create(100, 40), menu_style_box, K, GREY, K, GREY},
        {"label", label_widget_create(100, 40), menu_style_label, K, GREY, K, GREY},
        {"button", button_widget_create(100, 40), menu_style_button, K, GREY, G, W},
        {"menu button", menubutton_widget_create(100, 40), menu_style_menubutton, K, GREY, G, W},
        {"light menu button", menubutton_widget_create(100, 40), menu_style_menubutton_light, W, GREY, G, W},
        {"outline menu button", menubutton_widget_create(100, 40), menu_style_menubutton_outline, 0, W, G, W},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // The style is applied once. Focusing afterwards must switch the colours without applying
        // the style again.
        r.style(r.widget);
        for (int focused : {0, 1}) {
            widget_focus(r.widget, focused);
            const std::vector<probe_rect> rects = shown_rects(r.widget);
            // At least a fill and four borders.
            ASSERT_GE(rects.size(), 5u);
            // The fill: the last background-sized or filling rectangle
            // before the four borders.
            EXPECT_EQ(rects[rects.size() - 5].color, focused ? r.focused_bg : r.bg) << focused;
            // The fill starts after the 3-pixel left border.
            EXPECT_EQ(rects[rects.size() - 5].x, 3);
            // The last rectangle is the bottom border. A 100 by 40 widget with 3-pixel borders
            // puts it at y 37 and makes it 100 - 6 = 94 pixels wide between the side borders.
            EXPECT_EQ(rects.back(), (probe_rect{3, 37, 94, 3, focused ? r.focused_border : r.border})) << focused;
        }
        widget_delete(r.widget);
    }
}

} // namespace
