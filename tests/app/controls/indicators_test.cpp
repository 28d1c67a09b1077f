// The indicators over the picture driven by their functions' handlers:
// tally frame and brackets with the LED, the horizon cursor, the battery,
// the false-colour legend and the custom guide's ratio label.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/controls/aspect_ratio_ctrl.h"
#include "app/controls/audio_meter_ctrl.h"
#include "app/controls/battery_ctrl.h"
#include "app/controls/falsecolor_ctrl.h"
#include "app/controls/horizon_ctrl.h"
#include "app/controls/tally_ctrl.h"
#include "controls_fixture.h"
#include "panel_png.h"
#include "widget_probe.h"

namespace
{

// The MSP430 register the tally LED is read from: the rows below expect 4 while the tally is
// active and 0 otherwise, and 0 again once the control is uninitialised.
constexpr uint8_t kTallyLed = 0x1c;
// MSP430 register whose low two bits follow the horizon indicator's location and whose 0x20 bit is
// set only while the battery meter is switched on.
constexpr uint8_t kEnable0 = 0x08;
constexpr uint32_t kRed = 0xffff0000;

// Starts the features before any control exists, so each test can initialise just the controls it
// drives and reach them through switch_func and set.
class indicators_test : public controls_fixture
{
protected:
    indicators_test() { start_features(); }
    // Tears down every control a test here may have made, so the next test's init does not meet
    // one still registered; a second init returns -1, as the tally and audio meter tests check.
    ~indicators_test() override
    {
        tally_ctrl_uninit();
        horizon_ctrl_uninit();
        battery_ctrl_uninit();
        falsecolor_ctrl_uninit();
        aspect_ratio_ctrl_uninit();
        audio_meter_ctrl_uninit();
    }
    // The red bars shown, as rectangles.
    static std::vector<rect_t> red_bars()
    {
        // Colour is not checked: any shown widget with no elements counts as a bar, and the
        // rectangles come back in z order.
        std::vector<rect_t> out;
        for (widget_t *w : zorder()) {
            if (shown(w) && widget_nelements(w) == 0)
                out.push_back(where(w));
        }
        return out;
    }
};

TEST_F(indicators_test, TallyFollowsInputLevelAndMask)
{
    ASSERT_EQ(tally_ctrl_init(), 0);
    // A second init while the first is live is refused.
    EXPECT_EQ(tally_ctrl_init(), -1);
    // Four 8-pixel strips: top and bottom span the full 1280, and the sides fill the 784 rows
    // between them (8 + 784 + 8 = 800).
    const std::vector<rect_t> frame = {
        {{0, 0}, {1280, 8}}, {{0, 792}, {1280, 8}}, {{0, 8}, {8, 784}}, {{1272, 8}, {8, 784}}};
    // The top-left bracket's two bars, corner at (100, 140).
    const rect_t top_left_v = {{100, 140}, {4, 140}}, top_left_h = {{104, 140}, {136, 4}};
    // The bottom-right bracket mirrors the top-left one: the vertical bar ends at y 660 (520 +
    // 140), and the horizontal bar runs from x 1040 to 1176 along its last four rows (656 + 4 =
    // 660).
    const rect_t bottom_right_v = {{1176, 520}, {4, 140}}, bottom_right_h = {{1040, 656}, {136, 4}};
    struct row {
        const char *level;
        const char *indicators;
        bool input;
        size_t bars; // 4 frame, 8 brackets
        bool frame;
        bool led;
    };
    // The level decides which input is active: "default" lights on input 1, "reversed" on input 0.
    // The indicators choose 4 frame bars, 8 bracket bars or both (12), and the LED follows only
    // whether the tally is active.
    const row rows[] = {
        {"default", "frame", true, 4, true, true},           {"default", "frame", false, 0, false, false},
        {"reversed", "frame", false, 4, true, true},         {"reversed", "frame", true, 0, false, false},
        {"default", "frame_brackets", true, 12, true, true}, {"default", "brackets", true, 8, false, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.level) + " " + r.indicators + (r.input ? " in 1" : " in 0"));
        msp430().set_tally(r.input);
        ASSERT_EQ(set("tally", "tally_active_level", r.level), 0);
        ASSERT_EQ(set("tally", "tally_indicators", r.indicators), 0);
        // The new input takes effect only when the tally-change event is offered.
        EXPECT_EQ(offer(EVENT_TALLY_CHANGE, EVENT_CATEGORY_EXP_DETECT), 0);
        std::vector<rect_t> bars = red_bars();
        EXPECT_EQ(bars.size(), r.bars);
        auto has = [&](const rect_t &want) { return std::find(bars.begin(), bars.end(), want) != bars.end(); };
        for (const rect_t &f : frame)
            EXPECT_EQ(has(f), r.frame) << f;
        // Rows carry no bracket flag; a count of 8 or 12 implies the brackets.
        const bool brackets = r.bars == 8 || r.bars == 12;
        for (const rect_t &b : {top_left_v, top_left_h, bottom_right_v, bottom_right_h})
            EXPECT_EQ(has(b), brackets) << b;
        EXPECT_EQ(msp430().reg(kTallyLed), r.led ? 4 : 0);
    }
    // Uninit removes every bar and turns the LED off.
    tally_ctrl_uninit();
    EXPECT_TRUE(red_bars().empty());
    EXPECT_EQ(msp430().reg(kTallyLed), 0);
}

TEST_F(indicators_test, HorizonCursorFollowsTiltWithinTenDegrees)
{
    image_t *level = graphic("horizon_bg_green.tga"), *tilted = graphic("horizon_bg_red.tga"),
            *cursor = graphic("horizon_cursor.tga");
    ASSERT_TRUE(level && tilted && cursor);
    horizon_ctrl_init_t init = {level, tilted, cursor};
    ASSERT_EQ(horizon_ctrl_init(&init), 0);
    int w = 0, h = 0, cw = 0, ch = 0;
    image_info(level, &w, &h);
    image_info(cursor, &cw, &ch);
    // When several widgets carry the image, the last one in z order at y 0 is taken.
    auto widget_with = [](image_t *img) -> widget_t * {
        widget_t *found = nullptr;
        for (widget_t *wd : zorder())
            if (image_element(wd, img) && where(wd).orig.y == 0)
                found = wd;
        return found;
    };
    widget_t *level_w = widget_with(level), *tilted_w = widget_with(tilted), *cursor_w = widget_with(cursor);
    ASSERT_TRUE(level_w && tilted_w && cursor_w);

    // With theta scaled as below, x = w/2 + (w/2)·degrees/10 − cw/2, so ±10 degrees spans half the
    // width on each side and 25 degrees pins the cursor's centre to an edge. The level background
    // shows below 1 degree (0.90 yes, 1.0026 no); "reverse" and the upside-down phi each swap the
    // side.
    struct row {
        int16_t phi, theta;
        const char *direction;
        int x;
        bool level_shown;
    };
    // theta 9102 is 25 degrees, 328 0.9, 365 1.0 (1.0026); phi 18000 is
    // 98.9 degrees: upside down.
    const row rows[] = {
        {0, 0, "normal", w / 2 - cw / 2, true},
        {0, 9102, "normal", w - cw / 2, false},
        {0, -9102, "normal", -cw / 2, false},
        {0, 328, "normal", static_cast<int>(w / 2 + w * 0.5 * (328 * 90.0 / 32767) / 10 - cw / 2), true},
        {0, 365, "normal", static_cast<int>(w / 2 + w * 0.5 * (365 * 90.0 / 32767) / 10 - cw / 2), false},
        {18000, 9102, "normal", -cw / 2, false},
        {18000, 9102, "reverse", w - cw / 2, false},
        {0, 9102, "reverse", -cw / 2, false},
    };
    // Made after the indicator, as a menu or a dialog's dimming is: it must
    // stay over the cursor however often the cursor moves.
    widget_t *later = widget_create(0, 0, w, h);
    ASSERT_TRUE(later);
    ASSERT_EQ(switch_func("horizon_indicator", 1), 0);
    for (const row &r : rows) {
        SCOPED_TRACE("phi " + std::to_string(r.phi) + " theta " + std::to_string(r.theta) + " " + r.direction);
        ASSERT_EQ(set("horizon_indicator", "horizon_indicator_direction", r.direction), 0);
        msp430().set_tilt(r.phi, r.theta);
        // The cursor is only checked after 40 ms of simulated clock have passed under the new
        // tilt.
        after(40);
        EXPECT_EQ(where(cursor_w).orig.x, r.x);
        EXPECT_EQ(where(cursor_w).orig.y, h - ch);
        EXPECT_TRUE(shown(cursor_w));
        EXPECT_EQ(shown(level_w), r.level_shown);
        EXPECT_EQ(shown(tilted_w), !r.level_shown);
        // Checked after every move: the cursor must sit above both backgrounds yet stay below the
        // widget made after it.
        const std::vector<widget_t *> z = zorder();
        auto at = [&z](widget_t *wd) { return std::find(z.begin(), z.end(), wd) - z.begin(); };
        EXPECT_GT(at(cursor_w), std::max(at(level_w), at(tilted_w))) << "the cursor over its backgrounds";
        EXPECT_LT(at(cursor_w), at(later)) << "and under what came after it";
    }
    widget_delete(later);
    // The location drives the MSP430's indicator LEDs (bits 0 top, 1 bottom).
    for (auto [location, bits] : {std::pair{"bottom", 2}, std::pair{"both", 3}, std::pair{"top", 1}}) {
        ASSERT_EQ(set("horizon_indicator", "horizon_indicator_location", location), 0);
        EXPECT_EQ(msp430().reg(kEnable0) & 3, bits) << location;
    }
    ASSERT_EQ(switch_func("horizon_indicator", 0), 0);
    for (widget_t *wd : {level_w, tilted_w, cursor_w})
        EXPECT_FALSE(shown(wd));
}

TEST_F(indicators_test, BatteryShowsLevelOrNotAvailable)
{
    // Fields are given in the order of battery_ctrl_init_t; the file names are used as they stand.
    battery_ctrl_init_t init = {mono(30),
                                graphic("battery-bg.tga"),
                                graphic("battery-na-bg.tga"),
                                graphic("battery-bar-green.tga"),
                                graphic("battery-bar-yellow.tga"),
                                graphic("battery-bar-organe.tga"),
                                graphic("battery-bar-red.tga")};
    ASSERT_EQ(battery_ctrl_init(&init), 0);
    // Just after init the meter is the topmost widget, placed 18 pixels from the right edge and 11
    // from the bottom.
    widget_t *battery = zorder().back();
    const rect_t at = where(battery);
    EXPECT_EQ(at.orig.x, 1280 - at.size.w - 18);
    EXPECT_EQ(at.orig.y, 800 - at.size.h - 11);

    log_capture log;
    // With no battery present the log reports level 0 even though 80 is offered.
    msp430().set_battery(false, 80, 0);
    ASSERT_EQ(switch_func("battery_meter", 1), 0);
    EXPECT_TRUE(shown(battery));
    EXPECT_TRUE(image_shown(battery, init.na_background));
    EXPECT_FALSE(image_shown(battery, init.red_bar));
    EXPECT_TRUE(log.has("battery-ctrl: present:0 level:0\n"));

    msp430().set_battery(true, 55, 3000);
    // The new battery state is logged within 2000 ms of simulated clock.
    after(2000);
    EXPECT_TRUE(log.has("battery-ctrl: present:1 level:55\n"));
    EXPECT_TRUE(image_shown(battery, init.background));
    EXPECT_TRUE(image_shown(battery, init.red_bar));
    EXPECT_NE(msp430().reg(kEnable0) & 0x20, 0);

    ASSERT_EQ(switch_func("battery_meter", 0), 0);
    EXPECT_FALSE(shown(battery));
    EXPECT_EQ(msp430().reg(kEnable0) & 0x20, 0);
    log.clear();
    // Once switched off, the same 2000 ms logs no further reading.
    after(2000);
    EXPECT_FALSE(log.has("battery-ctrl: present:1 level:55\n"));
}

TEST_F(indicators_test, FalseColourLegendFollowsStyle)
{
    // Two 4x4 images of different colours, so the lambda can tell which guide is shown.
    falsecolor_ctrl_init_t init = {image(4, 4, 0xff0000ff), image(4, 4, 0xff00ff00)};
    ASSERT_EQ(falsecolor_ctrl_init(&init), 0);
    auto shown_guide = [&]() -> image_t * {
        for (widget_t *w : zorder())
            for (image_t *i : {init.guide, init.maker_guide})
                if (shown(w) && image_shown(w, i))
                    return i;
        return nullptr;
    };
    falsecolor_ctrl_present();
    EXPECT_EQ(shown_guide(), init.guide);
    // Style 1 swaps to the maker's guide while the legend is presented; a style change after
    // dismiss shows nothing.
    falsecolor_ctrl_set_style(1);
    EXPECT_EQ(shown_guide(), init.maker_guide);
    falsecolor_ctrl_dismiss();
    EXPECT_EQ(shown_guide(), nullptr);
    falsecolor_ctrl_set_style(0);
    EXPECT_EQ(shown_guide(), nullptr);
}

TEST_F(indicators_test, RatioLabelOfCustomGuideMargins)
{
    ASSERT_EQ(aspect_ratio_ctrl_init(mono(30)), 0);
    widget_t *label = zorder().back();
    // The label's box sits 18 pixels from the left, with its bottom on the screen's last row (760
    // + 40 = 800).
    EXPECT_EQ(where(label), (rect_t{{18, 760}, {120, 40}}));
    ASSERT_EQ(set("custom_guide", "custom_guide_x_margin", 1), 0);
    ASSERT_EQ(set("custom_guide", "custom_guide_y_margin", 1), 0);
    aspect_ratio_ctrl_present();
    ASSERT_EQ(shown_texts(label).size(), 1u);
    // "1.78:1" in the monospaced font.
    EXPECT_EQ(shown_texts(label)[0]->w, 6 * mono_advance(30));
    EXPECT_EQ(text_color(shown_texts(label)[0]), 0xffffffffu);
    ASSERT_EQ(set("custom_guide", "custom_guide_y_margin", 46), 0);
    // 1280 against 540: "2.37:1", still one text.
    ASSERT_EQ(text_elements(label).size(), 1u);
}

TEST_F(indicators_test, AudioMeterIsMadeButNeverShown)
{
    // The meter is built once, top right at (1112, 4), and stays hidden.
    ASSERT_EQ(audio_meter_ctrl_init(), 0);
    EXPECT_EQ(audio_meter_ctrl_init(), -1);
    widget_t *meter = zorder().back();
    EXPECT_EQ(where(meter), (rect_t{{1112, 4}, {150, 32}}));
    EXPECT_FALSE(shown(meter));
}

} // namespace
