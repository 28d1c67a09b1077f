// Our own sounds for the monitor: short RIFF/WAVE files of signed 16-bit
// little-endian PCM with the plain 44-byte header.
#pragma once

#include <string>

// "/kt9/sounds/boot-sound": a rising two-note chime, stereo, 48 kHz.
std::string resources_boot_sound(void);
// "/kt9/sounds/test-sound": a 1 kHz tone, mono, 48 kHz.
std::string resources_test_sound(void);

// A WAV file of the given samples (interleaved when channels > 1).
std::string resources_wav(const short *samples, size_t count, int channels, int rate);
