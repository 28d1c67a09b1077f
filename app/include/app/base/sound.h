// Sound playback on a thread of its own: short WAV files (the boot and test
// sounds); a newer request replaces the sound that is playing. Callers never
// wait for the sound.
#pragma once

#include <cstddef>

// Sets the volume to 100 % and starts the thread; 0 or -1.
int sound_init(void);
// Stops the thread (a playing sound ends at once).
void sound_uninit(void);
// Plays the file (a RIFF/WAVE file of 16-bit samples, 1 to 8 channels);
// -1 before sound_init or when the file cannot be read, else 0 at once.
int sound_play(const char *path);
// Ends the playing sound after what was written to the device; -1 before
// sound_init, else 0.
int sound_stop(void);
// Sets the mixer volume in percent; 0.
int sound_set_volume(int percent);
// 1 while a request waits or a sound plays.
int sound_busy(void);

// The format in a WAV file's 44-byte header: channel count, sample rate and
// bits per sample.
struct sound_wav_format {
    unsigned channels;
    unsigned rate;
    unsigned bits;
};
// Reads the first `size` bytes of a WAV file: 0 with the format for a
// RIFF/WAVE header this player takes (16-bit samples, 1 to 8 channels, a
// rate); -1 when the bytes are too few or not RIFF/WAVE; -2 for a format
// the device cannot play.
int sound_wav_header(const unsigned char *header, size_t size, struct sound_wav_format *format);
