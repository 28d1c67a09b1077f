// The unit's hot routines on fixed workloads, each run a given number of
// times, for scripts/insn-count.sh: it runs this program for the unit
// under emulation and counts the instructions it executes. Counting two
// runs of different lengths and dividing the difference lets the start-up
// and the set-up of the workload drop out.
//
//   kt9_insn_work [--frame FILE] --list           name, unit and units of
//                                                 each routine
//   kt9_insn_work [--frame FILE] ROUTINE REPEATS  runs ROUTINE REPEATS times
//
// --frame gives the routines that work on a camera frame another picture
// than the workload's own: a 1280 x 720 UYVY file. Only those routines
// run then.
#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/color/clut.h"
#include "app/looks/look.h"
#include "app/looks/lut.h"
#include "app/looks/lut_reader.h"
#include "app/scopes/overlays.h"
#include "app/scopes/overlays_lumahistogram.h"
#include "app/scopes/overlays_waveform.h"
#include "app/scopes/overlays_ycbcrparade.h"
#include "app/scopes/overlays_ycbcrvectorscope.h"
#include "bench_support.h"
#include "brenmar/base/linked_list.h"
#include "brenmar/codec/buffer_memory.h"
#include "brenmar/codec/image_codec.h"
#include "brenmar/display/composite.h"
#include "brenmar/display/imgconv.h"
#include "brenmar/display/kt9_fb.h"
#include "brenmar/display/memset32.h"
#include "brenmar/display/osdfb.h"

namespace
{

constexpr int kScreenW = 1280, kScreenH = 800;
constexpr int kFrameW = 1280, kFrameH = 720;
constexpr double kScreen = double(kScreenW) * kScreenH;
constexpr double kFrame = double(kFrameW) * kFrameH;

// Keeps results alive, so that the compiler cannot drop the work.
volatile uint32_t g_sink;

// The picture of --frame, empty without it.
std::vector<uint8_t> g_frame;

// A routine that cannot set up its work counts nothing worth reading.
[[noreturn]] void fail(const std::string &why)
{
    std::fprintf(stderr, "%s\n", why.c_str());
    std::exit(1);
}

SDL_Surface *argb_surface(int w, int h, uint32_t fill)
{
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000);
    if (!s) {
        fail(std::string("no surface: ") + SDL_GetError());
    }
    memset32(s->pixels, fill, static_cast<size_t>(w) * h);
    return s;
}

std::vector<uint32_t> scrambled(size_t n)
{
    std::vector<uint32_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint32_t>(i * 2654435761u);
    return v;
}

void memset32_run(int reps)
{
    std::vector<uint32_t> screen(static_cast<size_t>(kScreenW) * kScreenH);
    for (int i = 0; i < reps; ++i)
        memset32(screen.data(), 0x00800080u + static_cast<uint32_t>(i), screen.size());
    g_sink = screen[screen.size() / 2];
}

void osdfb_run(int reps, int flip)
{
    root();
    if (kt9_fb_init({kScreenW, kScreenH}, {kFrameW, kFrameH}) != 0) {
        fail("framebuffer init failed");
    }
    std::vector<uint32_t> surface = scrambled(static_cast<size_t>(kScreenW) * kScreenH);
    rect_t all{{0, 0}, {kScreenW, kScreenH}};
    linked_list_t *dirty = linked_list_create();
    linked_list_append(dirty, &all);
    for (int i = 0; i < reps; ++i)
        osdfb_render(surface.data(), dirty, flip, flip);
    linked_list_destroy(dirty);
    kt9_fb_uninit();
}

// The words of a frame: --frame's picture, or scrambled words.
std::vector<uint32_t> frame_words()
{
    std::vector<uint32_t> words = scrambled(static_cast<size_t>(kFrameW) * kFrameH / 2);
    if (!g_frame.empty())
        std::memcpy(words.data(), g_frame.data(), g_frame.size());
    return words;
}

void flip_run(int reps)
{
    std::vector<uint32_t> in = frame_words(), out(in.size());
    for (int i = 0; i < reps; ++i)
        imgconv_uyvy_flip(out.data(), in.data(), kFrameW / 2, kFrameH, 1, 1);
    g_sink = out[0];
}

// A conversion of a whole frame's UYVY words.
void frame_convert_run(int reps, void (*convert)(uint8_t *, int, int, uint8_t *))
{
    std::vector<uint32_t> in = frame_words(), out(in.size());
    for (int i = 0; i < reps; ++i)
        convert(static_cast<uint8_t *>(static_cast<void *>(in.data())), kFrameW, kFrameH,
                static_cast<uint8_t *>(static_cast<void *>(out.data())));
    g_sink = out[0];
}

// Decoding a frame the monitor saved (quality 90, as frame saving writes
// it) into the picture the image loader shows.
void jpeg_decode_run(int reps, const std::vector<uint8_t> &frame)
{
    const size_t bytes = frame.size();
    buffer_memory_init();
    auto *picture = static_cast<uint8_t *>(buffer_alloc(static_cast<unsigned>(bytes)));
    auto *jpeg = static_cast<uint8_t *>(buffer_alloc(static_cast<unsigned>(bytes)));
    auto *out = static_cast<uint8_t *>(buffer_alloc(static_cast<unsigned>(bytes)));
    if (!picture || !jpeg || !out) {
        fail("no codec buffers");
    }
    std::memcpy(picture, frame.data(), bytes);
    image_encoder *enc = image_encoder_init();
    image_decoder *dec = image_decoder_init();
    const int n = image_encoder_process_buffer(enc, 90, kFrameW, kFrameH, picture, jpeg, static_cast<int>(bytes));
    if (n <= 0) {
        fail("encode failed");
    }
    for (int i = 0; i < reps; ++i) {
        int w = 0, h = 0;
        if (image_decoder_process_buffer(dec, jpeg, n, out, static_cast<int>(bytes), &w, &h) != 0) {
            fail("decode failed");
        }
    }
    g_sink = out[bytes / 2];
    image_decoder_uninit(dec);
    image_encoder_uninit(enc);
    buffer_free(out, static_cast<unsigned>(bytes));
    buffer_free(jpeg, static_cast<unsigned>(bytes));
    buffer_free(picture, static_cast<unsigned>(bytes));
}

// A full-screen layer with a mix of opaque, transparent and partly
// transparent pixels, as a dimmed menu over the picture.
void blend_run(int reps, int alpha_factor)
{
    SDL_Surface *src = argb_surface(kScreenW, kScreenH, 0);
    auto *p = static_cast<uint32_t *>(src->pixels);
    for (size_t i = 0; i < static_cast<size_t>(kScreenW) * kScreenH; ++i)
        p[i] = (i % 3 == 0) ? 0xff204060 : (i % 3 == 1) ? 0x00000000 : 0x80402010;
    SDL_Surface *dst = argb_surface(kScreenW, kScreenH, 0xff101010);
    for (int i = 0; i < reps; ++i)
        comp_surface(src, dst, 0, 0, 0, 0, kScreenW, kScreenH, alpha_factor, 0,
                     COMP_TYPE_PMULT_SRC_NONPMULT_DST_NONPMULT_OUT);
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
}

// An OSD layer as it mostly is: clear but for a menu panel (320 x 400,
// half opaque, with opaque text rows) and a banner along the top (40 rows,
// opaque).
void blend_sparse_run(int reps)
{
    SDL_Surface *src = argb_surface(kScreenW, kScreenH, 0);
    auto *p = static_cast<uint32_t *>(src->pixels);
    for (int y = 0; y < kScreenH; ++y)
        for (int x = 0; x < kScreenW; ++x) {
            uint32_t &px = p[static_cast<size_t>(y) * kScreenW + x];
            if (y < 40)
                px = 0xff202020;
            else if (x >= 900 && x < 1220 && y >= 200 && y < 600)
                px = (y / 8) % 4 == 0 && x % 3 != 0 ? 0xffe0e0e0 : 0x80101010;
        }
    SDL_Surface *dst = argb_surface(kScreenW, kScreenH, 0xff101010);
    for (int i = 0; i < reps; ++i)
        comp_surface(src, dst, 0, 0, 0, 0, kScreenW, kScreenH, 255, 0, COMP_TYPE_PMULT_SRC_NONPMULT_DST_NONPMULT_OUT);
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
}

void dim_run(int reps)
{
    SDL_Surface *dst = argb_surface(kScreenW, kScreenH, 0xff808080);
    for (int i = 0; i < reps; ++i)
        comp_color(0x82000000, dst, 0, 0, kScreenW, kScreenH, 255, 0, 0);
    SDL_FreeSurface(dst);
}

void lattice_run(int reps)
{
    look_t *look = bench_look();
    const bench_screen_chain chain(look, 1);
    std::vector<uint8_t> out(CLUT_LATTICE_BYTES);
    for (int i = 0; i < reps; ++i)
        clut_lattice_build(chain.steps, out.data(), CLUT_LATTICE_SIZE);
    g_sink = out[out.size() / 2];
    look_destroy(look);
}

// The benchmark's look with other grade values: what a lattice costs
// depends on them (how many samples leave the gamut, how many curve values
// the integers cannot settle), so this count spans the grade editor's
// whole ranges, each build with other values.
constexpr int kVariedLooks = 8;

void vary_grades(look_t *look, int k)
{
    uint32_t seed = 2654435761u * static_cast<uint32_t>(k + 1);
    auto pick = [&seed](int lo, int hi) {
        seed = seed * 1103515245u + 12345u;
        return lo + static_cast<int>((seed >> 8) % static_cast<uint32_t>(hi - lo + 1));
    };
    for (linked_node_t *n = look->nodes->head; n; n = n->next) {
        auto *node = static_cast<look_node_t *>(n->data);
        if (node->type != LOOK_NODE_GRADE)
            continue;
        auto *g = static_cast<look_gradenode_t *>(node->payload);
        for (look_lumarange_adj_t *r : {&g->shadows, &g->midtones, &g->highlights, &g->overall})
            *r = {pick(0, 359), pick(-100, 100), pick(-80, 80)};
        g->saturation = pick(-100, 100);
    }
}

void lattice_varied_run(int reps)
{
    std::vector<look_t *> looks;
    for (int k = 0; k < kVariedLooks; ++k) {
        looks.push_back(bench_look());
        vary_grades(looks.back(), k);
    }
    std::vector<uint8_t> out(CLUT_LATTICE_BYTES);
    for (int i = 0; i < reps; ++i)
        for (look_t *look : looks) {
            const bench_screen_chain chain(look, 1);
            clut_lattice_build(chain.steps, out.data(), CLUT_LATTICE_SIZE);
        }
    g_sink = out[out.size() / 2];
    for (look_t *look : looks)
        look_destroy(look);
}

void sample_look_run(int reps)
{
    look_t *look = bench_look();
    for (int i = 0; i < reps; ++i)
        lut_unref(lut_from_look(look, 33));
    look_destroy(look);
}

// A text LUT file of the workload, written once.
struct lut_file {
    std::function<std::string()> write;
    std::string unit;
    const std::string &path()
    {
        if (unit.empty())
            unit = write();
        return unit;
    }
    double bytes() { return static_cast<double>(std::filesystem::file_size(root().host(path().c_str()))); }
};

lut_file g_cube{[] { return write_cube(33); }, {}};
// An integer .3dl as Lustre writes it: an axis line before the codes.
lut_file g_3dl{[] { return write_3dl(33, "lustre-33", axis_line_3dl(33)); }, {}};
// The same codes with neither header nor axis line: only the row count
// tells the size.
lut_file g_3dl_bare{[] { return write_3dl(33, "bare-33", ""); }, {}};

void read_lut_run(int reps, lut_file &file)
{
    const std::string &path = file.path();
    for (int i = 0; i < reps; ++i) {
        lut_t *lut = lut_new();
        if (!lut_load_file(path.c_str(), lut)) {
            fail(path + " load failed");
        }
        lut_unref(lut);
    }
}

// The picture of a camera: --frame's, or the workload's own, whose values
// spread as a camera's do.
std::vector<uint8_t> camera_frame() { return g_frame.empty() ? camera_like_frame(kFrameW, kFrameH) : g_frame; }

// Each scope at its full-screen size and highest resolution, over its
// graticule, on the camera's picture.
void scope_run(int reps, const overlay_scope_t &scope, int (*init)(), void (*uninit)(), void (*settings)())
{
    root();
    plat_chdir("/kt9/app");
    if (init() != 0) {
        fail("scope background missing");
    }
    if (settings)
        settings();
    if (scope.configure(OVERLAY_SIZE_FULL_SCREEN, {kFrameW, kFrameH}, 1, 0, 0, 0, 50) != 0) {
        fail("scope configure failed");
    }
    rect_size_t plane{0, 0};
    int zoom = 0, expand = 0;
    scope.dimensions(&plane, &zoom, &expand);
    std::vector<uint32_t> buffer(static_cast<size_t>(plane.w) * plane.h / 2);
    const std::vector<uint8_t> frame = camera_frame();
    for (int i = 0; i < reps; ++i)
        scope.compute(frame.data(), buffer.data());
    g_sink = buffer[buffer.size() / 2];
    uninit();
}

struct routine {
    const char *name;
    const char *unit; // what one count is per
    std::function<double()> units;
    std::function<void(int)> run;
    bool takes_frame = false; // works on a camera frame, --frame's when given
};

const std::vector<routine> &routines()
{
    static const std::vector<routine> all = {
        {"memset32", "pixel", [] { return kScreen; }, memset32_run},
        {"osdfb_render", "pixel", [] { return kScreen; }, [](int n) { osdfb_run(n, 0); }},
        {"osdfb_render_flipped", "pixel", [] { return kScreen; }, [](int n) { osdfb_run(n, 1); }},
        {"imgconv_uyvy_flip", "pixel", [] { return kFrame; }, flip_run, true},
        {"comp_surface_blend_255", "pixel", [] { return kScreen; }, [](int n) { blend_run(n, 255); }},
        {"comp_surface_blend_128", "pixel", [] { return kScreen; }, [](int n) { blend_run(n, 128); }},
        {"comp_surface_blend_sparse", "pixel", [] { return kScreen; }, blend_sparse_run},
        {"comp_color_dim", "pixel", [] { return kScreen; }, dim_run},
        {"uyvy_jpeg_to_709", "pixel", [] { return kFrame; },
         [](int n) { frame_convert_run(n, imgconv_uyvy_jpeg_to_uyvy_rec709_studio); }, true},
        {"uyvy_709_to_jpeg", "pixel", [] { return kFrame; },
         [](int n) { frame_convert_run(n, imgconv_uyvy_rec709_studio_to_uyvy_jpeg); }, true},
        {"jpeg_decode_720p", "pixel", [] { return kFrame; }, [](int n) { jpeg_decode_run(n, camera_frame()); }, true},
        {"jpeg_decode_720p_bands", "pixel", [] { return kFrame; },
         [](int n) { jpeg_decode_run(n, colour_bands_frame(kFrameW, kFrameH)); }},
        {"clut_lattice_build", "build", [] { return 1.0; }, lattice_run},
        {"clut_lattice_build_varied", "build", [] { return double(kVariedLooks); }, lattice_varied_run},
        {"lut_from_look_33", "call", [] { return 1.0; }, sample_look_run},
        {"lut_read_cube_33", "byte", [] { return g_cube.bytes(); }, [](int n) { read_lut_run(n, g_cube); }},
        {"lut_read_3dl_33", "byte", [] { return g_3dl.bytes(); }, [](int n) { read_lut_run(n, g_3dl); }},
        {"lut_read_3dl_33_bare", "byte", [] { return g_3dl_bare.bytes(); }, [](int n) { read_lut_run(n, g_3dl_bare); }},
        {"waveform_compute", "pixel", [] { return kFrame; },
         [](int n) {
             scope_run(n, overlays_waveform, waveform_init, waveform_uninit, [] { waveform_set_resolution(3); });
         },
         true},
        {"lumahistogram_compute", "pixel", [] { return kFrame; },
         [](int n) { scope_run(n, overlays_lumahistogram, lumahistogram_init, lumahistogram_uninit, nullptr); }, true},
        {"ycbcrparade_compute", "pixel", [] { return kFrame; },
         [](int n) { scope_run(n, overlays_ycbcrparade, ycbcrparade_init, ycbcrparade_uninit, nullptr); }, true},
        {"vectorscope_compute", "pixel", [] { return kFrame; },
         [](int n) {
             scope_run(n, overlays_ycbcrvectorscope, ycbcrvectorscope_init, ycbcrvectorscope_uninit, nullptr);
         },
         true},
    };
    return all;
}

void usage(std::FILE *to)
{
    std::fprintf(to, "usage: kt9_insn_work [--frame FILE] --list | [--frame FILE] ROUTINE REPEATS\n"
                     "Runs one of the unit's hot routines REPEATS times on a fixed workload, for counting\n"
                     "the instructions it executes under emulation (scripts/insn-count.sh).\n"
                     "  --list        prints each routine's name, what its count is per, and how many\n"
                     "  --frame FILE  the routines that work on a camera frame (the scopes, the UYVY\n"
                     "                conversions and flip, the JPEG decode of the frame as saved) take\n"
                     "                FILE, a 1280 x 720 UYVY frame, for their picture; only they run\n");
}

// Reads --frame's file into g_frame; false, said why, when it is no frame.
bool load_frame(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "kt9_insn_work: cannot read the frame '%s'\n", path);
        return false;
    }
    g_frame.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const size_t want = static_cast<size_t>(kFrameW) * kFrameH * 2;
    if (g_frame.size() != want) {
        std::fprintf(stderr, "kt9_insn_work: '%s' is %zu bytes, not a %d x %d UYVY frame (%zu bytes)\n", path,
                     g_frame.size(), kFrameW, kFrameH, want);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        usage(stdout);
        return 0;
    }
    bool framed = false;
    if (argc >= 3 && std::strcmp(argv[1], "--frame") == 0) {
        if (!load_frame(argv[2]))
            return 2;
        framed = true;
        argc -= 2;
        argv += 2;
    }
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const routine &r : routines())
            if (r.takes_frame || !framed)
                std::printf("%s %s %.0f\n", r.name, r.unit, r.units());
        return 0;
    }
    if (argc != 3) {
        usage(stderr);
        return 2;
    }
    char *end = nullptr;
    const long reps = std::strtol(argv[2], &end, 10);
    if (*end != '\0' || reps < 0 || reps > 1000) {
        std::fprintf(stderr, "kt9_insn_work: REPEATS must be 0 to 1000, not '%s'\n", argv[2]);
        return 2;
    }
    for (const routine &r : routines())
        if (std::strcmp(r.name, argv[1]) == 0) {
            if (framed && !r.takes_frame) {
                std::fprintf(stderr, "kt9_insn_work: '%s' does not work on a camera frame\n", r.name);
                return 2;
            }
            r.run(static_cast<int>(reps));
            return 0;
        }
    std::fprintf(stderr, "kt9_insn_work: no routine '%s' (--list names them)\n", argv[1]);
    return 2;
}
