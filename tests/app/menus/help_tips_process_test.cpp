// Help tips inside kt9_app never lie over what a menu screen shows: its
// rows with their labels and values, the panel, the smart keys, the look
// status badge. The program runs with the tips off on a plain grey
// picture and is driven through every menu screen; each screen's picture
// is compared with the picture without menus, and each tip of that screen
// is laid where the menu tables put it: no pixel of a tip may fall on one
// the screen changed. Each screen is kept for review in the gallery
// directory, alone and with all its tips laid over it ("-tips").
#include <gtest/gtest.h>

#include <SDL_image.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/menus/menus.h"
#include "driven_app.h"
#include "look_files.h"
#include "sim/models/sim_panel.h"

namespace fs = std::filesystem;

namespace
{

constexpr int kPanelW = 1280, kPanelH = 800;

// A tip's picture: straight ARGB, its place on the panel.
struct tip_picture {
    std::string name;
    int x = 0, y = 0, w = 0, h = 0;
    std::vector<uint32_t> argb;
};

class help_tips_process_test : public ::testing::Test, protected driven_app
{
protected:
    // Starts the program on a unit whose configuration holds `settings`
    // beside the tips switched off.
    void start_with(const std::string &settings = "")
    {
        // A plain picture, so that whatever differs from it was drawn by the
        // menus.
        std::string grey;
        for (int i = 0; i < 1280 * 720 / 2; ++i)
            grey += std::string("\x80\x64\x80\x64", 4);
        session().write_unit_file("/tmp/grey.uyvy", grey);
        session().write_unit_file("/media/flash/kt9.cnf", "!config.format_version: v2\n"
                                                          "!config.user_tag: kt9-config-v3\n"
                                                          "opt.help_tips.on: 0\n" +
                                                              settings);
        // Two identity looks at the card's root, one with a name long enough
        // to fill the look strip along the top, and seven folders: Browse
        // then pages its second column.
        for (const char *name : {"An identity look with a name longer than the strip.cube", "Identity B.cube"})
            card_file(name, cube_text(9, 1.0));
        for (int i = 1; i <= 7; ++i)
            card_file("Folder" + std::to_string(i) + "/Look.cube", cube_text(9, 1.0));
        require(session().start({"--console", "--nofadeout", "--debug"}, {"KT9_SIM_CAMERA_SOURCE=/tmp/grey.uyvy"}),
                "the program starts");
        insert_card();
        background_ = settled(nullptr);
        last_ = background_;
    }
    void TearDown() override
    {
        if (session().running())
            stop();
    }

    // Screenshots, a step of simulated time apart, until two in a row agree
    // and differ from `previous`.
    panel_shot settled(const panel_shot *previous)
    {
        panel_shot last, shot;
        bool have = false;
        const bool ok = session().screenshot_until(
            [&](const panel_shot &s) {
                const bool same = have && s.px == last.px && (!previous || s.px != previous->px);
                last = s;
                have = true;
                return same;
            },
            &shot);
        require(ok && shot.w == kPanelW && shot.h == kPanelH, "the screen settles on a new 1280 x 800 picture");
        return shot;
    }

    const std::vector<tip_picture> &tips_of(int screen)
    {
        std::vector<tip_picture> &tips = tips_[screen];
        if (!tips.empty())
            return tips;
        for (int i = 0; i < menus_config.tip_count; ++i) {
            const menu_config_tip_t &row = menus_config.tips[i];
            if (row.screen_id != screen)
                continue;
            // "../graphics/..." from "/kt9/app".
            const std::string unit = "/kt9" + std::string(row.image_path).substr(2);
            SDL_Surface *s = IMG_Load(session().host(unit).c_str());
            require(s != nullptr, "the tip picture " + unit);
            tip_picture t{fs::path(unit).stem().string(), row.x, row.y, s->w, s->h, {}};
            SDL_LockSurface(s);
            for (int y = 0; y < s->h; ++y)
                for (int x = 0; x < s->w; ++x) {
                    const auto *p =
                        static_cast<const uint8_t *>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
                    Uint32 v = 0;
                    std::memcpy(&v, p, s->format->BytesPerPixel);
                    Uint8 r, g, b, a;
                    SDL_GetRGBA(v, s->format, &r, &g, &b, &a);
                    t.argb.push_back(uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b);
                }
            SDL_UnlockSurface(s);
            SDL_FreeSurface(s);
            tips.push_back(std::move(t));
        }
        return tips;
    }

    static bool differs(uint32_t a, uint32_t b)
    {
        for (int shift : {0, 8, 16})
            if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > 6)
                return true;
        return false;
    }

    // The screen now, checked against the tips of `screen` and kept for
    // review as tips-<name>.png and tips-<name>-tips.png.
    void check(int screen, const std::string &name)
    {
        const panel_shot shot = settled(&last_);
        last_ = shot;
        std::vector<uint32_t> laid = shot.px;
        for (const tip_picture &t : tips_of(screen)) {
            int covered = 0, first_x = -1, first_y = -1;
            for (int y = 0; y < t.h; ++y)
                for (int x = 0; x < t.w; ++x) {
                    const uint32_t argb = t.argb[size_t(y) * t.w + x];
                    const int px = t.x + x, py = t.y + y;
                    const uint32_t alpha = argb >> 24;
                    if (!alpha || px < 0 || py < 0 || px >= kPanelW || py >= kPanelH)
                        continue;
                    uint32_t &out = laid[size_t(py) * kPanelW + px];
                    uint32_t blended = 0;
                    for (int shift : {0, 8, 16})
                        blended |= (((argb >> shift & 0xff) * alpha + (out >> shift & 0xff) * (255 - alpha)) / 255)
                                   << shift;
                    out = blended;
                    if (differs(shot.at(px, py), background_.at(px, py)) && covered++ == 0) {
                        first_x = px;
                        first_y = py;
                    }
                }
            EXPECT_EQ(covered, 0) << name << ": " << t.name << " at (" << t.x << ", " << t.y << ") lies on " << covered
                                  << " drawn pixels, the first at (" << first_x << ", " << first_y << ")";
        }
        fs::create_directories(KT9_GALLERY_DIR);
        std::string error;
        const std::string base = std::string(KT9_GALLERY_DIR) + "/tips-" + name;
        EXPECT_EQ(sim_panel_write_png(base + ".png", shot.px.data(), kPanelW, kPanelH, &error), 0) << error;
        EXPECT_EQ(sim_panel_write_png(base + "-tips.png", laid.data(), kPanelW, kPanelH, &error), 0) << error;
    }

    panel_shot background_, last_;
    std::map<int, std::vector<tip_picture>> tips_;
};

// Screens: 1 smart keys, 2 smart-key editor, 3 main menu, 4 edit page,
// 5 smart-key assignment, 6 Active Filters, 8 look load.
TEST_F(help_tips_process_test, NoTipLiesOnWhatAMenuScreenShows)
{
    start_with();
    // The smart keys, their second page with its number, and the editor of
    // the second key of the left column held open.
    input("scroll-right");
    controller("smart");
    check(1, "smart");
    input("scroll-right");
    check(1, "smart-page2");
    input("scroll-left");
    input("button-2-press");
    controller("skedit");
    input("button-2-release");
    check(2, "skedit");
    input("touch-1");

    // The main menu: its top row, the Input column, its back item.
    input("release");
    controller("main_menu");
    check(3, "main-top");
    input("release");
    check(3, "main-input");
    input("scroll-left");
    check(3, "main-input-back");
    input("release");

    // The Look group's row, Browse with its paged column of card folders,
    // the looks at the card's root, one loaded in its preview, the look
    // load menu's assignment.
    input("scroll-right", 3);
    input("release");
    check(3, "main-look");
    input("release");
    check(3, "main-browse");
    input("scroll-right", 3); // Root
    input("release");
    controller("lookload_menu");
    check(8, "lookload");
    input("release");
    wait_log("sysmsg: info set: 'Loading look...'");
    message_gone();
    check(8, "lookload-preview");
    input("scroll-left"); // the preview ends, on the back item
    check(8, "lookload-back");
    input("scroll-right", 3); // "New Smart Key"
    input("release");
    check(5, "lookload-assign");
    input("release");
    input("scroll-left", 3);
    input("release"); // the main menu, on Root
    controller("main_menu", 2);

    // The waveform's edit page and its assignment.
    input("scroll-left", 4); // the column's back item
    input("release");        // the Look group's row
    input("scroll-left");    // its back item
    input("release");        // the top row, on Look
    input("scroll-left", 2); // Scopes
    input("release");        // waveform
    input("release");
    controller("edit_menu");
    check(4, "edit-waveform");
    input("scroll-right", 10); // "New Smart Key"
    input("release");
    check(5, "edit-assign");
    input("release");

    // Settings: the Firmware page with its Update page open; Active Filters
    // and its assignment.
    input("scroll-left", 10);
    input("release"); // the main menu, on waveform
    controller("main_menu", 3);
    input("scroll-left", 2);
    input("release");         // the top row, on Scopes
    input("scroll-right", 5); // Settings
    input("release");         // Active Filters
    check(3, "main-settings");
    input("scroll-right", 5); // Firmware
    input("release");
    controller("edit_menu", 2);
    input("scroll-right", 2); // Update
    input("release");
    check(4, "edit-firmware-update");
    input("scroll-right"); // the Update page's back item
    input("release");      // to Update
    input("scroll-left", 2);
    input("release"); // the main menu, on Firmware
    controller("main_menu", 4);
    input("scroll-left", 5); // Active Filters
    input("release");
    controller("activefunc");
    check(6, "activefunc");
    input("scroll-right", 10); // "New Smart Key"
    input("release");
    check(5, "activefunc-assign");
    input("release");

    // The smart keys over the look loaded above: the look status strip
    // keeps between the top keys, its icon in sight.
    input("touch-1");
    input("scroll-right");
    check(1, "smart-look");
    int icon = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 260; x < 1020; ++x) {
            const uint32_t p = last_.at(x, y);
            icon += ((p >> 8) & 0xff) > 150 && ((p >> 16) & 0xff) < 100;
        }
    EXPECT_GT(icon, 20) << "the screen look's icon between the keys";
    EXPECT_EQ(stop(), 0);
}

// With the sun hood the keys stand a page of four at their own places: the
// key of the focused "Active Filters" beside the main menu is the second
// one, low at the left.
TEST_F(help_tips_process_test, NoTipLiesOnTheSunhoodKeysBesideTheMainMenu)
{
    start_with("opt.sunhood_mode.on: 1\n");
    input("release");
    controller("main_menu");
    input("scroll-right", 6); // Settings
    input("release");         // Active Filters
    check(3, "main-sunhood");
    EXPECT_EQ(stop(), 0);
}

} // namespace
