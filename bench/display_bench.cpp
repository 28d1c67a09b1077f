// Per-frame costs of the display path: the OSD render of a whole screen,
// the widget core's compositing and the picture conversions.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "brenmar/base/linked_list.h"
#include "brenmar/display/composite.h"
#include "brenmar/display/imgconv.h"
#include "brenmar/display/kt9_fb.h"
#include "brenmar/display/memset32.h"
#include "brenmar/display/osdfb.h"
#include "sim/sim_platform.h"

namespace
{

// The display planes on a simulated monitor in a temporary root.
class display_fixture
{
public:
    // Builds a simulated monitor rooted in a temporary directory named after the process id,
    // installs it as the platform backend, then sets up a 1280 x 800 screen over a 1280 x 720
    // frame; ok_ records whether that set-up succeeded, so a benchmark can skip instead of
    // rendering into planes that were never made.
    display_fixture()
    {
        root_ = std::filesystem::temp_directory_path() / ("kt9-bench-" + std::to_string(getpid()));
        sim_ = std::make_unique<sim_platform>(root_.string(), sim_clock::mode::auto_advance);
        previous_ = plat_set_backend(sim_.get());
        ok_ = kt9_fb_init({1280, 800}, {1280, 720}) == 0;
    }
    // Tears down in reverse order: the framebuffer is released while the simulated backend is
    // still installed, and the earlier backend is put back before the simulator is destroyed, so
    // no backend pointer outlives its object.
    ~display_fixture()
    {
        kt9_fb_uninit();
        plat_set_backend(previous_);
        sim_.reset();
        // Passing an error_code means a failed removal is ignored instead of throwing out of a
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    bool ok() const { return ok_; }

private:
    std::filesystem::path root_;
    std::unique_ptr<sim_platform> sim_;
    // The backend that was installed before this fixture, restored on destruction.
    plat_backend *previous_ = nullptr;
    bool ok_ = false;
};

SDL_Surface *argb_surface(int w, int h, uint32_t fill)
{
    // These masks make each pixel a 0xAARRGGBB word, so 0xff101010 is opaque dark grey and 0 is
    // fully transparent black.
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000);
    memset32(s->pixels, fill, static_cast<size_t>(w) * h);
    return s;
}

void BM_OsdRenderFullScreen(benchmark::State &state)
{
    display_fixture display;
    if (!display.ok()) {
        state.SkipWithError("framebuffer init failed");
        return;
    }
    std::vector<uint32_t> surface(1280u * 800);
    // The index times 2654435761, kept to 32 bits, gives every word a different value: i = 1 gives
    // 2654435761 and i = 2 gives 5308871522 - 2^32 = 1013904226.
    for (size_t i = 0; i < surface.size(); ++i)
        surface[i] = static_cast<uint32_t>(i * 2654435761u);
    // A single dirty rectangle covering the whole screen makes every pixel render. The list holds
    // this stack rectangle's address, so the list is destroyed before the function returns.
    rect_t all{{0, 0}, {1280, 800}};
    linked_list_t *dirty = linked_list_create();
    linked_list_append(dirty, &all);
    // Arg(0) or Arg(1) is passed as both flip arguments, so the second run measures the flipped
    // render.
    const int hflip = static_cast<int>(state.range(0));
    for (auto _ : state) {
        osdfb_render(surface.data(), dirty, hflip, hflip);
        // Makes the written pixels count as observed, so the render cannot be optimised away.
        benchmark::ClobberMemory();
    }
    linked_list_destroy(dirty);
    // Counting pixels per iteration makes the report read as pixels per second.
    state.SetItemsProcessed(state.iterations() * 1280 * 800);
}
BENCHMARK(BM_OsdRenderFullScreen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Blending a full-screen layer with a mix of opaque, transparent and
// partly transparent pixels, as a dimmed menu over the picture.
void BM_CompositeBlendFullScreen(benchmark::State &state)
{
    SDL_Surface *src = argb_surface(1280, 800, 0);
    auto *p = static_cast<uint32_t *>(src->pixels);
    // The pattern repeats every three pixels: opaque, fully transparent, then half (0x80) alpha.
    for (size_t i = 0; i < 1280u * 800; ++i)
        p[i] = (i % 3 == 0) ? 0xff204060 : (i % 3 == 1) ? 0x00000000 : 0x80402010;
    SDL_Surface *dst = argb_surface(1280, 800, 0xff101010);
    for (auto _ : state) {
        comp_surface(src, dst, 0, 0, 0, 0, 1280, 800, static_cast<int>(state.range(0)), 0,
                     COMP_TYPE_PMULT_SRC_NONPMULT_DST_NONPMULT_OUT);
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
    state.SetItemsProcessed(state.iterations() * 1280 * 800);
}
BENCHMARK(BM_CompositeBlendFullScreen)->Arg(255)->Arg(128)->Unit(benchmark::kMillisecond);

void BM_CompositeStompCopyFullScreen(benchmark::State &state)
{
    SDL_Surface *src = argb_surface(1280, 800, 0xff204060);
    SDL_Surface *dst = argb_surface(1280, 800, 0);
    for (auto _ : state) {
        // An opaque source over a clear destination, with the flag after the alpha factor set and
        // every side premultiplied, unlike the blend benchmark.
        comp_surface(src, dst, 0, 0, 0, 0, 1280, 800, 255, 1, COMP_TYPE_PMULT_SRC_PMULT_DST_PMULT_OUT);
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
}
BENCHMARK(BM_CompositeStompCopyFullScreen)->Unit(benchmark::kMillisecond);

void BM_ColorDimFullScreen(benchmark::State &state)
{
    SDL_Surface *dst = argb_surface(1280, 800, 0xff808080);
    for (auto _ : state) {
        // Black at alpha 0x82 (130 of 255) over mid grey, across the whole screen.
        comp_color(0x82000000, dst, 0, 0, 1280, 800, 255, 0, 0);
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(dst);
}
BENCHMARK(BM_ColorDimFullScreen)->Unit(benchmark::kMillisecond);

std::vector<uint32_t> test_frame_720p()
{
    // Each 32-bit UYVY word holds two pixels, so 1280 x 720 / 2 = 460800 words make the frame.
    std::vector<uint32_t> frame(1280u * 720 / 2);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<uint32_t>(i * 2654435761u);
    return frame;
}

void BM_UyvyJpegToStudio709(benchmark::State &state)
{
    std::vector<uint32_t> in = test_frame_720p(), out(in.size());
    for (auto _ : state) {
        imgconv_uyvy_jpeg_to_uyvy_rec709_studio(reinterpret_cast<uint8_t *>(in.data()), 1280, 720,
                                                reinterpret_cast<uint8_t *>(out.data()));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_UyvyJpegToStudio709)->Unit(benchmark::kMillisecond);

void BM_UyvyStudio709ToJpeg(benchmark::State &state)
{
    std::vector<uint32_t> in = test_frame_720p(), out(in.size());
    for (auto _ : state) {
        imgconv_uyvy_rec709_studio_to_uyvy_jpeg(reinterpret_cast<uint8_t *>(in.data()), 1280, 720,
                                                reinterpret_cast<uint8_t *>(out.data()));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_UyvyStudio709ToJpeg)->Unit(benchmark::kMillisecond);

void BM_UyvyFlip(benchmark::State &state)
{
    std::vector<uint32_t> in = test_frame_720p(), out(in.size());
    for (auto _ : state) {
        // The width here is in words, 640 for a frame 1280 pixels wide, whereas the conversions
        // above take it in pixels.
        imgconv_uyvy_flip(out.data(), in.data(), 640, 720, 1, 1);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_UyvyFlip)->Unit(benchmark::kMillisecond);

} // namespace
