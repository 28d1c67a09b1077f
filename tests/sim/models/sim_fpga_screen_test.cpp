// The simulated FPGA's screen path: what the matrix, the screen LUT and the
// bypass mask it was sent make of a picture on its way to the panel, that
// none of it reaches the capture port, and the model under the two threads
// that share the unit's bus.
#include "sim/models/sim_fpga_screen.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "app/color/lut_bypass_mask.h"
#include "brenmar/devices/fpga.h"
#include "brenmar/display/cmat.h"
#include "fpga_fixture.h"
#include "screen_lut.h"
#include "sim/models/sim_camera.h"
#include "sim/sim_platform.h"

namespace
{

using rgb_fn = screen_rgb_fn;

std::vector<uint8_t> wire_lut(const rgb_fn &f) { return screen_wire_lut(f); }

const rgb_fn kIdentity = screen_identity;
const rgb_fn kBlueOnly = [](double b, double, double) { return std::array<double, 3>{b, 0, 0}; };
const rgb_fn kHalf = [](double b, double g, double r) { return std::array<double, 3>{b / 2, g / 2, r / 2}; };
const rgb_fn kInvert = [](double b, double g, double r) { return std::array<double, 3>{255 - b, 255 - g, 255 - r}; };

std::vector<uint8_t> packed(const cmat_t &m)
{
    std::vector<uint8_t> bytes(CMAT_PACKED_SIZE);
    cmat_pack(&m, bytes.data());
    return bytes;
}

std::array<int, 3> channels(uint32_t p)
{
    return {static_cast<int>(p >> 16), static_cast<int>(p >> 8 & 0xff), static_cast<int>(p & 0xff)};
}

std::array<int, 3> mapped(const sim_fpga_screen &s, int y, int cb, int cr, bool bypassed = false)
{
    return channels(s.rgb(y, cb, cr, bypassed));
}

// The left half of the screen bypassed, as the split view asks for it.
std::vector<uint8_t> split_mask() { return screen_bypass_mask({{{0, 0}, {640, 800}}}); }

std::vector<uint8_t> grey_frame(int w, int h, int y)
{
    std::vector<uint8_t> frame(static_cast<size_t>(w) * h * 2);
    for (size_t i = 0; i < frame.size(); i += 2) {
        frame[i] = 128;
        frame[i + 1] = static_cast<uint8_t>(y);
    }
    return frame;
}

// The studio-range colours of 75 % bars, black and white, and the RGB they
// stand for.
const struct {
    std::array<int, 3> yuv, rgb;
} kColours[] = {
    {{180, 128, 128}, {191, 191, 191}}, {{168, 44, 136}, {191, 191, 0}}, {{145, 147, 44}, {0, 191, 191}},
    {{133, 63, 52}, {0, 191, 0}},       {{63, 193, 204}, {191, 0, 191}}, {{51, 109, 212}, {191, 0, 0}},
    {{28, 212, 120}, {0, 0, 191}},      {{16, 128, 128}, {0, 0, 0}},     {{235, 128, 128}, {255, 255, 255}},
};

// Within one code value: the studio-range colours are rounded themselves.
bool within_a_code(const std::array<int, 3> &a, const std::array<int, 3> &b)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > 1)
            return false;
    return true;
}

// 75 % grey (190.96) halved.
const std::array<int, 3> kHalfGrey = {95, 95, 95};

TEST(sim_fpga_screen, WithoutAGradeThePanelGetsTheBt709Colours)
{
    EXPECT_TRUE(sim_fpga_screen().passes_unchanged());
    struct {
        const char *what;
        sim_fpga_screen screen;
        bool bypassed;
    } cases[] = {
        {"identity LUT, built-in conversion", sim_fpga_screen({}, wire_lut(kIdentity), false, {}), false},
        {"the application's BT.709 matrix", sim_fpga_screen(packed(CMAT_YCBCR709_TO_RGB), {}, false, {}), false},
        {"both", sim_fpga_screen(packed(CMAT_YCBCR709_TO_RGB), wire_lut(kIdentity), false, {}), false},
        {"a LUT bypassed", sim_fpga_screen({}, wire_lut(kBlueOnly), false, {}), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.screen.passes_unchanged());
        for (const auto &colour : kColours) {
            const auto &yuv = colour.yuv;
            const std::array<int, 3> rgb = mapped(c.screen, yuv[0], yuv[1], yuv[2], c.bypassed);
            EXPECT_TRUE(within_a_code(rgb, colour.rgb))
                << yuv[0] << "," << yuv[1] << "," << yuv[2] << " gave " << rgb[0] << "," << rgb[1] << "," << rgb[2];
        }
    }
}

TEST(sim_fpga_screen, TheLutColoursThePicture)
{
    struct {
        const char *what;
        rgb_fn lut;
        std::array<int, 3> in, out;
    } cases[] = {
        {"blue only", kBlueOnly, {235, 128, 128}, {0, 0, 255}},
        {"blue only keeps black", kBlueOnly, {16, 128, 128}, {0, 0, 0}},
        // Grey levels halved: 180 is 190.96 of 255, half of it 95.48
        // (each within a code: the studio-range input is rounded itself).
        {"half", kHalf, {180, 128, 128}, {95, 95, 95}},
        // Between lattice points a straight line is followed exactly: 100
        // is 97.81, inverted 157.19.
        {"inverted grey", kInvert, {100, 128, 128}, {157, 157, 157}},
        {"inverted black", kInvert, {16, 128, 128}, {255, 255, 255}},
        // Beyond the lattice's end (256.0) the LUT holds its last value:
        // 250 is 272.5, half of 256 is 128 (not 136).
        {"super-white holds", kHalf, {250, 128, 128}, {128, 128, 128}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        sim_fpga_screen screen({}, wire_lut(c.lut), false, {});
        const std::array<int, 3> rgb = mapped(screen, c.in[0], c.in[1], c.in[2]);
        EXPECT_TRUE(within_a_code(rgb, c.out)) << rgb[0] << "," << rgb[1] << "," << rgb[2];
    }
    // The matrix stage comes first: contrast 0 makes everything black.
    cmat_t black;
    cmat_build_screen(&black, 65536, 0, 65536, 0);
    sim_fpga_screen dark(packed(black), wire_lut(kIdentity), false, {});
    for (const auto &colour : kColours)
        EXPECT_EQ(mapped(dark, colour.yuv[0], colour.yuv[1], colour.yuv[2]), (std::array<int, 3>{0, 0, 0}));
}

TEST(sim_fpga_screen, TheBypassMaskLeavesItsRegionsAlone)
{
    const std::vector<uint8_t> mask = split_mask();
    sim_fpga_screen screen({}, wire_lut(kHalf), true, mask);
    EXPECT_TRUE(screen.bypassed_at(0, 0));
    EXPECT_TRUE(screen.bypassed_at(639, 799));
    EXPECT_FALSE(screen.bypassed_at(640, 0));
    EXPECT_FALSE(screen.bypassed_at(1279, 400));

    EXPECT_FALSE(screen.same_everywhere());
    // A row as the panel composer reads it, and a grey line with and
    // without the LUT.
    for (int y : {0, 399, 799}) {
        const uint8_t *row = screen.bypass_row(y);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row[0], 1);
        EXPECT_EQ(row[639], 1);
        EXPECT_EQ(row[640], 0);
        EXPECT_EQ(row[1279], 0);
    }
    EXPECT_EQ(screen.bypass_row(800), nullptr);
    const std::vector<uint8_t> grey = grey_frame(6, 1, 180);
    uint32_t graded[6], plain[6];
    screen.line_rgb(grey.data(), grey.size(), 6, false, graded);
    screen.line_rgb(grey.data(), grey.size(), 6, true, plain);
    for (int x = 0; x < 6; ++x) {
        EXPECT_TRUE(within_a_code(channels(graded[x]), kHalfGrey)) << x;
        EXPECT_EQ(plain[x], 0xbfbfbfu) << x; // 191
    }
    // A line cut short by the end of its bytes shows black past them.
    screen.line_rgb(grey.data(), 8, 6, true, plain);
    EXPECT_EQ(plain[3], 0xbfbfbfu);
    EXPECT_EQ(plain[4], 0u);
    EXPECT_EQ(plain[5], 0u);

    // Off, the same mask changes nothing; a mask of half a load marks only
    // the runs it holds.
    sim_fpga_screen off({}, wire_lut(kHalf), false, mask);
    EXPECT_FALSE(off.bypassed_at(0, 0));
    EXPECT_TRUE(off.same_everywhere());
    EXPECT_EQ(off.bypass_row(0), nullptr);
    sim_fpga_screen partial({}, wire_lut(kHalf), true, std::vector<uint8_t>(mask.begin(), mask.begin() + 3));
    EXPECT_TRUE(partial.bypassed_at(639, 0));
    EXPECT_FALSE(partial.bypassed_at(0, 1));
    EXPECT_NE(partial.bypass_row(0), nullptr);
    EXPECT_EQ(partial.bypass_row(1), nullptr);
    // A mask without a region: the path is the same everywhere.
    EXPECT_TRUE(sim_fpga_screen({}, wire_lut(kHalf), true, screen_bypass_mask({})).same_everywhere());
}

class sim_fpga_screen_path : public fpga_sim_test
{
};

TEST_F(sim_fpga_screen_path, TheScreenFollowsWhatTheFpgaWasSent)
{
    EXPECT_TRUE(fpga_->screen()->passes_unchanged());
    const std::vector<uint8_t> half = wire_lut(kHalf), blue = wire_lut(kBlueOnly);
    ASSERT_EQ(fpga_set_clut(FPGA_LUT_SCREEN_PRIMARY, half.data(), 3281), 0);
    EXPECT_TRUE(within_a_code(mapped(*fpga_->screen(), 180, 128, 128), kHalfGrey));
    // Other LUTs do not reach the screen.
    ASSERT_EQ(fpga_set_clut(FPGA_LUT_OUTPUT_PRIMARY, blue.data(), 3281), 0);
    ASSERT_EQ(fpga_set_clut(FPGA_LUT_SCREEN_SECONDARY, blue.data(), 3281), 0);
    EXPECT_TRUE(within_a_code(mapped(*fpga_->screen(), 180, 128, 128), kHalfGrey));

    // While a new LUT arrives the screen keeps the last whole one.
    ASSERT_EQ(fpga_set_clut(FPGA_LUT_SCREEN_PRIMARY, blue.data(), 2048), 0);
    EXPECT_TRUE(within_a_code(mapped(*fpga_->screen(), 180, 128, 128), kHalfGrey));
    ASSERT_EQ(fpga_set_clut(FPGA_LUT_SCREEN_PRIMARY, blue.data(), 3281), 0);
    EXPECT_EQ(mapped(*fpga_->screen(), 235, 128, 128), (std::array<int, 3>{0, 0, 255}));

    // The bypass shows the mask slot in use.
    const std::vector<uint8_t> mask = split_mask();
    ASSERT_EQ(fpga_select_lut_bypass(0, 0, 1), 0);
    ASSERT_EQ(fpga_load_lut_bypass(mask.data(), 4608), 0);
    EXPECT_FALSE(fpga_->screen()->bypassed_at(0, 0));
    ASSERT_EQ(fpga_select_lut_bypass(1, 0, 0), 0);
    EXPECT_FALSE(fpga_->screen()->bypassed_at(0, 0)); // slot 0 is empty
    ASSERT_EQ(fpga_select_lut_bypass(1, 1, 0), 0);
    EXPECT_TRUE(fpga_->screen()->bypassed_at(0, 0));

    // A reset of the FPGA forgets it all.
    fpga_->reset();
    EXPECT_TRUE(fpga_->screen()->passes_unchanged());
}

// The flip register turns the picture on its way to the capture port once
// the driver latches it; colours stay with their pixels.
TEST_F(sim_fpga_screen_path, TheLatchedFlipTurnsThePictureOnItsWayIn)
{
    auto camera = std::dynamic_pointer_cast<sim_camera>(sim().find_device(sim_camera::kPath));
    ASSERT_NE(camera, nullptr);
    const int w = static_cast<int>(camera->get_status().fmt.width),
              h = static_cast<int>(camera->get_status().fmt.height);
    ASSERT_GT(w, 2);
    // The bars of frame 0 differ left to right, and the bright band lies at
    // the top: neither direction is symmetric.
    const std::vector<uint8_t> upright = camera->picture(0);
    auto luma = [&](const std::vector<uint8_t> &f, int x, int y) {
        return f[static_cast<size_t>(y) * w * 2 + static_cast<size_t>(x / 2) * 4 + ((x & 1) ? 3 : 1)];
    };
    auto chroma = [&](const std::vector<uint8_t> &f, int x, int y, int which) {
        return f[static_cast<size_t>(y) * w * 2 + static_cast<size_t>(x / 2) * 4 + (which ? 2 : 0)];
    };
    ASSERT_NE(luma(upright, 0, 0), luma(upright, w - 1, 0));
    ASSERT_NE(luma(upright, 0, 0), luma(upright, 0, h - 1));
    const struct {
        int h, v;
    } flips[] = {{1, 0}, {0, 1}, {1, 1}, {0, 0}};
    for (const auto &f : flips) {
        ASSERT_EQ(fpga_image_flip(f.h, f.v), 0);
        const std::vector<uint8_t> seen = camera->picture(0);
        int wrong = 0;
        for (int y = 0; y < h; y += 7)
            for (int x = 0; x < w; x += 3) {
                const int sx = f.h ? w - 1 - x : x, sy = f.v ? h - 1 - y : y;
                wrong += luma(seen, x, y) != luma(upright, sx, sy) ||
                         chroma(seen, x, y, 0) != chroma(upright, sx, sy, 0) ||
                         chroma(seen, x, y, 1) != chroma(upright, sx, sy, 1);
            }
        EXPECT_EQ(wrong, 0) << "h " << f.h << " v " << f.v;
    }
    // A reset of the FPGA brings the picture back upright.
    ASSERT_EQ(fpga_image_flip(1, 1), 0);
    fpga_->reset();
    EXPECT_EQ(camera->picture(0), upright);
}

// The camera paints a frame by copying lines of a pattern it keeps turned:
// every frame must still be the plain picture moved and turned by the flip,
// whatever the screen path holds (the panel's colour correction, a look, a
// split mask), and a still picture must follow every change of its file and
// the flip.
TEST_F(sim_fpga_screen_path, FramesAreThePlainPictureMovedAndTurnedWhateverTheScreenPath)
{
    auto camera = std::dynamic_pointer_cast<sim_camera>(sim().find_device(sim_camera::kPath));
    ASSERT_NE(camera, nullptr);
    const int w = static_cast<int>(camera->get_status().fmt.width),
              h = static_cast<int>(camera->get_status().fmt.height);
    const int pairs = w / 2;
    const size_t line = static_cast<size_t>(w) * 2;
    // Frame 0 as painted: the bright band over its first h / 16 lines.
    const std::vector<uint8_t> first = camera->picture(0);
    const std::vector<uint8_t> band(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(line));
    const std::vector<uint8_t> plain(first.end() - static_cast<std::ptrdiff_t>(line), first.end());
    ASSERT_NE(band, plain);
    auto turned = [&](std::vector<uint8_t> f, int flip) {
        for (int y = 0; y < h; ++y)
            for (int a = 0, b = pairs - 1; (flip & 1) && a < b; ++a, --b)
                for (int i = 0; i < 4; ++i)
                    std::swap(f[y * line + 4 * a + i], f[y * line + 4 * b + i]);
        for (int y = 0; (flip & 1) && y < h; ++y)
            for (int p = 0; p < pairs; ++p)
                std::swap(f[y * line + 4 * p + 1], f[y * line + 4 * p + 3]);
        for (int y = 0; (flip & 2) && y < h / 2; ++y)
            std::swap_ranges(f.begin() + static_cast<std::ptrdiff_t>(y * line),
                             f.begin() + static_cast<std::ptrdiff_t>((y + 1) * line),
                             f.begin() + static_cast<std::ptrdiff_t>((h - 1 - y) * line));
        return f;
    };
    // Frame n: 2n pairs to the left, the band 4n lines down.
    auto expected = [&](uint64_t n, int flip) {
        std::vector<uint8_t> f(line * static_cast<size_t>(h));
        const int shift = static_cast<int>(n * 2 % static_cast<uint64_t>(pairs));
        const int top = static_cast<int>(n * 4 % static_cast<uint64_t>(h));
        for (int y = 0; y < h; ++y) {
            const std::vector<uint8_t> &src = y >= top && y < top + h / 16 ? band : plain;
            for (int p = 0; p < pairs; ++p)
                std::memcpy(&f[y * line + 4 * static_cast<size_t>(p)],
                            &src[4 * static_cast<size_t>((p + shift) % pairs)], 4);
        }
        return turned(std::move(f), flip);
    };

    const std::vector<uint8_t> invert = wire_lut(kInvert);
    const std::vector<uint8_t> mask = split_mask();
    const struct {
        bool lut, mask;
    } screens[] = {{false, false}, {true, false}, {true, true}};
    for (const auto &s : screens) {
        if (s.lut) {
            ASSERT_EQ(fpga_set_clut(FPGA_LUT_SCREEN_PRIMARY, invert.data(), 3281), 0);
        }
        if (s.mask) {
            ASSERT_EQ(fpga_load_lut_bypass(mask.data(), 4608), 0);
            ASSERT_EQ(fpga_select_lut_bypass(1, 0, 1), 0);
        }
        for (int flip = 0; flip < 4; ++flip) {
            ASSERT_EQ(fpga_image_flip(flip & 1, flip >> 1), 0);
            for (uint64_t n : {0u, 1u, 90u, 175u, 641u})
                EXPECT_EQ(camera->picture(n), expected(n, flip))
                    << "lut " << s.lut << " mask " << s.mask << " flip " << flip << " frame " << n;
        }
    }

    // A still picture of noise, then the same name with other contents.
    std::string noise(line * static_cast<size_t>(h), '\0');
    uint32_t seed = 1;
    for (char &c : noise)
        c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
    auto still = [&](const std::string &file, int flip) {
        return turned(std::vector<uint8_t>(file.begin(), file.end()), flip);
    };
    write_unit_file("/tmp/noise.uyvy", noise);
    ASSERT_TRUE(camera->set_source("/tmp/noise.uyvy"));
    EXPECT_EQ(camera->picture(0), still(noise, 3));
    EXPECT_EQ(camera->picture(5), still(noise, 3)) << "a still picture stands still";
    ASSERT_EQ(fpga_image_flip(1, 0), 0);
    EXPECT_EQ(camera->picture(0), still(noise, 1));
    ASSERT_EQ(fpga_select_lut_bypass(0, 0, 0), 0);
    EXPECT_EQ(camera->picture(0), still(noise, 1));
    const std::vector<uint8_t> half = wire_lut(kHalf);
    ASSERT_EQ(fpga_set_clut(FPGA_LUT_SCREEN_PRIMARY, half.data(), 3281), 0);
    EXPECT_EQ(camera->picture(0), still(noise, 1));
    std::reverse(noise.begin(), noise.end());
    write_unit_file("/tmp/noise.uyvy", noise);
    ASSERT_TRUE(camera->set_source("/tmp/noise.uyvy"));
    EXPECT_EQ(camera->picture(0), still(noise, 1));
}

// The colour-LUT thread streams tables while the main thread changes
// register fields and the camera reads the screen: nothing of one reaches
// the other.
TEST_F(sim_fpga_screen_path, SharedByThreadsAsTheBusIs)
{
    const std::vector<uint8_t> luts[2] = {wire_lut(kHalf), wire_lut(kInvert)};
    std::atomic<bool> failed{false};
    std::thread streamer([&] {
        for (int i = 0; i < 200; ++i) {
            if (fpga_set_clut(FPGA_LUT_SCREEN_PRIMARY, luts[i % 2].data(), 3281) != 0 ||
                fpga_select_lut_bypass(i % 2, 0, 1) != 0)
                failed = true;
        }
    });
    std::thread camera([&] {
        const std::vector<uint8_t> grey = grey_frame(64, 1, 180);
        std::vector<uint32_t> line(64);
        for (int i = 0; i < 200; ++i) {
            // Unchanged, halved or inverted, never a mixture.
            const std::shared_ptr<const sim_fpga_screen> screen = fpga_->screen();
            const int r = mapped(*screen, 180, 128, 128)[0];
            if (std::abs(r - 191) > 1 && std::abs(r - 95) > 1 && std::abs(r - 64) > 1)
                failed = true;
            screen->line_rgb(grey.data(), grey.size(), 64, false, line.data());
            if (static_cast<int>(line[63] >> 16) != r)
                failed = true;
        }
    });
    for (int i = 0; i < 200; ++i) {
        if (fpga_enable_peaking(i % 2) != 0 || fpga_zebra1(1) != 0)
            failed = true;
    }
    streamer.join();
    camera.join();
    EXPECT_FALSE(failed);
    EXPECT_EQ(fpga_->lut(0), luts[1]);
    EXPECT_EQ(fpga_->reg(0x09) & 0x80, 0x80); // peaking: the last write was on
    EXPECT_EQ(fpga_->reg(0x41) & 0x01, 0x01);
    EXPECT_EQ(fpga_->reg(0xd9), 0x03); // on, loading slot 1
}

} // namespace
