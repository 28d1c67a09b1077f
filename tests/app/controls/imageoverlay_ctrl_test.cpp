// The still-image overlay through its function's handlers on the
// simulated clock: loading with its message, placement and alpha, the
// dialogs (and none during start-up), blinking, the display flip, and a
// dismiss or opacity change while a load is pending.
#include "app/controls/imageoverlay_ctrl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "app/base/sdcard.h"
#include "app/config/config_ctrl.h"
#include "app/controls/datareset_ctrl.h"
#include "app/controls/imagecapture_ctrl.h"
#include "app/features/compctrl.h"
#include "app/ui/confirm_ctrl.h"
#include "app/ui/sysmsg.h"
#include "brenmar/base/platform.h"
#include "controls_fixture.h"
#include "resgen.h"
#include "sim/models/sim_sdcard.h"
#include "widget_probe.h"

namespace
{

constexpr int kW = 64, kH = 32;

class imageoverlay_ctrl_test : public controls_fixture
{
protected:
    imageoverlay_ctrl_test()
    {
        // Left half red, right half blue, to tell a mirrored picture.
        resgen::canvas picture(kW, kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                picture.px[size_t(y) * kW + x] = x < kW / 2 ? 0xffff0000 : 0xff0000ff;
        EXPECT_TRUE(sim_sdcard_insert(sim()));
        EXPECT_EQ(plat_mount("/dev/mmcblk0p1", "/media/sdcard", "vfat", 0, nullptr), 0);
        write_unit_file("/media/flash/images-captured/a.png", "");
        EXPECT_TRUE(resgen::write_png(host("/media/flash/images-captured/a.png"), picture));
        write_unit_file("/media/flash/images-captured/b.png", read_unit_file("/media/flash/images-captured/a.png"));
        std::filesystem::copy_file(host("/media/flash/images-captured/a.png"), sim_sdcard_dir(sim()) + "/a.jpg");
        EXPECT_EQ(datareset_ctrl_init(), 0);
        EXPECT_EQ(imageoverlay_ctrl_init(), 0);
        start_features();
        compctrl_init_components();
    }
    ~imageoverlay_ctrl_test() override
    {
        imageoverlay_ctrl_uninit();
        datareset_ctrl_uninit();
    }
    // The overlay's widget: the one of the picture's size.
    static widget_t *overlay()
    {
        for (widget_t *w : zorder())
            if (where(w).size.w == kW && where(w).size.h == kH)
                return w;
        return nullptr;
    }
    // Runs the pending load.
    void load() { after(1); }
    // The colour composed at the overlay's left edge (straight ARGB).
    uint32_t left_colour()
    {
        redraw();
        return pixel((1280 - kW) / 2 + 2, (800 - kH) / 2 + 2);
    }
    void use_specified(const char *store_path = "sdcard/a.jpg")
    {
        ASSERT_EQ(set("image_overlay", "image_overlay_selection", "specified"), 0);
        ASSERT_EQ(set("image_overlay", "image_overlay_specified_location", store_path), 0);
    }
    static int switched_on()
    {
        int on = -1;
        EXPECT_EQ(compctrl_get_func_onoff_value(compctrl_find_func("image_overlay"), &on), 0);
        return on;
    }
    log_capture log;
};

TEST_F(imageoverlay_ctrl_test, LoadsCentredAtTheBottomWithTheOpacity)
{
    use_specified();
    ASSERT_EQ(set("image_overlay", "image_overlay_opacity", 50), 0);
    widget_t *other = widget_create(0, 0, 10, 10);
    ASSERT_EQ(switch_func("image_overlay", 1), 0);
    EXPECT_TRUE(sysmsg_is_pending());
    EXPECT_EQ(overlay(), nullptr);
    load();
    EXPECT_FALSE(sysmsg_is_pending() || sysmsg_is_active());
    widget_t *w = overlay();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(zorder().front(), w);
    EXPECT_EQ(where(w), (rect_t{{(1280 - kW) / 2, (800 - kH) / 2}, {kW, kH}}));
    EXPECT_TRUE(shown(w));
    // Red at alpha 127.
    const uint32_t c = left_colour();
    EXPECT_EQ(c >> 24, 127u);
    EXPECT_EQ(c & 0xffffff, 0xff0000u);
    widget_delete(other);

    ASSERT_EQ(switch_func("image_overlay", 0), 0);
    EXPECT_EQ(overlay(), nullptr);
}

TEST_F(imageoverlay_ctrl_test, NothingToShowIsReportedOnlyAfterStartUp)
{
    ASSERT_EQ(switch_func("image_overlay", 1), 0);
    EXPECT_TRUE(log.has("imageoverlay-ctrl: blank last path\n"));
    EXPECT_FALSE(confirm_ctrl_is_presenting());
    ASSERT_EQ(switch_func("image_overlay", 0), 0);

    imageoverlay_ctrl_enable_notices(1);
    log.clear();
    ASSERT_EQ(switch_func("image_overlay", 1), 0);
    EXPECT_TRUE(log.has("confirm_ctrl: presenting \"No Overlay Image\": \"No images have yet been captured.\"\n"));
    EXPECT_EQ(overlay(), nullptr);
    EXPECT_EQ(switched_on(), 0) << "off, as nothing shows";
    offer(EVENT_PUSH);
    offer(EVENT_RELEASE);
    ASSERT_EQ(switch_func("image_overlay", 0), 0);

    imageoverlay_ctrl_set_last_path("internal/Image-9.jpg");
    log.clear();
    ASSERT_EQ(switch_func("image_overlay", 1), 0);
    EXPECT_TRUE(log.has("imageoverlay-ctrl: no accessable image\n"));
    EXPECT_TRUE(log.has("confirm_ctrl: presenting \"Image Not Found\": \"The most recently captured image (KT9 / "
                        "Image-9) was not found.\"\n"));
}

TEST_F(imageoverlay_ctrl_test, SlowBlinkShowsTwoSecondsAndHidesOne)
{
    use_specified();
    ASSERT_EQ(set("image_overlay", "image_overlay_blink", "slow"), 0);
    // Only the test moves the clock from the blink's start: on the
    // auto-advancing clock the MSP430 thread's poll moves it too when the
    // picture's load takes long, and the blink would turn early.
    sim().clock().set_mode(sim_clock::mode::manual);
    ASSERT_EQ(switch_func("image_overlay", 1), 0);
    load();
    widget_t *w = overlay();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(shown(w));
    after(1990);
    EXPECT_TRUE(shown(w));
    after(20);
    EXPECT_FALSE(shown(w));
    after(980);
    EXPECT_FALSE(shown(w));
    after(20);
    EXPECT_TRUE(shown(w));
    ASSERT_EQ(set("image_overlay", "image_overlay_blink", "always_on"), 0);
    after(2500);
    EXPECT_TRUE(shown(w));
}

TEST_F(imageoverlay_ctrl_test, DisplayFlipMirrorsAShownOverlayAtOnce)
{
    imageoverlay_ctrl_set_flip(1, 0);
    EXPECT_EQ(overlay(), nullptr) << "nothing is built while the overlay is off";
    imageoverlay_ctrl_set_flip(0, 0);
    use_specified();
    ASSERT_EQ(switch_func("image_overlay", 1), 0);
    load();
    EXPECT_GT((left_colour() >> 16) & 0xff, 100u);
    imageoverlay_ctrl_set_flip(1, 0);
    EXPECT_EQ((left_colour() >> 16) & 0xff, 0u);
    EXPECT_GT(left_colour() & 0xff, 100u);
}

TEST_F(imageoverlay_ctrl_test, DismissAndOpacityDuringTheLoadAreHonoured)
{
    use_specified();
    ASSERT_EQ(switch_func("image_overlay", 1), 0);
    ASSERT_EQ(switch_func("image_overlay", 0), 0);
    load();
    EXPECT_EQ(overlay(), nullptr) << "switched off while loading";
    EXPECT_FALSE(sysmsg_is_pending() || sysmsg_is_active());

    ASSERT_EQ(switch_func("image_overlay", 1), 0);
    ASSERT_EQ(set("image_overlay", "image_overlay_opacity", 100), 0);
    load();
    ASSERT_NE(overlay(), nullptr);
    EXPECT_EQ(left_colour() >> 24, 255u);
}

TEST_F(imageoverlay_ctrl_test, NewCaptureAndDataResetReloadTheMostRecent)
{
    ASSERT_EQ(switch_func("image_overlay", 1), 0);
    imageoverlay_ctrl_set_last_path("internal/a.png");
    ASSERT_EQ(switch_func("image_overlay", 0), 0);
    ASSERT_EQ(switch_func("image_overlay", 1), 0);
    load();
    widget_t *first = overlay();
    ASSERT_NE(first, nullptr);
    imageoverlay_ctrl_set_last_path("internal/b.png");
    EXPECT_TRUE(sysmsg_is_pending());
    load();
    EXPECT_NE(overlay(), nullptr);
    EXPECT_EQ(config_ctrl_get_string("opt.image_overlay.last_path"), "internal/b.png");

    // A reset brings the stored value back as the most recent capture.
    ASSERT_EQ(switch_func("image_overlay", 0), 0);
    datareset_ctrl_reset_all();
    log.clear();
    ASSERT_EQ(switch_func("image_overlay", 1), 0);
    EXPECT_TRUE(log.has("imageoverlay-ctrl: blank last path\n"));
}

// A camera's still larger than the screen: refused by the JPEG decoder,
// taken by the general loader, and shown centred, its middle on the screen.
TEST_F(imageoverlay_ctrl_test, ACameraStillLargerThanTheScreenShowsItsMiddle)
{
    resgen::canvas still(1920, 1080);
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1920; ++x)
            still.px[size_t(y) * 1920 + x] = x < 960 ? 0xffff0000 : 0xff0000ff;
    ASSERT_TRUE(resgen::write_jpeg(sim_sdcard_dir(sim()) + "/still.jpg", still, 90));
    use_specified("sdcard/still.jpg");
    ASSERT_EQ(set("image_overlay", "image_overlay_opacity", 100), 0);
    ASSERT_EQ(switch_func("image_overlay", 1), 0);
    load();
    widget_t *w = zorder().front();
    EXPECT_EQ(where(w), (rect_t{{(1280 - 1920) / 2, (800 - 1080) / 2}, {1920, 1080}}));
    EXPECT_TRUE(shown(w));
    EXPECT_EQ(switched_on(), 1);
    redraw();
    const uint32_t left = pixel(2, 2), right = pixel(1277, 797);
    EXPECT_GT((left >> 16) & 0xff, 200u);
    EXPECT_LT(left & 0xff, 60u);
    EXPECT_GT(right & 0xff, 200u);
    EXPECT_LT((right >> 16) & 0xff, 60u);
}

// Whatever keeps the overlay from showing says why (after start-up) and
// leaves the switch off, not on over nothing.
TEST_F(imageoverlay_ctrl_test, AnImageThatCannotBeShownSaysWhyAndSwitchesOff)
{
    const std::string card = sim_sdcard_dir(sim());
    resgen::write_file(card + "/text.jpg", {'n', 'o', 't', '\n'});
    // 8000 x 6000 declared in a few bytes: refused before any allocation.
    std::string huge = "\xff\xd8\xff\xc0";
    huge += std::string("\x00\x0b\x08\x17\x70\x1f\x40\x01\x01\x11\x00\xff\xd9", 13);
    resgen::write_file(card + "/huge.jpg", std::vector<uint8_t>(huge.begin(), huge.end()));
    // A frame of two colour components: no colour model a picture shows.
    const std::string two("\xff\xd8\xff\xc0\x00\x0e\x08\x00\x10\x00\x10\x02\x01\x11\x00\x02\x11\x00\xff\xd9", 20);
    resgen::write_file(card + "/two.jpg", std::vector<uint8_t>(two.begin(), two.end()));
    // A picture elsewhere, reached through a link on the card, and a FIFO,
    // whose open would wait for a writer.
    std::filesystem::create_symlink(host("/media/flash/images-captured/a.png"), card + "/outside.png");
    ASSERT_EQ(mkfifo((card + "/fifo.png").c_str(), 0644), 0);
    struct row {
        const char *store_path;
        const char *says;
    } rows[] = {
        {"sdcard/text.jpg", "\"Image Not Shown\": \"The overlay image is not a JPEG, PNG or TGA picture.\""},
        {"sdcard/huge.jpg", "\"Image Not Shown\": \"The overlay image is larger than 3840 x 2160 pixels.\""},
        {"sdcard/two.jpg", "\"Image Not Shown\": \"The overlay image's colours are in a form that cannot be shown.\""},
        {"sdcard/gone.jpg", "\"Image Not Found\": \"The overlay image was not found.\""},
        {"sdcard/outside.png", "\"Image Not Shown\": \"The overlay image could not be read.\""},
        {"sdcard/fifo.png", "\"Image Not Shown\": \"The overlay image could not be read.\""},
    };
    imageoverlay_ctrl_enable_notices(1);
    for (const row &r : rows) {
        SCOPED_TRACE(r.store_path);
        use_specified(r.store_path);
        log.clear();
        ASSERT_EQ(switch_func("image_overlay", 1), 0);
        load();
        EXPECT_TRUE(log.has(std::string("confirm_ctrl: presenting ") + r.says + "\n"));
        EXPECT_EQ(switched_on(), 0);
        EXPECT_FALSE(sysmsg_is_pending() || sysmsg_is_active());
        offer(EVENT_PUSH);
        offer(EVENT_RELEASE);
        EXPECT_FALSE(confirm_ctrl_is_presenting());
    }
    // During start-up the switch goes off as well, without a dialog.
    imageoverlay_ctrl_enable_notices(0);
    use_specified("sdcard/text.jpg");
    log.clear();
    ASSERT_EQ(switch_func("image_overlay", 1), 0);
    load();
    EXPECT_EQ(switched_on(), 0);
    EXPECT_FALSE(confirm_ctrl_is_presenting());
}

// The overlay follows the card its picture is on. Restored at start-up with
// the card out, it stays on and shows once the card is in; the card pulled
// (before or after the picture loads), the picture goes and comes back with
// the card; a card without it switches the overlay off, saying why.
// Switched on after start-up with the card out, it is refused, even with a
// file of that name in the unit's own folder where the card mounts.
TEST_F(imageoverlay_ctrl_test, TheOverlayFollowsTheCardItsPictureIsOn)
{
    use_specified();
    ASSERT_EQ(unmount_sdcard(), 0);
    ASSERT_EQ(switch_func("image_overlay", 1), 0);
    load();
    EXPECT_EQ(overlay(), nullptr);
    EXPECT_EQ(switched_on(), 1) << "waiting for the card";
    EXPECT_TRUE(log.has("imageoverlay-ctrl: waiting for the sd card\n"));
    imageoverlay_ctrl_enable_notices(1);

    ASSERT_EQ(mount_sdcard(), 0);
    EXPECT_TRUE(sysmsg_is_pending());
    load();
    EXPECT_NE(overlay(), nullptr);
    EXPECT_EQ(switched_on(), 1);

    for (const bool loaded : {true, false}) {
        SCOPED_TRACE(loaded ? "pulled while shown" : "pulled while loading");
        if (!loaded) {
            ASSERT_EQ(set("image_overlay", "image_overlay_opacity", 100), 0);
            EXPECT_TRUE(sysmsg_is_pending());
        }
        ASSERT_EQ(unmount_sdcard(), 0);
        load();
        EXPECT_EQ(overlay(), nullptr);
        EXPECT_EQ(switched_on(), 1);
        EXPECT_FALSE(confirm_ctrl_is_presenting());
        ASSERT_EQ(mount_sdcard(), 0);
        load();
        ASSERT_NE(overlay(), nullptr);
        EXPECT_EQ(switched_on(), 1);
    }
    EXPECT_EQ(left_colour() >> 24, 255u) << "the opacity set while loading";

    ASSERT_EQ(unmount_sdcard(), 0);
    std::filesystem::remove(sim_sdcard_dir(sim()) + "/a.jpg");
    log.clear();
    ASSERT_EQ(mount_sdcard(), 0);
    load();
    EXPECT_TRUE(log.has("confirm_ctrl: presenting \"Image Not Found\": \"The overlay image was not found.\"\n"));
    EXPECT_EQ(overlay(), nullptr);
    EXPECT_EQ(switched_on(), 0);
    offer(EVENT_PUSH);
    offer(EVENT_RELEASE);

    ASSERT_EQ(unmount_sdcard(), 0);
    write_unit_file("/media/sdcard/a.jpg", read_unit_file("/media/flash/images-captured/a.png"));
    log.clear();
    ASSERT_EQ(switch_func("image_overlay", 1), 0);
    load();
    EXPECT_TRUE(log.has("confirm_ctrl: presenting \"Image Not Found\": \"The overlay image was not found.\"\n"));
    EXPECT_EQ(overlay(), nullptr);
    EXPECT_EQ(switched_on(), 0);
}

// A profile load (or "Previous" after a factory reset) that switches the
// overlay on shows the most recent capture the loaded settings name, with
// no dialog claiming there is none.
TEST_F(imageoverlay_ctrl_test, ALoadedProfileShowsItsMostRecentCapture)
{
    imageoverlay_ctrl_enable_notices(1);
    imageoverlay_ctrl_set_last_path("internal/a.png");
    ASSERT_EQ(switch_func("image_overlay", 1), 0);
    load();
    ASSERT_NE(overlay(), nullptr);
    ASSERT_EQ(config_ctrl_save("/media/flash/profile.cnf"), 0);
    datareset_ctrl_reset_all();
    ASSERT_EQ(overlay(), nullptr);

    log.clear();
    ASSERT_EQ(datareset_ctrl_load_config("/media/flash/profile.cnf"), 0);
    load();
    EXPECT_NE(overlay(), nullptr);
    EXPECT_FALSE(log.has("confirm_ctrl: presenting \"No Overlay Image\": \"No images have yet been captured.\"\n"));
    EXPECT_FALSE(confirm_ctrl_is_presenting());
}

} // namespace
