// kt9_app on the simulator as a person sees it: the picture between the
// letterbox bars, the development-mode dialog and the terminal message,
// proved by panel screenshots taken over the control channel.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app_session.h"
#include "sim_fixture.h"

namespace fs = std::filesystem;

namespace
{

constexpr int kPanelW = 1280, kPanelH = 800;

struct panel_picture {
    std::vector<uint32_t> px; // 0x00RRGGBB
    uint32_t at(int x, int y) const { return px[size_t(y) * kPanelW + x]; }
    // Pixels of the rectangle within `tolerance` of `rgb` in every channel.
    int count(int x0, int y0, int x1, int y1, uint32_t rgb, int tolerance = 24) const
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                uint32_t p = at(x, y);
                bool near = true;
                for (int shift = 0; shift < 24; shift += 8)
                    near = near && std::abs(int((p >> shift) & 0xff) - int((rgb >> shift) & 0xff)) <= tolerance;
                n += near;
            }
        return n;
    }
};

bool read_png(const std::string &path, panel_picture *out)
{
    SDL_Surface *s = IMG_Load(path.c_str());
    if (!s)
        return false;
    SDL_PixelFormat f{};
    f.BitsPerPixel = 32;
    f.BytesPerPixel = 4;
    f.Rmask = 0x00ff0000;
    f.Gmask = 0x0000ff00;
    f.Bmask = 0x000000ff;
    f.Rshift = 16;
    f.Gshift = 8;
    f.alpha = 255;
    SDL_Surface *c = SDL_ConvertSurface(s, &f, SDL_SWSURFACE);
    SDL_FreeSurface(s);
    if (!c || c->w != kPanelW || c->h != kPanelH) {
        if (c)
            SDL_FreeSurface(c);
        return false;
    }
    out->px.resize(size_t(kPanelW) * kPanelH);
    for (int y = 0; y < kPanelH; ++y)
        memcpy(&out->px[size_t(y) * kPanelW], static_cast<uint8_t *>(c->pixels) + y * c->pitch, kPanelW * 4);
    SDL_FreeSurface(c);
    for (uint32_t &p : out->px)
        p &= 0x00ffffff;
    return true;
}

class gui_process_test : public ::testing::Test
{
protected:
    std::string root() const { return dir_.path() + "/root"; }

    void sim_file(const std::string &name, const std::string &content)
    {
        fs::create_directories(root() + "/.sim");
        std::ofstream(root() + "/.sim/" + name) << content;
    }

    void start(std::vector<std::string> args)
    {
        args.insert(args.begin(), KT9_APP_PATH);
        app_ = std::make_unique<child_process>(args, std::vector<std::string>{"KT9_SIM_ROOT=" + root()});
        ASSERT_TRUE(app_->wait_for_path(root() + "/tmp/kt9-event"));
    }

    void control(const std::string &line) { ASSERT_TRUE(fifo_write(root() + "/.sim/control", line + "\n")); }

    void event(const std::string &name) { ASSERT_TRUE(fifo_write(root() + "/tmp/kt9-event", name + "\n")); }

    // Takes panel screenshots until `ok` holds for one (the program draws
    // in its own time); false after about 20 s.
    bool screen_until(const std::function<bool(const panel_picture &)> &ok, panel_picture *last)
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = "/tmp/shot" + std::to_string(shots_++) + ".png";
            control("screenshot " + name);
            std::string host = root() + name;
            for (int i = 0; i < 100 && !fs::exists(host); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (read_png(host, last) && ok(*last))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        return false;
    }

    temp_dir dir_;
    std::unique_ptr<child_process> app_;
    int shots_ = 0;
};

bool bars_and_picture(const panel_picture &p)
{
    // Black bars of 40 lines at the top and bottom, the camera's picture
    // (never all black) between them.
    return p.count(0, 0, kPanelW, 40, 0) == kPanelW * 40 && p.count(0, 760, kPanelW, 800, 0) == kPanelW * 40 &&
           p.count(0, 40, kPanelW, 760, 0, 8) < kPanelW * 720 / 2;
}

TEST_F(gui_process_test, ThePictureShowsBetweenTheLetterboxBars)
{
    start({});
    panel_picture shot;
    EXPECT_TRUE(screen_until(bars_and_picture, &shot));
    event("exit");
    process_result r = app_->finish();
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(gui_process_test, DevelopmentModeDialogIsDismissedByTheWheel)
{
    start({"--dev"});
    // The dialog: its green "Dismiss" button in the middle of the screen.
    auto dialog = [](const panel_picture &p) { return p.count(400, 250, 880, 560, 0x20a200, 8) > 1000; };
    panel_picture shot;
    ASSERT_TRUE(screen_until(dialog, &shot));
    control("wheel push");
    control("wheel release");
    EXPECT_TRUE(screen_until([&](const panel_picture &p) { return !dialog(p) && bars_and_picture(p); }, &shot));
    event("exit");
    process_result r = app_->finish();
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(gui_process_test, WithoutTheMSP430TheTerminalMessageShowsAndExitStillWorks)
{
    sim_file("msp430.conf", "present 0\n");
    start({"--console"});
    // "Oops." in red at the bottom of the screen, over the dimmed picture.
    // Without the MSP430 the panel type cannot be read, so nothing turns the
    // display for the SB panel, which hangs upside down: the line is seen
    // turned over at the top.
    auto oops = [](const panel_picture &p) { return p.count(0, 40, kPanelW, 150, 0xff0000, 40) > 100; };
    panel_picture shot;
    EXPECT_TRUE(screen_until(oops, &shot));
    event("exit");
    process_result r = app_->finish();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("MSP430 init failed\n"), std::string::npos) << "errors go to standard error";
    EXPECT_NE(r.out.find("sysmsg: terminal set\n"), std::string::npos);
    EXPECT_NE(r.out.find("KT9 app all done\n"), std::string::npos);
}

TEST_F(gui_process_test, RecoveryNoticeForAnImageEngineInRecoveryMode)
{
    sim_file("fpga.conf", "golden 1\n");
    start({});
    auto dialog = [](const panel_picture &p) { return p.count(400, 250, 880, 560, 0x20a200, 8) > 1000; };
    panel_picture shot;
    EXPECT_TRUE(screen_until(dialog, &shot));
    event("exit");
    process_result r = app_->finish();
    EXPECT_EQ(r.status, 0) << r.err;
}

} // namespace
