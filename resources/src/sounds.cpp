/*
 * Builds WAV files in memory by writing 16-bit PCM samples little-endian behind a 44-byte RIFF
 * header. Two clips are synthesised at 48 kHz through the same writer: a two-note stereo chime and
 * a mono 1 kHz tone.
 */
#include "resources/sounds.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{

constexpr int kRate = 48000;
constexpr double kPi = 3.14159265358979323846;

void put16(std::string &out, uint16_t v)
{
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
}

void put32(std::string &out, uint32_t v)
{
    put16(out, static_cast<uint16_t>(v & 0xffff));
    put16(out, static_cast<uint16_t>(v >> 16));
}

// Clamps to [-1, 1], then scales and rounds, so 1.2 becomes 32767 and -1 becomes -32767.
short sample(double v) { return static_cast<short>(std::lround(std::fmax(-1.0, std::fmin(1.0, v)) * 32767.0)); }

// A note with a short attack and an exponential decay.
double note(double t, double start, double frequency)
{
    if (t < start)
        return 0.0;
    double dt = t - start;
    // Linear ramp over the first 5 ms. The decay exp(-6 dt) then halves the level about every
    // 0.116 s.
    double attack = std::fmin(1.0, dt / 0.005);
    return attack * std::exp(-dt * 6.0) * std::sin(2.0 * kPi * frequency * dt);
}

} // namespace

std::string resources_wav(const short *samples, size_t count, int channels, int rate)
{
    // `count` is the total number of samples over all channels, so stereo callers pass twice the
    // frame count.
    const uint32_t data_bytes = static_cast<uint32_t>(count * 2);
    std::string out = "RIFF";
    // The RIFF size covers everything after this field: the 36 header bytes still to come plus the
    // data.
    put32(out, 36 + data_bytes);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, static_cast<uint16_t>(channels));
    put32(out, static_cast<uint32_t>(rate));
    // Byte rate, for example 48000 x 2 x 2 = 192000 for stereo.
    put32(out, static_cast<uint32_t>(rate * channels * 2));
    put16(out, static_cast<uint16_t>(channels * 2));
    put16(out, 16);
    out += "data";
    put32(out, data_bytes);
    for (size_t i = 0; i < count; ++i)
        put16(out, static_cast<uint16_t>(samples[i]));
    return out;
}

std::string resources_boot_sound(void)
{
    // 0.7 s is 33600 frames, which take 67200 interleaved samples.
    const int frames = kRate * 7 / 10;
    std::vector<short> samples;
    samples.reserve(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / kRate;
        double first = note(t, 0.0, 523.25);   // C5
        double second = note(t, 0.15, 783.99); // G5
        // The first note leans left, the second right.
        samples.push_back(sample(0.35 * (0.8 * first + 0.5 * second)));
        // The peak is at most 0.35 x 1.3 = 0.455 of full scale, so the mix never reaches the
        // clamp.
        samples.push_back(sample(0.35 * (0.5 * first + 0.8 * second)));
    }
    return resources_wav(samples.data(), samples.size(), 2, kRate);
}

std::string resources_test_sound(void)
{
    const int frames = kRate / 2;
    std::vector<short> samples;
    samples.reserve(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / kRate;
        // 10 ms fades keep the tone from clicking.
        double fade = std::fmin(1.0, std::fmin(t, 0.5 - t) / 0.01);
        samples.push_back(sample(0.4 * fade * std::sin(2.0 * kPi * 1000.0 * t)));
    }
    // One channel, 24000 samples.
    return resources_wav(samples.data(), samples.size(), 1, kRate);
}
