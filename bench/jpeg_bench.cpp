// JPEG encode and decode of one 1280 x 720 frame through the codec wrapper,
// and the decode of a file beside libjpeg-turbo's own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <string>
#include <vector>

#include "bench_support.h"
#include "brenmar/codec/buffer_memory.h"
#include "brenmar/codec/codec_engine.h"
#include "brenmar/codec/image_codec.h"

namespace
{

constexpr int kW = 1280, kH = 720, kBytes = kW * kH * 2;

// A whole file, or nothing when it cannot be read.
std::vector<uint8_t> read_file(const char *path)
{
    std::vector<uint8_t> data;
    std::FILE *file = std::fopen(path, "rb");
    if (!file)
        return data;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        data.insert(data.end(), chunk, chunk + got);
    if (std::ferror(file))
        data.clear();
    std::fclose(file);
    return data;
}

// The picture a benchmark encodes: the 1280 x 720 UYVY file KT9_JPEG_FRAME
// names, where it is set (scripts/jpeg-decode-compare.sh sets it), or its
// own. Empty when the file is not one such frame.
std::vector<uint8_t> picture_of(std::vector<uint8_t> (*own)(int, int))
{
    if (const char *path = std::getenv("KT9_JPEG_FRAME")) {
        std::vector<uint8_t> frame = read_file(path);
        if (frame.size() != static_cast<size_t>(kBytes))
            frame.clear();
        return frame;
    }
    return own(kW, kH);
}

struct frame_buffers {
    uint8_t *picture;
    uint8_t *jpeg;
    bool ok;
    explicit frame_buffers(std::vector<uint8_t> (*own)(int, int))
    {
        buffer_memory_init();
        picture = static_cast<uint8_t *>(buffer_alloc(kBytes));
        jpeg = static_cast<uint8_t *>(buffer_alloc(kBytes));
        const std::vector<uint8_t> frame = picture_of(own);
        ok = !frame.empty();
        if (ok)
            std::copy(frame.begin(), frame.end(), picture);
    }
    ~frame_buffers()
    {
        buffer_free(picture, kBytes);
        buffer_free(jpeg, kBytes);
    }
};

void BM_JpegEncode720p(benchmark::State &state)
{
    frame_buffers f(colour_bands_frame);
    if (!f.ok) {
        state.SkipWithError("KT9_JPEG_FRAME is not a 1280 x 720 UYVY frame");
        return;
    }
    image_encoder *enc = image_encoder_init();
    for (auto _ : state) {
        int n = image_encoder_process_buffer(enc, 90, kW, kH, f.picture, f.jpeg, kBytes);
        benchmark::DoNotOptimize(n);
        if (n <= 0)
            state.SkipWithError("encode failed");
    }
    image_encoder_uninit(enc);
}
BENCHMARK(BM_JpegEncode720p)->Unit(benchmark::kMillisecond);

// Encodes the picture as frame saving does (quality 90) and decodes the file.
void decode_720p(benchmark::State &state, std::vector<uint8_t> (*own)(int, int))
{
    frame_buffers f(own);
    if (!f.ok) {
        state.SkipWithError("KT9_JPEG_FRAME is not a 1280 x 720 UYVY frame");
        return;
    }
    image_encoder *enc = image_encoder_init();
    image_decoder *dec = image_decoder_init();
    int n = image_encoder_process_buffer(enc, 90, kW, kH, f.picture, f.jpeg, kBytes);
    if (n <= 0)
        state.SkipWithError("encode failed");
    // For decoding the same file with other decoders
    // (scripts/jpeg-decode-compare.sh).
    if (const char *save = std::getenv("KT9_JPEG_SAVE")) {
        std::FILE *file = std::fopen(save, "wb");
        if (!file || n <= 0 || std::fwrite(f.jpeg, 1, static_cast<size_t>(n), file) != static_cast<size_t>(n))
            state.SkipWithError("cannot write KT9_JPEG_SAVE");
        if (file)
            std::fclose(file);
    }
    std::vector<uint8_t> out(kBytes);
    for (auto _ : state) {
        int w = 0, h = 0;
        if (image_decoder_process_buffer(dec, f.jpeg, n, out.data(), kBytes, &w, &h) != 0)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
    }
    image_decoder_uninit(dec);
    image_encoder_uninit(enc);
}

// The colour bands (or the frame KT9_JPEG_FRAME names).
void BM_JpegDecode720p(benchmark::State &state) { decode_720p(state, colour_bands_frame); }
BENCHMARK(BM_JpegDecode720p)->Unit(benchmark::kMillisecond);

// The camera's 75 % bars (or the frame KT9_JPEG_FRAME names).
void BM_JpegDecode720pBars(benchmark::State &state) { decode_720p(state, camera_bars_frame); }
BENCHMARK(BM_JpegDecode720pBars)->Unit(benchmark::kMillisecond);

// The file KT9_JPEG_FILE names, in memory as the image loader has it; empty,
// with the benchmark skipped, when it cannot be read or is larger than a frame.
std::vector<uint8_t> jpeg_file(benchmark::State &state, const char *path)
{
    std::vector<uint8_t> data = read_file(path);
    if (data.size() > static_cast<size_t>(kBytes))
        data.clear();
    if (data.empty())
        state.SkipWithError("cannot read KT9_JPEG_FILE, or it is larger than a frame");
    return data;
}

// Our decode of a file into a contiguous buffer, as the image loader does.
class ours_decoder
{
public:
    explicit ours_decoder(const std::vector<uint8_t> &data) : size_(static_cast<int>(data.size()))
    {
        buffer_memory_init();
        jpeg_ = static_cast<uint8_t *>(buffer_alloc(kBytes));
        out_ = static_cast<uint8_t *>(buffer_alloc(kBytes));
        std::copy(data.begin(), data.end(), jpeg_);
        dec_ = image_decoder_init();
    }
    ~ours_decoder()
    {
        image_decoder_uninit(dec_);
        buffer_free(jpeg_, kBytes);
        buffer_free(out_, kBytes);
    }
    ours_decoder(const ours_decoder &) = delete;
    ours_decoder &operator=(const ours_decoder &) = delete;

    bool decode()
    {
        const bool ok = image_decoder_process_buffer(dec_, jpeg_, size_, out_, kBytes, &w_, &h_) == 0;
        benchmark::DoNotOptimize(out_);
        return ok;
    }
    std::vector<uint8_t> picture() const
    {
        return {out_, out_ + static_cast<size_t>(w_) * static_cast<size_t>(h_) * 2};
    }

private:
    int size_;
    uint8_t *jpeg_, *out_;
    image_decoder *dec_;
    int w_ = 0, h_ = 0;
};

// libjpeg-turbo's own decode of the same file, as its benchmark program
// times it: one decompressor kept for every decode, straight into planar
// YUV (rows padded to 1 byte). Its library is loaded at run time, so that
// the build needs nothing of it. Charged for the interleave it does not do
// (`to_uyvy`), its planes then become the packed 4:2:2 ours writes, by our
// decoder's own interleave.
class peer_decoder
{
public:
    peer_decoder(const std::vector<uint8_t> &data, bool to_uyvy) : data_(data), to_uyvy_(to_uyvy)
    {
        lib_ = dlopen("libturbojpeg.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!lib_) {
            error_ = "no libturbojpeg.so.0 (Debian: libturbojpeg0)";
            return;
        }
        auto *init = reinterpret_cast<handle (*)()>(dlsym(lib_, "tjInitDecompress"));
        auto *header =
            reinterpret_cast<int (*)(handle, const unsigned char *, unsigned long, int *, int *, int *, int *)>(
                dlsym(lib_, "tjDecompressHeader3"));
        auto *yuv_size = reinterpret_cast<unsigned long (*)(int, int, int, int)>(dlsym(lib_, "tjBufSizeYUV2"));
        decompress_ = reinterpret_cast<decltype(decompress_)>(dlsym(lib_, "tjDecompressToYUV2"));
        destroy_ = reinterpret_cast<decltype(destroy_)>(dlsym(lib_, "tjDestroy"));
        int subsamp = 0, colours = 0;
        if (!init || !header || !yuv_size || !decompress_ || !destroy_ || !(h_ = init()) ||
            header(h_, data_.data(), data_.size(), &w_, &ht_, &subsamp, &colours) != 0) {
            error_ = "libturbojpeg does not read the file";
            return;
        }
        // TurboJPEG's 4:2:2.
        if (to_uyvy && (subsamp != 1 || w_ % 2 != 0)) {
            error_ = "libturbojpeg does not read the file as even-width 4:2:2";
            return;
        }
        planes_.resize(yuv_size(w_, 1, ht_, subsamp));
        uyvy_.resize(to_uyvy ? static_cast<size_t>(w_) * static_cast<size_t>(ht_) * 2 : 0);
    }
    ~peer_decoder()
    {
        if (h_)
            destroy_(h_);
        if (lib_)
            dlclose(lib_);
    }
    peer_decoder(const peer_decoder &) = delete;
    peer_decoder &operator=(const peer_decoder &) = delete;

    // Why it cannot decode, or nothing.
    const char *error() const { return error_; }
    bool decode()
    {
        if (decompress_(h_, data_.data(), data_.size(), planes_.data(), w_, 1, ht_, 0) != 0)
            return false;
        if (to_uyvy_) {
            const size_t luma = static_cast<size_t>(w_) * static_cast<size_t>(ht_);
            codec_engine_interleave_planes(uyvy_.data(), planes_.data(), planes_.data() + luma,
                                           planes_.data() + luma + luma / 2, w_, ht_);
        }
        benchmark::DoNotOptimize(planes_.data());
        benchmark::DoNotOptimize(uyvy_.data());
        return true;
    }
    const std::vector<uint8_t> &uyvy() const { return uyvy_; }

private:
    using handle = void *;
    const std::vector<uint8_t> &data_;
    bool to_uyvy_;
    void *lib_ = nullptr;
    handle h_ = nullptr;
    int (*decompress_)(handle, const unsigned char *, unsigned long, unsigned char *, int, int, int, int) = nullptr;
    int (*destroy_)(handle) = nullptr;
    int w_ = 0, ht_ = 0;
    std::vector<uint8_t> planes_, uyvy_;
    const char *error_ = nullptr;
};

// Whether the file's decoders can be compared: each decodes it, and the
// peer charged for the interleave writes the very picture ours does.
bool comparable(benchmark::State &state, ours_decoder &ours, peer_decoder &planes, peer_decoder &uyvy)
{
    const char *error = planes.error() ? planes.error() : uyvy.error();
    if (!error && (!ours.decode() || !planes.decode() || !uyvy.decode()))
        error = "a decoder fails on the file";
    if (!error && ours.picture() != uyvy.uyvy())
        error = "libturbojpeg's picture is not ours";
    if (error)
        state.SkipWithError(error);
    return !error;
}

void BM_JpegDecodeFile(benchmark::State &state, const char *path)
{
    const std::vector<uint8_t> data = jpeg_file(state, path);
    if (data.empty())
        return;
    ours_decoder ours(data);
    for (auto _ : state)
        if (!ours.decode())
            state.SkipWithError("decode failed");
}

void decode_file_peer(benchmark::State &state, const char *path, bool to_uyvy)
{
    const std::vector<uint8_t> data = jpeg_file(state, path);
    if (data.empty())
        return;
    peer_decoder peer(data, to_uyvy);
    if (peer.error()) {
        state.SkipWithError(peer.error());
        return;
    }
    for (auto _ : state)
        if (!peer.decode())
            state.SkipWithError("libturbojpeg's decode failed");
}

void BM_JpegDecodeFilePeer(benchmark::State &state, const char *path) { decode_file_peer(state, path, false); }
void BM_JpegDecodeFilePeerUyvy(benchmark::State &state, const char *path) { decode_file_peer(state, path, true); }

double thread_cpu_ms()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The three decodes of the file by turns in one process: each iteration
// is a round of a few decodes of each (about 5 ms of each), the first of
// the three changing from round to round, so that a round's three meet
// the same load, which other work on the machine changes over seconds.
// Counters: the median time of one decode of each, in ms, and the
// medians of the rounds' ratios of ours to each of the other two.
void BM_JpegDecodeFileRounds(benchmark::State &state, const char *path)
{
    const std::vector<uint8_t> data = jpeg_file(state, path);
    if (data.empty())
        return;
    ours_decoder ours(data);
    peer_decoder planes(data, false), uyvy(data, true);
    if (!comparable(state, ours, planes, uyvy))
        return;
    const auto run = [&](int which) {
        return which == 0 ? ours.decode() : which == 1 ? planes.decode() : uyvy.decode();
    };
    const double first = thread_cpu_ms();
    ours.decode();
    const int each = std::max(1, static_cast<int>(5.0 / std::max(thread_cpu_ms() - first, 0.01)));
    std::vector<double> times[3], to_planes, to_uyvy;
    int round = 0;
    for (auto _ : state) {
        double t[3];
        for (int k = 0; k < 3; ++k) {
            const int which = (round + k) % 3;
            const double start = thread_cpu_ms();
            for (int i = 0; i < each; ++i)
                if (!run(which))
                    state.SkipWithError("a decode failed");
            t[which] = (thread_cpu_ms() - start) / each;
        }
        for (int k = 0; k < 3; ++k)
            times[k].push_back(t[k]);
        to_planes.push_back(t[0] / t[1]);
        to_uyvy.push_back(t[0] / t[2]);
        ++round;
    }
    state.counters["kt9_ms"] = median(times[0]);
    state.counters["planes_ms"] = median(times[1]);
    state.counters["uyvy_ms"] = median(times[2]);
    state.counters["kt9_to_planes"] = median(to_planes);
    state.counters["kt9_to_uyvy"] = median(to_uyvy);
    state.counters["rounds"] = round;
}

const bool g_file_bench = [] {
    if (const char *path = std::getenv("KT9_JPEG_FILE")) {
        benchmark::RegisterBenchmark("BM_JpegDecodeFile", BM_JpegDecodeFile, path)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_JpegDecodeFilePeer", BM_JpegDecodeFilePeer, path)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_JpegDecodeFilePeerUyvy", BM_JpegDecodeFilePeerUyvy, path)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_JpegDecodeFileRounds", BM_JpegDecodeFileRounds, path)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace
