/*
 * Plays interleaved signed 16-bit little-endian sound through ALSA and sets a card's "PCM" mixer
 * volume. audio_open fills the caller's audio_t with the channel count, the rate the device
 * accepted, the period size and its own copy of the device name. Every failed set-up step goes
 * through fail_open, which leaves pcm and device null. audio_play_buffer relies on the period and
 * channel count stored by audio_open. Before the first open or volume change, the library's own
 * complaints are routed into the log as debug lines.
 */
#include "app/base/audio.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "brenmar/base/log.h"

namespace
{

// How long, in milliseconds, audio_play_buffer waits for room in the device before it retries.
constexpr int kWaitMs = 100;
// Some devices report no useful limit (ALSA's null device offers over an
// hour): a buffer that long would take hundreds of megabytes and hold a
// sound back until it is full. Half a second is more than the codec's own.
constexpr unsigned kBufferTimeMaxUs = 500000;

// Releases the hardware parameters once and closes the device after a
// failed set-up step.
int fail_open(audio_t *audio, snd_pcm_hw_params_t *params)
{
    // params is null when its allocation was the step that failed.
    if (params)
        snd_pcm_hw_params_free(params);
    snd_pcm_close(audio->pcm);
    audio->pcm = nullptr;
    free(audio->device);
    audio->device = nullptr;
    // 1 is audio_open's failure value; pcm and device are now null, so a later audio_close only
    // frees a null pointer.
    return 1;
}

// The library prints its own complaints (a card it cannot find while it
// resolves "default", for one) on stderr; they explain our own error
// messages at most, so they go to our log as debug lines.
void alsa_message(const char *file, int line, const char *function, int err, const char *format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    // A message longer than 511 characters is cut short; vsnprintf always ends the text with a
    // terminator.
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (err != 0)
        LOGMSG(LOG_dbg, "alsa: %s:%d:(%s) %s: %s\n", file, line, function, text, snd_strerror(err));
    else
        LOGMSG(LOG_dbg, "alsa: %s:%d:(%s) %s\n", file, line, function, text);
}

void route_library_messages()
{
    static std::once_flag once;
    // call_once installs the handler only once, even when the first open and the first volume
    // change run on different threads.
    std::call_once(once, [] { snd_lib_error_set_handler(alsa_message); });
}

} // namespace

int audio_open(audio_t *audio, const char *device, unsigned rate, int channels)
{
    route_library_messages();
    *audio = audio_t{};
    // Two bytes per sample, matching the SND_PCM_FORMAT_S16_LE format set below; audio_play_buffer
    // multiplies this by the channel count.
    audio->bytes_per_sample = 2;
    audio->channels = channels;
    audio->rate = rate;

    // Opened with mode 0, that is, in blocking mode.
    int rc = snd_pcm_open(&audio->pcm, device, SND_PCM_STREAM_PLAYBACK, 0);
    if (rc < 0) {
        LOGMSG(LOG_err, "Cannot open audio device: %s\n", snd_strerror(rc));
        audio->pcm = nullptr;
        return 1;
    }
    // The device name is copied here; fail_open or audio_close frees the copy.
    audio->device = strdup(device);

    snd_pcm_hw_params_t *params = nullptr;
    if ((rc = snd_pcm_hw_params_malloc(&params)) < 0) {
        LOGMSG(LOG_err, "Cannot allocate space for hardware parameters: %s\n", snd_strerror(rc));
        return fail_open(audio, nullptr);
    }
    // The chain below runs each step only while every earlier one succeeded, and it keeps the
    // first failure's message and rc. set_rate_near may change audio->rate to the nearest rate the
    // device supports. The buffer is capped at 500000 us and a quarter of it is asked as the
    // period. For example, a device maximum of 3600000000 us becomes a 500000 us buffer with a
    // 125000 us period. The device then rounds both values.
    unsigned buffer_time = 0;
    unsigned period_time = 0;
    snd_pcm_uframes_t buffer_size = 0;
    int dir = 0;
    const char *failure = nullptr;
    if ((rc = snd_pcm_hw_params_any(audio->pcm, params)) < 0)
        failure = "Cannot initialize hardware parameter structure: %s\n";
    else if ((rc = snd_pcm_hw_params_set_access(audio->pcm, params, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0)
        failure = "Cannot set access type: %s\n";
    else if ((rc = snd_pcm_hw_params_set_format(audio->pcm, params, SND_PCM_FORMAT_S16_LE)) < 0)
        failure = "Cannot set sample format: %s\n";
    else if ((rc = snd_pcm_hw_params_set_channels(audio->pcm, params, static_cast<unsigned>(channels))) < 0)
        failure = "Cannot set channel count: %s\n";
    else if ((rc = snd_pcm_hw_params_set_rate_near(audio->pcm, params, &audio->rate, nullptr)) < 0)
        failure = "Cannot set sample rate: %s\n";
    else if ((rc = snd_pcm_hw_params_get_buffer_time_max(params, &buffer_time, &dir)) < 0)
        failure = "Cannot get buffer time max: %s\n";
    else if ((buffer_time = std::min(buffer_time, kBufferTimeMaxUs), period_time = buffer_time / 4,
              rc = snd_pcm_hw_params_set_period_time_near(audio->pcm, params, &period_time, nullptr)) < 0)
        failure = "Cannot set period time: %s\n";
    else if ((rc = snd_pcm_hw_params_set_buffer_time_near(audio->pcm, params, &buffer_time, nullptr)) < 0)
        failure = "Cannot set buffer time: %s\n";
    else if ((rc = snd_pcm_hw_params_get_period_size(params, &audio->period, &dir)) < 0)
        failure = "Cannot get the period size: %s\n";
    else if ((rc = snd_pcm_hw_params_get_buffer_size(params, &buffer_size)) < 0)
        failure = "Cannot get the buffer size: %s\n";
    else if ((rc = snd_pcm_hw_params(audio->pcm, params)) < 0)
        failure = "Unable to set parameters: %s\n";
    if (failure) {
        LOGMSG(LOG_err, failure, snd_strerror(rc));
        return fail_open(audio, params);
    }
    // On success the hardware parameters are freed here; on failure fail_open freed them.
    snd_pcm_hw_params_free(params);

    // The thread wakes when a whole period is free. Playback starts only when buffer_size frames
    // are queued and stops when buffer_size frames are free, that is, on an underrun.
    snd_pcm_sw_params_t *sw = nullptr;
    if ((rc = snd_pcm_sw_params_malloc(&sw)) == 0) {
        if ((rc = snd_pcm_sw_params_current(audio->pcm, sw)) == 0 &&
            (rc = snd_pcm_sw_params_set_avail_min(audio->pcm, sw, audio->period)) == 0 &&
            (rc = snd_pcm_sw_params_set_start_threshold(audio->pcm, sw, buffer_size)) == 0 &&
            (rc = snd_pcm_sw_params_set_stop_threshold(audio->pcm, sw, buffer_size)) == 0)
            rc = snd_pcm_sw_params(audio->pcm, sw);
        snd_pcm_sw_params_free(sw);
    }
    // A failed software-parameter allocation also arrives here, because its negative rc is kept.
    if (rc < 0) {
        LOGMSG(LOG_err, "Unable to set software parameters: %s\n", snd_strerror(rc));
        return fail_open(audio, nullptr);
    }
    if ((rc = snd_pcm_prepare(audio->pcm)) < 0) {
        LOGMSG(LOG_err, "Cannot prepare audio interface for use: %s\n", snd_strerror(rc));
        return fail_open(audio, nullptr);
    }
    return 0;
}

int audio_play_buffer(audio_t *audio, const void *buffer, snd_pcm_uframes_t frames)
{
    const auto *data = static_cast<const char *>(buffer);
    const size_t frame_bytes = static_cast<size_t>(audio->channels) * static_cast<size_t>(audio->bytes_per_sample);
    while (frames > 0) {
        // Each write is at most one period; a period of 0 sends all remaining frames at once.
        snd_pcm_uframes_t chunk = std::min(frames, audio->period ? audio->period : frames);
        snd_pcm_sframes_t n = snd_pcm_writei(audio->pcm, data, chunk);
        // The device had no room: wait up to 100 ms, then retry the same chunk.
        if (n == -EAGAIN) {
            snd_pcm_wait(audio->pcm, kWaitMs);
            continue;
        }
        // Underrun: prepare the device again and retry the same chunk, so the sound goes on after
        // a gap.
        if (n == -EPIPE) {
            LOGMSG(LOG_err, "audio -EPIPE underrun\n\n");
            snd_pcm_prepare(audio->pcm);
            continue;
        }
        if (n < 0) {
            LOGMSG(LOG_err, "Unable to write to audio interface: %s\n", snd_strerror(static_cast<int>(n)));
            return static_cast<int>(n);
        }
        // The test compares n with all remaining frames, not with the chunk, so it waits for room
        // after every chunk except the one that finishes the buffer.
        if (static_cast<snd_pcm_uframes_t>(n) < frames)
            snd_pcm_wait(audio->pcm, kWaitMs);
        // Advances by n frames of channels x 2 bytes; for stereo, 100 frames move 400 bytes.
        data += static_cast<size_t>(n) * frame_bytes;
        frames -= static_cast<snd_pcm_uframes_t>(n);
    }
    return 0;
}

void audio_drain(audio_t *audio)
{
    // Blocks until every queued frame has been played.
    if (audio->pcm)
        snd_pcm_drain(audio->pcm);
}

void audio_close(audio_t *audio)
{
    if (audio->pcm)
        snd_pcm_close(audio->pcm);
    // A second call finds pcm and device null and does nothing more.
    audio->pcm = nullptr;
    free(audio->device);
    audio->device = nullptr;
}

long audio_volume_value(long min, long max, int percent)
{
    // Out-of-range percentages are clamped to 0..100. With min 0 and max 255, 50 gives 0 + 255 *
    // 50 / 100 = 127, and -10 gives 0.
    percent = std::clamp(percent, 0, 100);
    return min + (max - min) * percent / 100;
}

void audio_set_volume(const char *card, int percent)
{
    route_library_messages();
    snd_mixer_t *mixer = nullptr;
    int rc = snd_mixer_open(&mixer, 0);
    LOGMSG(LOG_dbg, "snd_mixer_open returned %d\n", rc);
    if (rc < 0)
        return;
    // The results of attach, register and load are only logged; the search below still runs and
    // then simply finds no element.
    rc = snd_mixer_attach(mixer, card);
    LOGMSG(LOG_dbg, "snd_mixer_attach returned %d\n", rc);
    rc = snd_mixer_selem_register(mixer, nullptr, nullptr);
    LOGMSG(LOG_dbg, "snd_mixer_selem_register returned %d\n", rc);
    rc = snd_mixer_load(mixer);
    LOGMSG(LOG_dbg, "snd_mixer_load returned %d\n", rc);
    snd_mixer_selem_id_t *id = nullptr;
    rc = snd_mixer_selem_id_malloc(&id);
    LOGMSG(LOG_dbg, "snd_mixer_selem_id_malloc returned %d\n", rc);
    if (rc == 0) {
        snd_mixer_selem_id_set_index(id, 0);
        snd_mixer_selem_id_set_name(id, "PCM");
        // Only the element named "PCM" with index 0 is changed; without one, the volume stays as
        // it was.
        if (snd_mixer_elem_t *elem = snd_mixer_find_selem(mixer, id)) {
            long min = 0, max = 0;
            snd_mixer_selem_get_playback_volume_range(elem, &min, &max);
            snd_mixer_selem_set_playback_volume_all(elem, audio_volume_value(min, max, percent));
        }
        snd_mixer_selem_id_free(id);
    }
    snd_mixer_close(mixer);
}
