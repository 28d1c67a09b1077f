// The colour-LUT controller's pass, the simulated panel colouring the
// picture with what the pass sent, and the simulated FPGA's tools on the
// camera picture.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "app/color/clut.h"
#include "app/color/fpga_clut_ctrl.h"
#include "app/color/lut_bypass_mask.h"
#include "bench_support.h"
#include "brenmar/devices/fpga.h"
#include "brenmar/display/cmat.h"
#include "screen_lut.h"
#include "sim/models/sim_fpga.h"
#include "sim/models/sim_panel.h"
#include "sim/sim_dma.h"
#include "sim/sim_platform.h"

namespace
{

// The split view's mask: the left half of the screen without the LUT, or
// the right half.
std::vector<uint8_t> split_mask(bool left) { return screen_bypass_mask({{{left ? 0 : 640, 0}, {640, 800}}}); }

// Everything changes at once: the three looks, a picture adjustment and the
// bypass mask; the time until all of it has been built and sent to the
// simulated FPGA. The looks' requests may be served in one pass or two.
void clut_pass(benchmark::State &state)
{
    root();
    if (fpga_init() != 0 || fpga_clut_ctrl_init() != 0) {
        state.SkipWithError("no FPGA");
        return;
    }
    fpga_clut_ctrl_wait_idle();
    look_t *look = bench_look();
    const std::vector<uint8_t> masks[2] = {split_mask(true), split_mask(false)};
    int i = 0;
    for (auto _ : state) {
        fpga_clut_set_look(FPGA_LUT_SCREEN_PRIMARY, look);
        fpga_clut_set_look(FPGA_LUT_SCREEN_SECONDARY, look);
        fpga_clut_set_look(FPGA_LUT_OUTPUT_PRIMARY, look);
        fpga_clut_set_contrast(40 + i % 2);
        fpga_clut_set_lut_bypass(1, masks[i % 2].data(), FPGA_CLUT_BYPASS_MASK_BYTES);
        fpga_clut_ctrl_wait_idle();
        ++i;
    }
    look_destroy(look);
    fpga_clut_ctrl_uninit();
    fpga_uninit();
}
BENCHMARK(clut_pass)->Unit(benchmark::kMillisecond)->UseRealTime();

// The arithmetic of a full pass alone, as it runs under the request lock:
// three lattices of the look with the screen chain, and the matrix.
void clut_pass_arithmetic(benchmark::State &state)
{
    look_t *look = bench_look();
    const bench_screen_chain chain(look, 1);
    uint8_t out[3][CLUT_LATTICE_BYTES];
    cmat_t m;
    for (auto _ : state) {
        for (auto &lut : out)
            clut_lattice_build(chain.steps, lut, CLUT_LATTICE_SIZE);
        cmat_build_screen(&m, 60000, 70000, 80000, 1000);
        benchmark::DoNotOptimize(out);
        benchmark::DoNotOptimize(m);
    }
    look_destroy(look);
}
BENCHMARK(clut_pass_arithmetic)->Unit(benchmark::kMillisecond);

// A 1280 x 720 UYVY picture: 0 the camera's 75 % bars, 1 a picture with a
// different colour in nearly every pixel pair (the worst case).
std::vector<uint8_t> picture(int kind)
{
    if (kind == 0)
        return camera_bars_frame(1280, 720);
    std::vector<uint8_t> frame(1280 * 720 * 2);
    for (int y = 0; y < 720; ++y)
        for (int p = 0; p < 640; ++p) {
            uint8_t *pair = &frame[(static_cast<size_t>(y) * 640 + p) * 4];
            pair[0] = static_cast<uint8_t>(16 + (p * 7 + y) % 225);
            pair[1] = static_cast<uint8_t>(16 + (p + y * 3) % 220);
            pair[2] = static_cast<uint8_t>(16 + (y * 5 + p / 3) % 225);
            pair[3] = static_cast<uint8_t>(16 + (p + y * 3 + 1) % 220);
        }
    return frame;
}

// The panel's work on each frame once a look is loaded: the composer
// converting the 720-line picture through the FPGA's screen path (matrix,
// screen LUT, trilinear) with the split view's mask, turned as a panel that
// hangs upside down. moving 1: the picture moves, so every line is
// converted again; 0: nothing changed since the last frame.
void sim_screen_frame(benchmark::State &state)
{
    look_t *look = bench_look();
    const bench_screen_chain chain(look, 0);
    std::vector<uint8_t> lut(CLUT_LATTICE_BYTES), matrix(CMAT_PACKED_SIZE);
    clut_lattice_build(chain.steps, lut.data(), CLUT_LATTICE_SIZE);
    look_destroy(look);
    cmat_t m;
    cmat_build_screen(&m, 70000, 60000, 80000, 0);
    cmat_pack(&m, matrix.data());
    const auto screen = std::make_shared<const sim_fpga_screen>(matrix, lut, true, split_mask(true));

    // Two frames, the second the first moved by a pixel pair.
    const std::vector<uint8_t> source = picture(static_cast<int>(state.range(0)));
    std::vector<uint8_t> frames(2 * source.size());
    std::memcpy(frames.data(), source.data(), source.size());
    for (size_t line = 0; line < 720; ++line) {
        const uint8_t *from = &source[line * 2560];
        uint8_t *to = &frames[source.size() + line * 2560];
        std::memcpy(to, from + 4, 2556);
        std::memcpy(to + 2556, from, 4);
    }
    sim_panel_planes planes;
    sim_panel_plane &video = planes.fb[1];
    video.mem = frames.data();
    video.capacity = frames.size();
    video.var.xres = video.var.xres_virtual = 1280;
    video.var.yres = 720;
    video.var.yres_virtual = 1440;
    video.var.bits_per_pixel = 16;
    video.y = 40;
    planes.screen = screen;
    sim_panel_composer composer(1280, 800);
    const bool moving = state.range(1) != 0;
    int frame = 0;
    for (auto _ : state) {
        if (moving) {
            frame ^= 1;
            video.var.yoffset = static_cast<uint32_t>(frame * 720);
        }
        {
            std::lock_guard<std::mutex> d(sim_dma_lock());
            composer.take(planes);
        }
        composer.compose(true);
        benchmark::DoNotOptimize(composer.frame().data());
    }
}
BENCHMARK(sim_screen_frame)
    ->ArgNames({"picture", "moving"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond);

// The simulated FPGA's work on each camera frame on its way to the capture
// port (sim_fpga::video_path): the flip of a panel that hangs upside down,
// and zebra 1, focus assist, false colour, the aspect and safe-area guides
// and the full-width waveform, which the FPGA draws upright on the turned
// picture.
void sim_tools_frame(benchmark::State &state)
{
    root();
    const std::shared_ptr<sim_fpga> fpga = sim_fpga_get(root().sim());
    if (!fpga || fpga_init() != 0) {
        state.SkipWithError("no FPGA");
        return;
    }
    fpga->reset();
    fpga_image_flip(1, 1);
    fpga_zebra1_lower(90);
    fpga_zebra1_upper(109);
    fpga_zebra1(1);
    fpga_focus_assist_custom_threshold(55);
    fpga_focus_assist_color(255, 0, 0);
    fpga_focus_assist(1);
    fpga_enable_false_color_arri(1);
    fpga_aspect_ratio(1);
    fpga_aspect_style(1);
    fpga_enable_aspect(1);
    fpga_safe_setting(3);
    fpga_enable_safe(1);
    fpga_waveform(1);

    const std::vector<uint8_t> source = picture(static_cast<int>(state.range(0)));
    std::vector<uint8_t> frame(source.size());
    uint64_t frame_number = 0;
    for (auto _ : state) {
        std::memcpy(frame.data(), source.data(), source.size());
        fpga->video_path(frame.data(), 1280, 720, 1280 * 2, frame_number++, 1920);
        benchmark::DoNotOptimize(frame.data());
    }
    fpga->reset();
    fpga_uninit();
}
BENCHMARK(sim_tools_frame)->ArgName("picture")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
