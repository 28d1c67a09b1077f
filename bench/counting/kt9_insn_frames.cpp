// Writes the pictures, other than its own workload, on which
// scripts/insn-count.sh counts the routines that take a camera frame: a
// natural photograph and uniform noise, each a 1280 x 720 frame of studio
// BT.709 UYVY as the camera delivers it.
//
//   kt9_insn_frames PHOTO.jpg DIR    writes DIR/photo-1280x720.uyvy and
//                                    DIR/noise-1280x720.uyvy
//
// The photograph is a JPEG file of at most 1280 x 800 pixels, scaled up to
// cover the frame (the same factor both ways, its middle kept) through
// the codec's own decoder. The noise is the same on every run: every byte
// of every word, chroma and luma, drawn evenly from 0 to 255.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "brenmar/codec/buffer_memory.h"
#include "brenmar/codec/image_codec.h"
#include "brenmar/display/imgconv.h"

namespace
{

constexpr int kFrameW = 1280, kFrameH = 720;
constexpr size_t kFrameBytes = static_cast<size_t>(kFrameW) * kFrameH * 2;
// The codec's largest picture.
constexpr int kMaxW = 1280, kMaxH = 800;

[[noreturn]] void fail(const std::string &why)
{
    std::fprintf(stderr, "kt9_insn_frames: %s\n", why.c_str());
    std::exit(1);
}

// One plane of samples, w x h.
struct plane {
    int w = 0, h = 0;
    std::vector<uint8_t> v;
    uint8_t at(int x, int y) const
    {
        return v[static_cast<size_t>(std::clamp(y, 0, h - 1)) * w + static_cast<size_t>(std::clamp(x, 0, w - 1))];
    }
};

// Bilinear resampling of `in` by `scale` in both directions into out_w x
// out_h samples, with the middle of the scaled picture in the middle of
// the output.
plane resample(const plane &in, double scale, int out_w, int out_h)
{
    plane out{out_w, out_h, std::vector<uint8_t>(static_cast<size_t>(out_w) * out_h)};
    const double sx = scale, sy = scale;
    const double x0 = (in.w * sx - out_w) / 2, y0 = (in.h * sy - out_h) / 2;
    for (int y = 0; y < out_h; ++y) {
        const double fy = (y + 0.5 + y0) / sy - 0.5;
        const int iy = static_cast<int>(std::floor(fy));
        const double ty = fy - iy;
        for (int x = 0; x < out_w; ++x) {
            const double fx = (x + 0.5 + x0) / sx - 0.5;
            const int ix = static_cast<int>(std::floor(fx));
            const double tx = fx - ix;
            const double top = in.at(ix, iy) * (1 - tx) + in.at(ix + 1, iy) * tx;
            const double bottom = in.at(ix, iy + 1) * (1 - tx) + in.at(ix + 1, iy + 1) * tx;
            out.v[static_cast<size_t>(y) * out_w + x] = static_cast<uint8_t>(std::lround(top * (1 - ty) + bottom * ty));
        }
    }
    return out;
}

std::vector<uint8_t> read_file(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        fail(std::string("cannot read ") + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The photograph as the decoder gives it: packed 4:2:2 of the file's full
// range, split into its luma plane and its two chroma planes.
void decode(const std::vector<uint8_t> &jpeg, plane &y, plane &cb, plane &cr)
{
    const auto out_bytes = static_cast<unsigned>(kMaxW * kMaxH * 2);
    buffer_memory_init();
    auto *in = static_cast<uint8_t *>(buffer_alloc(static_cast<unsigned>(jpeg.size())));
    auto *out = static_cast<uint8_t *>(buffer_alloc(out_bytes));
    image_decoder *dec = image_decoder_init();
    if (!in || !out || !dec)
        fail("no decoder");
    std::memcpy(in, jpeg.data(), jpeg.size());
    int w = 0, h = 0;
    if (image_decoder_process_buffer(dec, in, static_cast<int>(jpeg.size()), out, static_cast<int>(out_bytes), &w,
                                     &h) != 0 ||
        w < 2 || h < 2)
        fail("the photograph does not decode (a JPEG file of at most 1280 x 800 pixels)");
    y = {w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h)};
    cb = {w / 2, h, std::vector<uint8_t>(static_cast<size_t>(w / 2) * h)};
    cr = cb;
    for (size_t i = 0; i < static_cast<size_t>(w / 2) * h; ++i) {
        const uint8_t *word = out + 4 * i;
        cb.v[i] = word[0];
        y.v[2 * i] = word[1];
        cr.v[i] = word[2];
        y.v[2 * i + 1] = word[3];
    }
    image_decoder_uninit(dec);
    buffer_free(out, out_bytes);
    buffer_free(in, static_cast<unsigned>(jpeg.size()));
}

std::vector<uint8_t> photo_frame(const char *path)
{
    plane y, cb, cr;
    decode(read_file(path), y, cb, cr);
    // Covers the frame: the larger of the two factors.
    const double scale = std::max(double(kFrameW) / y.w, double(kFrameH) / y.h);
    // A chroma plane, half as wide, takes the same factor into half the
    // frame's width: each sample stays with its pixel pair.
    const plane ys = resample(y, scale, kFrameW, kFrameH);
    const plane cbs = resample(cb, scale, kFrameW / 2, kFrameH);
    const plane crs = resample(cr, scale, kFrameW / 2, kFrameH);
    std::vector<uint8_t> frame(kFrameBytes);
    for (size_t i = 0; i < kFrameBytes / 4; ++i) {
        frame[4 * i] = cbs.v[i];
        frame[4 * i + 1] = ys.v[2 * i];
        frame[4 * i + 2] = crs.v[i];
        frame[4 * i + 3] = ys.v[2 * i + 1];
    }
    // The decoder's full range, as a camera's studio BT.709.
    imgconv_uyvy_jpeg_to_uyvy_rec709_studio(frame.data(), kFrameW, kFrameH, frame.data());
    return frame;
}

std::vector<uint8_t> noise_frame()
{
    std::vector<uint8_t> frame(kFrameBytes);
    // xorshift32: every byte value equally likely, the same on every run.
    uint32_t s = 0x6b39a1c5u;
    for (uint8_t &b : frame) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        b = static_cast<uint8_t>(s >> 24);
    }
    return frame;
}

void write_file(const std::string &path, const std::vector<uint8_t> &data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!out.flush())
        fail("cannot write " + path);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("usage: kt9_insn_frames PHOTO.jpg DIR\n"
                    "Writes DIR/photo-1280x720.uyvy (the JPEG photograph, at most 1280 x 800, scaled to cover\n"
                    "the frame) and DIR/noise-1280x720.uyvy (every byte uniform noise, the same on every run),\n"
                    "1280 x 720 studio BT.709 UYVY frames for scripts/insn-count.sh --frame.\n");
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: kt9_insn_frames PHOTO.jpg DIR\n");
        return 2;
    }
    const std::string dir = argv[2];
    write_file(dir + "/photo-1280x720.uyvy", photo_frame(argv[1]));
    write_file(dir + "/noise-1280x720.uyvy", noise_frame());
    return 0;
}
