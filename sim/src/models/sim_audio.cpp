#include "sim/models/sim_audio.h"

#include <cstdlib>
#include <fstream>

#include "sim/sim_platform.h"

namespace
{

// Debian's ALSA configuration, which ours extends.
const char kSystemConfig[] = "/usr/share/alsa/alsa.conf";

} // namespace

std::string sim_audio_output(const sim_platform &sim) { return sim.root() + "/.sim/audio.raw"; }

void sim_audio_install(sim_platform &sim)
{
    std::string config = sim.root() + "/.sim/asound.conf";
    std::ofstream(config, std::ios::trunc)
        << "# The monitor's speaker on the simulator: what is played goes to a file.\n"
           "pcm.!default {\n"
           "    type file\n"
           "    slave.pcm \"null\"\n"
           "    file \""
        << sim_audio_output(sim)
        << "\"\n"
           "    format \"raw\"\n"
           "}\n";
    // Read by ALSA whenever it opens a device and its configuration list
    // changed; the monitor opens none before the simulator is installed.
    setenv("ALSA_CONFIG_PATH", (std::string(kSystemConfig) + ":" + config).c_str(), 1);
}
