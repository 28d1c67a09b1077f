// The menu button, the group label and the HOLD hint.
#include <gtest/gtest.h>

#include <vector>

#include "app/menu/widget_group_label.h"
#include "app/menu/widget_hold_hint.h"
#include "app/menu/widget_menubutton.h"
#include "brenmar/display/composite.h"
#include "widget_probe.h"
#include "widgets_fixture.h"

namespace
{

using namespace skin_colours;

// Every test here draws on a 1280 by 800 fixture and reads the widgets back through the probe
// helpers, not through pixels, except for the group label's last check.
class menu_button_widgets_test : public widgets_fixture
{
protected:
    menu_button_widgets_test() : widgets_fixture(1280, 800) {}
};

// The menus' common look: black with a grey border, green with a white
// border when focused.
widget_t *styled_button(int w, int h)
{
    // Only state 0 gets a border width. State 1 sets colours alone and so draws with state 0's
    // 3-pixel width, which is why the focused button below still has four strips.
    widget_t *b = menubutton_widget_create(w, h);
    menubutton_widget_set_bg_color(b, 0, B);
    menubutton_widget_set_border_width(b, 0, 3);
    menubutton_widget_set_border_color(b, 0, GREY);
    menubutton_widget_set_bg_color(b, 1, G);
    menubutton_widget_set_border_color(b, 1, W);
    return b;
}

TEST_F(menu_button_widgets_test, HoldProgressUncoversTheNormalLookFromTheLeft)
{
    // A 3-pixel border on each side of 106 x 40 leaves a 100 x 34 inner area at (3, 3). The list
    // is that background, then the left, right, top and bottom strips.
    widget_t *b = styled_button(106, 40); // inner width 100
    EXPECT_EQ(shown_rects(b), (std::vector<probe_rect>{{3, 3, 100, 34, B},
                                                       {0, 0, 3, 40, GREY},
                                                       {103, 0, 3, 40, GREY},
                                                       {3, 0, 100, 3, GREY},
                                                       {3, 37, 100, 3, GREY}}));
    widget_focus(b, 1);
    struct step {
        int percent;
        std::vector<probe_rect> fill; // beyond the normal background
    };
    // Progress moves the fill's left edge right by that percent of the inner width: at 50 it
    // starts at 3 + 50 = 53 and is 50 wide, and at 100 none is left. -5 brings the full fill back
    // after the empty 100 step, so it acts as 0. 101 then leaves that full fill as it was.
    const step steps[] = {
        {0, {{3, 3, 100, 34, G}}},  {50, {{53, 3, 50, 34, G}}},  {100, {}},
        {-5, {{3, 3, 100, 34, G}}}, {101, {{3, 3, 100, 34, G}}}, // above 100: ignored
    };
    for (const step &s : steps) {
        menubutton_widget_set_hold_progress(b, s.percent);
        std::vector<probe_rect> rects = shown_rects(b);
        // The fewest rects a focused button draws are five: the normal background and the four
        // strips, with any fill between them.
        ASSERT_GE(rects.size(), 5u) << s.percent;
        EXPECT_EQ(rects[0], (probe_rect{3, 3, 100, 34, B})) << s.percent;
        // Dropping the first rect and the last four leaves exactly the fill, so an empty slice
        // means the hold has uncovered the whole normal look.
        EXPECT_EQ(std::vector<probe_rect>(rects.begin() + 1, rects.end() - 4), s.fill) << s.percent;
        EXPECT_EQ(rects.back().color, W) << "state 1's border colour";
    }

    // Without a state-1 background there is no fill, however focused.
    widget_t *plain = menubutton_widget_create(50, 36);
    menubutton_widget_set_border_width(plain, 0, 3);
    widget_focus(plain, 1);
    // Background plus four strips and no fill: focus adds nothing while state 1 has no background
    // colour, and the unset background still comes out as B.
    EXPECT_EQ(shown_rects(plain).size(), 5u);
    EXPECT_EQ(shown_rects(plain)[0].color, B);
    // -1 keeps the 3-pixel width, so the inner rect stays 50 - 6 by 36 - 6.
    menubutton_widget_set_border_width(plain, 0, -1);
    EXPECT_EQ(shown_rects(plain)[0], (probe_rect{3, 3, 44, 30, B})) << "-1 keeps the width";
    // Once state 1 has its own width of 0, the focused button drops state 0's border and fills all
    // of 50 x 36.
    menubutton_widget_set_border_width(plain, 1, 0);
    EXPECT_EQ(shown_rects(plain), (std::vector<probe_rect>{{0, 0, 50, 36, B}})) << "state 1's own width";
}

TEST_F(menu_button_widgets_test, TextsAndImagesPerState)
{
    const int a = mono_advance();
    widget_t *b = styled_button(200, 40);
    // The text is passed as a %s argument, so its %d shows as it stands: seven glyphs of width a,
    // placed at the left inset of 10.
    menubutton_widget_set_label(b, 0, mono(), WIDGET_H_ALIGN_LEFT, 10, 5, 0, 0, W, "%s", "Input%d");
    ASSERT_EQ(shown_texts(b).size(), 1u);
    EXPECT_EQ(shown_texts(b)[0]->w, 7 * a) << "the name as it stands";
    EXPECT_EQ(shown_texts(b)[0]->x, 10);
    widget_focus(b, 1);
    ASSERT_EQ(shown_texts(b).size(), 1u) << "focused without a state-1 text: state 0's";
    // Right alignment ends the two glyphs at the right inset of 5, so x = 200 - 5 - 2 * a, in
    // state 1's colour.
    menubutton_widget_set_label(b, 1, mono(), WIDGET_H_ALIGN_RIGHT, 10, 5, 0, 0, B, "%s", "Go");
    ASSERT_EQ(shown_texts(b).size(), 1u);
    EXPECT_EQ(shown_texts(b)[0]->x, 200 - 2 * a - 5);
    EXPECT_EQ(text_color(shown_texts(b)[0]), B);
    widget_focus(b, 0);
    EXPECT_EQ(shown_texts(b)[0]->w, 7 * a);

    // Centred, and cut to the width between the insets.
    menubutton_widget_set_label(b, 0, mono(), WIDGET_H_ALIGN_CENTER, 20, 20, 4, 0, W, "%s",
                                std::string(60, 'm').c_str());
    // Insets of 20 on each side leave 160 pixels. The 60-glyph text is cut to fit and centred in
    // them.
    element_t *t = shown_texts(b)[0];
    EXPECT_LE(t->w, 160);
    EXPECT_EQ(t->x, 20 + (160 - t->w) / 2);

    image_t *icon = image(20, 10, W);
    // The 20 x 10 image is centred in 200 x 40: x = (200 - 20) / 2 = 90 and y = (40 - 10) / 2 =
    // 15.
    menubutton_widget_set_image(b, 0, icon);
    EXPECT_EQ(image_element(b, icon)->x, 90);
    EXPECT_EQ(image_element(b, icon)->y, 15);
    menubutton_widget_set_image_alpha(b, 0, 100);
    EXPECT_EQ(image_element(b, icon)->alpha, 100);
    menubutton_widget_set_image(b, 0, nullptr);
    EXPECT_EQ(image_element(b, icon), nullptr);
}

TEST_F(menu_button_widgets_test, GroupLabelStretchesItsTopImage)
{
    image_t *top = image(110, 40, 0xff101010), *bottom = image(110, 20, 0xff303030);
    // A top image with a marked first row, to see that it is stretched and
    // not repeated or cut.
    uint32_t *first_row = comp_surface_row(top->surface, 0);
    std::fill(first_row, first_row + 110, 0xffff0000);
    // The widget takes the top image's width and both heights stacked, 40 + 20 = 60. Without a top
    // image, creation fails.
    widget_t *g = group_label_widget_create(top, bottom);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->w, 110);
    EXPECT_EQ(g->h, 60);
    EXPECT_EQ(group_label_widget_create(nullptr, bottom), nullptr);

    group_label_widget_set_height(g, 5);
    EXPECT_EQ(g->h, 30) << "at least the bottom's 20 + 10";
    // At 120 the bottom sits at 120 - 20 = 100, and the top is stretched into the 100 rows above
    // it.
    group_label_widget_set_height(g, 120);
    EXPECT_EQ(g->h, 120);
    EXPECT_EQ(image_element(g, bottom)->y, 100);
    element_t *stretched = widget_element(g, 0);
    ASSERT_NE(stretched->surface, top->surface) << "a copy of its own";
    EXPECT_EQ(stretched->w, 110);
    EXPECT_EQ(stretched->h, 100);
    // Stretching 40 rows to 100 is a factor of 2.5, so the red first row covers rows 0 to 2 and
    // row 3 already shows the grey under it.
    EXPECT_EQ(comp_surface_row(stretched->surface, 0)[50], 0xffff0000u);
    EXPECT_EQ(comp_surface_row(stretched->surface, 2)[50], 0xffff0000u) << "the first row over 2.5 rows";
    EXPECT_EQ(comp_surface_row(stretched->surface, 3)[50], 0xff101010u);

    image_t *label = image(80, 30, W);
    // The height is set after the label image, so rebuilding the stretched top must not put it
    // above the label.
    group_label_widget_set_label_image(g, label);
    group_label_widget_set_height(g, 80);
    EXPECT_EQ(widget_element(g, widget_nelements(g) - 1)->surface, label->surface) << "the label stays on top";
    widget_move(g, 100, 100);
    widget_enable(g, 1);
    redraw();
    // At height 80 the bottom image spans rows 60 to 79, so screen row 100 + 70 lands in it after
    // the move.
    EXPECT_EQ(pixel(100 + 100, 100 + 70), 0xff303030u) << "the bottom image at its place";
}

TEST_F(menu_button_widgets_test, HoldHintSides)
{
    const int a = mono_advance();
    image_t *icon = image(36, 36, G);
    // The last argument picks the text's side: 1 puts it left of the image, 0 right. Both hints
    // are 98 x 36.
    widget_t *left = hold_hint_widget_create(mono(24), mono(), 1);
    widget_t *right = hold_hint_widget_create(mono(24), mono(), 0);
    EXPECT_EQ(left->w, 98);
    EXPECT_EQ(left->h, 36);
    hold_hint_widget_set_image(left, icon);
    hold_hint_widget_set_image(right, icon);
    // With a 36-wide image, the left hint puts the text at 0 and the image at 98 - 36 = 62. The
    // right hint swaps them and ends its four-glyph text at the right edge.
    EXPECT_EQ(shown_texts(left)[0]->x, 0);
    EXPECT_EQ(image_element(left, icon)->x, 62);
    EXPECT_EQ(shown_texts(right)[0]->x, 98 - 4 * a);
    EXPECT_EQ(image_element(right, icon)->x, 0);
    EXPECT_EQ(text_color(shown_texts(right)[0]), W);
}

} // namespace
