// The grade editor's wheel and bars and the look editor's grade summary.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/menu/widget_colorbalance.h"
#include "app/menu/widget_grade_summary.h"
#include "app/menu/widget_imagelevel.h"
#include "app/menu/widget_imagescroll.h"
#include "widget_probe.h"
#include "widgets_fixture.h"

namespace
{

class grade_widgets_test : public widgets_fixture
{
protected:
    grade_widgets_test() : widgets_fixture(1280, 800) {}
};

// The ring pixel at (x, y) of the 140 x 140 widget (the ring area starts at
// 10, 10).
uint32_t ring_at(const std::vector<uint32_t> &ring, int x, int y) { return ring[(y - 10) * 120 + (x - 10)]; }

TEST_F(grade_widgets_test, HueRingPixels)
{
    widget_t *w = colorbalance_widget_create(mono(10), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    // The widget is 140 wide and its ring element sits at x 10, 120 wide, so the ring centre is
    // 60, 60 in the element and 70, 70 in the widget.
    EXPECT_EQ(w->w, 140);
    element_t *ring = custom_element(w);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->x, 10);
    EXPECT_EQ(ring->w, 120);
    std::vector<uint32_t> px = draw_custom(ring);
    // Along the row through the centre, to its left: x = 60 - c, y = 0, so
    // the angle is atan2(0, d) + pi, 179 after scaling; the hue sector of
    // 179 is 2 (v = (60 - |59 - 60|) * 254 / 60 = 249): (249, 254, 0).
    const uint32_t colour = 249u << 16 | 254u << 8;
    struct probe {
        int x, y;
        uint32_t pixel;
    };
    // Distances are in hundredths of a pixel from that centre: 15, 70 lies 55 pixels left of 70,
    // 70, giving 5500.
    for (const probe &p : {probe{21, 70, 0u},                   // distance 4900: inside the ring
                           probe{20, 70, 127u << 24 | colour},  // 5000: the inner soft edge
                           probe{15, 70, 0xff000000u | colour}, // 5500
                           probe{10, 70, 127u << 24 | colour},  // 6000: the outer soft edge
                           probe{10, 10, 0u}})                  // the corner, outside
        EXPECT_EQ(ring_at(px, p.x, p.y), p.pixel) << p.x << "," << p.y;
    // Hue 0 turns nothing; hue 60 moves that point by one sector.
    colorbalance_widget_set_hue(w, 60);
    // Setting the hue marks the ring element for redraw, so the next draw_custom shows the turned
    // colours.
    EXPECT_TRUE(ring->redraw_required);
    px = draw_custom(ring);
    // n = 239: sector 3, v = (60 - |119 - 60|) * 254 / 60 = 4: (254, 4, 0).
    EXPECT_EQ(ring_at(px, 70 - 55, 70), 0xff000000u | 254u << 16 | 4u << 8);
}

TEST_F(grade_widgets_test, HueRingSoftEdges)
{
    widget_t *w = colorbalance_widget_create(mono(10), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    std::vector<uint32_t> px = draw_custom(custom_element(w));
    // Every pixel of the ring area: its alpha follows the distance ramp.
    for (int r = 0; r < 120; ++r)
        for (int c = 0; c < 120; ++c) {
            const double x = 60 - c, y = 60 - r;
            // d is the distance from the element centre at 60, 60, in hundredths of a pixel and
            // truncated.
            const int d = static_cast<int>(std::sqrt(x * x + y * y) * 100);
            int alpha = 0;
            // The two ramps are (d - 4950) x 255 / 100 and (6050 - d) x 255 / 100 written out: at
            // d 5000 the first gives 12750 / 100 = 127, and at d 6000 the second also gives 127,
            // matching the soft-edge probes of the previous test.
            if (d > 4950 && d < 5050)
                alpha = (d * 255 - 1262250) / 100;
            else if (d >= 5050 && d <= 5950)
                alpha = 255;
            else if (d > 5950 && d <= 6050)
                alpha = (1542750 - d * 255) / 100;
            ASSERT_EQ(static_cast<int>(px[r * 120 + c] >> 24), alpha) << c << "," << r << " d " << d;
        }
}

TEST_F(grade_widgets_test, WheelValuesBoxesGuidesAndMarker)
{
    image_t *hue_idle = image(130, 130, 0x20ffffff), *hue_adj = image(130, 130, 0x30ffffff);
    image_t *str_idle = image(124, 4, 0x40ffffff), *str_adj = image(124, 4, 0x50ffffff);
    image_t *marker = image(12, 12, 0xffffffff);
    widget_t *w = colorbalance_widget_create(mono(10), nullptr, hue_idle, hue_adj, str_idle, str_adj, marker);
    // Hue 360 is refused with a log line and 359 is taken; likewise strength 101 is refused and
    // -50 is taken.
    colorbalance_widget_set_hue(w, 360);
    EXPECT_TRUE(log_.has("colorbal-widget: invalid hue adjustment\n"));
    colorbalance_widget_set_hue(w, 359);
    colorbalance_widget_set_strength(w, 101);
    EXPECT_TRUE(log_.has("colorbal-widget: invalid strength adjustment\n"));
    colorbalance_widget_set_strength(w, -50);
    // The marker's x is strength x 60 / 100 added to 64: -50 gives -30, so x 34.
    EXPECT_EQ(image_element(w, marker)->x, -50 * 60 / 100 + 64);
    EXPECT_EQ(image_element(w, marker)->y, 64);
    // Before any focus or selection the guide images carry alpha 150.
    EXPECT_EQ(image_element(w, hue_idle)->alpha, 150);
    EXPECT_EQ(image_element(w, str_idle)->alpha, 150);

    struct row {
        int focused, selection, adjusting;
        bool hue_box, strength_box;
        image_t *guide;
    };
    // A box and a guide show only when the widget is focused and that part is selected; adjusting
    // swaps the idle guide for the adjusting one.
    const row rows[] = {
        {0, COLORBALANCE_SELECT_HUE, 0, false, false, nullptr},
        {1, COLORBALANCE_SELECT_NONE, 0, false, false, nullptr},
        {1, COLORBALANCE_SELECT_HUE, 0, true, false, hue_idle},
        {1, COLORBALANCE_SELECT_HUE, 1, true, false, hue_adj},
        {1, COLORBALANCE_SELECT_STRENGTH, 0, false, true, str_idle},
        {1, COLORBALANCE_SELECT_STRENGTH, 1, false, true, str_adj},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.focused << r.selection << r.adjusting);
        widget_focus(w, r.focused);
        colorbalance_widget_select(w, r.selection);
        colorbalance_widget_set_adjusting(w, r.adjusting);
        EXPECT_EQ(colorbalance_widget_get_selected(w), r.selection);
        const std::vector<probe_rect> rects = shown_rects(w);
        // The selection boxes are 27 x 21 green rectangles, at x 1 for hue and x 112 for strength.
        const bool hue_box = std::find(rects.begin(), rects.end(), probe_rect{1, 1, 27, 21, 0xff20a200}) != rects.end();
        const bool str_box =
            std::find(rects.begin(), rects.end(), probe_rect{112, 1, 27, 21, 0xff20a200}) != rects.end();
        EXPECT_EQ(hue_box, r.hue_box);
        EXPECT_EQ(str_box, r.strength_box);
        for (image_t *g : {hue_idle, hue_adj, str_idle, str_adj})
            EXPECT_EQ(image_shown(w, g), g == r.guide);
        // The numbers: "359" and "-50", full strength only when focused.
        const std::vector<element_t *> texts = shown_texts(w);
        ASSERT_EQ(texts.size(), 2u);
        for (element_t *t : texts)
            EXPECT_EQ(t->alpha, r.focused ? 255 : 127);
    }
    const int a10 = mono_advance(10);
    const std::vector<element_t *> texts = shown_texts(w);
    // Both numbers are three characters in the mono font, centred in their 27-wide box: 1 + (27 -
    // 3 x advance) / 2, and the same from 112.
    EXPECT_EQ(texts[0]->x, 1 + (27 - 3 * a10) / 2);
    EXPECT_EQ(texts[1]->x, 112 + (27 - 3 * a10) / 2);
}

TEST_F(grade_widgets_test, LevelBarMarkerAndRamps)
{
    widget_t *w = imagelevel_widget_create(IMAGELEVEL_RED, mono(10));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->h, 140);
    // The marker is the one 19 x 1 rectangle; an empty probe_rect comes back when none is shown.
    auto marker = [&]() {
        for (const probe_rect &r : shown_rects(w))
            if (r.w == 19 && r.h == 1)
                return r;
        return probe_rect{};
    };
    // Level 0 puts the marker at y 128 and level 100 at y 32, 96 rows apart.
    EXPECT_EQ(marker().y, 128) << "level 0";
    EXPECT_EQ(marker().x, 10);
    imagelevel_widget_set_level(w, 100);
    EXPECT_EQ(marker().y, 32);
    // 101 is refused and logged, and the marker keeps level 100's place.
    imagelevel_widget_set_level(w, 101);
    EXPECT_TRUE(log_.has("imagelevel-widget: invalid saturation adjustment\n"));
    EXPECT_EQ(marker().y, 32);
    // Without focus the number text is drawn at alpha 127.
    EXPECT_EQ(shown_texts(w)[0]->alpha, 127);

    // The outline lights while adjusting; the number box shows when focused.
    auto has = [&](probe_rect r) {
        std::vector<probe_rect> rects = shown_rects(w);
        return std::find(rects.begin(), rects.end(), r) != rects.end();
    };
    // The outline is the 17 x 102 rectangle at 11, 29, grey at rest and white once adjusting; the
    // number box is 38 x 21.
    EXPECT_TRUE(has({11, 29, 17, 102, 0xff666666}));
    EXPECT_FALSE(has({1, 1, 38, 21, 0xff20a200}));
    imagelevel_widget_set_adjusting(w, 1);
    widget_focus(w, 1);
    EXPECT_TRUE(has({11, 29, 17, 102, 0xffffffff}));
    EXPECT_TRUE(has({1, 1, 38, 21, 0xff20a200}));
    EXPECT_EQ(imagelevel_widget_get_adjusting(w), 1);

    element_t *bar = custom_element(w);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->x, 12);
    EXPECT_EQ(bar->w, 15);
    // Pixels are indexed row x 15 + column; the three probes fit a red of (100 - row) x 255 / 100:
    // 255 at row 0, 127 at row 50, 2 at row 99.
    std::vector<uint32_t> px = draw_custom(bar);
    EXPECT_EQ(px[0], 0xffff0000u) << "full red at the top";
    EXPECT_EQ(px[50 * 15 + 7], 0xff000000u | (50 * 255 / 100) << 16);
    EXPECT_EQ(px[99 * 15], 0xff000000u | (255 / 100) << 16);

    // Saturation: red, green and blue stripes from full colour to grey.
    widget_t *sat = imagelevel_widget_create(IMAGELEVEL_SATURATION, mono(10));
    px = draw_custom(custom_element(sat));
    EXPECT_EQ(px[0], 0xfffe0000u);
    EXPECT_EQ(px[7], 0xff00fe00u);
    EXPECT_EQ(px[14], 0xff0000feu);
    // Stripes at columns 0, 7 and 14 start at 254 in one channel; at row 99 the blue stripe has s
    // = 127 x 99 / 100 = 125 in red and green and 254 - 125 = 129 in blue, close to grey.
    const uint32_t s = 127 * 99 / 100;
    EXPECT_EQ(px[99 * 15 + 14], 0xff000000u | s << 16 | s << 8 | (254 - s));
}

TEST_F(grade_widgets_test, ScrollBarStripesMoveWithTheValue)
{
    widget_t *w = imagescroll_widget_create(mono(10));
    element_t *bar = custom_element(w);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->x, 11);
    EXPECT_EQ(bar->w, 18);
    // Which of the first rows are striped, column 2 (inside) and column 1
    // (always black).
    auto striped_rows = [&](int rows) {
        std::vector<uint32_t> px = draw_custom(bar);
        std::string out;
        for (int r = 0; r < rows; ++r) {
            EXPECT_EQ(px[r * 18 + 1], 0xff000000u);
            out += px[r * 18 + 2] == 0xff000000u ? '.' : '#';
        }
        return out;
    };
    // Row 0 reads black in all three patterns; below it the stripes repeat every four rows, two
    // lit and two black, and value 1 moves them up one row while -1 moves them down one.
    EXPECT_EQ(striped_rows(8), "...##..#");
    imagescroll_widget_set_value(w, 1);
    EXPECT_EQ(striped_rows(8), "..##..##");
    imagescroll_widget_set_value(w, -1); // the remainder keeps the value's sign
    EXPECT_EQ(striped_rows(8), ".#..##..");
    EXPECT_EQ(draw_custom(bar)[1 * 18 + 2], 0xff555555u);
    EXPECT_EQ(draw_custom(bar)[1 * 18 + 15], 0xff555555u) << "to column w - 3";
    EXPECT_EQ(draw_custom(bar)[1 * 18 + 16], 0xff000000u);
    // Adjusting marks the bar for redraw and lightens the stripes from 0xff555555 to 0xff666666.
    imagescroll_widget_set_adjusting(w, 1);
    EXPECT_TRUE(bar->redraw_required);
    EXPECT_EQ(draw_custom(bar)[1 * 18 + 2], 0xff666666u);
    EXPECT_EQ(draw_custom(bar)[99 * 18 + 2], 0xff000000u) << "the last row stays black";
    imagescroll_widget_set_value(w, -101);
    EXPECT_TRUE(log_.has("imagescroll-widget: invalid saturation adjustment\n"));
}

TEST_F(grade_widgets_test, SummaryCellsAndTexts)
{
    const int a = mono_advance(10);
    image_t *icons[5];
    for (int i = 0; i < 5; ++i)
        icons[i] = image(30, 30, 0xff000000u | static_cast<uint32_t>(i + 1));
    widget_t *w = grade_summary_widget_create(mono(10), icons[0], icons[1], icons[2], icons[3], icons[4]);
    // Before any grade is set the summary is 1 pixel wide.
    EXPECT_EQ(w->w, 1);

    look_gradenode_t grade{};
    grade.midtones.colorbal_strength = 20;
    grade.midtones.colorbal_hue = 100;
    // Only midtones differ from zero, so one 48 x 56 cell shows, with the second icon centred in
    // it at x 9 = (48 - 30) / 2 and the first icon hidden.
    grade_summary_widget_set_grade(w, &grade);
    EXPECT_EQ(w->w, 48);
    EXPECT_EQ(w->h, 56);
    EXPECT_TRUE(image_shown(w, icons[1]));
    EXPECT_EQ(image_element(w, icons[1])->x, 9);
    EXPECT_EQ(image_element(w, icons[1])->y, 8);
    EXPECT_FALSE(image_shown(w, icons[0]));
    // The cell is a translucent black 46 x 54 fill inside a 1-pixel white frame drawn as left,
    // right, top and bottom edges.
    EXPECT_EQ(shown_rects(w), (std::vector<probe_rect>{{1, 1, 46, 54, 0x7f000000},
                                                       {0, 0, 1, 56, 0x7fffffff},
                                                       {47, 0, 1, 56, 0x7fffffff},
                                                       {1, 0, 46, 1, 0x7fffffff},
                                                       {1, 55, 46, 1, 0x7fffffff}}));
    ASSERT_EQ(shown_texts(w).size(), 1u);
    // With the mono font a text's width is its length times the advance; the text is centred on x
    // 24 at y 40.
    EXPECT_EQ(shown_texts(w)[0]->w, 4 * a) << "+grn";
    EXPECT_EQ(shown_texts(w)[0]->x, 24 - 4 * a / 2);
    EXPECT_EQ(shown_texts(w)[0]->y, 40);

    // The texts by hue sector, sign and luma, in cell order.
    struct row {
        int hue, strength, luma;
        const char *text;
    };
    // Each row sets only shadows, so one text shows, and only its width is compared. A negative
    // strength gives '-', and luma adds '<' or '>' after the colour with ', '. Hue 720 still
    // yields mg.
    const row rows[] = {
        {0, 5, 0, "+blu"},   {29, 5, 0, "+blu"}, {30, 5, 0, "+cyn"}, {100, 20, -5, "+grn, <"}, {150, -1, 0, "-yl"},
        {240, 3, 0, "+red"}, {300, 3, 0, "+mg"}, {329, 3, 0, "+mg"}, {330, 3, 0, "+blu"},      {360, 3, 0, "+blu"},
        {0, 0, 7, ">"},      {200, 0, -7, "<"},  {720, 3, 0, "+mg"}, // a hue beyond the wheel from a file: the last
                                                                     // sector, no overrun
    };
    for (const row &r : rows) {
        look_gradenode_t g{};
        g.shadows = {r.hue, r.strength, r.luma};
        grade_summary_widget_set_grade(w, &g);
        ASSERT_EQ(shown_texts(w).size(), 1u) << r.text;
        EXPECT_EQ(shown_texts(w)[0]->w, static_cast<int>(strlen(r.text)) * a) << r.hue << " " << r.text;
    }

    // Every part changed: five cells in order.
    look_gradenode_t all{};
    all.shadows = {0, 1, 0};
    all.midtones = {0, 0, 1};
    all.highlights = {60, -1, 0};
    all.overall = {120, 1, 1};
    all.saturation = -10;
    grade_summary_widget_set_grade(w, &all);
    // Five cells 48 wide at a 50-pixel pitch give 4 x 50 + 48 = 248, and each icon sits at 9 + 50
    // x i.
    EXPECT_EQ(w->w, 248);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(image_element(w, icons[i])->x, 9 + 50 * i);
    ASSERT_EQ(shown_texts(w).size(), 5u);
    // Saturation -10 fills the fifth cell with the single character '<', centred on 24 + 200.
    EXPECT_EQ(shown_texts(w)[4]->x, 24 + 200 - a / 2) << "saturation \"<\"";

    // Nothing changed: nothing shown, the size kept.
    look_gradenode_t none{};
    none.overall.colorbal_hue = 90; // a hue without strength changes nothing
    grade_summary_widget_set_grade(w, &none);
    // With nothing changed no cell is shown, yet the width stays 248 from the previous grade
    // instead of going back to 1.
    EXPECT_EQ(w->w, 248);
    EXPECT_TRUE(shown_texts(w).empty());
    EXPECT_TRUE(shown_rects(w).empty());
    for (image_t *i : icons)
        EXPECT_FALSE(image_shown(w, i));
}

} // namespace
