// Looks: reading LUT text files, building the FPGA lattice, sampling a look
// and exporting it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/color/clut.h"
#include "app/looks/look.h"
#include "app/looks/lookstore_ctrl.h"
#include "app/looks/lut_reader.h"
#include "bench_support.h"
#include "brenmar/base/platform.h"

namespace
{

// Each iteration loads the cube file that write_cube made for the argument (33 or 64) into a new
// LUT, and reports throughput as the file's bytes.
void load_cube(benchmark::State &state)
{
    std::string unit = write_cube(static_cast<int>(state.range(0)));
    // The size is read through the host path, because `unit` is the platform path that
    // lut_load_file opens.
    auto bytes = std::filesystem::file_size(root().host(unit.c_str()));
    for (auto _ : state) {
        lut_t *lut = lut_new();
        if (!lut_load_file(unit.c_str(), lut))
            state.SkipWithError("load failed");
        // The LUT is unreferenced in every iteration, whether or not it loaded.
        lut_unref(lut);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(load_cube)->Arg(33)->Arg(64)->Unit(benchmark::kMillisecond);

void lattice_build(benchmark::State &state)
{
    look_t *look = bench_look();
    // The screen chain is built once, outside the timed loop, so only the lattice arithmetic is
    // measured.
    const bench_screen_chain chain(look, 1);
    uint8_t out[CLUT_LATTICE_BYTES];
    for (auto _ : state) {
        clut_lattice_build(chain.steps, out, CLUT_LATTICE_SIZE);
        benchmark::DoNotOptimize(out);
    }
    look_destroy(look);
}
BENCHMARK(lattice_build)->Unit(benchmark::kMicrosecond);

void sample_look(benchmark::State &state)
{
    look_t *look = bench_look();
    // Each iteration samples the look at 33 points per axis and drops the LUT at once.
    for (auto _ : state)
        lut_unref(lut_from_look(look, 33));
    look_destroy(look);
}
BENCHMARK(sample_look)->Unit(benchmark::kMillisecond);

void export_layout_1(benchmark::State &state)
{
    look_t *look = bench_look();
    for (auto _ : state)
        if (look_export(look, "/media/flash/luts/export.cube", 1) != 0)
            state.SkipWithError("export failed");
    look_destroy(look);
}
BENCHMARK(export_layout_1)->Unit(benchmark::kMillisecond);

// The one-time conversion of stored LUTs at start-up, for a list of one
// name over and over: the time per entry stays flat from 50 to 200
// entries when the free names are found without listing the store again.
void stored_luts_same_name(benchmark::State &state)
{
    const int entries = static_cast<int>(state.range(0));
    // Copies into the flash's stores need it mounted, with room.
    sim_platform &sim = root().sim();
    plat_mount("/dev/mtdblock0", "/media/flash", "yaffs2", 0, nullptr);
    sim.set_filesystem_space("/media/flash", 1, uint64_t{4} << 30, uint64_t{2} << 30);
    const std::string stored = root().host("/media/flash/luts/stored");
    const std::string copied = root().host("/media/flash/looks/copied");
    std::string list;
    // Every entry names the same file, so the conversion has to find a free name for each copy.
    // With 2 entries the list holds luts.1.name, luts.1.path, luts.2.name and luts.2.path.
    for (int i = 1; i <= entries; i++)
        list += "luts." + std::to_string(i) + ".name: 'a.cube'\nluts." + std::to_string(i) + ".path: 'a.cube'\n";
    for (auto _ : state) {
        // The reset is not timed. Removing the copies and rewriting both files lets every
        // iteration convert the full list from scratch.
        state.PauseTiming();
        std::filesystem::remove_all(copied);
        std::filesystem::create_directories(stored);
        std::FILE *f = std::fopen((stored + "/a.cube").c_str(), "w");
        std::fputs("LUT_3D_SIZE 9\n", f);
        std::fclose(f);
        f = std::fopen((stored + "/stored-luts.cfg").c_str(), "w");
        std::fputs(list.c_str(), f);
        std::fclose(f);
        state.ResumeTiming();
        // A conversion counts as done only when init succeeds and stored-luts.cfg no longer
        // exists.
        if (lookstore_ctrl_init() != 0 || std::filesystem::exists(stored + "/stored-luts.cfg"))
            state.SkipWithError("conversion failed");
        lookstore_ctrl_uninit();
    }
    plat_umount("/media/flash");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * entries);
}
BENCHMARK(stored_luts_same_name)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

} // namespace
