/*
 * Tests sound playback. sound_play hands a WAV file to a sound thread that writes the file's
 * sample data to the simulated speaker file, and sound_busy reports whether that thread is still
 * working. The tests check that the bytes played equal the data after the header, and that a bad
 * header is dropped before the speaker file is created. They also check that a newer request cuts
 * the playing sound short, then test audio volume scaling and where the ALSA library's messages
 * go.
 */
#include "app/base/sound.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/base/audio.h"
#include "brenmar/base/log.h"
#include "resources/sounds.h"
#include "sim/models/sim_audio.h"
#include "sim_fixture.h"

namespace
{

using std::chrono::steady_clock;

// Sample data with a recognisable pattern per sound.
std::string pcm(size_t samples, int seed)
{
    std::vector<short> s(samples);
    // Sample i is (7i + seed) mod 30000, so seed 1 gives 1, 8, 15, ...; each sample is two bytes
    // in host order.
    for (size_t i = 0; i < samples; ++i)
        s[i] = static_cast<short>((static_cast<int>(i) * 7 + seed) % 30000);
    return std::string(reinterpret_cast<const char *>(s.data()), samples * 2);
}

std::string wav(const std::string &data, int channels, int rate)
{
    // The bytes of a string need not be aligned for samples.
    std::vector<short> samples(data.size() / 2);
    std::memcpy(samples.data(), data.data(), samples.size() * sizeof(short));
    // resources_wav builds a complete WAV file around the samples with the given channel count and
    // rate.
    return resources_wav(samples.data(), samples.size(), channels, rate);
}

class sound_test : public sim_test
{
protected:
    ~sound_test() override { sound_uninit(); }

    // The file standing for the speaker; the sound thread creates it only when it opens the
    // device.
    std::string output() const { return sim_audio_output(*sim_); }

    // The thread works in real time; a deadline only keeps a broken build
    // from hanging.
    bool wait_idle()
    {
        // wait_idle gives false only if the thread stays busy past the 20-second deadline.
        auto deadline = steady_clock::now() + std::chrono::seconds(20);
        while (sound_busy()) {
            if (steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    std::string played()
    {
        // A missing file reads back as an empty string.
        std::ifstream in(output(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

TEST_F(sound_test, OurSoundsPlayWhole)
{
    ASSERT_EQ(sound_init(), 0);
    for (const char *path : {"/kt9/sounds/boot-sound", "/kt9/sounds/test-sound"}) {
        ASSERT_EQ(sound_play(path), 0) << path;
        ASSERT_TRUE(wait_idle());
        std::string file = read_unit_file(path);
        // The first 44 bytes are treated as the WAV header; everything after them must be played
        // unchanged.
        ASSERT_GT(file.size(), 44u);
        EXPECT_EQ(played(), file.substr(44)) << path;
    }
}

TEST_F(sound_test, BadFilesAreDroppedWithoutOpeningTheDevice)
{
    ASSERT_EQ(sound_init(), 0);
    // 2000 samples, stereo, 48 kHz; each case below corrupts one field of this valid file.
    const std::string good = wav(pcm(2000, 1), 2, 48000);
    auto with = [&](size_t at, std::string bytes) {
        std::string w = good;
        // Standard WAV header offsets: 0 "RIFF", 8 "WAVE", 22 channel count, 24 sample rate, 34
        // bits per sample.
        w.replace(at, bytes.size(), bytes);
        return w;
    };
    struct {
        const char *what;
        std::string file;
    } cases[] = {
        {"short header", good.substr(0, 40)},
        {"not RIFF", with(0, "RIFX")},
        {"not WAVE", with(8, "AVI ")},
        {"no channels", with(22, std::string("\0\0", 2))},
        {"nine channels", with(22, std::string("\x09\0", 2))},
        {"rate 0", with(24, std::string(4, '\0'))},
        {"8-bit samples", with(34, std::string("\x08\0", 2))},
        {"24-bit samples", with(34, std::string("\x18\0", 2))},
    };
    for (auto &c : cases) {
        write_unit_file("/tmp/bad.wav", c.file);
        // Playing still returns 0, because the header is checked on the sound thread; the missing
        // speaker file shows the device was never opened.
        EXPECT_EQ(sound_play("/tmp/bad.wav"), 0) << c.what;
        ASSERT_TRUE(wait_idle()) << c.what;
        EXPECT_FALSE(std::filesystem::exists(output())) << c.what;
    }
    // Eight channels are fine.
    write_unit_file("/tmp/eight.wav", wav(pcm(800, 3), 8, 8000));
    // Eight channels is the most that is accepted; nine is rejected above.
    ASSERT_EQ(sound_play("/tmp/eight.wav"), 0);
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(played(), pcm(800, 3));
}

TEST_F(sound_test, RequestsBeforeStartOrForMissingFilesFail)
{
    // Before sound_init, both play and stop fail with -1.
    EXPECT_EQ(sound_play("/kt9/sounds/boot-sound"), -1);
    EXPECT_EQ(sound_stop(), -1);
    ASSERT_EQ(sound_init(), 0);
    // A missing file is rejected at once, and stopping when nothing plays returns 0.
    EXPECT_EQ(sound_play("/kt9/sounds/none"), -1);
    EXPECT_EQ(sound_stop(), 0);
    ASSERT_TRUE(wait_idle());
    EXPECT_FALSE(std::filesystem::exists(output()));
    sound_uninit();
    // A second uninit is accepted, and playing afterwards fails as before init.
    sound_uninit();
    EXPECT_EQ(sound_play("/kt9/sounds/boot-sound"), -1);
}

// The speaker's file is a FIFO here, so the test holds the sound thread in
// the middle of a sound by not reading.
TEST_F(sound_test, NewerRequestReplacesThePlayingSound)
{
    // 48000 × 2 × 3 = 288000 samples, 576000 bytes: far more than the test reads before replacing
    // it.
    const std::string first = pcm(48000 * 2 * 3, 11); // 3 s of stereo
    const std::string second = pcm(4000, 5);
    write_unit_file("/tmp/first.wav", wav(first, 2, 48000));
    write_unit_file("/tmp/second.wav", wav(second, 1, 16000));
    // Opening the read end first without blocking lets the sound thread's open for writing find a
    // reader; its writes then stall whenever the test stops reading.
    ASSERT_EQ(mkfifo(output().c_str(), 0600), 0);
    int fd = open(output().c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);

    ASSERT_EQ(sound_init(), 0);
    ASSERT_EQ(sound_play("/tmp/first.wav"), 0);
    std::string stream;
    auto read_until = [&](auto done) {
        auto deadline = steady_clock::now() + std::chrono::seconds(20);
        char buf[8192];
        while (!done() && steady_clock::now() < deadline) {
            struct pollfd p = {fd, POLLIN, 0};
            // Waits at most 5 ms for data, so each deadline and `done` check runs often.
            poll(&p, 1, 5);
            ssize_t n = read(fd, buf, sizeof(buf));
            if (n > 0)
                stream.append(buf, static_cast<size_t>(n));
        }
        return done();
    };
    // After 16384 bytes the first sound is playing but far from finished.
    ASSERT_TRUE(read_until([&] { return stream.size() >= 16384; }));

    EXPECT_EQ(sound_play("/tmp/missing.wav"), -1);
    ASSERT_EQ(sound_play("/tmp/second.wav"), 0);
    // Reading goes on until the thread is idle and the stream ends with the whole second sound.
    ASSERT_TRUE(read_until([&] {
        return !sound_busy() && stream.size() >= second.size() &&
               stream.compare(stream.size() - second.size(), second.size(), second) == 0;
    })) << stream.size();
    close(fd);

    // Everything before the second sound's bytes is taken to be what was played of the first one.
    size_t cut = stream.size() - second.size();
    EXPECT_LT(cut, first.size()) << "the first sound was cut short";
    EXPECT_EQ(stream.substr(0, cut), first.substr(0, cut)) << "then the second played from its start";
}

TEST(audio_test, VolumeIsClampedToTheRange)
{
    struct {
        long min, max;
        int percent;
        long expected;
    } cases[] = {
        {0, 255, 150, 255}, {0, 255, -5, 0},   {0, 255, 50, 127},
        {-40, 10, 100, 10}, {-40, 10, 0, -40}, {-40, 10, 33, -24},
    };
    // The expected values match min + (max - min) × percent / 100 in integer arithmetic after
    // clamping to 0–100: 255 × 50 / 100 = 127, and -40 + 50 × 33 / 100 = -40 + 16 = -24.
    for (auto &c : cases)
        EXPECT_EQ(audio_volume_value(c.min, c.max, c.percent), c.expected) << c.percent;
}

} // namespace

// The simulated monitor has no mixer card: the library's complaints about it
// are debug lines of our log, not text on the console.
TEST_F(sound_test, LibraryMessagesAreDebugLinesOfTheLog)
{
    // The ALSA messages are logged at debug level, so that level must be on for them to appear.
    log_level_enable(LOG_dbg);
    testing::internal::CaptureStderr();
    audio_set_volume("default", 50);
    const std::string err = testing::internal::GetCapturedStderr();
    // Nothing from ALSA reaches stderr, and at least one log line starts with "alsa: ".
    EXPECT_EQ(err.find("ALSA lib"), std::string::npos) << err;
    const auto lines = log_.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string &l) { return l.starts_with("alsa: "); }));
}
