// The simulated FPGA's screen path: what the matrix, the screen LUT and the
// bypass mask it was sent do to a picture, and the model under the two
// threads that share the unit's bus.
#include "sim/models/sim_fpga_screen.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "app/color/lut_bypass_mask.h"
#include "brenmar/devices/fpga.h"
#include "brenmar/display/cmat.h"
#include "fpga_fixture.h"
#include "sim/models/sim_camera.h"
#include "sim/sim_platform.h"

namespace
{

using rgb_fn = std::function<std::array<double, 3>(double b, double g, double r)>;

// A screen LUT in the FPGA's wire format: 9 x 9 x 9 points at 0, 32 ...
// 256 code values, blue fastest, three 12-bit fields of 1/8 code value plus
// 4, in a little-endian bit stream.
std::vector<uint8_t> wire_lut(const rgb_fn &f)
{
    std::vector<uint8_t> out(3281, 0);
    size_t bit = 0;
    for (int r = 0; r < 9; ++r)
        for (int g = 0; g < 9; ++g)
            for (int b = 0; b < 9; ++b)
                for (double v : f(32.0 * b, 32.0 * g, 32.0 * r)) {
                    const unsigned field = static_cast<unsigned>(static_cast<int>(v * 8 + 4)) & 0xfff;
                    for (int i = 0; i < 12; ++i, ++bit)
                        if (field >> i & 1)
                            out[bit / 8] |= static_cast<uint8_t>(1 << (bit % 8));
                }
    return out;
}

const rgb_fn kIdentity = [](double b, double g, double r) { return std::array<double, 3>{b, g, r}; };
const rgb_fn kBlueOnly = [](double b, double, double) { return std::array<double, 3>{b, 0, 0}; };
const rgb_fn kHalf = [](double b, double g, double r) { return std::array<double, 3>{b / 2, g / 2, r / 2}; };
const rgb_fn kInvert = [](double b, double g, double r) { return std::array<double, 3>{255 - b, 255 - g, 255 - r}; };

std::vector<uint8_t> packed(const cmat_t &m)
{
    std::vector<uint8_t> bytes(CMAT_PACKED_SIZE);
    cmat_pack(&m, bytes.data());
    return bytes;
}

std::array<int, 3> mapped(const sim_fpga_screen &s, int y, int cb, int cr, bool bypassed = false)
{
    int out[3];
    s.map(y, cb, cr, bypassed, out);
    return {out[0], out[1], out[2]};
}

// The left half of the screen bypassed, as the split view asks for it.
std::vector<uint8_t> split_mask()
{
    lut_bypass_mask_set_width(1280);
    const rect_t left{{0, 0}, {640, 800}};
    lut_bypass_mask_add_rect(&left);
    std::vector<uint8_t> mask(4608);
    lut_bypass_mask_render(mask.data(), mask.size());
    return mask;
}

std::vector<uint8_t> grey_frame(int w, int h, int y)
{
    std::vector<uint8_t> frame(static_cast<size_t>(w) * h * 2);
    for (size_t i = 0; i < frame.size(); i += 2) {
        frame[i] = 128;
        frame[i + 1] = static_cast<uint8_t>(y);
    }
    return frame;
}

// The studio-range colours of 75 % bars, black and white.
const std::array<int, 3> kColours[] = {{180, 128, 128}, {168, 44, 136}, {145, 147, 44}, {133, 63, 52},  {63, 193, 204},
                                       {51, 109, 212},  {28, 212, 120}, {16, 128, 128}, {235, 128, 128}};

TEST(sim_fpga_screen, AnUnchangingScreenPathGivesThePictureBack)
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
        for (const auto &yuv : kColours)
            EXPECT_EQ(mapped(c.screen, yuv[0], yuv[1], yuv[2], c.bypassed), yuv) << yuv[0] << "," << yuv[1];
    }
}

TEST(sim_fpga_screen, TheLutColoursThePicture)
{
    struct {
        const char *what;
        rgb_fn lut;
        std::array<int, 3> in, out;
    } cases[] = {
        // White through blue only: BT.709 blue.
        {"blue only", kBlueOnly, {235, 128, 128}, {32, 240, 118}},
        {"blue only keeps black", kBlueOnly, {16, 128, 128}, {16, 128, 128}},
        // Grey levels halved: 180 is 190.96 of 255, half of it shows as 98.
        {"half", kHalf, {180, 128, 128}, {98, 128, 128}},
        // Between lattice points: a straight line is followed exactly.
        {"inverted grey", kInvert, {100, 128, 128}, {151, 128, 128}},
        {"inverted black", kInvert, {16, 128, 128}, {235, 128, 128}},
        // Beyond the lattice's end (256.0) the LUT holds its last value.
        {"super-white clamps", kIdentity, {250, 128, 128}, {236, 128, 128}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        sim_fpga_screen screen({}, wire_lut(c.lut), false, {});
        EXPECT_EQ(mapped(screen, c.in[0], c.in[1], c.in[2]), c.out);
    }
    // The matrix stage comes first: contrast 0 makes everything black.
    cmat_t black;
    cmat_build_screen(&black, 65536, 0, 65536, 0);
    sim_fpga_screen dark(packed(black), wire_lut(kIdentity), false, {});
    for (const auto &yuv : kColours)
        EXPECT_EQ(mapped(dark, yuv[0], yuv[1], yuv[2]), (std::array<int, 3>{16, 128, 128}));
}

TEST(sim_fpga_screen, TheBypassMaskLeavesItsRegionsAlone)
{
    const std::vector<uint8_t> mask = split_mask();
    sim_fpga_screen screen({}, wire_lut(kHalf), true, mask);
    EXPECT_TRUE(screen.bypassed_at(0, 0));
    EXPECT_TRUE(screen.bypassed_at(639, 799));
    EXPECT_FALSE(screen.bypassed_at(640, 0));
    EXPECT_FALSE(screen.bypassed_at(1279, 400));

    // 720p sits at lines 40 to 759 of the screen; a pair at the split edge
    // shares its chroma, so only luma is compared there.
    std::vector<uint8_t> frame = grey_frame(1280, 720, 180);
    screen.apply(frame.data(), 1280, 720, 1280 * 2);
    auto luma = [&](int x, int y) { return frame[(static_cast<size_t>(y) * 1280 + x) * 2 + 1]; };
    for (int y : {0, 359, 719}) {
        EXPECT_EQ(luma(0, y), 180);
        EXPECT_EQ(luma(639, y), 180);
        EXPECT_EQ(luma(640, y), 98); // (180 - 16) / 2 + 16
        EXPECT_EQ(luma(1279, y), 98);
    }

    // Off, the same mask changes nothing; a mask of half a load marks only
    // the runs it holds.
    sim_fpga_screen off({}, wire_lut(kHalf), false, mask);
    EXPECT_FALSE(off.bypassed_at(0, 0));
    sim_fpga_screen partial({}, wire_lut(kHalf), true, std::vector<uint8_t>(mask.begin(), mask.begin() + 3));
    EXPECT_TRUE(partial.bypassed_at(639, 0));
    EXPECT_FALSE(partial.bypassed_at(0, 1));
}

const std::array<int, 3> kHalfGrey = {98, 128, 128};

class sim_fpga_screen_path : public fpga_sim_test
{
};

TEST_F(sim_fpga_screen_path, TheScreenFollowsWhatTheFpgaWasSent)
{
    EXPECT_TRUE(fpga_->screen()->passes_unchanged());
    const std::vector<uint8_t> half = wire_lut(kHalf), blue = wire_lut(kBlueOnly);
    ASSERT_EQ(fpga_set_clut(FPGA_LUT_SCREEN_PRIMARY, half.data(), 3281), 0);
    EXPECT_EQ(mapped(*fpga_->screen(), 180, 128, 128), kHalfGrey);
    // Other LUTs do not reach the screen.
    ASSERT_EQ(fpga_set_clut(FPGA_LUT_OUTPUT_PRIMARY, blue.data(), 3281), 0);
    ASSERT_EQ(fpga_set_clut(FPGA_LUT_SCREEN_SECONDARY, blue.data(), 3281), 0);
    EXPECT_EQ(mapped(*fpga_->screen(), 180, 128, 128), kHalfGrey);

    // While a new LUT arrives the screen keeps the last whole one.
    ASSERT_EQ(fpga_set_clut(FPGA_LUT_SCREEN_PRIMARY, blue.data(), 2048), 0);
    EXPECT_EQ(mapped(*fpga_->screen(), 180, 128, 128), kHalfGrey);
    ASSERT_EQ(fpga_set_clut(FPGA_LUT_SCREEN_PRIMARY, blue.data(), 3281), 0);
    EXPECT_EQ(mapped(*fpga_->screen(), 235, 128, 128), (std::array<int, 3>{32, 240, 118}));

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

// The camera paints a frame by copying lines of a pattern it keeps turned
// and coloured: every frame must still be the plain picture moved, turned
// by the flip and coloured by the screen path as it stands, with or
// without a mask, and a still picture must follow every change of its
// file, the LUT and the flip.
TEST_F(sim_fpga_screen_path, FramesAreThePlainPictureMovedTurnedAndColoured)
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
        f = turned(std::move(f), flip);
        fpga_->screen()->apply(f.data(), w, h, line);
        return f;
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
        std::vector<uint8_t> f = turned(std::vector<uint8_t>(file.begin(), file.end()), flip);
        fpga_->screen()->apply(f.data(), w, h, line);
        return f;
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
        std::vector<uint8_t> frame = grey_frame(64, 36, 180);
        for (int i = 0; i < 200; ++i) {
            // Unchanged, halved or inverted, never a mixture.
            const int y = mapped(*fpga_->screen(), 180, 128, 128)[0];
            if (y != 180 && y != 98 && y != 71)
                failed = true;
            fpga_->screen()->apply(frame.data(), 64, 36, 128);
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
