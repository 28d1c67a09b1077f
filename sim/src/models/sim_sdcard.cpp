/*
 * Models an SD card slot. The "sdcard" console command inserts or removes a card. Inserting writes
 * the card's layout and file system type to a slot file under the root. It then creates the host
 * directories for the card's sysfs paths and registers a block device for the disk, plus one for
 * its partition when partitioned. Last it sends add uevents. Removing undoes these steps and sends
 * the remove uevents in reverse order. Install registers the command and puts back a card whose
 * slot file survived an earlier run.
 */
#include "sim/models/sim_sdcard.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "sim/sim_control.h"
#include "sim/sim_platform.h"

namespace fs = std::filesystem;

namespace
{

// The card controller's minor numbers start at 0; one card slot.
const char kDisk[] = "/dev/mmcblk0";
const char kPartition[] = "/dev/mmcblk0p1";
const char kSysDisk[] = "/sys/block/mmcblk0";
const char kSysPartition[] = "/sys/block/mmcblk0/mmcblk0p1";
const char kHostPath[] = "/devices/platform/davinci_mmc.0/mmc_host/mmc0/mmc0:e624";
const char kBdiPath[] = "/devices/virtual/bdi/179:0";

// A block device that only reports its mode, size and file system; opening it yields a bare
// sim_open_file. dir_ is empty for the whole disk of a partitioned card.
class card_device final : public sim_device
{
public:
    card_device(std::string dir, std::string fstype) : dir_(std::move(dir)), fstype_(std::move(fstype)) {}
    mode_t mode() const override { return S_IFBLK | 0660; }
    // 2048 * 1024 * 1024 = 2147483648 bytes. The off_t{2048} operand makes the product off_t,
    // where three int operands would overflow.
    off_t size() const override { return off_t{2048} * 1024 * 1024; }
    std::unique_ptr<sim_open_file> open(int, int *) override { return std::make_unique<sim_open_file>(); }
    std::string filesystem_dir() const override { return dir_; }
    std::string filesystem_type() const override { return fstype_; }

private:
    std::string dir_;
    std::string fstype_;
};

// For example, partition = true gives kHostPath + "/block/mmcblk0/mmcblk0p1", and false stops at
// "/block/mmcblk0".
std::string block_path(bool partition)
{
    std::string disk = std::string(kHostPath) + "/block/mmcblk0";
    return partition ? disk + "/mmcblk0p1" : disk;
}

// The whole card goes out as MINOR=0 DEVTYPE=disk and the partition as MINOR=1 DEVTYPE=partition;
// both share MAJOR=179.
std::vector<std::string> block_environment(bool partition, const std::string &action)
{
    return {"ACTION=" + action,
            "DEVPATH=" + block_path(partition),
            "SUBSYSTEM=block",
            "MAJOR=179",
            partition ? "MINOR=1" : "MINOR=0",
            partition ? "DEVNAME=mmcblk0p1" : "DEVNAME=mmcblk0",
            partition ? "DEVTYPE=partition" : "DEVTYPE=disk"};
}

// A card stays in the slot from one run of a program to the next: the
// slot's state is kept beside the card's files.
std::string slot_file(const sim_platform &sim) { return sim.root() + "/.sim/sdcard.slot"; }

// With no words it reports the slot. "insert" takes options in any order, and a later fs= wins.
// For example, "insert raw fs=vfat" gives partitioned = false and fstype "vfat". Any unknown
// option rejects the whole command before anything is inserted.
std::string control(sim_platform &sim, const std::vector<std::string> &args)
{
    if (args.empty())
        return sim_sdcard_inserted(sim) ? "sdcard: inserted\n" : "sdcard: empty\n";
    if (args[0] == "insert") {
        sim_sdcard_options options;
        for (size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "raw")
                options.partitioned = false;
            else if (args[i].rfind("fs=", 0) == 0)
                options.fstype = args[i].substr(3);
            else
                return "error: unknown option '" + args[i] + "'\n";
        }
        return sim_sdcard_insert(sim, options) ? "ok\n" : "error: a card is inserted already\n";
    }
    if (args[0] == "remove")
        return sim_sdcard_remove(sim) ? "ok\n" : "error: no card inserted\n";
    return "error: sdcard insert [raw] [fs=TYPE] | sdcard remove\n";
}

} // namespace

void sim_sdcard_install(sim_platform &sim)
{
    sim_control_add_command("sdcard", "insert [raw] [fs=TYPE] or remove the SD card", control);
    // A missing or unreadable slot file leaves the slot empty. Both words must be read, so a card
    // saved with an empty fstype is not restored. Any layout but "raw" counts as partitioned.
    std::ifstream slot(slot_file(sim));
    std::string layout, fstype;
    if (slot >> layout >> fstype)
        sim_sdcard_insert(sim, {.partitioned = layout != "raw", .fstype = fstype});
}

std::string sim_sdcard_dir(const sim_platform &sim) { return sim.root() + "/.sim/sdcard"; }

bool sim_sdcard_inserted(const sim_platform &sim) { return sim.find_device(kDisk) != nullptr; }

// Refuses, touching nothing, while a card is present. The slot file is written first so the card
// outlives this run; directory errors are ignored through ec.
bool sim_sdcard_insert(sim_platform &sim, const sim_sdcard_options &options)
{
    if (sim_sdcard_inserted(sim))
        return false;
    std::ofstream(slot_file(sim), std::ios::trunc)
        << (options.partitioned ? "partitioned " : "raw ") << options.fstype << "\n";
    std::error_code ec;
    std::string dir = sim_sdcard_dir(sim);
    fs::create_directories(dir, ec);
    // For a partitioned card this creates kSysPartition's host directory and, as its parent,
    // kSysDisk's.
    fs::create_directories(sim.host_of(options.partitioned ? kSysPartition : kSysDisk), ec);
    // A partitioned card holds its file system in the partition; the whole
    // device then carries the partition table.
    sim.add_device(kDisk, std::make_shared<card_device>(options.partitioned ? "" : dir, options.fstype));
    if (options.partitioned)
        sim.add_device(kPartition, std::make_shared<card_device>(dir, options.fstype));

    // The kernel's order: the card, its backing device, the disk, the
    // partition.
    sim.send_uevent("add", kHostPath, {"ACTION=add", std::string("DEVPATH=") + kHostPath, "SUBSYSTEM=mmc"});
    sim.send_uevent("add", kBdiPath, {"ACTION=add", std::string("DEVPATH=") + kBdiPath, "SUBSYSTEM=bdi"});
    sim.send_uevent("add", block_path(false), block_environment(false, "add"));
    if (options.partitioned)
        sim.send_uevent("add", block_path(true), block_environment(true, "add"));
    return true;
}

bool sim_sdcard_remove(sim_platform &sim)
{
    if (!sim_sdcard_inserted(sim))
        return false;
    // The layout is read back from the devices, since the slot file is deleted next.
    bool partitioned = sim.find_device(kPartition) != nullptr;
    std::error_code ec;
    fs::remove(slot_file(sim), ec);
    sim.remove_device(kPartition);
    sim.remove_device(kDisk);
    // Also removes the partition's sysfs directory, which lies inside the disk's.
    fs::remove_all(sim.host_of(kSysDisk), ec);

    if (partitioned)
        sim.send_uevent("remove", block_path(true), block_environment(true, "remove"));
    sim.send_uevent("remove", block_path(false), block_environment(false, "remove"));
    sim.send_uevent("remove", kBdiPath, {"ACTION=remove", std::string("DEVPATH=") + kBdiPath, "SUBSYSTEM=bdi"});
    sim.send_uevent("remove", kHostPath, {"ACTION=remove", std::string("DEVPATH=") + kHostPath, "SUBSYSTEM=mmc"});
    return true;
}
