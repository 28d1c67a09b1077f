// The updater's own widget kinds and its colour conversion: the layouts
// the screen depends on, in pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "updater/kt9-updater/ui_ctrl.h"
#include "updater/kt9-updater/widget_confirm.h"
#include "updater/kt9-updater/widget_progress.h"
#include "widget_probe.h"
#include "widgets_fixture.h"

namespace
{

// Opaque ARGB values, compared both with the probed rectangles and with pixel() after a redraw:
// grey is the bar's frame and filled part, black the part still to fill.
constexpr uint32_t kGrey = 0xffcccccc, kBlack = 0xff000000;

// Where an element sits in its widget (colour left 0).
probe_rect at(element_t *e)
{
    // r{} zeroes the colour, which is why expected rectangles built from at() carry colour 0.
    probe_rect r{};
    element_get_location(e, &r.x, &r.y, &r.w, &r.h);
    return r;
}

class updater_widgets_test : public widgets_fixture
{
protected:
    updater_widgets_test() : widgets_fixture(1280, 800) {}

    // Text sizes come from the mono font itself, so the layout checks follow whatever the font
    // measures rather than fixed numbers.
    static probe_rect text_size(const char *text)
    {
        probe_rect r{};
        font_get_dimensions(mono(), text, &r.w, &r.h);
        return r;
    }
    static probe_rect size_of(widget_t *w)
    {
        probe_rect r{};
        widget_get_location(w, &r.x, &r.y, &r.w, &r.h);
        return r;
    }
    // The texts bottom first, each placed.
    static std::vector<probe_rect> texts(widget_t *w)
    {
        std::vector<probe_rect> out;
        for (element_t *e : text_elements(w))
            out.push_back(at(e));
        return out;
    }
};

TEST_F(updater_widgets_test, ProgressBarFillsFromTheLeft)
{
    widget_t *bar = progress_widget_create();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(size_of(bar).w, 400);
    EXPECT_EQ(size_of(bar).h, 14);
    // The empty bar is a 400 by 14 grey frame with a black inside inset by one pixel, 398 by 12.
    EXPECT_EQ(shown_rects(bar), (std::vector<probe_rect>{{0, 0, 400, 14, kGrey}, {1, 1, 398, 12, kBlack}}));

    // The black part left over: width (100 - p) * 398 / 100 ending at x 398.
    const struct {
        int p;
        int black_x, black_w;
    } cases[] = {{50, 200, 199}, {1, 5, 394}, {40, 161, 238}, {99, 396, 3}, {0, 1, 398}};
    for (auto c : cases) {
        SCOPED_TRACE(c.p);
        progress_widget_set_progress(bar, c.p);
        EXPECT_EQ(progress_widget_get_progress(bar), c.p);
        EXPECT_EQ(shown_rects(bar),
                  (std::vector<probe_rect>{{0, 0, 400, 14, kGrey}, {c.black_x, 1, c.black_w, 12, kBlack}}));
    }
    // At 100 the black width is zero, and no black rectangle is drawn at all.
    progress_widget_set_progress(bar, 100);
    EXPECT_EQ(shown_rects(bar), (std::vector<probe_rect>{{0, 0, 400, 14, kGrey}})) << "full: only the grey";

    // Out of range: ignored.
    progress_widget_set_progress(bar, 40);
    // Each bad value leaves the previously set 40, so the black rectangle stays at x 161, width
    // 238.
    for (int bad : {-1, 101, 1000}) {
        progress_widget_set_progress(bar, bad);
        EXPECT_EQ(progress_widget_get_progress(bar), 40);
        EXPECT_EQ(shown_rects(bar).back(), (probe_rect{161, 1, 238, 12, kBlack}));
    }

    // What the panel gets: grey on the left inside the border, black on the right.
    widget_move(bar, 100, 100);
    widget_enable(bar, 1);
    redraw();
    // At 40 the grey fill reaches x 100 + 161. Pixel x 200 is in the grey part and x 400 in the
    // black part; row 107 is mid-height of the 14-pixel bar.
    EXPECT_EQ(pixel(100 + 100, 107), kGrey);
    EXPECT_EQ(pixel(100 + 300, 107), kBlack);
    widget_delete(bar);
}

TEST_F(updater_widgets_test, ConfirmWithTwoAnswersLaysOutBothSlots)
{
    image_t *sel = image(40, 20, 0xff00ff00), *unsel = image(40, 20, 0xff444444);
    widget_t *c = confirm_widget_create(mono(), sel, unsel, "Go?", "Yes", "No");
    ASSERT_NE(c, nullptr);
    // Worked: both pictures with their gap take 2 * 40 + 15 = 95, wider than "Go?". The 15-pixel
    // margins add 30, and the odd 95 adds 1, so W is 126. H is the title height plus the 20-pixel
    // picture plus 45.
    const probe_rect t = text_size("Go?"), yes = text_size("Yes"), no = text_size("No");
    // Inner width max(2 * 40 + 15, tw) = 95, odd, so the width is one more;
    // H = th + ih + 45.
    ASSERT_LT(t.w, 95);
    const int W = 95 + 30 + 1, H = t.h + 20 + 45;
    EXPECT_EQ(size_of(c).w, W);
    EXPECT_EQ(size_of(c).h, H);
    EXPECT_EQ(texts(c),
              (std::vector<probe_rect>{{(W - t.w) / 2, 15, t.w, t.h, 0},                              // title
                                       {(W / 2 - yes.w) / 2, H - yes.h - 15, yes.w, yes.h, 0},        // left half
                                       {W / 2 + (W / 2 - no.w) / 2, H - no.h - 15, no.w, no.h, 0}})); // right half

    // The selected picture goes under the chosen answer; bottoms 15 above the edge.
    const probe_rect left{15, H - 15 - 20, 40, 20, 0}, right{W - 40 - 15, H - 15 - 20, 40, 20, 0};
    // A new widget starts on the negative answer, so the selected picture is under "No" on the
    // right.
    EXPECT_EQ(confirm_widget_get_affirmative(c), 0);
    EXPECT_EQ(at(image_element(c, sel)), right) << "negative at first";
    EXPECT_EQ(at(image_element(c, unsel)), left);
    confirm_widget_set_affirmative(c, 1);
    EXPECT_EQ(confirm_widget_get_affirmative(c), 1);
    EXPECT_EQ(at(image_element(c, sel)), left);
    EXPECT_EQ(at(image_element(c, unsel)), right);
    confirm_widget_toggle(c);
    EXPECT_EQ(confirm_widget_get_affirmative(c), 0);
    EXPECT_EQ(at(image_element(c, sel)), right);
    widget_delete(c);
}

TEST_F(updater_widgets_test, ConfirmWidthFollowsAWideTitleAndStaysEven)
{
    image_t *sel = image(30, 16, 0xff00ff00), *unsel = image(30, 16, 0xff444444);
    // W is the title width plus 30, plus one when that width is odd, so the width always ends up
    // even.
    for (const char *title : {"The update will be cancelled.", "The update will be cancelled!!"}) {
        SCOPED_TRACE(title);
        const probe_rect t = text_size(title);
        ASSERT_GT(t.w, 2 * 30 + 15);
        widget_t *c = confirm_widget_create(mono(), sel, unsel, title, "Yes", "No");
        ASSERT_NE(c, nullptr);
        const int W = size_of(c).w;
        EXPECT_EQ(W, t.w + 30 + t.w % 2);
        // The height follows the 16-pixel pictures here instead of the 20-pixel ones above.
        EXPECT_EQ(size_of(c).h, t.h + 16 + 45);
        EXPECT_EQ(texts(c).front().x, (W - t.w) / 2);
        widget_delete(c);
    }
}

TEST_F(updater_widgets_test, ConfirmWithTheNegativeAnswerOnly)
{
    image_t *sel = image(40, 20, 0xffff0000), *unsel = image(40, 20, 0xff444444);
    // With no affirmative text, only one slot is laid out: the unselected picture is hidden and
    // the selected one is centred.
    widget_t *c = confirm_widget_create(mono(), sel, unsel, "Go?", nullptr, "Ok");
    ASSERT_NE(c, nullptr);
    const int W = size_of(c).w, H = size_of(c).h;
    const probe_rect ok = text_size("Ok");
    EXPECT_FALSE(image_shown(c, unsel));
    EXPECT_EQ(at(image_element(c, sel)), (probe_rect{(W - 40) / 2, H - 15 - 20, 40, 20, 0})) << "centred";
    ASSERT_EQ(texts(c).size(), 2u) << "title and answer";
    EXPECT_EQ(texts(c).back(), (probe_rect{(W - ok.w) / 2, H - ok.h - 15, ok.w, ok.h, 0})) << "centred";
    // Neither toggling nor setting 1 can select an answer that does not exist; the choice stays 0
    // and the picture stays centred.
    for (int i = 0; i < 2; ++i) {
        confirm_widget_toggle(c);
        EXPECT_EQ(confirm_widget_get_affirmative(c), 0);
    }
    confirm_widget_set_affirmative(c, 1);
    EXPECT_EQ(confirm_widget_get_affirmative(c), 0);
    EXPECT_EQ(at(image_element(c, sel)).x, (W - 40) / 2);
    widget_delete(c);
}

TEST_F(updater_widgets_test, ConfirmRefusesPicturesOfDifferentSizes)
{
    // Creation fails when the pictures differ in width or height, or when the unselected picture
    // is null.
    EXPECT_EQ(confirm_widget_create(mono(), image(40, 20, 0xff00ff00), image(41, 20, 0xff444444), "Go?", "Yes", "No"),
              nullptr);
    EXPECT_EQ(confirm_widget_create(mono(), image(40, 20, 0xff00ff00), image(40, 21, 0xff444444), "Go?", "Yes", "No"),
              nullptr);
    EXPECT_EQ(confirm_widget_create(mono(), image(40, 20, 0xff00ff00), nullptr, "Go?", "Yes", "No"), nullptr);
    // The calls on something that is not such a widget are harmless.
    confirm_widget_toggle(nullptr);
    EXPECT_EQ(confirm_widget_get_affirmative(nullptr), 0);
    EXPECT_EQ(progress_widget_get_progress(nullptr), 0);
}

// Y = 0.299R + 0.587G + 0.114B, with U and V centred on 128. Fractions are cut off, so red gives Y
// 76 (0x4c), U 84 (0x54) and V 255 (0xff), packed low byte first as U, Y, V, Y.
TEST(updater_rgb2yuv, FullRangeBt601Truncated)
{
    // U | Y << 8 | V << 16 | Y << 24.
    const struct {
        int r, g, b;
        uint32_t word;
    } cases[] = {
        {0, 0, 0, 0x00800080u},   // Y 0, U 128, V 128: the black of the picture plane
        {255, 0, 0, 0x4cff4c54u}, // Y 76.245, U 84.97, V 255.5
        {0, 255, 0, 0x9515952bu}, // Y 149.685, U 43.53, V 21.23
        {0, 0, 255, 0x1d6b1dffu}, // Y 29.07, U 255.5, V 107.27
    };
    for (auto c : cases) {
        SCOPED_TRACE(::testing::Message() << c.r << "," << c.g << "," << c.b);
        EXPECT_EQ(rgb2yuv(c.r, c.g, c.b), c.word);
    }
}

} // namespace
