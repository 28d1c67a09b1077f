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
#include "app/looks/lut_reader.h"
#include "bench_support.h"
#include "brenmar/base/platform.h"

namespace
{

void load_cube(benchmark::State &state)
{
    std::string unit = write_cube(static_cast<int>(state.range(0)));
    auto bytes = std::filesystem::file_size(root().host(unit.c_str()));
    for (auto _ : state) {
        lut_t *lut = lut_new();
        if (!lut_load_file(unit.c_str(), lut))
            state.SkipWithError("load failed");
        lut_unref(lut);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(load_cube)->Arg(33)->Arg(64)->Unit(benchmark::kMillisecond);

void lattice_build(benchmark::State &state)
{
    look_t *look = bench_look();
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

} // namespace
