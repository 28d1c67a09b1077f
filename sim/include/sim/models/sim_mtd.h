// Simulated NOR flash partitions "/dev/mtd1" to "/dev/mtd5". Each keeps its
// contents in "<root>/.sim/mtdN.bin", so they survive from one program run
// to the next; bytes beyond the end of that file read as erased (0xFF).
// NOR rules hold: an erase sets a whole erase block to 0xFF, a write can
// only clear bits (the new byte is the old byte AND the written one).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "sim/sim_device.h"

class sim_platform;

class sim_mtd final : public sim_device
{
public:
    sim_mtd(std::string file, uint32_t size, uint32_t erase_size);

    const std::string &file() const { return file_; }
    uint32_t erase_size() const { return erase_size_; }

    // The partition's bytes [offset, offset + len).
    std::vector<uint8_t> contents(uint32_t offset, uint32_t len) const;
    // Every erase so far: the start offsets, in order.
    std::vector<uint32_t> erases() const;
    int write_calls() const;

    // Faults: the node is missing; reads fail with EIO; erases fail with
    // EIO; reads and writes move at most `bytes` per call (0: no limit).
    void set_present(bool present);
    void set_fail_reads(bool fail);
    void set_fail_erase(bool fail);
    void set_max_transfer(size_t bytes);
    // The next `count` writes report success but change nothing, as worn
    // cells that no longer take a write (-1: every write).
    void drop_writes(int count);

    // Used by the open files.
    ssize_t read_at(uint64_t pos, void *buf, size_t len);
    ssize_t write_at(uint64_t pos, const void *buf, size_t len);
    int erase(uint32_t start, uint32_t length);

    // sim_device
    mode_t mode() const override { return S_IFCHR | 0660; }
    bool present() const override;
    off_t size() const override { return size_; }
    std::unique_ptr<sim_open_file> open(int flags, int *err) override;

private:
    std::vector<uint8_t> load(uint64_t pos, size_t len) const;
    void store(uint64_t pos, const std::vector<uint8_t> &bytes);

    std::string file_;
    uint32_t size_;
    uint32_t erase_size_;
    mutable std::mutex lock_;
    bool present_ = true;
    bool fail_reads_ = false;
    bool fail_erase_ = false;
    size_t max_transfer_ = 0;
    int drop_writes_ = 0;
    std::vector<uint32_t> erases_;
    int write_calls_ = 0;
};

// Partition `number` (1 to 5) of the simulator, or nullptr.
std::shared_ptr<sim_mtd> sim_mtd_get(sim_platform &sim, int number);

void sim_mtd_install(sim_platform &sim);
