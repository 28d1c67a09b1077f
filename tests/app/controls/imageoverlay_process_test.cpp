// kt9_app on the simulator with the image overlay on in its settings and
// its picture on an SD card that is not in at power-on, driven through the
// control channel as a user at the unit would: the overlay stays on (and so
// in kt9.cnf), shows the picture once the card is inserted, lets it go when
// the card is pulled and shows it again with the card; a card whose
// picture is damaged switches it off with the reason. Panel pictures go to
// the gallery directory for review.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "driven_app.h"
#include "resgen.h"

namespace
{

constexpr uint32_t kOrange = 0xff8000, kAzure = 0x0080ff;

// The picture, 400 x 240, orange on the left and azure on the right, at
// full opacity in the middle of the 1280 x 800 screen, the way up the
// picture has.
bool overlay_shown(const panel_shot &s)
{
    return s.count(450, 290, 630, 510, kOrange, 8) == 180 * 220 && s.count(650, 290, 830, 510, kAzure, 8) == 180 * 220;
}
bool no_overlay(const panel_shot &s)
{
    return s.count(440, 280, 840, 520, kOrange, 8) == 0 && s.count(440, 280, 840, 520, kAzure, 8) == 0;
}

class imageoverlay_process_test : public ::testing::Test, protected driven_app
{
protected:
    void screen(bool (*is)(const panel_shot &), const std::string &what)
    {
        panel_shot shot;
        require(session().screenshot_until(is, &shot, wait_ms()), what);
    }
};

TEST_F(imageoverlay_process_test, TheOverlayFollowsTheCardItsPictureIsOn)
{
    resgen::canvas picture(400, 240);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 400; ++x)
            picture.px[size_t(y) * 400 + x] = 0xff000000 | (x < 200 ? kOrange : kAzure);
    card_file("overlay.png", "");
    ASSERT_TRUE(resgen::write_png(card("overlay.png"), picture));
    session().write_unit_file("/media/flash/kt9.cnf", "!config.format_version: v2\n"
                                                      "!config.user_tag: kt9-config-v3\n"
                                                      "opt.image_overlay.on: 1\n"
                                                      "opt.image_overlay.opacity: 100\n"
                                                      "opt.image_overlay.selection: 'specified'\n"
                                                      "opt.image_overlay.specified: 'sdcard/overlay.png'\n");
    start();

    // No card: on, waiting for it, and kept on in the settings.
    feature("function image_overlay value 1 state on");
    idle(3000);
    EXPECT_NE(session().read_unit_file("/media/flash/kt9.cnf").find("opt.image_overlay.on: 1\n"), std::string::npos);
    screen(no_overlay, "nothing over the picture without the card");

    insert_card();
    screen(overlay_shown, "the card's picture over the picture");
    keep_picture("imageoverlay-process-card-in.png", KT9_GALLERY_DIR);
    feature("function image_overlay value 1 state on");

    remove_card();
    screen(no_overlay, "the picture gone with the card");
    keep_picture("imageoverlay-process-card-out.png", KT9_GALLERY_DIR);
    feature("function image_overlay value 1 state on");
    insert_card();
    screen(overlay_shown, "the picture back with the card");

    // A card whose picture does not load: off, saying why.
    remove_card();
    card_file("overlay.png", "not a picture\n");
    insert_card();
    wait_log("confirm_ctrl: presenting \"Image Not Shown\": \"The overlay image is not a JPEG, PNG or TGA "
             "picture.\"\n");
    feature("function image_overlay value 0 state off");
    keep_picture("imageoverlay-process-damaged.png", KT9_GALLERY_DIR);
    press();
    screen(no_overlay, "nothing over the picture once the dialog is gone");
    cnf_with({"opt.image_overlay.on: 0"});

    EXPECT_EQ(stop(), 0);
}

} // namespace
