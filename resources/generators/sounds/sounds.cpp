// Writes our own sounds into a directory, as files of "/kt9/sounds" for an
// installed file system (the simulator makes them in its root itself).

#include "resgen.h"

#include "resources/sounds.h"

namespace
{

bool write_sound(const std::string &path, const std::string &wav)
{
    return resgen::write_file(path, std::vector<uint8_t>(wav.begin(), wav.end()));
}

} // namespace

int main(int argc, char **argv)
{
    return resgen::run(argc, argv, [](const std::string &dir) {
        return write_sound(dir + "/boot-sound", resources_boot_sound()) &&
               write_sound(dir + "/test-sound", resources_test_sound());
    });
}
