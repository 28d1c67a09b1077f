// The version screen: its size on OLED and other panels, and which input
// closes it.
#include "app/controls/verinfo_ctrl.h"

#include <gtest/gtest.h>

#include "controls_fixture.h"
#include "widget_probe.h"

namespace
{

class verinfo_ctrl_test : public controls_fixture
{
protected:
    explicit verinfo_ctrl_test(hw_model model = HW_MODEL_HB) : controls_fixture(model)
    {
        write_unit_file("/etc/kt9-version", "1.4|abc123\n");
        EXPECT_EQ(verinfo_ctrl_init(nullptr), -1);
        EXPECT_EQ(verinfo_ctrl_init(mono(24)), 0);
    }
    ~verinfo_ctrl_test() override { verinfo_ctrl_uninit(); }
    static int line_height()
    {
        int w = 0, h = 0;
        font_get_dimensions(mono(24), "filler", &w, &h);
        return h;
    }
    // The box: the top widget but one is the dimmer below it.
    static widget_t *box() { return zorder().back(); }
};

class verinfo_oled_test : public verinfo_ctrl_test
{
protected:
    verinfo_oled_test() : verinfo_ctrl_test(HW_MODEL_OLED) {}
};

TEST_F(verinfo_ctrl_test, BoxOverDimmedScreenUntilWheelTurnsOrReleases)
{
    verinfo_ctrl_present();
    ASSERT_EQ(verinfo_ctrl_is_shown(), 1);
    const int h = line_height();
    const rect_t at = where(box());
    EXPECT_EQ(at.size.h, 8 * h + 128);
    EXPECT_EQ(at.orig.x, (1280 - at.size.w) / 2);
    EXPECT_EQ(at.orig.y, (800 - at.size.h) / 2);
    // Labels and values: Release, the release, Image Engine, its version,
    // Hardware Interface, its version, System, the revision.
    EXPECT_EQ(shown_texts(box()).size(), 8u);
    widget_t *dim = zorder()[zorder().size() - 2];
    EXPECT_EQ(where(dim), (rect_t{{0, 0}, {1280, 800}}));

    EXPECT_EQ(offer(EVENT_BUTTON_2_PRESS), 0);
    EXPECT_EQ(offer(EVENT_PUSH), 0);
    EXPECT_EQ(verinfo_ctrl_is_shown(), 1);
    EXPECT_EQ(offer(EVENT_RELEASE), 0);
    EXPECT_EQ(verinfo_ctrl_is_shown(), 0);

    verinfo_ctrl_present();
    EXPECT_EQ(offer(EVENT_SCROLL_LEFT), 0);
    EXPECT_EQ(verinfo_ctrl_is_shown(), 0);
}

// The version file's line ends with a line end, which is no part of what
// the screen shows: the revision is as wide as its own characters.
TEST_F(verinfo_ctrl_test, ValuesShowWithoutTheFilesLineEnd)
{
    verinfo_ctrl_present();
    const std::vector<element_t *> texts = shown_texts(box());
    ASSERT_EQ(texts.size(), 8u);
    auto width = [](const char *text) {
        int w = 0, h = 0;
        font_get_dimensions(mono(24), text, &w, &h);
        return w;
    };
    EXPECT_EQ(texts[1]->w, width("1.4"));
    EXPECT_EQ(texts[7]->w, width("abc123"));
}

TEST_F(verinfo_oled_test, OledPanelAddsTheDisplayLines)
{
    verinfo_ctrl_present();
    const int h = line_height();
    EXPECT_EQ(where(box()).size.h, 10 * h + 146);
    EXPECT_EQ(shown_texts(box()).size(), 10u);
}

} // namespace
