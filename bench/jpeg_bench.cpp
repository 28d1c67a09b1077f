// JPEG encode and decode of one 1280 x 720 frame through the codec wrapper.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_support.h"
#include "brenmar/codec/buffer_memory.h"
#include "brenmar/codec/image_codec.h"

namespace
{

constexpr int kW = 1280, kH = 720, kBytes = kW * kH * 2;

struct frame_buffers {
    uint8_t *picture;
    uint8_t *jpeg;
    frame_buffers()
    {
        buffer_memory_init();
        picture = static_cast<uint8_t *>(buffer_alloc(kBytes));
        jpeg = static_cast<uint8_t *>(buffer_alloc(kBytes));
        const std::vector<uint8_t> bands = colour_bands_frame(kW, kH);
        std::copy(bands.begin(), bands.end(), picture);
    }
    ~frame_buffers()
    {
        buffer_free(picture, kBytes);
        buffer_free(jpeg, kBytes);
    }
};

void BM_JpegEncode720p(benchmark::State &state)
{
    frame_buffers f;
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

void BM_JpegDecode720p(benchmark::State &state)
{
    frame_buffers f;
    image_encoder *enc = image_encoder_init();
    image_decoder *dec = image_decoder_init();
    int n = image_encoder_process_buffer(enc, 90, kW, kH, f.picture, f.jpeg, kBytes);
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
BENCHMARK(BM_JpegDecode720p)->Unit(benchmark::kMillisecond);

// Decodes the file KT9_JPEG_FILE names (scripts/jpeg-decode-compare.sh
// sets it), into a contiguous buffer as the image loader does.
void BM_JpegDecodeFile(benchmark::State &state, const char *path)
{
    std::FILE *file = std::fopen(path, "rb");
    std::vector<uint8_t> data;
    if (file) {
        uint8_t chunk[65536];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
            data.insert(data.end(), chunk, chunk + got);
        std::fclose(file);
    }
    if (data.empty() || data.size() > static_cast<size_t>(kBytes)) {
        state.SkipWithError("cannot read KT9_JPEG_FILE, or it is larger than a frame");
        return;
    }
    buffer_memory_init();
    auto *jpeg = static_cast<uint8_t *>(buffer_alloc(kBytes));
    auto *out = static_cast<uint8_t *>(buffer_alloc(kBytes));
    std::copy(data.begin(), data.end(), jpeg);
    image_decoder *dec = image_decoder_init();
    for (auto _ : state) {
        int w = 0, h = 0;
        if (image_decoder_process_buffer(dec, jpeg, static_cast<int>(data.size()), out, kBytes, &w, &h) != 0)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out);
    }
    image_decoder_uninit(dec);
    buffer_free(jpeg, kBytes);
    buffer_free(out, kBytes);
}

const bool g_file_bench = [] {
    if (const char *path = std::getenv("KT9_JPEG_FILE"))
        benchmark::RegisterBenchmark("BM_JpegDecodeFile", BM_JpegDecodeFile, path)->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
