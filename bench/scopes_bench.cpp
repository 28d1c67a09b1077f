// The software scopes: each scope's compute of one 1280 x 720 UYVY frame
// at its full-screen size and highest resolution, over its graticule; and
// the hand-off of a frame from the video transfer thread to the overlay
// thread.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/scopes/overlays.h"
#include "app/scopes/overlays_lumahistogram.h"
#include "app/scopes/overlays_waveform.h"
#include "app/scopes/overlays_ycbcrparade.h"
#include "app/scopes/overlays_ycbcrvectorscope.h"
#include "bench_support.h"
#include "brenmar/base/platform.h"
#include "brenmar/display/kt9_fb.h"
#include "sim/sim_platform.h"

namespace
{

constexpr int kW = 1280, kH = 720;

// A simulator root holding the generated graphics, as the unit's file
// system does, for the scopes' backgrounds.
class scope_bench_root
{
public:
    scope_bench_root()
        : root_((std::filesystem::temp_directory_path() / "kt9-bench-scopes").string()),
          sim_(std::make_unique<sim_platform>(root_, sim_clock::mode::auto_advance))
    {
        previous_ = plat_set_backend(sim_.get());
        plat_chdir("/kt9/app");
    }
    ~scope_bench_root()
    {
        plat_set_backend(previous_);
        sim_.reset();
        std::filesystem::remove_all(root_);
    }

private:
    std::string root_;
    std::unique_ptr<sim_platform> sim_;
    plat_backend *previous_ = nullptr;
};

void run_compute(benchmark::State &state, const overlay_scope_t &scope, int (*init)(), void (*uninit)(),
                 void (*settings)())
{
    scope_bench_root root;
    if (init() != 0) {
        state.SkipWithError("no background");
        return;
    }
    if (settings)
        settings();
    if (scope.configure(OVERLAY_SIZE_FULL_SCREEN, {kW, kH}, 1, 0, 0, 0, 50) != 0) {
        state.SkipWithError("configure");
        return;
    }
    rect_size_t plane{0, 0};
    int zoom = 0, expand = 0;
    scope.dimensions(&plane, &zoom, &expand);
    std::vector<uint32_t> buffer(static_cast<size_t>(plane.w) * plane.h / 2);
    const std::vector<uint8_t> frame = camera_like_frame(kW, kH);
    for (auto _ : state) {
        scope.compute(frame.data(), buffer.data());
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] = kW * kH;
    uninit();
}

void BM_WaveformCompute(benchmark::State &state)
{
    // "highest": a column per pixel for luminance, per word for Cb.
    static int style;
    style = static_cast<int>(state.range(0));
    run_compute(state, overlays_waveform, waveform_init, waveform_uninit, [] {
        waveform_set_resolution(3);
        waveform_set_style(style);
    });
}
BENCHMARK(BM_WaveformCompute)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_HistogramCompute(benchmark::State &state)
{
    run_compute(state, overlays_lumahistogram, lumahistogram_init, lumahistogram_uninit, nullptr);
}
BENCHMARK(BM_HistogramCompute)->Unit(benchmark::kMillisecond);

void BM_ParadeCompute(benchmark::State &state)
{
    run_compute(state, overlays_ycbcrparade, ycbcrparade_init, ycbcrparade_uninit, nullptr);
}
BENCHMARK(BM_ParadeCompute)->Unit(benchmark::kMillisecond);

void BM_VectorscopeCompute(benchmark::State &state)
{
    run_compute(state, overlays_ycbcrvectorscope, ycbcrvectorscope_init, ycbcrvectorscope_uninit, nullptr);
}
BENCHMARK(BM_VectorscopeCompute)->Unit(benchmark::kMillisecond);

// What the video transfer thread spends handing a frame over: with the
// overlay thread stopped (0) or running a full-screen vectorscope (1).
void BM_OverlayFrameHandoff(benchmark::State &state)
{
    scope_bench_root root;
    kt9_fb_init({1280, 800}, {kW, kH});
    overlays_init();
    if (state.range(0)) {
        overlays_set_size(OVERLAY_VECTORSCOPE, OVERLAY_SIZE_FULL_SCREEN);
        overlays_show(OVERLAY_VECTORSCOPE);
    }
    int index = 0;
    for (auto _ : state) {
        overlays_set_frame(index);
        index = index == 5 ? 0 : index + 1;
    }
    overlays_uninit();
    kt9_fb_uninit();
}
BENCHMARK(BM_OverlayFrameHandoff)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
