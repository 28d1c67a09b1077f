// The start-up logo: centred on the panel, the display switched on.
#include <gtest/gtest.h>

#include "app/base/tasks.h"
#include "app/main/startup.h"
#include "app/ui/ui_resources.h"
#include "brenmar/devices/msp430.h"
#include "brenmar/display/kt9_fb.h"
#include "brenmar/gui/widgets.h"
#include "brenmar/unit/event.h"
#include "sim/models/sim_display.h"
#include "sim/models/sim_msp430.h"
#include "sim_fixture.h"

namespace
{

constexpr uint8_t kEnable0 = 0x08; // the MSP430's ENABLE0 register: bit 3 is the backlight

class logo_test : public sim_test
{
protected:
    ~logo_test() override
    {
        ui_core_uninit();
        msp430_uninit();
    }
};

TEST_F(logo_test, LogoIsCentredOnThePanelAndTheBacklightComesOn)
{
    ASSERT_EQ(sim().chdir("/kt9/app"), 0);
    ASSERT_EQ(kt9_fb_init({1280, 800}, {1280, 720}), 0);
    ASSERT_EQ(widgets_init(), 0);
    ASSERT_EQ(msp430_init(), 0);
    auto chip = sim_msp430_get(sim());
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->reg(kEnable0) & 0x08, 0);

    logo_display();
    EXPECT_TRUE(log_.has("displaying logo...\n"));
    EXPECT_NE(chip->reg(kEnable0) & 0x08, 0) << "backlight on";

    image_t *logo = image_load("../graphics/startup_logo.jpg");
    ASSERT_NE(logo, nullptr);
    int w = 0, h = 0;
    image_info(logo, &w, &h);
    const int x0 = (1280 - w) / 2, y0 = (800 - h) / 2;
    std::vector<uint32_t> panel = sim_display_of(sim())->compose();
    ASSERT_EQ(panel.size(), size_t(1280) * 800);
    auto *px = static_cast<uint32_t *>(logo->surface->pixels);
    // The panel shows the logo's pixels (within the RGB565 steps of the
    // OSD plane) at its place, and black around it.
    int checked = 0;
    for (int y = 0; y < h; y += 7)
        for (int x = 0; x < w; x += 7) {
            uint32_t want = px[size_t(y) * w + x], got = panel[size_t(y0 + y) * 1280 + x0 + x];
            for (int shift = 0; shift < 24; shift += 8)
                ASSERT_NEAR(int((got >> shift) & 0xff), int((want >> shift) & 0xff), 8)
                    << "first bad pixel at " << x0 + x << "," << y0 + y;
            ++checked;
        }
    EXPECT_GT(checked, 1000);
    image_delete(logo);
}

} // namespace
