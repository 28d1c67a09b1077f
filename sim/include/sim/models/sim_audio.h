// The simulated sound output. The monitor plays through ALSA's "default"
// device; on the simulator that device is ALSA's "file" plugin over a
// "null" slave, so the real ALSA code runs and what is played lands, as raw
// interleaved samples, in "<root>/.sim/audio.raw" (rewritten at each open
// of the device). The configuration "<root>/.sim/asound.conf" is chosen
// through ALSA_CONFIG_PATH, set in this process's environment. ALSA finds
// no mixer there, so volume changes have no element to act on.
#pragma once

#include <string>

class sim_platform;

void sim_audio_install(sim_platform &sim);
// The host file that receives the played samples.
std::string sim_audio_output(const sim_platform &sim);
