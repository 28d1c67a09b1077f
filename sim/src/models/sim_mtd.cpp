/*
 * Simulates flash partitions as devices named /dev/mtdN, each backed by a host file, mtdN.bin
 * under root/.sim. Each open returns an mtd_file that keeps its own position and forwards reads,
 * writes, seeks and ioctls to the shared sim_mtd. Every sim_mtd access goes through one mutex.
 * Writes can only clear bits, since new bytes are ANDed with the old ones, and only an erase of
 * whole 64 KiB blocks sets them back to 0xff. Bytes beyond the end of the host file read as 0xff.
 * Setters can make reads or erases fail, cap the size of each transfer, or drop writes while still
 * reporting success.
 */
#include "sim/models/sim_mtd.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/ioctl.h>
#include <mtd/mtd-user.h>

#include "sim/sim_platform.h"

namespace
{

// Every partition size below is a whole number of these blocks: 512 KiB is 8, 16 MiB is 256 and
// 128 KiB is 2.
constexpr uint32_t kEraseSize = 64 * 1024;

// The unit's partitions: boot loader, kernel and root file system, upgrade
// flag, and two small ones.
const struct {
    int number;
    uint32_t size;
} kPartitions[] = {
    {1, 512 * 1024}, {2, 16 * 1024 * 1024}, {3, 128 * 1024}, {4, 128 * 1024}, {5, 128 * 1024},
};

class mtd_file final : public sim_open_file
{
public:
    // O_ACCMODE isolates the access mode, so both O_WRONLY and O_RDWR make the file writable.
    mtd_file(sim_mtd &mtd, int flags) : mtd_(mtd), writable_((flags & O_ACCMODE) != O_RDONLY) {}

    // The position advances only by the bytes actually returned; errors and end of device leave it
    // in place.
    ssize_t read(void *buf, size_t len) override
    {
        ssize_t n = mtd_.read_at(pos_, buf, len);
        if (n > 0)
            pos_ += static_cast<uint64_t>(n);
        return n;
    }

    ssize_t write(const void *buf, size_t len) override
    {
        if (!writable_)
            return -EBADF;
        ssize_t n = mtd_.write_at(pos_, buf, len);
        if (n > 0)
            pos_ += static_cast<uint64_t>(n);
        return n;
    }

    // The target may equal the device size, but not go past it or below 0. For example, SEEK_END
    // with -16 on a 128 KiB partition gives 131056. Errors come back as negative errno values, not
    // through errno.
    off_t lseek(off_t offset, int whence) override
    {
        off_t base = 0;
        switch (whence) {
        case SEEK_SET: break;
        case SEEK_CUR: base = static_cast<off_t>(pos_); break;
        case SEEK_END: base = mtd_.size(); break;
        default: return -EINVAL;
        }
        off_t target = base + offset;
        if (target < 0 || target > mtd_.size())
            return -EINVAL;
        pos_ = static_cast<uint64_t>(target);
        return target;
    }

    // MEMGETINFO reports NOR flash with a write size of 1, and the size is cut to 32 bits.
    // MEMERASE needs a writable open. Any other request gives -ENOTTY.
    int ioctl(unsigned long request, void *arg) override
    {
        switch (request) {
        case MEMGETINFO: {
            auto *info = static_cast<struct mtd_info_user *>(arg);
            std::memset(info, 0, sizeof(*info));
            info->type = MTD_NORFLASH;
            info->flags = MTD_CAP_NORFLASH;
            info->size = static_cast<__u32>(mtd_.size());
            info->erasesize = mtd_.erase_size();
            info->writesize = 1;
            return 0;
        }
        case MEMERASE: {
            if (!writable_)
                return -EBADF;
            auto *erase = static_cast<struct erase_info_user *>(arg);
            return mtd_.erase(erase->start, erase->length);
        }
        default: return -ENOTTY;
        }
    }

private:
    sim_mtd &mtd_;
    bool writable_;
    uint64_t pos_ = 0;
};

} // namespace

sim_mtd::sim_mtd(std::string file, uint32_t size, uint32_t erase_size)
    : file_(std::move(file)), size_(size), erase_size_(erase_size)
{
}

// The buffer starts as 0xff, so a missing file, a seek past the end or a short read leaves the
// unread tail looking erased.
std::vector<uint8_t> sim_mtd::load(uint64_t pos, size_t len) const
{
    std::vector<uint8_t> out(len, 0xff);
    std::ifstream in(file_, std::ios::binary);
    if (in && in.seekg(static_cast<std::streamoff>(pos))) {
        in.read(reinterpret_cast<char *>(out.data()), static_cast<std::streamsize>(len));
        // What the file does not hold yet was never written: erased.
    }
    return out;
}

// Opening with in|out does not create a file, so a missing file is first created empty and then
// reopened. If pos lies past the end, the gap is filled with 0xff first. For example, with a
// 100-byte file and pos 4096, 3996 bytes of 0xff are written before the data.
void sim_mtd::store(uint64_t pos, const std::vector<uint8_t> &bytes)
{
    std::fstream io(file_, std::ios::binary | std::ios::in | std::ios::out);
    if (!io) {
        std::ofstream(file_, std::ios::binary);
        io.open(file_, std::ios::binary | std::ios::in | std::ios::out);
    }
    io.seekg(0, std::ios::end);
    auto length = static_cast<uint64_t>(io.tellg());
    // Fill a gap before `pos` with erased bytes.
    if (length < pos) {
        std::vector<char> fill(pos - length, static_cast<char>(0xff));
        io.seekp(static_cast<std::streamoff>(length));
        io.write(fill.data(), static_cast<std::streamsize>(fill.size()));
    }
    io.seekp(static_cast<std::streamoff>(pos));
    io.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> sim_mtd::contents(uint32_t offset, uint32_t len) const
{
    std::lock_guard<std::mutex> g(lock_);
    return load(offset, len);
}

std::vector<uint32_t> sim_mtd::erases() const
{
    std::lock_guard<std::mutex> g(lock_);
    return erases_;
}

int sim_mtd::write_calls() const
{
    std::lock_guard<std::mutex> g(lock_);
    return write_calls_;
}

void sim_mtd::set_present(bool present)
{
    std::lock_guard<std::mutex> g(lock_);
    present_ = present;
}

void sim_mtd::set_fail_reads(bool fail)
{
    std::lock_guard<std::mutex> g(lock_);
    fail_reads_ = fail;
}

void sim_mtd::set_fail_erase(bool fail)
{
    std::lock_guard<std::mutex> g(lock_);
    fail_erase_ = fail;
}

void sim_mtd::set_max_transfer(size_t bytes)
{
    std::lock_guard<std::mutex> g(lock_);
    max_transfer_ = bytes;
}

void sim_mtd::drop_writes(int count)
{
    std::lock_guard<std::mutex> g(lock_);
    drop_writes_ = count;
}

bool sim_mtd::present() const
{
    std::lock_guard<std::mutex> g(lock_);
    return present_;
}

// A set read failure returns -EIO before any other check, and a position at or past the end
// returns 0 as end of file. The length is cut to the end of the device and, when max_transfer_ is
// nonzero, to that cap. For example, pos = size - 10 with len 100 reads 10 bytes.
ssize_t sim_mtd::read_at(uint64_t pos, void *buf, size_t len)
{
    std::lock_guard<std::mutex> g(lock_);
    if (fail_reads_)
        return -EIO;
    if (pos >= size_)
        return 0;
    len = std::min<uint64_t>(len, size_ - pos);
    if (max_transfer_)
        len = std::min(len, max_transfer_);
    auto bytes = load(pos, len);
    std::memcpy(buf, bytes.data(), len);
    return static_cast<ssize_t>(len);
}

// Every call is counted, rejected ones too. A positive drop_writes_ counts down once per call,
// while a negative one drops writes indefinitely; a dropped write reports its full length but
// changes nothing. Because of the AND, writing 0x0f over 0xf0 leaves 0x00.
ssize_t sim_mtd::write_at(uint64_t pos, const void *buf, size_t len)
{
    std::lock_guard<std::mutex> g(lock_);
    ++write_calls_;
    if (pos >= size_)
        return -ENOSPC;
    len = std::min<uint64_t>(len, size_ - pos);
    if (max_transfer_)
        len = std::min(len, max_transfer_);
    if (drop_writes_ != 0) {
        if (drop_writes_ > 0)
            --drop_writes_;
        return static_cast<ssize_t>(len);
    }
    auto bytes = load(pos, len);
    const auto *in = static_cast<const uint8_t *>(buf);
    for (size_t i = 0; i < len; ++i)
        bytes[i] &= in[i];
    store(pos, bytes);
    return static_cast<ssize_t>(len);
}

// Start and length must be nonzero whole blocks inside the device, with the sum taken in 64 bits
// so it cannot wrap. These checks come before the set erase failure, so a bad range gives -EINVAL
// either way. Each block start is recorded: start 0x10000 with length 0x20000 records 0x10000 and
// 0x20000.
int sim_mtd::erase(uint32_t start, uint32_t length)
{
    std::lock_guard<std::mutex> g(lock_);
    if (length == 0 || start % erase_size_ || length % erase_size_ || static_cast<uint64_t>(start) + length > size_)
        return -EINVAL;
    if (fail_erase_)
        return -EIO;
    for (uint32_t block = start; block < start + length; block += erase_size_)
        erases_.push_back(block);
    store(start, std::vector<uint8_t>(length, 0xff));
    return 0;
}

// The second parameter is ignored, and every open gets its own position starting at 0.
std::unique_ptr<sim_open_file> sim_mtd::open(int flags, int *) { return std::make_unique<mtd_file>(*this, flags); }

// Returns null when nothing is installed under that device path or the device there is not a
// sim_mtd.
std::shared_ptr<sim_mtd> sim_mtd_get(sim_platform &sim, int number)
{
    return std::dynamic_pointer_cast<sim_mtd>(sim.find_device("/dev/mtd" + std::to_string(number)));
}

// No host file is created here; a partition's file appears at its first write or erase.
void sim_mtd_install(sim_platform &sim)
{
    for (auto &p : kPartitions)
        sim.add_device("/dev/mtd" + std::to_string(p.number),
                       std::make_shared<sim_mtd>(sim.root() + "/.sim/mtd" + std::to_string(p.number) + ".bin", p.size,
                                                 kEraseSize));
}
