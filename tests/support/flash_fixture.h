// A simulated monitor whose flash file system is mounted, with a chosen
// amount of usable space (free space minus the 300 MiB reserve that the
// system keeps), 1 GiB unless a test sets another.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "brenmar/base/platform.h"
#include "sim_fixture.h"

// The flash's usable space as the system computes it.
inline void set_usable_flash(sim_platform &sim, int64_t bytes)
{
    const int64_t reserve = 300 * 1024 * 1024;
    sim.set_filesystem_space("/media/flash", 1, static_cast<uint64_t>(bytes + reserve) * 2,
                             static_cast<uint64_t>(bytes + reserve));
}

// Mounts the flash as start-up does, with 1 GiB usable.
inline void mount_flash(sim_platform &sim)
{
    EXPECT_EQ(plat_mount("/dev/mtdblock0", "/media/flash", "yaffs2", 0, nullptr), 0);
    set_usable_flash(sim, int64_t{1} << 30);
}

class flash_fixture : public sim_test
{
protected:
    explicit flash_fixture(sim_clock::mode clock_mode = sim_clock::mode::auto_advance) : sim_test(clock_mode)
    {
        mount_flash(sim());
    }
    void set_usable(int64_t bytes) { set_usable_flash(sim(), bytes); }
    bool exists(const std::string &unit_path) const { return std::filesystem::exists(host(unit_path)); }
};
