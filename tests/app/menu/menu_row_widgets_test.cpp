// The rows of the menu lists: geometry, colours and what shows in each
// state, read back through the widget core.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/menu/widget_color.h"
#include "app/menu/widget_location.h"
#include "app/menu/widget_onoff.h"
#include "app/menu/widget_pager.h"
#include "app/menu/widget_range.h"
#include "app/menu/widget_select.h"
#include "app/menu/widget_selectsingle.h"
#include "widget_probe.h"
#include "widgets_fixture.h"

namespace
{

using namespace skin_colours;

// Uses the same 1280 by 800 fixture as the item tests. The helpers read the test font's height and
// find texts by their width.
class menu_row_widgets_test : public widgets_fixture
{
protected:
    menu_row_widgets_test() : widgets_fixture(1280, 800) {}
    static int text_h() { return mono_height(); }
    // Height of one digit of the test font. The rows centre their texts vertically on this height.
    static int mono_height()
    {
        int h = 0;
        font_get_dimensions(mono(), "0", nullptr, &h);
        return h;
    }
    // The shown text whose width is that of `chars` characters.
    static element_t *shown_text_of(widget_t *w, int chars)
    {
        // Returns the first text whose width is chars advances. With the fixed-advance font this
        // finds a text by its length, so two texts of equal length cannot be told apart.
        for (element_t *e : shown_texts(w))
            if (e->w == chars * mono_advance())
                return e;
        return nullptr;
    }
};

// The frame of the two-row rows: label row, value row, their border groups
// and the separator, in the colours of the look.
std::vector<probe_rect> two_row_frame(uint32_t label_bg, uint32_t value_bg, uint32_t label_border,
                                      uint32_t value_border, uint32_t separator)
{
    // Nine rectangles: the two 226 by 30 fills (label at y 3, value at y 36), the label's left,
    // right and top borders, the value's left, right and bottom borders, and the 232-wide
    // separator at y 33. Order matters, because the tests compare whole vectors.
    return {{28, 3, 226, 30, label_bg},     {28, 36, 226, 30, value_bg},    {25, 0, 3, 33, label_border},
            {254, 0, 3, 33, label_border},  {28, 0, 226, 3, label_border},  {25, 36, 3, 33, value_border},
            {254, 36, 3, 33, value_border}, {28, 66, 226, 3, value_border}, {25, 33, 232, 3, separator}};
}

TEST_F(menu_row_widgets_test, ChoiceRowLooksByStyleAndState)
{
    // Both decoration images cover the whole 282 by 69 row.
    image_t *focus = image(282, 69, 0x40ffffff), *edit = image(282, 69, 0x40ff0000);
    struct row {
        int style, focused, editing;
        std::vector<probe_rect> frame;
        uint32_t label, value; // colours of the shown label and value texts
        bool focus_image, edit_image;
    };
    const uint32_t B2 = 0x80000000, LB2 = 0x80ffffff;
    // Focus lights the label row with white borders and shows the focus image. Editing lights the
    // value row and shows the edit image instead, and it wins over focus: the focused-and-editing
    // rows match the editing-only ones.
    const row rows[] = {
        {0, 0, 0, two_row_frame(B, B2, GREY, GREY, GREY), W, W, false, false},
        {0, 1, 0, two_row_frame(G, B2, W, GREY, W), W, W, true, false},
        {0, 0, 1, two_row_frame(B, G, GREY, W, W), W, W, false, true},
        {0, 1, 1, two_row_frame(B, G, GREY, W, W), W, W, false, true},
        {1, 0, 0, two_row_frame(W, LB2, GREY, GREY, GREY), B, B, false, false},
        {1, 1, 0, two_row_frame(G, LB2, W, GREY, W), W, B, true, false},
        {1, 0, 1, two_row_frame(W, G, GREY, W, W), B, W, false, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << "style " << r.style << " focused " << r.focused << " editing " << r.editing);
        widget_t *w = selectsingle_widget_create(r.style, mono(), focus, edit, "Size");
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->w, 282);
        EXPECT_EQ(w->h, 69);
        // A new row is not enabled.
        EXPECT_FALSE(widget_get_enable(w));
        // "Full screen" is eleven characters and "Size" is four, which is how shown_text_of tells
        // the value from the label.
        selectsingle_widget_set_value(w, "%s", "Full screen");
        widget_focus(w, r.focused);
        selectsingle_widget_set_editing(w, r.editing);
        EXPECT_EQ(shown_rects(w), r.frame);
        ASSERT_EQ(shown_texts(w).size(), 2u);
        element_t *label = shown_text_of(w, 4), *value = shown_text_of(w, 11);
        ASSERT_NE(label, nullptr);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(text_color(label), r.label);
        EXPECT_EQ(text_color(value), r.value);
        EXPECT_EQ(label->x, 40);
        // Label and value are each centred in a 34-pixel half. For a font 14 pixels high that
        // gives y 10 and y 44.
        EXPECT_EQ(label->y, (34 - text_h()) / 2);
        EXPECT_EQ(value->y, 34 + (34 - text_h()) / 2);
        EXPECT_EQ(image_shown(w, focus), r.focus_image);
        EXPECT_EQ(image_shown(w, edit), r.edit_image);
        widget_delete(w);
    }
}

TEST_F(menu_row_widgets_test, ChoiceValueIsTextNotFormat)
{
    widget_t *w = selectsingle_widget_create(0, mono(), nullptr, nullptr, "Look");
    // The value goes in as the argument of "%s", so its eleven characters show as they stand.
    selectsingle_widget_set_value(w, "%s", "%s%n%d.cube");
    element_t *value = shown_text_of(w, 11);
    ASSERT_NE(value, nullptr) << "the name shown as it stands";
    std::string long_name(1500, 'x');
    selectsingle_widget_set_value(w, "%s", long_name.c_str()); // kept to 1023 characters, no overflow
    EXPECT_EQ(shown_texts(w).size(), 2u);
    widget_delete(w);
}

TEST_F(menu_row_widgets_test, ColourRowSwatchesMarkerAndIndex)
{
    const uint32_t colors[9] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffff00, 0xff00ffff,
                                0xffff00ff, 0xffffffff, 0xff808080, 0xff000000};
    // Nine colours and zero colours each make no widget, while eight does: the row takes one to
    // eight colours.
    EXPECT_EQ(color_widget_create(0, mono(), nullptr, nullptr, colors, 9, W, "Colour"), nullptr);
    EXPECT_EQ(color_widget_create(0, mono(), nullptr, nullptr, colors, 0, W, "Colour"), nullptr);
    ASSERT_NE(color_widget_create(0, mono(), nullptr, nullptr, colors, 8, W, "Colour"), nullptr);

    image_t *marker = image(12, 9, W);
    // Three colours, a marker image and a label colour of its own.
    widget_t *w = color_widget_create(0, mono(), nullptr, marker, colors, 3, 0xffff8000, "Guide");
    color_widget_set_value_text(w, "Red");
    // Not editing: the colour's name, no swatches, no marker.
    EXPECT_EQ(shown_rects(w).size(), 9u);
    EXPECT_FALSE(image_shown(w, marker));
    EXPECT_NE(shown_text_of(w, 3), nullptr);
    // "Guide" is five characters.
    EXPECT_EQ(text_color(shown_text_of(w, 5)), 0xffff8000u) << "the label in its own colour";
    EXPECT_EQ(text_color(shown_text_of(w, 3)), W) << "the value in the skin's";

    color_widget_set_editing(w, 1);
    std::vector<probe_rect> rects = shown_rects(w);
    // Editing adds an outline and a fill for each colour: 9 + 2 * 3 = 15.
    ASSERT_EQ(rects.size(), 15u);
    const std::vector<probe_rect> swatches(rects.begin() + 9, rects.end());
    // The swatches step 25 pixels from x 36. Each is a 16-pixel white outline with a 14-pixel
    // colour fill inset by one.
    EXPECT_EQ(swatches, (std::vector<probe_rect>{{36, 45, 16, 16, W},
                                                 {37, 46, 14, 14, colors[0]},
                                                 {61, 45, 16, 16, W},
                                                 {62, 46, 14, 14, colors[1]},
                                                 {86, 45, 16, 16, W},
                                                 {87, 46, 14, 14, colors[2]}}));
    EXPECT_EQ(shown_text_of(w, 3), nullptr) << "the name gives way to the swatches";
    EXPECT_TRUE(image_shown(w, marker));
    // At index 0 the marker sits at x 38, two pixels into the first swatch, and at y 35, above the
    // swatches at y 45.
    EXPECT_EQ(image_element(w, marker)->x, 38);
    EXPECT_EQ(image_element(w, marker)->y, 35);
    // Index 2 moves the marker. 3 and -1 are ignored, so it stays at 38 + 25 * 2 = 88.
    for (int index : {2, 3, -1}) // 3 and -1 lie outside the three colours
        color_widget_set_index(w, index);
    EXPECT_EQ(image_element(w, marker)->x, 38 + 25 * 2);
}

TEST_F(menu_row_widgets_test, RangeRowsValueSliderAndEdges)
{
    const int a = mono_advance();
    image_t *scale = image(140, 7, 0xff808080), *pointer = image(10, 21, W);
    // With the flag before the label colour at 0 the value shows as a bare number; at 1 it shows
    // with a "%".
    widget_t *plain = range_widget_create(0, mono(), nullptr, scale, pointer, 0, 100, 0, W, "Level");
    widget_t *percent = range_widget_create(0, mono(), nullptr, scale, pointer, 0, 100, 1, W, "Opacity");
    ASSERT_NE(plain, nullptr);
    EXPECT_NE(shown_text_of(plain, 1), nullptr) << "\"0\"";
    EXPECT_NE(shown_text_of(percent, 2), nullptr) << "\"0%\"";
    range_widget_set_value(percent, 101);
    EXPECT_NE(shown_text_of(percent, 2), nullptr) << "101 lies outside: still 0%";
    EXPECT_FALSE(image_shown(plain, pointer)) << "the slider shows only while editing";

    // Entering edit mode shows the scale, at x 106 and y 57, and the pointer.
    range_widget_set_editing(plain, 1);
    EXPECT_TRUE(image_shown(plain, scale));
    EXPECT_EQ(image_element(plain, scale)->x, 106);
    EXPECT_EQ(image_element(plain, scale)->y, 57);
    struct step {
        int value, x;
    };
    // The pointer moves 130 pixels across 0..100, with x = 106 + value * 130 / 100 truncated. So
    // 50 gives 171, 99 gives 106 + 128 = 234, and 100 gives 236.
    for (const step s : {step{0, 106}, step{50, 171}, step{99, 234}, step{100, 236}}) {
        range_widget_set_value(plain, s.value);
        EXPECT_EQ(image_element(plain, pointer)->x, s.x) << s.value;
        EXPECT_EQ(image_element(plain, pointer)->y, 36);
    }
    // After the loop the value is 100, three characters, and it is the last text shown.
    EXPECT_EQ(shown_texts(plain).back()->w, 3 * a);
    EXPECT_EQ(text_color(shown_text_of(plain, 3)), W) << "the value in white while editing";

    // A range of one value keeps its pointer at the start; min above max
    // makes no widget.
    widget_t *single = range_widget_create(0, mono(), nullptr, scale, pointer, 5, 5, 0, W, "One");
    // The one-line row takes no label text or label colour. Here it spans -3 to -3, with the
    // percent flag set.
    widget_t *single_row = range_row_widget_create(0, mono(), nullptr, scale, pointer, -3, -3, 1);
    ASSERT_NE(single, nullptr);
    ASSERT_NE(single_row, nullptr);
    range_widget_set_editing(single, 1);
    range_row_widget_set_editing(single_row, 1);
    range_widget_set_value(single, 5);
    // For both kinds, with min equal to max, the pointer stays at the start, x 106.
    EXPECT_EQ(image_element(single, pointer)->x, 106);
    EXPECT_EQ(image_element(single_row, pointer)->x, 106);
    // A min of 10 above a max of 9 makes neither kind.
    EXPECT_EQ(range_widget_create(0, mono(), nullptr, scale, pointer, 10, 9, 0, W, "Bad"), nullptr);
    EXPECT_EQ(range_row_widget_create(0, mono(), nullptr, scale, pointer, 10, 9, 0), nullptr);
}

TEST_F(menu_row_widgets_test, OneLineRangeRowLooks)
{
    image_t *focus = image(282, 36, 0x40ffffff), *scale = image(140, 7, 0xff808080), *pointer = image(10, 21, W);
    auto box = [](uint32_t bg, uint32_t border) {
        // The one-line frame is a 226 by 30 fill plus four 3-pixel borders around a row 36 pixels
        // high.
        return std::vector<probe_rect>{{28, 3, 226, 30, bg},
                                       {25, 0, 3, 36, border},
                                       {254, 0, 3, 36, border},
                                       {28, 0, 226, 3, border},
                                       {28, 33, 226, 3, border}};
    };
    struct row {
        int focused, editing;
        std::vector<probe_rect> frame;
        bool focus_image, slider;
    };
    // Editing lights the row as focus does, but it hides the focus image and shows the slider.
    for (const row &r : {row{0, 0, box(B, GREY), false, false}, row{1, 0, box(G, W), true, false},
                         row{0, 1, box(G, W), false, true}, row{1, 1, box(G, W), false, true}}) {
        SCOPED_TRACE(testing::Message() << "focused " << r.focused << " editing " << r.editing);
        // Style 1, a range of -50 to 50, and a plain number.
        widget_t *w = range_row_widget_create(1, mono(), focus, scale, pointer, -50, 50, 0);
        EXPECT_EQ(w->h, 36);
        widget_focus(w, r.focused);
        range_row_widget_set_editing(w, r.editing);
        range_row_widget_set_value(w, 0);
        EXPECT_EQ(shown_rects(w), r.frame);
        EXPECT_EQ(image_shown(w, focus), r.focus_image);
        EXPECT_EQ(image_shown(w, pointer), r.slider);
        // 0 is 50 above the minimum of a 100-wide range, so x = 106 + 50 * 130 / 100 = 171. The
        // pointer and scale keep their places whether or not the slider shows.
        EXPECT_EQ(image_element(w, pointer)->x, 106 + 50 * 130 / 100);
        EXPECT_EQ(image_element(w, pointer)->y, 1);
        EXPECT_EQ(image_element(w, scale)->y, 22);
        element_t *value = shown_text_of(w, 1);
        ASSERT_NE(value, nullptr);
        // The value "0" shows at x 45 in white in every state.
        EXPECT_EQ(value->x, 45);
        EXPECT_EQ(text_color(value), W);
        widget_delete(w);
    }
}

TEST_F(menu_row_widgets_test, OptionRowStateImagesAndText)
{
    const int a = mono_advance();
    // Four images that differ only in colour, so each one can be told apart.
    image_t *sel = image(232, 36, 0x10ff0000), *sel_f = image(232, 36, 0x10ff0001);
    image_t *unsel = image(232, 36, 0x1000ff00), *unsel_f = image(232, 36, 0x1000ff01);
    struct row {
        bool with_focused_images;
        int state, focused;
        image_t *shown;
    };
    // With focused images, focus picks sel_f or unsel_f. Without them, the plain image for the
    // state shows whatever the focus.
    const row rows[] = {
        {true, 1, 0, sel},     {true, 1, 1, sel_f}, {true, 0, 0, unsel},
        {true, 0, 1, unsel_f}, {false, 1, 1, sel},  {false, 0, 1, unsel},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << "focused images " << r.with_focused_images << " state " << r.state
                                        << " focused " << r.focused);
        widget_t *w = select_widget_create(0, mono(), sel, r.with_focused_images ? sel_f : nullptr, unsel,
                                           r.with_focused_images ? unsel_f : nullptr, "%s", "Option");
        select_widget_set_state(w, r.state);
        widget_focus(w, r.focused);
        for (image_t *i : {sel, sel_f, unsel, unsel_f})
            EXPECT_EQ(image_shown(w, i), i == r.shown);
        widget_delete(w);
    }

    // The text is cut to 196 pixels; the dark skin writes white, the light
    // one black, and focused is white on green in both.
    const std::string name = "%s%n" + std::string(40, 'x');
    for (int style : {0, 1}) {
        widget_t *w = select_widget_create(style, mono(), sel, nullptr, unsel, nullptr, "%s", name.c_str());
        ASSERT_EQ(shown_texts(w).size(), 1u);
        element_t *t = shown_texts(w)[0];
        EXPECT_EQ(t->x, 10);
        // The text is cut to whole characters: it fits within 196 pixels but is wider than 196
        // minus one advance.
        EXPECT_LE(t->w, 196);
        EXPECT_GT(t->w, 196 - a);
        EXPECT_EQ(text_color(t), style == 1 ? B : W);
        // rects[0] is the fill, inset by the 3-pixel borders. rects[1] is the left border.
        EXPECT_EQ(shown_rects(w)[0], (probe_rect{3, 3, 226, 30, style == 1 ? W : B}));
        EXPECT_EQ(shown_rects(w)[1], (probe_rect{0, 0, 3, 36, GREY}));
        widget_focus(w, 1);
        EXPECT_EQ(text_color(shown_texts(w)[0]), W);
        EXPECT_EQ(shown_rects(w)[0], (probe_rect{3, 3, 226, 30, G}));
        // rects[4] is the bottom border, which is white when the row is focused.
        EXPECT_EQ(shown_rects(w)[4], (probe_rect{3, 33, 226, 3, W}));
        widget_delete(w);
    }
}

TEST_F(menu_row_widgets_test, SwitchStates)
{
    const int a = mono_advance();
    image_t *on = image(112, 36, 0x2000ff00), *off = image(112, 36, 0x20ff0000), *sup = image(112, 36, 0x200000ff);
    struct row {
        int state;
        image_t *image_a, *image_b;
        int text_chars; // 2 "ON", 3 "OFF", 0 none
    };
    widget_t *w = onoff_widget_create(mono(), on, off, sup);
    EXPECT_EQ(w->w, 112);
    // Suppressed shows both the on and sup images, and no text.
    for (const row &r : {row{ONOFF_WIDGET_ON, on, nullptr, 2}, row{ONOFF_WIDGET_SUPPRESSED, on, sup, 0},
                         row{ONOFF_WIDGET_OFF, off, nullptr, 3}}) {
        SCOPED_TRACE(r.state);
        onoff_widget_set_state(w, r.state);
        for (image_t *i : {on, off, sup})
            EXPECT_EQ(image_shown(w, i), i == r.image_a || i == r.image_b);
        const std::vector<element_t *> texts = shown_texts(w);
        ASSERT_EQ(texts.size(), r.text_chars ? 1u : 0u);
        if (r.text_chars == 2) {
            // "ON" is centred in a 57-pixel half starting at x 3, and "OFF" in the half starting
            // at 52. With an advance of 8, "ON" starts at 3 + (57 - 16) / 2 = 23.
            EXPECT_EQ(texts[0]->x, 3 + (57 - 2 * a) / 2);
        } else if (r.text_chars == 3) {
            EXPECT_EQ(texts[0]->x, 52 + (57 - 3 * a) / 2);
        }
    }
    // The OFF look from the last row stays.
    onoff_widget_set_state(w, 7); // not a state
    EXPECT_TRUE(image_shown(w, off));
    // In the 112-wide row the fill is inset by 3 and is 106 wide. rects[2] is the right border at
    // x 109.
    EXPECT_EQ(shown_rects(w)[0], (probe_rect{3, 3, 106, 30, B}));
    widget_focus(w, 1);
    EXPECT_EQ(shown_rects(w)[0], (probe_rect{3, 3, 106, 30, G}));
    EXPECT_EQ(shown_rects(w)[2], (probe_rect{109, 0, 3, 36, W}));
}

TEST_F(menu_row_widgets_test, PagerTextArrowsAndDecoration)
{
    const int a = mono_advance();
    image_t *focus = image(292, 36, 0x10ffffff), *focused = image(292, 36, 0x20ffffff);
    image_t *fwd = image(30, 36, W), *back = image(30, 36, 0xffeeeeee);
    // Takes style 0, an idle and a focused decoration image, the two arrow images and a text
    // colour.
    widget_t *w = pager_widget_create(0, mono(), focus, focused, fwd, back, 0xffc0c0c0);
    EXPECT_EQ(w->w, 292);
    // Setting the count alone shows "Page 1 of 3", eleven characters, centred in the 292-pixel
    // row.
    pager_widget_set_page_count(w, 3);
    element_t *text = shown_text_of(w, 11); // "Page 1 of 3"
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->x, (292 - 11 * a) / 2);
    EXPECT_EQ(text_color(text), 0xffc0c0c0u);

    struct row {
        int page, editing;
        bool back, forward;
    };
    // Arrows show only in edit mode, and only toward a page that exists: back from page 2 on,
    // forward before the last page.
    for (const row &r :
         {row{1, 0, false, false}, row{1, 1, false, true}, row{2, 1, true, true}, row{3, 1, true, false}}) {
        pager_widget_set_page(w, r.page);
        pager_widget_set_editing(w, r.editing);
        EXPECT_EQ(image_shown(w, back), r.back) << r.page;
        EXPECT_EQ(image_shown(w, fwd), r.forward) << r.page;
    }
    EXPECT_EQ(image_element(w, back)->x, 0);
    // Forward sits at 292 - 30 = 262 and back at 0.
    EXPECT_EQ(image_element(w, fwd)->x, 262);
    // With one page, neither arrow shows, even though the row is still in edit mode from the last
    // table row.
    pager_widget_set_page_count(w, 1);
    pager_widget_set_page(w, 1);
    EXPECT_FALSE(image_shown(w, back));
    EXPECT_FALSE(image_shown(w, fwd)) << "page 1 of 1 has nowhere to go";

    // Decoration: the focus image when idle, the focused one when focused.
    pager_widget_set_editing(w, 0);
    EXPECT_TRUE(image_shown(w, focus));
    EXPECT_FALSE(image_shown(w, focused));
    // rects[1] is the left border at x 30, just past the back arrow's place. The fill starts at
    // 33.
    EXPECT_EQ(shown_rects(w)[1], (probe_rect{30, 0, 3, 36, GREY}));
    widget_focus(w, 1);
    EXPECT_FALSE(image_shown(w, focus));
    EXPECT_TRUE(image_shown(w, focused));
    EXPECT_EQ(shown_rects(w)[0], (probe_rect{33, 3, 226, 30, G}));
    EXPECT_EQ(text_color(shown_texts(w)[0]), W);
    // Without a focused image, the idle focus image stays shown when the row is focused.
    widget_t *plain = pager_widget_create(0, mono(), focus, nullptr, fwd, back, W);
    widget_focus(plain, 1);
    EXPECT_TRUE(image_shown(plain, focus)) << "focused without a focused image";
}

TEST_F(menu_row_widgets_test, LocationRowCutsLabelAndPath)
{
    const int a = mono_advance();
    image_t *go = image(282, 69, 0x20ffffff);
    // Thirty characters, longer than the label row fits.
    const std::string label(30, 'L');
    widget_t *w = location_widget_create(0, mono(), go, 0xff40c0ff, label.c_str());
    EXPECT_TRUE(image_shown(w, go));
    ASSERT_EQ(shown_texts(w).size(), 1u);
    // The label starts at x 35 and is cut to whole characters within 182 pixels.
    EXPECT_EQ(shown_texts(w)[0]->x, 35);
    EXPECT_LE(shown_texts(w)[0]->w, 182);
    EXPECT_GT(shown_texts(w)[0]->w, 182 - a);
    // The path is cut to whole characters within 212 pixels and drawn in the colour given at
    // creation.
    location_widget_set_value(w, "/media/sdcard/looks/a-very-long-folder-name/x");
    ASSERT_EQ(shown_texts(w).size(), 2u);
    element_t *path = shown_texts(w)[1];
    EXPECT_LE(path->w, 212);
    EXPECT_GT(path->w, 212 - a);
    EXPECT_EQ(text_color(path), 0xff40c0ffu);
    // A null path removes the path text and leaves the label.
    location_widget_set_value(w, nullptr);
    EXPECT_EQ(shown_texts(w).size(), 1u);

    // Focused: the label row lights up, the value row stays; there is no
    // editing look.
    widget_focus(w, 1);
    // This is the same frame as the focused choice row: the label row lit with white borders, the
    // value row's fill and grey borders unchanged.
    EXPECT_EQ(shown_rects(w), two_row_frame(G, 0x80000000, W, GREY, W));
    EXPECT_EQ(text_color(shown_texts(w)[0]), W);
    EXPECT_TRUE(image_shown(w, go));
}

} // namespace
