// A thin layer over ALSA: a playback device for interleaved signed 16-bit
// samples, and the mixer volume.
#pragma once

#include <alsa/asoundlib.h>

typedef struct audio {
    snd_pcm_t *pcm;
    int bytes_per_sample; // always 2
    int channels;
    unsigned rate;
    char *device;             // owned copy of the device name
    snd_pcm_uframes_t period; // frames per period, as ALSA set it up
} audio_t;

// Opens and sets up `device` for the rate (or the nearest one) and channel
// count; 0, or 1 on failure (the device is closed again).
int audio_open(audio_t *audio, const char *device, unsigned rate, int channels);
// Writes `frames` frames; 0, or the negative ALSA error.
int audio_play_buffer(audio_t *audio, const void *buffer, snd_pcm_uframes_t frames);
// Plays out what was written.
void audio_drain(audio_t *audio);
void audio_close(audio_t *audio);
// Sets the "PCM" element of the card's mixer to `percent` (clamped to
// 0..100) of its range; nothing when the card has no such element.
void audio_set_volume(const char *card, int percent);
// The mixer value for `percent` of min..max.
long audio_volume_value(long min, long max, int percent);
