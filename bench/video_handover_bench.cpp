// One hand-over of the video transfer thread: dequeue a captured frame, pan
// the picture plane to it, requeue the frame shown before. The camera's
// filling of the frame is not counted.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/video/videoin.h"
#include "brenmar/base/platform.h"
#include "brenmar/display/kt9_fb.h"
#include "sim/models/sim_camera.h"
#include "sim/sim_platform.h"

namespace
{

void BM_VideoFrameHandover(benchmark::State &state)
{
    std::string root = (std::filesystem::temp_directory_path() / "kt9-bench-video").string();
    auto sim = std::make_unique<sim_platform>(root, sim_clock::mode::manual);
    plat_backend *previous = plat_set_backend(sim.get());
    auto camera = std::dynamic_pointer_cast<sim_camera>(sim->find_device(sim_camera::kPath));
    kt9_fb_init({1280, 800}, {1280, 720});
    int size = 0, w = 0, h = 0, bpp = 0;
    auto *base = static_cast<uint8_t *>(kt9_fb_memory(FB_VIDEO_0, &size, &w, &h, &bpp));
    void *frames[3];
    for (int i = 0; i < 3; ++i)
        frames[i] = base + static_cast<size_t>(i) * w * h * 2;
    int fd = videoin_open("FPGA", w, h, 1, 0, frames, 3);
    int previous_index = -1;
    for (auto _ : state) {
        state.PauseTiming();
        camera->produce_frame();
        state.ResumeTiming();
        unsigned index = 0;
        if (videoin_get_frame(fd, &index, nullptr, nullptr) != 0) {
            state.SkipWithError("no frame");
            break;
        }
        kt9_fb_frame_pan(FB_VIDEO_0, static_cast<int>(index));
        if (previous_index >= 0)
            videoin_put_frame(fd, previous_index);
        previous_index = static_cast<int>(index);
    }
    videoin_close(fd);
    kt9_fb_uninit();
    plat_set_backend(previous);
    sim.reset();
    std::filesystem::remove_all(root);
}
// The camera's painting of each frame, outside the timing, costs a
// thousand times the hand-over; left to find its own iteration count the
// benchmark ran for minutes. A fixed count gives a steady figure in seconds.
BENCHMARK(BM_VideoFrameHandover)->Iterations(200)->Unit(benchmark::kMicrosecond);

} // namespace
