// Image flip through the handlers of the image-flip function: the FPGA's
// flip register and the button layout, the tilt sensor's hysteresis and
// panels mounted inverted.
#include "app/controls/image_flip.h"

#include <gtest/gtest.h>

#include "app/base/tasks.h"
#include "app/features/compctrl.h"
#include "brenmar/base/platform.h"
#include "controls_fixture.h"

namespace
{

constexpr uint8_t kFlipReg = 0x04;

class image_flip_test : public controls_fixture
{
protected:
    explicit image_flip_test(hw_model model = HW_MODEL_OLED) : controls_fixture(model)
    {
        start_features();
        compctrl_init_components();
    }
    ~image_flip_test() override { image_flip_uninit(); }

    // Bit 0 horizontal, bit 1 vertical, as the FPGA holds them.
    int picture_flip() { return fpga().reg(kFlipReg) & 3; }
    // The button a press of the first one arrives as.
    int button_for_first()
    {
        msp430().press(1);
        struct event e {
        };
        EXPECT_TRUE(eventually([&] { return event_get(&e) == 1; }));
        msp430().release(1);
        struct event released {
        };
        EXPECT_TRUE(eventually([&] { return event_get(&released) == 1; }));
        return e.type - EVENT_BUTTON_1_PRESS + 1;
    }
};

class image_flip_sb_test : public image_flip_test
{
protected:
    image_flip_sb_test() : image_flip_test(HW_MODEL_SB) {}
};

TEST_F(image_flip_test, AutoRotationHasHysteresisAroundNinetyDegrees)
{
    ASSERT_EQ(set("image_flip", "image_flip_activation", "auto"), 0);
    ASSERT_EQ(switch_func("image_flip", 1), 0);
    image_flip_start();
    struct step {
        int16_t phi;
        int flipped;
    };
    // 17475 is 95 degrees, 17476 96, 15474 85, 15473 84.
    const step steps[] = {{17475, 0}, {17476, 3}, {15474, 3}, {15473, 0}, {-17476, 3}, {0, 0}};
    for (const step &s : steps) {
        msp430().set_tilt(s.phi, 0);
        after(100);
        EXPECT_EQ(picture_flip(), s.flipped) << "phi " << s.phi;
    }
    // Switched off while flipped, the rig turned upright meanwhile: back on,
    // the picture is upright at once, not first the way it was left.
    msp430().set_tilt(17476, 0);
    after(100);
    ASSERT_EQ(picture_flip(), 3);
    ASSERT_EQ(switch_func("image_flip", 0), 0);
    msp430().set_tilt(0, 0);
    ASSERT_EQ(switch_func("image_flip", 1), 0);
    EXPECT_EQ(picture_flip(), 0);
    // Fixed: the sensor no longer counts.
    ASSERT_EQ(set("image_flip", "image_flip", "horizontal"), 0);
    ASSERT_EQ(set("image_flip", "image_flip_activation", "fixed"), 0);
    EXPECT_EQ(picture_flip(), 1);
    msp430().set_tilt(-17476, 0);
    after(100);
    after(100);
    EXPECT_EQ(picture_flip(), 1);
}

TEST_F(image_flip_test, MenuFlipDecidesWhetherButtonsFollow)
{
    image_flip_start();
    ASSERT_EQ(set("image_flip", "image_flip_activation", "fixed"), 0);
    ASSERT_EQ(set("image_flip", "image_flip", "vertical"), 0);
    ASSERT_EQ(set("image_flip", "image_flip_menu", "off"), 0);
    ASSERT_EQ(switch_func("image_flip", 1), 0);
    EXPECT_EQ(picture_flip(), 2);
    EXPECT_EQ(button_for_first(), 1);

    ASSERT_EQ(set("image_flip", "image_flip_menu", "on"), 0);
    EXPECT_EQ(button_for_first(), 4);

    ASSERT_EQ(switch_func("image_flip", 0), 0);
    EXPECT_EQ(picture_flip(), 0);
    EXPECT_EQ(button_for_first(), 1);
}

TEST_F(image_flip_test, NothingReachesThePictureBeforeTheStart)
{
    ASSERT_EQ(set("image_flip", "image_flip_activation", "fixed"), 0);
    ASSERT_EQ(set("image_flip", "image_flip", "both"), 0);
    ASSERT_EQ(switch_func("image_flip", 1), 0);
    EXPECT_EQ(picture_flip(), 0);
    image_flip_start();
    EXPECT_EQ(picture_flip(), 3);
}

TEST_F(image_flip_sb_test, InvertedPanelTurnsPictureButNotButtons)
{
    image_flip_check_hw_model();
    image_flip_start();
    EXPECT_EQ(picture_flip(), 3);
    EXPECT_EQ(button_for_first(), 1);

    // Flipping vertically on such a panel leaves the picture mirrored only.
    ASSERT_EQ(set("image_flip", "image_flip_activation", "fixed"), 0);
    ASSERT_EQ(set("image_flip", "image_flip", "vertical"), 0);
    ASSERT_EQ(switch_func("image_flip", 1), 0);
    EXPECT_EQ(picture_flip(), 1);
}

} // namespace
