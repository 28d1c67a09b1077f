#include "brenmar/devices/upgrade_flag.h"

#include <atomic>

#include "brenmar/devices/mtd_access.h"

namespace
{

const char kPartition[] = "/dev/mtd3";
const char kRequest[] = "upgrade\n";
constexpr unsigned char kErased = 0xff;

std::atomic<int> reboot_at_end{0};

} // namespace

// The flag relies on flash semantics: "upgrade\n" goes straight onto the
// erased block, and only an erase of block 0 removes it.
int upgrade_flag_set(void) { return mtd_write(kPartition, 0, kRequest, sizeof(kRequest) - 1); }

int upgrade_flag_check(void)
{
    char byte = 0;
    if (mtd_read(kPartition, 0, &byte, 1) != 1)
        return -1;
    return static_cast<unsigned char>(byte) != kErased ? 1 : 0;
}

// Reads first so that a flag already clear costs no erase cycle.
int upgrade_flag_clear(void)
{
    char byte = 0;
    if (mtd_read(kPartition, 0, &byte, 1) == 1 && static_cast<unsigned char>(byte) == kErased)
        return 0;
    return mtd_erase(kPartition, 0);
}

int set_do_reboot_at_end(int val) { return reboot_at_end.exchange(val); }

int check_do_reboot_at_end(void) { return reboot_at_end.load(); }
