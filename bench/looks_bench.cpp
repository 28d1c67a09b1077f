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
#include "brenmar/base/platform.h"
#include "sim/sim_platform.h"

namespace
{

// A simulated monitor in a temporary root for the whole run.
class bench_root
{
public:
    bench_root()
    {
        char tmpl[] = "/tmp/kt9-bench-XXXXXX";
        dir_ = mkdtemp(tmpl);
        sim_ = std::make_unique<sim_platform>(dir_);
        previous_ = plat_set_backend(sim_.get());
        std::filesystem::create_directories(sim_->host_of("/media/flash/luts"));
    }
    ~bench_root()
    {
        plat_set_backend(previous_);
        sim_.reset();
        std::filesystem::remove_all(dir_);
    }
    std::string host(const char *unit) { return sim_->host_of(unit); }

private:
    std::string dir_;
    std::unique_ptr<sim_platform> sim_;
    plat_backend *previous_ = nullptr;
};

bench_root &root()
{
    static bench_root r;
    return r;
}

// A .cube of N points with values in 0..1, as grading tools write them.
std::string write_cube(int n)
{
    std::string unit = "/media/flash/luts/bench-" + std::to_string(n) + ".cube";
    std::FILE *f = std::fopen(root().host(unit.c_str()).c_str(), "w");
    std::fprintf(f, "TITLE \"bench\"\n# comment\nLUT_3D_SIZE %d\n", n);
    for (int b = 0; b < n; b++)
        for (int g = 0; g < n; g++)
            for (int r = 0; r < n; r++)
                std::fprintf(f, "%.6f %.6f %.6f\n", r / double(n - 1), g * g / double((n - 1) * (n - 1)),
                             1.0 - b / double(n - 1));
    std::fclose(f);
    return unit;
}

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

// One 33-point LUT node and four grade nodes.
look_t *bench_look()
{
    look_t *look = look_new();
    lut_t *lut = lut_new();
    lut_load_file(write_cube(33).c_str(), lut);
    look_node_t *node = look_node_new(LOOK_NODE_LOOK);
    look_looknode_t *l = look_looknode_new();
    look_looknode_set_lut(l, lut);
    lut_unref(lut);
    node->payload = l;
    node->enabled = 1;
    linked_list_append(look->nodes, node);
    for (int i = 0; i < 4; i++) {
        look_node_t *g = look_node_new(LOOK_NODE_GRADE);
        auto *p = look_gradenode_new();
        p->shadows = {30 * i, 20, 5};
        p->midtones = {90 + 30 * i, 10, 10 - i};
        p->highlights = {200, 15, -5};
        p->overall = {0, 5, 0};
        p->saturation = 10 * i;
        g->payload = p;
        g->enabled = 1;
        linked_list_append(look->nodes, g);
    }
    return look;
}

void lattice_build(benchmark::State &state)
{
    look_t *look = bench_look();
    int32_t gains[3] = {65536, 65536, 65536}, levels[2] = {65536, 65536};
    const clut_step_t chain[] = {{look_apply, &look},
                                 {clut_step_gains, gains},
                                 {clut_step_levels, levels},
                                 {clut_step_correction, clut_correction_table(1)},
                                 {nullptr, nullptr}};
    uint8_t out[CLUT_LATTICE_BYTES];
    for (auto _ : state) {
        clut_lattice_build(chain, out, CLUT_LATTICE_SIZE);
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
