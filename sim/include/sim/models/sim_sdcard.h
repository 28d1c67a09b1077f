// The simulated SD-card slot. The card's files live in "<root>/.sim/sdcard"
// and stay there while the card is out. Inserting it creates the kernel's
// view of the card ("/sys/block/mmcblk0", the block device nodes) and sends
// the kernel's uevents; removing it takes them away again, as pulling the
// card does (a mounted card stays in the mount table until unmounted).
// Control channel: "sdcard insert [raw] [fs=TYPE]", "sdcard remove".
#pragma once

#include <string>

class sim_platform;

struct sim_sdcard_options {
    bool partitioned = true;     // a first partition, else the whole device
    std::string fstype = "vfat"; // the file system the card holds
};

void sim_sdcard_install(sim_platform &sim);
// The host directory of the card's files.
std::string sim_sdcard_dir(const sim_platform &sim);
// false when a card is in the slot already.
bool sim_sdcard_insert(sim_platform &sim, const sim_sdcard_options &options = {});
// false when the slot is empty.
bool sim_sdcard_remove(sim_platform &sim);
bool sim_sdcard_inserted(const sim_platform &sim);
