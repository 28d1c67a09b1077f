// Image capture through the capture action: file numbering, the space and
// card checks with their dialogs, the saved picture (upright whichever way
// the panel hangs) and its overlay over the picture, scopes hidden around
// the grab, failures that leave no file, locations that try to leave their
// root, and the factory reset's deletion.
#include "app/controls/imagecapture_ctrl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/mount.h>
#include <utility>
#include <vector>

#include "app/base/tasks.h"
#include "app/catalog/comp_handlers.h"
#include "app/config/config_ctrl.h"
#include "app/controls/image_flip.h"
#include "app/controls/imageoverlay_ctrl.h"
#include "app/menu/nodebrowser_provider_fs.h"
#include "app/ui/sysmsg.h"
#include "brenmar/base/platform.h"
#include "brenmar/codec/buffer_memory.h"
#include "brenmar/display/kt9_fb.h"
#include "controls_fixture.h"
#include "flash_fixture.h"
#include "sim/models/sim_i2c.h"
#include "sim/models/sim_sdcard.h"

namespace
{

constexpr uint8_t kScopeReg = 0x41;
constexpr uint8_t kWaveformBit = 0x20;

class imagecapture_ctrl_test : public controls_fixture
{
protected:
    explicit imagecapture_ctrl_test(hw_model model = HW_MODEL_HB) : controls_fixture(model)
    {
        mount_flash(sim());
        buffer_memory_init();
        EXPECT_EQ(imagecapture_ctrl_init(), 0);
        EXPECT_EQ(imageoverlay_ctrl_init(), 0);
        start_features();
        paint_frame();
    }
    ~imagecapture_ctrl_test() override
    {
        imageoverlay_ctrl_uninit();
        imagecapture_ctrl_uninit();
        image_flip_uninit();
    }

    // The picture on the video plane: studio white on the left half,
    // studio black on the right.
    void paint_frame()
    {
        paint([](int x, int, int w, int) { return x < w / 2 ? 235 : 16; });
    }
    // A picture without colour on the video plane, its studio luma given
    // per pixel pair (x even) of a w x h frame.
    void paint(const std::function<int(int x, int y, int w, int h)> &luma)
    {
        int w = 0, h = 0;
        auto *p = static_cast<uint8_t *>(kt9_fb_current_frame(FB_VIDEO_0, &w, &h, nullptr));
        ASSERT_NE(p, nullptr);
        frame_w_ = w;
        frame_h_ = h;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; x += 2) {
                uint8_t *px = p + (static_cast<size_t>(y) * w + x) * 2;
                const auto l = static_cast<uint8_t>(luma(x, y, w, h));
                px[0] = 128, px[1] = l, px[2] = 128, px[3] = l;
            }
    }
    // The full-range grey of a saved still without colour (its blue), read
    // through the image loader; empty when it cannot be read or is not of
    // the frame's size.
    std::function<int(int x, int y)> still(const char *unit_path)
    {
        image_t *saved = image_load(unit_path);
        EXPECT_NE(saved, nullptr) << unit_path;
        if (!saved)
            return {};
        int w = 0, h = 0;
        image_info(saved, &w, &h);
        EXPECT_EQ(w, frame_w_);
        EXPECT_EQ(h, frame_h_);
        std::vector<uint32_t> px;
        const int pitch = saved->surface->pitch / 4;
        const auto *row = static_cast<const uint32_t *>(saved->surface->pixels);
        if (w == frame_w_ && h == frame_h_)
            px.assign(row, row + static_cast<size_t>(pitch) * h);
        image_delete(saved);
        if (px.empty())
            return {};
        return [px = std::move(px), pitch](int x, int y) { return static_cast<int>(px[y * pitch + x] & 0xff); };
    }
    // The capture action with the location set; runs the capture task.
    void capture(const char *location)
    {
        // The catalogue offers only the card; internal flash is set directly.
        if (std::string(location).rfind("sdcard", 0) == 0)
            ASSERT_EQ(set("image_capture", "image_capture_location", location), 0);
        else
            imagecapture_ctrl_set_location(location);
        log.clear();
        comph_image_capture_exec();
        after(1);
    }
    bool exists(const std::string &unit_path) const { return std::filesystem::exists(host(unit_path)); }
    bool logged_dialog(const std::string &title)
    {
        for (const std::string &l : log.lines())
            if (l.rfind("confirm_ctrl: presenting \"" + title + "\"", 0) == 0)
                return true;
        return false;
    }
    // Closes a dialog with its only button.
    void ok()
    {
        offer(EVENT_PUSH);
        offer(EVENT_RELEASE);
    }

    log_capture log;
    int frame_w_ = 0, frame_h_ = 0;
};

TEST_F(imagecapture_ctrl_test, NumberingFillsGapsAndTheJpegShowsTheFrame)
{
    write_unit_file("/media/flash/images-captured/Image-1.jpg", "one");
    write_unit_file("/media/flash/images-captured/Image-3.jpg", "three");
    capture("internal");
    ASSERT_TRUE(exists("/media/flash/images-captured/Image-2.jpg"));
    EXPECT_EQ(read_unit_file("/media/flash/images-captured/Image-3.jpg"), "three");
    EXPECT_FALSE(exists("/media/flash/images-captured/Image-2.jpg.tmp"));
    EXPECT_FALSE(sysmsg_is_pending() || sysmsg_is_active());
    EXPECT_EQ(config_ctrl_get_string("opt.image_overlay.last_path"), "internal/Image-2.jpg");

    const auto grey = still("/media/flash/images-captured/Image-2.jpg");
    ASSERT_TRUE(grey);
    // Studio white becomes full white, studio black full black.
    EXPECT_GE(grey(frame_w_ / 4, frame_h_ / 2), 0xf0);
    EXPECT_LE(grey(3 * frame_w_ / 4, frame_h_ / 2), 0x10);

    capture("internal");
    EXPECT_TRUE(exists("/media/flash/images-captured/Image-4.jpg"));
}

TEST_F(imagecapture_ctrl_test, RefusedWithoutSpaceOrCardOrFolder)
{
    set_usable_flash(sim(), 1048576);
    capture("internal");
    EXPECT_TRUE(log.has("imagecapture-ctrl: user space full\n"));
    EXPECT_TRUE(logged_dialog("Not Enough Space"));
    EXPECT_FALSE(exists("/media/flash/images-captured/Image-1.jpg"));
    ok();

    capture("sdcard");
    EXPECT_TRUE(logged_dialog("SD Card Unavailable") || confirm_ctrl_is_presenting());
    EXPECT_FALSE(sysmsg_is_pending());
    ok();

    // The card has no space check.
    ASSERT_TRUE(sim_sdcard_insert(sim()));
    ASSERT_EQ(plat_mount("/dev/mmcblk0p1", "/media/sdcard", "vfat", 0, nullptr), 0);
    capture("sdcard");
    EXPECT_TRUE(std::filesystem::exists(sim_sdcard_dir(sim()) + "/Image-1.jpg"));

    capture("sdcard/missing");
    EXPECT_TRUE(log.has("imagecapture-ctrl: capture directoy doesn't exist\n"));
    EXPECT_TRUE(logged_dialog("Save Location Not Found"));
    ok();
}

// The card pulled between the press and the save: the folder where it was
// mounted is the unit's own, and must not take the still, which is reported
// as not saved.
TEST_F(imagecapture_ctrl_test, ACardPulledBeforeTheSaveIsAFailedSave)
{
    ASSERT_TRUE(sim_sdcard_insert(sim()));
    ASSERT_EQ(plat_mount("/dev/mmcblk0p1", "/media/sdcard", "vfat", 0, nullptr), 0);
    ASSERT_EQ(set("image_capture", "image_capture_location", "sdcard"), 0);
    log.clear();
    comph_image_capture_exec();
    ASSERT_EQ(plat_umount("/media/sdcard"), 0);
    after(1);
    EXPECT_TRUE(log.has("confirm_ctrl: presenting \"Image Save Failed\": "
                        "\"The SD card was removed. The image was not saved.\"\n"));
    EXPECT_FALSE(exists("/media/sdcard/Image-1.jpg"));
    EXPECT_EQ(config_ctrl_get_string("opt.image_overlay.last_path"), "");
    EXPECT_FALSE(sysmsg_is_pending() || sysmsg_is_active());
}

TEST_F(imagecapture_ctrl_test, FailedSaveLeavesNoFile)
{
    // Only the temporary file can be written; the rename fails.
    std::filesystem::create_directories(host("/media/flash/images-captured/Image-1.jpg/x"));
    capture("internal");
    EXPECT_TRUE(log.has("imagecapture-ctrl: failed to save current video frame\n"));
    EXPECT_TRUE(logged_dialog("Image Save Failed"));
    EXPECT_FALSE(exists("/media/flash/images-captured/Image-1.jpg.tmp"));
    EXPECT_EQ(config_ctrl_get_string("opt.image_overlay.last_path"), "");
    EXPECT_FALSE(sysmsg_is_pending() || sysmsg_is_active());
}

// A medium that cannot take the still is named in the dialog, so that the
// user knows what to put right.
struct medium_case {
    const char *name;
    const char *location;
    bool card_read_only;
    const char *full_dir; // nullptr: space enough
    const char *text;
};

class imagecapture_medium_test : public imagecapture_ctrl_test, public ::testing::WithParamInterface<medium_case>
{
};

TEST_P(imagecapture_medium_test, AFailedSaveNamesTheMediumsState)
{
    const medium_case &c = GetParam();
    if (std::string(c.location) == "sdcard") {
        ASSERT_TRUE(sim_sdcard_insert(sim()));
        ASSERT_EQ(plat_mount("/dev/mmcblk0p1", "/media/sdcard", "vfat", c.card_read_only ? MS_RDONLY : 0, nullptr), 0);
    }
    if (c.full_dir)
        sim().set_free_space(c.full_dir, 1000);
    capture(c.location);
    EXPECT_TRUE(log.has("imagecapture-ctrl: failed to save current video frame\n"));
    EXPECT_TRUE(log.has(std::string("confirm_ctrl: presenting \"Image Save Failed\": \"") + c.text + "\"\n")) << c.text;
    const std::string dir = std::string(c.location) == "sdcard" ? "/media/sdcard" : "/media/flash/images-captured";
    EXPECT_FALSE(exists(dir + "/Image-1.jpg"));
    EXPECT_FALSE(exists(dir + "/Image-1.jpg.tmp"));
    EXPECT_EQ(config_ctrl_get_string("opt.image_overlay.last_path"), "");
    EXPECT_FALSE(sysmsg_is_pending() || sysmsg_is_active());
}

const medium_case kMediumCases[] = {
    {"CardFull", "sdcard", false, "/media/sdcard", "The SD card is full. The image was not saved."},
    {"CardReadOnly", "sdcard", true, nullptr, "The SD card is read-only. The image was not saved."},
    // Above the space the check before the capture asks for, and yet too
    // little for the file.
    {"InternalFull", "internal", false, "/media/flash", "The internal flash is full. The image was not saved."},
};

INSTANTIATE_TEST_SUITE_P(Media, imagecapture_medium_test, ::testing::ValuesIn(kMediumCases),
                         [](const ::testing::TestParamInfo<medium_case> &i) { return std::string(i.param.name); });

// Once the capture is over, the still is on the medium: a power cut at
// once keeps the picture, its name and the folders it lies in. The first
// still goes into the folder the start made on a flash without it; on the
// card, into a folder the user made in the location browser.
TEST_F(imagecapture_ctrl_test, ASavedStillSurvivesAPowerCut)
{
    capture("internal");
    ASSERT_TRUE(exists("/media/flash/images-captured/Image-1.jpg"));
    EXPECT_TRUE(sim().durable("/media/flash/images-captured/Image-1.jpg"));

    ASSERT_TRUE(sim_sdcard_insert(sim()));
    ASSERT_EQ(plat_mount("/dev/mmcblk0p1", "/media/sdcard", "vfat", 0, nullptr), 0);
    capture("sdcard");
    ASSERT_TRUE(exists("/media/sdcard/Image-1.jpg"));
    EXPECT_TRUE(sim().durable("/media/sdcard/Image-1.jpg"));

    nodebrowser_provider_t *card = nodebrowser_provider_fs_new("SD Card", "sdcard", "/media/sdcard", nullptr);
    ASSERT_NE(card, nullptr);
    int error = 0;
    EXPECT_EQ(card->create_container(card, "Day", &error), 0);
    nodebrowser_provider_fs_free(card);
    capture("sdcard/Day");
    ASSERT_TRUE(exists("/media/sdcard/Day/Image-1.jpg"));
    EXPECT_TRUE(sim().durable("/media/sdcard/Day/Image-1.jpg"));
}

TEST_F(imagecapture_ctrl_test, HidingScopesTakesTheWaveformOffForTheGrab)
{
    ASSERT_EQ(set("waveform", "waveform_size", "small"), 0);
    ASSERT_EQ(switch_func("waveform", 1), 0);
    ASSERT_NE(fpga().reg(kScopeReg) & kWaveformBit, 0);
    ASSERT_EQ(set("image_capture", "image_capture_hide_scopes", 1), 0);
    sim_i2c_get_adapter(sim())->clear_log();
    capture("internal");
    // The waveform bit of every write of the scope register.
    std::vector<int> seen;
    for (const std::string &w : sim_i2c_get_adapter(sim())->log_text(0x50))
        if (w.rfind("W 50: 41 ", 0) == 0 && w.size() == 11)
            seen.push_back((std::stoi(w.substr(9), nullptr, 16) & kWaveformBit) != 0);
    ASSERT_FALSE(seen.empty());
    EXPECT_NE(std::find(seen.begin(), seen.end(), 0), seen.end()) << "hidden for the grab";
    EXPECT_EQ(seen.back(), 1) << "and back after it";
    EXPECT_NE(fpga().reg(kScopeReg) & kWaveformBit, 0);
}

TEST_F(imagecapture_ctrl_test, LocationsStayInsideTheirRoot)
{
    struct row {
        const char *store_path;
        const char *path; // nullptr: refused
    };
    const row rows[] = {
        {"internal", "/media/flash/images-captured"},
        {"internal/set1", "/media/flash/images-captured/set1"},
        {"sdcard", "/media/sdcard"},
        {"sdcard/DCIM/day2", "/media/sdcard/DCIM/day2"},
        {"sdcard/../../etc", nullptr},
        {"sdcard/a/../../x", nullptr},
        {"sdcard/./x", nullptr},
        {"sdcard//x", nullptr},
        {"sdcard/", nullptr},
        {"sdcardX", nullptr},
        {"internalfoo/x", nullptr},
        {"usb/x", nullptr},
        {"", nullptr},
    };
    for (const row &r : rows) {
        char buffer[4096] = "unchanged";
        const int rc = imagecapture_ctrl_get_path(r.store_path, buffer, sizeof(buffer));
        if (r.path) {
            EXPECT_EQ(rc, 0) << r.store_path;
            EXPECT_STREQ(buffer, r.path);
        } else {
            EXPECT_EQ(rc, -1) << r.store_path;
        }
    }
    char small[8];
    EXPECT_EQ(imagecapture_ctrl_get_path("sdcard/x", small, sizeof(small)), -1);
    EXPECT_EQ(imagecapture_ctrl_get_path(("sdcard/" + std::string(4090, 'a')).c_str(), nullptr, 0), -1);
}

// SB and HB panels hang upside down in the housing: the frame sent to
// them is turned by 180 degrees, so that the person in front of the panel
// sees the picture upright, as on an OLED unit whose frame is not turned.
// A still shows that upright picture on every unit.
class imagecapture_mount_test : public imagecapture_ctrl_test, public ::testing::WithParamInterface<hw_model>
{
protected:
    imagecapture_mount_test() : imagecapture_ctrl_test(GetParam()) {}
    // The picture seen: studio grey with a white block in its top left
    // quarter; painted as the panel receives it.
    void paint_seen_picture()
    {
        const bool turned = GetParam() != HW_MODEL_OLED;
        paint([turned](int x, int y, int w, int h) {
            const int seen_x = turned ? w - 1 - x : x, seen_y = turned ? h - 1 - y : y;
            return seen_x < w / 4 && seen_y < h / 4 ? 235 : 126;
        });
    }
};

TEST_P(imagecapture_mount_test, TheStillIsUprightOnEveryPanel)
{
    image_flip_check_hw_model();
    ASSERT_NO_FATAL_FAILURE(paint_seen_picture());
    capture("internal");
    const auto grey = still("/media/flash/images-captured/Image-1.jpg");
    ASSERT_TRUE(grey);
    const int w = frame_w_, h = frame_h_;
    // Full-range white in the top left corner, grey (126 studio: about
    // 128 full range) in the three others.
    EXPECT_GE(grey(w / 8, h / 8), 0xf0);
    for (auto [x, y] : {std::pair{w - w / 8, h / 8}, {w / 8, h - h / 8}, {w - w / 8, h - h / 8}})
        EXPECT_NEAR(grey(x, y), 128, 8) << x << "," << y;
}

// The overlay of the most recent still lies over the picture it was taken
// of: the person in front of the panel sees both with the block at the top
// left, whichever way the panel hangs. With no flip chosen, the composed
// screen is what that person sees (the display's turn for a panel hanging
// upside down is the panel's own turn undone).
TEST_P(imagecapture_mount_test, TheOverlayOfTheStillLiesOverThePicture)
{
    image_flip_check_hw_model();
    image_flip_start();
    ASSERT_NO_FATAL_FAILURE(paint_seen_picture());
    capture("internal");
    ASSERT_EQ(switch_func("image_overlay", 1), 0);
    after(1);
    int sw = 0, sh = 0;
    widgets_get_screen_size(&sw, &sh);
    const int w = frame_w_, h = frame_h_, left = (sw - w) / 2, top = (sh - h) / 2;
    redraw();
    // The overlay's blue as composed (straight ARGB): the white block
    // against the grey of the rest.
    auto blue = [&](int x, int y) { return static_cast<int>(pixel(left + x, top + y) & 0xff); };
    EXPECT_GE(blue(w / 8, h / 8), 0xf0);
    for (auto [x, y] : {std::pair{w - w / 8, h / 8}, {w / 8, h - h / 8}, {w - w / 8, h - h / 8}})
        EXPECT_NEAR(blue(x, y), 128, 8) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Panels, imagecapture_mount_test, ::testing::Values(HW_MODEL_SB, HW_MODEL_HB, HW_MODEL_OLED),
                         [](const ::testing::TestParamInfo<hw_model> &i) {
                             return std::string(i.param == HW_MODEL_SB ? "SB" : i.param == HW_MODEL_HB ? "HB" : "OLED");
                         });

TEST_F(imagecapture_ctrl_test, DeleteAllRemovesOnlyCapturedImages)
{
    for (const char *name : {"Image-1.jpg", "Image-7.jpg", "notes.txt", "Image-2.png", ".Image-3.jpg", "photo.jpg"})
        write_unit_file(std::string("/media/flash/images-captured/") + name, "x");
    write_unit_file("/media/sdcard/Image-1.jpg", "card");
    imagecapture_ctrl_delete_all();
    for (const char *gone : {"Image-1.jpg", "Image-7.jpg"})
        EXPECT_FALSE(exists(std::string("/media/flash/images-captured/") + gone)) << gone;
    for (const char *kept : {"notes.txt", "Image-2.png", ".Image-3.jpg", "photo.jpg"})
        EXPECT_TRUE(exists(std::string("/media/flash/images-captured/") + kept)) << kept;
    EXPECT_TRUE(exists("/media/sdcard/Image-1.jpg"));
}

} // namespace
