// kt9_app on a monitor whose panel hangs upside down in the housing (the SB
// model, as the simulator starts): from start-up on, the person in front of
// it sees picture and on-screen display upright; the user's own flip, tapped
// on a smart key with the display left unflipped, turns the picture alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app_session.h"

namespace
{

constexpr uint32_t kWhite = 0xffffff, kGrey = 0x7f7f7f;

// A still 1280 x 720 camera picture: grey, with a white block in its top
// left corner (320 x 180), so that its way up shows.
std::string marked_picture()
{
    std::string frame;
    frame.reserve(1280u * 720 * 2);
    for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 1280; x += 2) {
            const char luma = static_cast<char>(y < 180 && x < 320 ? 235 : 126);
            frame += {'\x80', luma, '\x80', luma};
        }
    return frame;
}

bool is_green(uint32_t p) { return ((p >> 8) & 0xff) > 0xb0 && ((p >> 16) & 0xff) < 0x60 && (p & 0xff) < 0x60; }

int count_if(const panel_shot &s, int x0, int y0, int x1, int y1, bool (*is)(uint32_t))
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += is(s.at(x, y));
    return n;
}

// The FPGA's flip register.
int flip_register(app_session &app) { return app.fpga_register(0x04); }

TEST(image_flip_process_test, InvertedPanelIsSeenUprightAndTheUsersFlipTurnsThePicture)
{
    app_session app;
    app.write_unit_file("/media/flash/kt9.cnf", "!config.format_version: v2\n"
                                                "!config.user_tag: kt9-config-v3\n"
                                                "opt.battery_meter.on: 1\n"
                                                "opt.image.image_flip.activation: 'fixed'\n"
                                                "opt.image.image_flip.selection: 'both'\n"
                                                "opt.image.image_flip.menu: 'off'\n"
                                                "sk.1.id: 'func_image_flip'\n");
    app.write_unit_file("/tmp/marked.uyvy", marked_picture());
    ASSERT_TRUE(app.start({"--console", "--nofadeout"}, {"KT9_SIM_CAMERA_SOURCE=/tmp/marked.uyvy"})) << app.log();

    // The picture sits at lines 40 to 759 as seen; its white corner at the
    // top left, the battery indicator at the bottom right, both the way up.
    auto upright = [](const panel_shot &s) {
        return s.count(20, 60, 240, 200, kWhite, 8) == 220 * 140 &&
               s.count(965, 600, 1015, 740, kGrey, 8) == 50 * 140 && count_if(s, 1150, 750, 1265, 795, is_green) > 100;
    };
    panel_shot shot;
    ASSERT_TRUE(app.screenshot_until(upright, &shot)) << app.log();
    EXPECT_EQ(count_if(shot, 15, 5, 130, 50, is_green), 0) << "the battery is not seen turned over at the top";
    // Picture flipped both ways at the FPGA and latched: the mount's turn.
    EXPECT_EQ(flip_register(app), 0x83);

    // The key's tap switches the user's flip on: it cancels the mount's turn
    // at the FPGA, so the person sees the picture upside down, while the
    // display (menu flip off) stays upright: the tapped key, "ON" in green,
    // at the top left.
    ASSERT_TRUE(app.event("button-1-press"));
    ASSERT_TRUE(app.event("button-1-release"));
    auto picture_turned = [](const panel_shot &s) {
        return s.count(965, 600, 1015, 740, kWhite, 8) == 50 * 140 &&
               s.count(20, 70, 240, 200, kGrey, 8) == 220 * 130 && count_if(s, 8, 8, 70, 46, is_green) > 1000;
    };
    EXPECT_TRUE(app.screenshot_until(picture_turned, &shot)) << app.log();
    EXPECT_EQ(flip_register(app), 0x80);

    process_result r = app.stop();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(app.read_unit_file("/media/flash/kt9.cnf").find("opt.image.image_flip.on: 1\n"), std::string::npos);
}

} // namespace
