// What the benchmarks share: a simulated monitor in a temporary root for
// the whole run, and a look as heavy as the ones users load.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/color/clut.h"
#include "app/looks/look.h"
#include "app/looks/lut_reader.h"
#include "brenmar/base/platform.h"
#include "sim/sim_platform.h"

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
    sim_platform &sim() { return *sim_; }

private:
    std::string dir_;
    std::unique_ptr<sim_platform> sim_;
    plat_backend *previous_ = nullptr;
};

inline bench_root &root()
{
    static bench_root r;
    return r;
}

// A .cube of N points with values in 0..1, as grading tools write them.
inline std::string write_cube(int n)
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

// A .3dl of N points with 12-bit codes (the same colours as write_cube's),
// blue changing fastest, after `header` (an axis line of 10-bit codes, as
// Lustre writes it).
inline std::string write_3dl(int n, const std::string &name, const std::string &header)
{
    std::string unit = "/media/flash/luts/" + name + ".3dl";
    std::FILE *f = std::fopen(root().host(unit.c_str()).c_str(), "w");
    std::fputs(header.c_str(), f);
    auto code = [](double v) { return static_cast<int>(v * 4095 + 0.5); };
    for (int r = 0; r < n; r++)
        for (int g = 0; g < n; g++)
            for (int b = 0; b < n; b++)
                std::fprintf(f, "%d %d %d\n", code(r / double(n - 1)), code(g * g / double((n - 1) * (n - 1))),
                             code(1.0 - b / double(n - 1)));
    std::fclose(f);
    return unit;
}

// The axis line of an N-point .3dl: N even steps of 10-bit codes.
inline std::string axis_line_3dl(int n)
{
    std::string line;
    for (int i = 0; i < n; i++)
        line += std::to_string(i * 1023 / (n - 1)) + (i + 1 < n ? " " : "\n");
    return line;
}

// One 33-point LUT node and four grade nodes.
inline look_t *bench_look()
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

// The chain of a screen LUT as the colour-LUT controller builds it: the
// look, initial gains and display brightness, and a panel correction table.
struct bench_screen_chain {
    bench_screen_chain(look_t *l, int table)
        : look(l), steps{{look_apply, &look},
                         {clut_step_gains, gains},
                         {clut_step_levels, levels},
                         {clut_step_correction, clut_correction_table(table)},
                         {nullptr, nullptr}}
    {
    }
    bench_screen_chain(const bench_screen_chain &) = delete;
    bench_screen_chain &operator=(const bench_screen_chain &) = delete;

    look_t *look;
    int32_t gains[3] = {65536, 65536, 65536};
    int32_t levels[2] = {65536, 65536};
    clut_step_t steps[5];
};

// Colour bands with a diagonal luma pattern: busier than a flat frame,
// closer to a camera picture than noise. A band's chroma is one value, so
// every chroma block of a JPEG of it is flat, as in a picture's plain areas.
inline std::vector<uint8_t> colour_bands_frame(int w_px, int h_px)
{
    std::vector<uint8_t> f(static_cast<size_t>(w_px) * h_px * 2);
    for (int y = 0; y < h_px; ++y)
        for (int x = 0; x < w_px; x += 2) {
            uint8_t *q = &f[(static_cast<size_t>(y) * w_px + x) * 2];
            q[0] = static_cast<uint8_t>(16 + (x / 160) * 28);
            q[1] = static_cast<uint8_t>(16 + ((x + y) % 220));
            q[2] = static_cast<uint8_t>(240 - (x / 160) * 28);
            q[3] = static_cast<uint8_t>(16 + ((x + 1 + y) % 220));
        }
    return f;
}

// The camera's 75 % bars (BT.709 studio range): eight bands of one colour
// each, so that nearly every block of a JPEG of them is flat.
inline std::vector<uint8_t> camera_bars_frame(int w_px, int h_px)
{
    static const uint8_t bars[8][3] = {{180, 128, 128}, {168, 44, 136}, {145, 147, 44}, {133, 63, 52},
                                       {63, 193, 204},  {51, 109, 212}, {28, 212, 120}, {16, 128, 128}};
    const int pairs = w_px / 2;
    std::vector<uint8_t> frame(static_cast<size_t>(w_px) * h_px * 2);
    for (int y = 0; y < h_px; ++y)
        for (int p = 0; p < pairs; ++p) {
            uint8_t *pair = &frame[(static_cast<size_t>(y) * pairs + p) * 4];
            const uint8_t *c = bars[p * 8 / pairs];
            pair[0] = c[1], pair[1] = pair[3] = c[0], pair[2] = c[2];
        }
    return frame;
}

// A picture with smooth gradients and fine noise, so that the scopes'
// counters spread as they do on camera pictures.
inline std::vector<uint8_t> camera_like_frame(int w_px, int h_px)
{
    std::vector<uint8_t> f(static_cast<size_t>(w_px) * h_px * 2);
    uint32_t noise = 12345;
    auto next = [&] {
        noise = noise * 1103515245u + 12345u;
        return static_cast<int>((noise >> 16) & 15) - 8;
    };
    for (int y = 0; y < h_px; ++y)
        for (int x = 0; x < w_px; x += 2) {
            uint8_t *w = &f[(static_cast<size_t>(y) * w_px + x) * 2];
            const int base = 16 + (x * 150 / w_px) + (y * 60 / h_px);
            w[0] = static_cast<uint8_t>(96 + x * 64 / w_px + next());
            w[1] = static_cast<uint8_t>(base + next());
            w[2] = static_cast<uint8_t>(160 - y * 64 / h_px + next());
            w[3] = static_cast<uint8_t>(base + next());
        }
    return f;
}
