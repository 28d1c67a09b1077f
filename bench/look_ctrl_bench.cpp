// A look edit as the look editor makes it: the edited look put into the
// screen slot of look control, until the colour-LUT controller has built
// and sent the screen LUT from it.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "app/color/fpga_clut_ctrl.h"
#include "app/color/look_ctrl.h"
#include "app/config/config_ctrl.h"
#include "app/features/compctrl.h"
#include "bench_support.h"
#include "brenmar/devices/fpga.h"

namespace
{

int set_prop(const comp_prop_t *, const comp_prop_val_t *) { return 0; }
int set_func(const comp_func_t *, int) { return 0; }

void look_edit(benchmark::State &state)
{
    static const compctrl_def_t kNoCatalogue = {nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0};
    static const compctrl_handlers_t kHandlers = {set_prop, set_func, nullptr, nullptr};
    root();
    plat_mount("/dev/mtdblock0", "/media/flash", "yaffs2", 0, nullptr);
    std::filesystem::create_directories(root().host("/media/flash/looks"));
    // The menus' benchmarks may have set up the configuration and the
    // feature model for the run already; what this one sets up, it ends.
    const bool own_config = config_ctrl_init("/media/flash/kt9.cnf") == 0;
    const bool own_features = compctrl_init(&kNoCatalogue, &kHandlers) == 0;
    if (fpga_init() != 0 || fpga_clut_ctrl_init() != 0 || look_ctrl_init() != 0) {
        state.SkipWithError("no FPGA");
        return;
    }
    fpga_clut_ctrl_wait_idle();
    look_t *edited = bench_look();
    auto *grade = static_cast<look_gradenode_t *>(static_cast<look_node_t *>(edited->nodes->tail->data)->payload);
    int i = 0;
    for (auto _ : state) {
        grade->saturation = 10 + i++ % 2;
        look_ctrl_set_look(LOOK_TARGET_SCREEN, edited);
        fpga_clut_ctrl_wait_idle();
    }
    look_destroy(edited);
    look_ctrl_uninit();
    fpga_clut_ctrl_uninit();
    fpga_uninit();
    if (own_features)
        compctrl_uninit();
    if (own_config)
        config_ctrl_uninit();
}
BENCHMARK(look_edit)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
