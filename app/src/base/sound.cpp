/*
 * Plays WAV files on a worker thread. sound_play and sound_stop store a single pending request
 * under the lock and wake the thread, so a newer request replaces one the thread has not taken
 * yet. The thread ends any current sound, opens the new file and the device, and then writes
 * chunks of two periods until the file runs out. The request state moves from IDLE to NEW, then to
 * PLAYING, then back to IDLE, and sound_busy reports any state other than idle.
 */
#include "app/base/sound.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/base/audio.h"
#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/base/worker.h"

namespace
{

const char kDevice[] = "default";
constexpr size_t kPathMax = 199;
constexpr size_t kHeaderSize = 44;
constexpr unsigned kMaxChannels = 8;

// NEW is waiting for the thread, and PLAYING is taken by it; a stop request goes from NEW straight
// to IDLE.
enum request_state { REQUEST_IDLE = 0, REQUEST_NEW = 1, REQUEST_PLAYING = 2 };

struct request {
    int state = REQUEST_IDLE;
    std::string path; // empty: stop
};

// Guards the pending request.
std::mutex lock;
request pending;
worker_thread player;
std::atomic<bool> initialised{false};

// What the thread plays; touched by the thread only.
struct playing {
    FILE *file = nullptr;
    audio_t audio{};
    std::vector<char> chunk;
    size_t frame_bytes = 0;
};

// Little-endian field readers for the WAV header.
uint16_t le16(const unsigned char *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const unsigned char *p) { return le16(p) | static_cast<uint32_t>(le16(p + 2)) << 16; }

void clear_playing_request()
{
    std::lock_guard<std::mutex> g(lock);
    if (pending.state == REQUEST_PLAYING) {
        pending.state = REQUEST_IDLE;
        pending.path.clear();
    }
}

void stop_sound(playing &p)
{
    fclose(p.file);
    p.file = nullptr;
    // Draining blocks until the queued audio has played out.
    audio_drain(&p.audio);
    audio_close(&p.audio);
    p.chunk = {};
    // A request marked NEW meanwhile is left for the thread to take.
    clear_playing_request();
}

// Opens the file and the device; false when nothing could be started.
bool start_sound(playing &p, const std::string &path)
{
    p.file = plat_fopen(path.c_str(), "rb");
    if (!p.file)
        return false;
    // Only the 44-byte header is parsed; everything after it is played as sample data.
    unsigned char header[kHeaderSize];
    size_t got = fread(header, 1, sizeof(header), p.file);
    sound_wav_format format{};
    int parsed = sound_wav_header(header, got, &format);
    if (parsed == -2)
        LOGMSG(LOG_dbg, "sound: unsupported format in %s\n", path.c_str());
    bool ok = parsed == 0;
    if (ok) {
        // For example, 2 channels x 16 bits / 8 gives 4 bytes per frame.
        p.frame_bytes = format.channels * format.bits / 8;
        ok = audio_open(&p.audio, kDevice, format.rate, static_cast<int>(format.channels)) == 0;
    }
    if (!ok) {
        fclose(p.file);
        p.file = nullptr;
        return false;
    }
    // Two periods of frames; with a period of 0, 1024 frames. For example, 4 x 1024 x 2 gives 8192
    // bytes.
    p.chunk.resize(p.frame_bytes * (p.audio.period ? p.audio.period : 1024) * 2);
    return true;
}

void sound_thread()
{
    playing p;
    // Nothing to play: wait for the next request rather than poll.
    while (player.wait([&] {
        std::lock_guard<std::mutex> g(lock);
        return p.file || pending.state == REQUEST_NEW;
    })) {
        request r;
        {
            std::lock_guard<std::mutex> g(lock);
            // The request is copied under the lock, so the file work below runs without holding
            // it.
            r = pending;
            if (pending.state == REQUEST_NEW)
                pending.state = pending.path.empty() ? REQUEST_IDLE : REQUEST_PLAYING;
        }
        if (r.state == REQUEST_NEW) {
            if (p.file)
                stop_sound(p);
            // A file that cannot be started clears the PLAYING mark, so sound_busy drops to 0.
            if (!r.path.empty() && !start_sound(p, r.path))
                clear_playing_request();
        }
        if (!p.file)
            continue;
        size_t got = fread(p.chunk.data(), 1, p.chunk.size(), p.file);
        // A partial frame at the end is dropped; 0 frames means the file has ended.
        size_t frames = got / p.frame_bytes;
        if (frames == 0 || audio_play_buffer(&p.audio, p.chunk.data(), frames) < 0)
            stop_sound(p);
    }
    if (p.file) {
        // Leaving: end the sound now rather than play it out.
        fclose(p.file);
        // snd_pcm_drop throws away the queued frames instead of draining them.
        snd_pcm_drop(p.audio.pcm);
        audio_close(&p.audio);
    }
}

int new_request(const char *path)
{
    {
        std::lock_guard<std::mutex> g(lock);
        pending.state = REQUEST_NEW;
        // The path is cut to 199 characters.
        pending.path.assign(path, strnlen(path, kPathMax));
    }
    player.wake();
    return 0;
}

} // namespace

int sound_wav_header(const unsigned char *header, size_t size, sound_wav_format *format)
{
    // Anything under 44 bytes, or without the RIFF and WAVE tags, gives -1.
    if (!header || !format || size < kHeaderSize || memcmp(header, "RIFF", 4) != 0 ||
        memcmp(header + 8, "WAVE", 4) != 0)
        return -1;
    format->channels = le16(header + 22);
    format->rate = le32(header + 24);
    format->bits = le16(header + 34);
    // The device always takes 16-bit samples; anything else would divide
    // by zero, allocate wildly or play as noise.
    if (format->channels == 0 || format->channels > kMaxChannels || format->rate == 0 || format->bits != 16)
        return -2;
    return 0;
}

int sound_init(void)
{
    if (initialised)
        return 0;
    // The mixer is set to full volume when sound starts up.
    audio_set_volume(kDevice, 100);
    {
        std::lock_guard<std::mutex> g(lock);
        pending = request{};
    }
    if (player.start("sound", sound_thread) != 0) {
        LOGMSG(LOG_err, "failed to create sound thread\n\n");
        return -1;
    }
    initialised = true;
    return 0;
}

void sound_uninit(void)
{
    if (!initialised)
        return;
    player.stop();
    initialised = false;
}

int sound_play(const char *path)
{
    // The file must be readable now; the thread opens it later.
    if (!initialised || !path || plat_access(path, R_OK) != 0)
        return -1;
    return new_request(path);
}

int sound_stop(void)
{
    if (!initialised)
        return -1;
    // The empty path is the stop request.
    return new_request("");
}

int sound_set_volume(int percent)
{
    audio_set_volume(kDevice, percent);
    return 0;
}

int sound_busy(void)
{
    std::lock_guard<std::mutex> g(lock);
    return pending.state != REQUEST_IDLE ? 1 : 0;
}
