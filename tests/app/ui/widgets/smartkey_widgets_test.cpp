// The smart-key widgets and the battery indicator: what each shows by
// state, mirrored by side, and the key animations on the simulated clock.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/base/tasks.h"
#include "app/ui/widgets/widget_battery.h"
#include "app/ui/widgets/widget_keydetail.h"
#include "app/ui/widgets/widget_pospages.h"
#include "app/ui/widgets/widget_smart_pages.h"
#include "app/ui/widgets/widget_smartkey.h"
#include "brenmar/display/composite.h"
#include "widget_probe.h"
#include "widgets_fixture.h"

namespace
{

// G marks the green layer (the focused look), GREY the borders, and W and B white and black.
constexpr uint32_t G = 0xff20a200, GREY = 0xff333333, W = 0xffffffff, B = 0xff000000;

class smartkey_widgets_test : public widgets_fixture
{
protected:
    // Key animations run as tasks, so the scheduler is started on the full 1280 by 800 panel.
    smartkey_widgets_test() : widgets_fixture(1280, 800) { tasks_init(); }
    ~smartkey_widgets_test() override { tasks_uninit(); }
    // Moves the clock to `ms` after `start` and runs the due tasks.
    void at(uint64_t start, uint64_t ms)
    {
        // The step is the gap from the last time reached. Times must never go back, because the
        // subtraction is unsigned. For example, at(t0, 360) after at(t0, 330) moves the clock by
        // 30 ms.
        sim().clock().advance_ms(start + ms - now_);
        now_ = start + ms;
        tasks_run();
    }
    // Last time reached in ms, 0 at the start of each test.
    uint64_t now_ = 0;
};

// The seven images a key is built from, in the order smartkey_widget_create takes them.
struct key_images {
    image_t *assign, *arrow, *suppressed, *look_on, *look_off, *look_off_hl, *look_output;
};

// The elements of a colour layer: its four rectangles, found by colour.
std::vector<element_t *> layer(widget_t *key, uint32_t bg)
{
    // A colour layer's background is a plain rectangle (no surface) in the given colour, 257 wide:
    // the 260-wide key less its 3-pixel inner border.
    std::vector<element_t *> out;
    for (int i = 0; i < widget_nelements(key); ++i) {
        element_t *e = widget_element(key, i);
        if (!e->surface && e->bg_color == bg && e->w == 257)
            out.push_back(e);
    }
    // The background rectangle is followed by its three borders.
    for (int i = 0; !out.empty() && i < widget_nelements(key); ++i)
        if (widget_element(key, i) == out[0]) {
            for (int k = 1; k <= 3; ++k)
                out.push_back(widget_element(key, i + k));
            break;
        }
    return out;
}

bool layer_shown(widget_t *key, uint32_t bg)
{
    std::vector<element_t *> l = layer(key, bg);
    // A layer counts as shown when its background and its last border are both enabled.
    return !l.empty() && l[0]->enabled && l[3]->enabled;
}

// The background's alpha, which the press and hold animations change.
int layer_alpha(widget_t *key, uint32_t bg) { return layer(key, bg)[0]->alpha; }

class smartkey_fixture : public smartkey_widgets_test
{
protected:
    widget_t *key(int side)
    {
        return smartkey_widget_create(mono(), mono(24), im.assign, im.arrow, im.suppressed, im.look_on, im.look_off,
                                      im.look_off_hl, im.look_output, side);
    }
    // Plain-colour images in distinct colours, so image_element and image_shown can tell each part
    // apart.
    key_images im{
        image(260, 50, 0x30ffffff), image(20, 36, G),          image(62, 36, 0x40ffffff), image(44, 30, 0xff00ff00),
        image(44, 30, 0xff808080),  image(44, 30, 0xff101010), image(22, 11, W)};
};

TEST_F(smartkey_fixture, KeyLayersMirrorBySide)
{
    // One mono character's advance; "False Color" is 11 characters, so its text is 11 * a wide.
    const int a = mono_advance();
    for (int side : {SMARTKEY_SIDE_LEFT, SMARTKEY_SIDE_RIGHT}) {
        SCOPED_TRACE(side);
        const bool left = side == SMARTKEY_SIDE_LEFT;
        widget_t *k = key(side);
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->w, 260);
        EXPECT_EQ(k->h, 50);
        smartkey_widget_set_label(k, "False Color");
        // Only the normal layer; its inner border towards the screen middle.
        EXPECT_EQ(shown_rects(k), (std::vector<probe_rect>{{left ? 0 : 3, 3, 257, 44, B},
                                                           {left ? 257 : 0, 3, 3, 44, GREY},
                                                           {0, 0, 260, 3, GREY},
                                                           {0, 47, 260, 3, GREY}}));
        ASSERT_EQ(shown_texts(k).size(), 1u);
        // The label ends 16 px from the right edge on a left key and starts 16 px in on a right
        // key; on the left x = 260 - 11a - 16.
        EXPECT_EQ(shown_texts(k)[0]->x, left ? 260 - 11 * a - 16 : 16);
        EXPECT_EQ(text_color(shown_texts(k)[0]), W);

        smartkey_widget_set_onoff_state(k, SMARTKEY_ONOFF_ON);
        const std::vector<probe_rect> rects = shown_rects(k);
        // The on box is 62 by 36 and sits 7 px from the outer edge: x 7 on the left, x 191 = 260 -
        // 62 - 7 on the right.
        EXPECT_EQ(rects.back(), (probe_rect{left ? 7 : 191, 7, 62, 36, 0xff17e600}));
        smartkey_widget_set_look_state(k, SMARTKEY_LOOK_OUTPUT_ON);
        EXPECT_EQ(image_element(k, im.look_on)->x, left ? 12 : 203);
        // On both sides the output marker sits 13 px right of the look image: 12 and 25, or 203
        // and 216.
        EXPECT_EQ(image_element(k, im.look_output)->x, left ? 25 : 216);
        EXPECT_EQ(image_element(k, im.look_output)->y, 28);
        smartkey_widget_set_value(k, "%d%%", 40);
        ASSERT_EQ(shown_texts(k).size(), 2u);
        // The label is the text exactly 11 characters wide, so the other shown text is the value.
        element_t *value = shown_texts(k)[0]->w == 11 * a ? shown_texts(k)[1] : shown_texts(k)[0];
        EXPECT_LT(value->w, 11 * a);
        EXPECT_EQ(value->x, left ? 16 : 260 - value->w - 16) << "the other way round from the label";
        smartkey_widget_set_assign_mode(k, 1);
        smartkey_widget_set_blink(k, 1);
        // The arrow sits 6 px from the outer edge: x 6 on the left, x 234 = 260 - 20 - 6 on the
        // right.
        EXPECT_EQ(image_element(k, im.arrow)->x, left ? 6 : 234);
        EXPECT_TRUE(image_shown(k, im.arrow));
        widget_delete(k);
    }
}

TEST_F(smartkey_fixture, KeyIndicatorsByStateAndFlags)
{
    widget_t *k = key(SMARTKEY_SIDE_LEFT);
    smartkey_widget_set_label(k, "Zebra");
    struct row {
        const char *what;
        std::function<void()> set;
        bool on_box, suppressed, look_on, look_off, look_off_hl, output;
        int value_texts; // shown value texts
    };
    // Rows run in order, and each builds on the state the earlier rows left. The highlight set in
    // "off on a selected key" is still on in the output-look rows, so output-off shows the
    // highlighted look-off image.
    const row rows[] = {
        {"on", [&] { smartkey_widget_set_onoff_state(k, SMARTKEY_ONOFF_ON); }, true, false, false, false, false, false,
         0},
        {"suppressed", [&] { smartkey_widget_set_onoff_state(k, SMARTKEY_ONOFF_SUPPRESSED); }, false, true, false,
         false, false, false, 0},
        {"off shows nothing", [&] { smartkey_widget_set_onoff_state(k, SMARTKEY_ONOFF_OFF); }, false, false, false,
         false, false, false, 0},
        {"value", [&] { smartkey_widget_set_value(k, "%s", "70"); }, false, false, false, false, false, false, 1},
        {"screen look on", [&] { smartkey_widget_set_look_state(k, SMARTKEY_LOOK_SCREEN_ON); }, false, false, true,
         false, false, false, 0},
        {"screen look off", [&] { smartkey_widget_set_look_state(k, SMARTKEY_LOOK_SCREEN_OFF); }, false, false, false,
         true, false, false, 0},
        {"off on a selected key", [&] { smartkey_widget_set_highlight(k, 1); }, false, false, false, false, true, false,
         0},
        {"output look off", [&] { smartkey_widget_set_look_state(k, SMARTKEY_LOOK_OUTPUT_OFF); }, false, false, false,
         false, true, true, 0},
        {"output look on", [&] { smartkey_widget_set_look_state(k, SMARTKEY_LOOK_OUTPUT_ON); }, false, false, true,
         false, false, true, 0},
        {"assignment hides it", [&] { smartkey_widget_set_assign_mode(k, 1); }, false, false, false, false, false,
         false, 0},
        {"hide-state hides it",
         [&] {
             smartkey_widget_set_assign_mode(k, 0);
             smartkey_widget_set_hide_state(k, 1);
         },
         false, false, false, false, false, false, 0},
        {"cleared",
         [&] {
             smartkey_widget_set_hide_state(k, 0);
             smartkey_widget_clear_state(k);
         },
         false, false, false, false, false, false, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        r.set();
        const std::vector<probe_rect> rects = shown_rects(k);
        // The on box is matched by its exact left-key position, size and colour.
        const bool box = std::find(rects.begin(), rects.end(), probe_rect{7, 7, 62, 36, 0xff17e600}) != rects.end();
        EXPECT_EQ(box, r.on_box);
        EXPECT_EQ(image_shown(k, im.suppressed), r.suppressed);
        EXPECT_EQ(image_shown(k, im.look_on), r.look_on);
        EXPECT_EQ(image_shown(k, im.look_off), r.look_off);
        EXPECT_EQ(image_shown(k, im.look_off_hl), r.look_off_hl);
        EXPECT_EQ(image_shown(k, im.look_output), r.output);
        // The label, plus "ON" for the on state, plus the value.
        EXPECT_EQ(shown_texts(k).size(), 1u + (r.on_box ? 1 : 0) + r.value_texts);
    }

    // Layers by flags: focused green, selected white (black label),
    // disabled grey, assignment image when not focused.
    smartkey_widget_set_highlight(k, 1);
    // Highlight alone shows the white layer and turns the label black.
    EXPECT_TRUE(layer_shown(k, W));
    EXPECT_EQ(text_color(shown_texts(k)[0]), B);
    // Focus wins over highlight: green is shown, white is hidden and the label goes back to white.
    widget_focus(k, 1);
    EXPECT_TRUE(layer_shown(k, G));
    EXPECT_FALSE(layer_shown(k, W));
    EXPECT_EQ(text_color(shown_texts(k)[0]), W);
    smartkey_widget_set_assign_mode(k, 1);
    // The assignment image shows only while the key is unfocused. The arrow follows the blink
    // phase, which smartkey_widget_toggle_blink flips.
    EXPECT_FALSE(image_shown(k, im.assign)) << "focused";
    widget_focus(k, 0);
    EXPECT_TRUE(image_shown(k, im.assign));
    EXPECT_FALSE(image_shown(k, im.arrow)) << "blink phase off";
    smartkey_widget_toggle_blink(k);
    EXPECT_TRUE(image_shown(k, im.arrow));
    smartkey_widget_set_disabled(k, 1);
    // A disabled key shows the grey layer, whose first border is a lighter grey.
    EXPECT_TRUE(layer_shown(k, 0xff606060));
    EXPECT_EQ(layer(k, 0xff606060)[1]->bg_color, 0xffcbcbcbu);
}

TEST_F(smartkey_fixture, LongLabelIsCutToTheIndicatorColumn)
{
    const int a = mono_advance();
    widget_t *k = key(SMARTKEY_SIDE_RIGHT);
    smartkey_widget_set_label(k, std::string(40, 'n').c_str());
    // With no indicator the right key's label is cut to within one character of 166 = 260 - 94 px.
    EXPECT_LE(shown_texts(k)[0]->w, 260 - 94);
    EXPECT_GT(shown_texts(k)[0]->w, 260 - 94 - a);
    smartkey_widget_set_look_state(k, SMARTKEY_LOOK_SCREEN_ON);
    // With a look indicator the limit rises to 182 = 260 - 78 px.
    EXPECT_LE(shown_texts(k)[0]->w, 260 - 78) << "a look indicator leaves more room";
    EXPECT_GT(shown_texts(k)[0]->w, 260 - 78 - a);
}

TEST_F(smartkey_fixture, PressFlashOpacities)
{
    widget_t *k = key(SMARTKEY_SIDE_LEFT);
    smartkey_widget_start_press_animation(k);
    const uint64_t t0 = now_;
    EXPECT_TRUE(layer_shown(k, G));
    // The flash stays opaque through 330 ms, then fades linearly to 1350 ms. At 840 ms alpha is
    // (1350 - 840) * 255 / 1000 = 130. At 1350 ms the layer hides and its alpha is back at 255.
    struct step {
        uint64_t ms;
        bool shown;
        int alpha;
    };
    // Ticks every 30 ms: the times below are each a tick's run.
    for (const step s :
         {step{30, true, 255}, step{330, true, 255}, step{360, true, (1350 - 360) * 255 / 1000},
          step{840, true, (1350 - 840) * 255 / 1000}, step{1320, true, 30 * 255 / 1000}, step{1350, false, 255}}) {
        // Every step is measured from t0, so the clock only moves by each step's gap from the
        // last.
        at(t0, s.ms);
        EXPECT_EQ(layer_shown(k, G), s.shown) << s.ms;
        EXPECT_EQ(layer_alpha(k, G), s.alpha) << s.ms;
    }
}

TEST_F(smartkey_fixture, HoldFadesIntoTheSelectedLook)
{
    widget_t *k = key(SMARTKEY_SIDE_RIGHT);
    smartkey_widget_set_label(k, "Peaking");
    widget_focus(k, 1);
    // The hold starts with the selected white look under the green focus layer.
    smartkey_widget_start_hold_animation(k);
    const uint64_t t0 = now_;
    EXPECT_TRUE(layer_shown(k, W));
    EXPECT_TRUE(layer_shown(k, G));
    // The black label is found as black text exactly 7 characters wide, the length of "Peaking".
    auto black_label = [&]() -> element_t * {
        for (element_t *t : text_elements(k))
            if (text_color(t) == B && t->w == 7 * mono_advance())
                return t;
        return nullptr;
    };
    ASSERT_NE(black_label(), nullptr);
    EXPECT_TRUE(black_label()->enabled);
    struct step {
        uint64_t ms;
        int label_alpha, green_alpha;
    };
    // From 250 ms the label alpha is (t - 250) * 255 / 1000 and green is 255 minus that. At 270 ms
    // this gives 5 and 250; at 750 ms it gives 127 and 128.
    for (const step s : {step{0, 0, 255}, step{240, 0, 255}, step{270, 5, 250}, step{750, 127, 128}, step{1220, 247, 8},
                         step{1250, 255, 0}}) {
        // Step 0 checks the starting state without moving the clock.
        if (s.ms)
            at(t0, s.ms);
        EXPECT_EQ(black_label()->alpha, s.label_alpha) << s.ms;
        EXPECT_EQ(layer_alpha(k, G), s.green_alpha) << s.ms;
    }
    // The tick at 1280 ms ends the hold: green is hidden, white stays, and the label is fully
    // opaque.
    at(t0, 1280);
    EXPECT_FALSE(layer_shown(k, G)) << "over: the selected look alone";
    EXPECT_TRUE(layer_shown(k, W));
    EXPECT_EQ(black_label()->alpha, 255);
    EXPECT_TRUE(black_label()->enabled);

    // A new layout ends a running hold in the look the flags give.
    smartkey_widget_start_hold_animation(k);
    at(now_, 600);
    widget_focus(k, 0);
    EXPECT_FALSE(layer_shown(k, W));
    EXPECT_FALSE(layer_shown(k, G));
    EXPECT_FALSE(black_label()->enabled);
    EXPECT_EQ(layer_alpha(k, G), 255);
}

TEST_F(smartkey_fixture, KeyDeletedDuringItsAnimation)
{
    // Press, then hold: the key is deleted 400 ms into its animation while the clock keeps running
    // past the animation's end.
    for (int hold : {0, 1}) {
        widget_t *k = key(SMARTKEY_SIDE_LEFT);
        if (hold)
            smartkey_widget_start_hold_animation(k);
        else
            smartkey_widget_start_press_animation(k);
        at(now_, 400);
        widget_delete(k);
        // The task is gone with the widget: nothing runs on freed memory.
        at(now_, 400);
        at(now_, 1000);
    }
    log_.clear();
    tasks_run();
    // The final run must not log an attempt to stop a task that is already gone.
    EXPECT_FALSE(log_.has("tasks: attempted to stop unknown task\n"));
}

TEST_F(smartkey_widgets_test, PageIndicator)
{
    image_t *pages = image(137, 19, 0xff202020), *pages6 = image(266, 19, 0xff303030);
    image_t *arrows = image(281, 19, 0x20ffffff), *arrows6 = image(281, 19, 0x30ffffff), *marker = image(17, 10, G);
    widget_t *p = smart_pages_widget_create(mono(50), pages, pages6, arrows, arrows6, marker);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->w, 281);
    EXPECT_EQ(p->h, 109);
    // The page strip sits below the 72-high number box, and 90 + 19 fills the 109-pixel height.
    EXPECT_EQ(image_element(p, pages)->x, 72);
    EXPECT_EQ(image_element(p, pages)->y, 90);
    EXPECT_TRUE(image_shown(p, arrows));
    EXPECT_FALSE(image_shown(p, pages6));
    smart_pages_widget_set_page(p, 2);
    // The marker x values fit 45 px per page from a base of 87 for three pages, or 20 for six.
    // Pages 4 and -1 are refused and leave the marker on page 2.
    EXPECT_EQ(image_element(p, marker)->x, 87 + 90);
    smart_pages_widget_set_page(p, 4); // only three pages
    smart_pages_widget_set_page(p, -1);
    EXPECT_EQ(image_element(p, marker)->x, 87 + 90);

    // The sunhood layout swaps in the six-page images, where page 5 is valid.
    smart_pages_widget_set_sunhood(p, 1);
    EXPECT_TRUE(image_shown(p, pages6));
    EXPECT_TRUE(image_shown(p, arrows6));
    EXPECT_FALSE(image_shown(p, pages));
    smart_pages_widget_set_page(p, 5);
    EXPECT_EQ(image_element(p, marker)->x, 20 + 225);
    EXPECT_EQ(image_element(p, marker)->y, 90);
    smart_pages_widget_show_arrows(p, 0);
    EXPECT_FALSE(image_shown(p, arrows6));
    smart_pages_widget_set_sunhood(p, 0);
    // Page 2 was kept through the switch and is drawn again with the three-page geometry.
    EXPECT_EQ(image_element(p, marker)->x, 87 + 90) << "back on page 2";

    EXPECT_TRUE(shown_texts(p).empty());
    // Page 2 shows as the single character "3", centred in the black 78-wide box at x 101.
    smart_pages_widget_show_number(p, 1);
    ASSERT_EQ(shown_texts(p).size(), 1u);
    EXPECT_EQ(shown_texts(p)[0]->w, mono_advance(50)) << "\"3\"";
    EXPECT_EQ(shown_texts(p)[0]->x, 101 + (78 - mono_advance(50)) / 2);
    EXPECT_EQ(shown_rects(p), (std::vector<probe_rect>{{101, 0, 78, 72, B}}));
}

TEST_F(smartkey_widgets_test, PageDots)
{
    image_t *bg = image(22, 22, 0xff808080), *fg = image(22, 22, W);
    widget_t *d = pospages_create(bg, fg);
    ASSERT_NE(d, nullptr);
    // Six 22-pixel dots spaced 32 px apart: 5 * 32 + 22 = 182.
    EXPECT_EQ(d->w, 182);
    EXPECT_EQ(d->h, 22);
    // Each page has a background and a foreground dot at consecutive indexes. 'o' is a lit page,
    // '.' an unlit page within the count, and ' ' a page beyond it.
    auto dots = [&]() {
        std::string out;
        for (int i = 0; i < widget_nelements(d); i += 2) {
            element_t *b = widget_element(d, i), *f = widget_element(d, i + 1);
            EXPECT_EQ(b->x, 32 * (i / 2));
            EXPECT_EQ(b->alpha, 150);
            out += f->enabled ? 'o' : b->enabled ? '.' : ' ';
        }
        return out;
    };
    EXPECT_EQ(dots(), "...   ");
    pospages_enable_page(d, 1, 1);
    EXPECT_EQ(dots(), ".o.   ");
    // 7 and -1 are refused, 7 with a log, so three pages remain.
    pospages_set_page_count(d, 7);
    EXPECT_TRUE(log_.has("postpages: page count over max\n"));
    pospages_set_page_count(d, -1);
    EXPECT_EQ(dots(), ".o.   ");
    // Two pages hide the third dot, and page 1 stays lit.
    pospages_set_page_count(d, 2);
    EXPECT_EQ(dots(), ".o    ");
    // Index 6 is past the last page and is logged; -1 is ignored. After the count returns to 6,
    // lighting page 5 gives ".o...o".
    pospages_enable_page(d, 6, 1);
    EXPECT_TRUE(log_.has("postpages: page index over page max\n"));
    pospages_enable_page(d, -1, 1);
    pospages_set_page_count(d, 6);
    pospages_enable_page(d, 5, 1);
    EXPECT_EQ(dots(), ".o...o");
    // Clearing unlights every page but keeps the count.
    pospages_clear(d);
    EXPECT_EQ(dots(), "......");
}

TEST_F(smartkey_widgets_test, DetailLines)
{
    const int a = mono_advance();
    for (int side : {0, 1}) {
        widget_t *t = keydetail_text_widget_create(mono(), side);
        EXPECT_EQ(t->w, 226);
        // Side 0 has its inner border on the right, side 1 on the left, like the left and right
        // keys.
        EXPECT_EQ(shown_rects(t), (std::vector<probe_rect>{{side ? 0 : 3, 3, 223, 26, 0x80000000},
                                                           {side ? 223 : 0, 3, 3, 26, 0x80333333},
                                                           {0, 0, 226, 3, 0x80333333},
                                                           {0, 29, 226, 3, 0x80333333}}));
        keydetail_text_widget_set_text(t, "%s", "Ratio 2.39");
        // "Ratio 2.39" is 10 characters: it ends 16 px from the right edge on side 0 and starts at
        // 16 on side 1.
        EXPECT_EQ(shown_texts(t)[0]->x, side ? 16 : 226 - 10 * a - 16);
        keydetail_text_widget_set_text(t, "%s", std::string(50, 'w').c_str());
        // Long text is cut to within one character of 194 = 226 - 2 * 16.
        EXPECT_LE(shown_texts(t)[0]->w, 194);
        EXPECT_GT(shown_texts(t)[0]->w, 194 - a);
    }

    image_t *scale = image(140, 7, 0xff808080), *pointer = image(10, 21, W);
    widget_t *r = keydetail_range_widget_create(mono(), scale, pointer, 1);
    EXPECT_EQ(image_element(r, scale)->x, 43);
    EXPECT_EQ(image_element(r, scale)->y, 21);
    keydetail_range_widget_set_value(r, 50);
    // The pointer travels 130 = 140 - 10 px. With the range the widget starts with, 50 puts it at
    // 43 + 65 = 108.
    EXPECT_EQ(image_element(r, pointer)->x, 43 + 50 * 130 / 100);
    EXPECT_EQ(image_element(r, pointer)->y, 2);
    keydetail_range_widget_set_range(r, -10, 10);
    // A new range moves the value to its minimum, -10, and the pointer to the start.
    EXPECT_EQ(keydetail_range_widget_get_value(r), -10);
    EXPECT_EQ(image_element(r, pointer)->x, 43);
    // 11 is out of range and refused, so the value stays -10.
    keydetail_range_widget_set_value(r, 11);
    EXPECT_EQ(keydetail_range_widget_get_value(r), -10);
    // The maximum puts the pointer at the end of its travel, 43 + 130 = 173.
    keydetail_range_widget_set_value(r, 10);
    EXPECT_EQ(image_element(r, pointer)->x, 43 + 130);
    keydetail_range_widget_set_range(r, 5, 4); // refused
    EXPECT_EQ(keydetail_range_widget_get_value(r), 10);
    keydetail_range_widget_set_range(r, 7, 7); // one value: the pointer at the start
    EXPECT_EQ(keydetail_range_widget_get_value(r), 7);
    EXPECT_EQ(image_element(r, pointer)->x, 43);
}

TEST_F(smartkey_widgets_test, Battery)
{
    const int a = mono_advance(30);
    image_t *bg = image(106, 36, 0x20ffffff), *na = image(106, 36, 0x20808080);
    image_t *green = image(8, 32, 0xff00ff00), *yellow = image(8, 32, 0xffffff00);
    image_t *orange = image(8, 32, 0xffff8000), *red = image(8, 32, 0xffff0000);
    widget_t *b = battery_widget_create(mono(30), bg, na, green, yellow, orange, red);
    ASSERT_NE(b, nullptr);
    // The background image starts at x 100 and is 106 wide, so the widget is 206 wide; the voltage
    // text goes to its left.
    EXPECT_EQ(b->w, 206);
    EXPECT_EQ(b->h, 38);
    // The ten bars are elements 2 to 11, at x = 102 + 10i and y 4. Each bar's letter comes from
    // its first pixel's colour, and '-' marks a hidden bar.
    auto bars = [&]() {
        std::string out;
        for (int i = 0; i < 10; ++i) {
            element_t *e = widget_element(b, 2 + i);
            EXPECT_EQ(e->x, 102 + 10 * i);
            EXPECT_EQ(e->y, 4);
            const uint32_t c = comp_surface_row(e->surface, 0)[0];
            const char letter = c == 0xffff0000 ? 'r' : c == 0xffff8000 ? 'o' : c == 0xffffff00 ? 'y' : 'g';
            out += e->enabled ? letter : '-';
        }
        return out;
    };
    EXPECT_TRUE(image_shown(b, na)) << "no battery until told";
    EXPECT_EQ(bars(), "----------");
    battery_widget_set_present(b, 1);
    EXPECT_FALSE(image_shown(b, na));
    EXPECT_TRUE(image_shown(b, bg));
    EXPECT_EQ(image_element(b, bg)->x, 100);
    // With no level set all ten bars show: red, orange, two yellow and six green.
    EXPECT_EQ(bars(), "royygggggg");
    battery_widget_set_level(b, 55);
    // 55 lights six bars, and 0 still lights the red one; 101 leaves the bars as they were at 0.
    EXPECT_EQ(bars(), "royygg----");
    battery_widget_set_level(b, 0);
    EXPECT_EQ(bars(), "r---------") << "the red bar even when empty";
    battery_widget_set_level(b, 101);
    EXPECT_EQ(bars(), "r---------");
    battery_widget_set_present(b, 0);
    EXPECT_EQ(bars(), "----------");

    EXPECT_TRUE(shown_texts(b).empty());
    // Voltage is in tenths of a volt: 99 reads "9.9V", four characters right-aligned to end at x
    // 80.
    battery_widget_set_voltage(b, 99);
    ASSERT_EQ(shown_texts(b).size(), 1u);
    EXPECT_EQ(shown_texts(b)[0]->w, 4 * a) << "9.9V";
    EXPECT_EQ(shown_texts(b)[0]->x, 80 - 4 * a);
    EXPECT_EQ(shown_texts(b)[0]->y, 0);
    battery_widget_set_voltage(b, 281);
    // 281 still shows four characters.
    EXPECT_EQ(shown_texts(b)[0]->w, 4 * a);
    battery_widget_set_voltage(b, 120);
    // "12.0V" is five characters. If it is too wide to end at 80 it starts at 0.
    EXPECT_EQ(shown_texts(b)[0]->w, 5 * a) << "12.0V";
    EXPECT_EQ(shown_texts(b)[0]->x, 5 * a > 80 ? 0 : 80 - 5 * a) << "too wide to end at 80: whole, from 0";
    // A voltage of 0 hides the text.
    battery_widget_set_voltage(b, 0);
    EXPECT_TRUE(shown_texts(b).empty());
}

} // namespace
