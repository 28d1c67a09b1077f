// The JPEG decoder on any file content (image overlays come from the SD
// card), into an output buffer of exactly the size it is told.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "brenmar/codec/buffer_memory.h"
#include "brenmar/codec/image_codec.h"
#include "fuzz/support/fuzz_sim.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_sim_setup();
    static image_decoder *dec = [] {
        buffer_memory_init();
        return image_decoder_init();
    }();
    if (!dec) {
        fprintf(stderr, "jpeg: no decoder\n");
        abort();
    }
    // Small pictures only: the output is sized for 64 x 64, so that most
    // inputs decode rather than stop at the size check.
    constexpr int kOut = 64 * 64 * 2;
    auto out = std::make_unique<uint8_t[]>(kOut);
    auto in = std::make_unique<uint8_t[]>(size ? size : 1);
    std::copy(data, data + size, in.get());
    int w = 0, h = 0;
    if (image_decoder_process_buffer(dec, in.get(), static_cast<int>(size), out.get(), kOut, &w, &h) == 0 &&
        (w <= 0 || h <= 0 || static_cast<long>(w) * h * 2 > kOut)) {
        fprintf(stderr, "jpeg: decoded %d x %d into %d bytes\n", w, h, kOut);
        abort();
    }
    return 0;
}
