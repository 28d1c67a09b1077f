// The simulator backend: mounts, kernel modules and the host name.
#include "sim/sim_platform.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/netlink.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sim_platform_internal.h"

namespace fs = std::filesystem;
using namespace sim_detail;

namespace
{

// A node that exists from a given moment of the simulated clock on.
class delayed_device final : public sim_device
{
public:
    // The clock is held by reference, so it must outlive the device. When never is set, the node
    // never appears whatever the time.
    delayed_device(const sim_clock &clock, uint64_t appears_at_ns, bool never)
        : clock_(clock), appears_at_ns_(appears_at_ns), never_(never)
    {
    }
    // With appears_at_ns at 1,250,000,000, the node is absent at 1.2 s and present from 1.25 s on.
    bool present() const override { return !never_ && clock_.now_ns() >= appears_at_ns_; }
    // Opening gives a plain sim_open_file and ignores both the flags and the int pointer.
    std::unique_ptr<sim_open_file> open(int, int *) override { return std::make_unique<sim_open_file>(); }

private:
    const sim_clock &clock_;
    uint64_t appears_at_ns_;
    bool never_;
};

} // namespace

// ---- mounts ----

void sim_platform::write_proc_mounts()
{
    // The file is rewritten whole from mounts_ on each change, after three fixed lines for rootfs,
    // proc and sysfs. Both callers hold lock_ while it runs.
    std::ofstream out(root_ + "/proc/mounts", std::ios::trunc);
    out << "rootfs / rootfs rw 0 0\nproc /proc proc rw 0 0\nsysfs /sys sysfs rw 0 0\n";
    for (auto &m : mounts_)
        out << m.source << " " << m.target << " " << m.fstype << (m.read_only ? " ro" : " rw") << " 0 0\n";
}

int sim_platform::mount(const char *source, const char *target, const char *fstype, unsigned long flags, const void *)
{
    std::string t = unit_path(target);
    struct stat st {
    };
    // A missing target fails with the errno that stat leaves.
    if (::stat(host_of(t.c_str()).c_str(), &st) != 0)
        return -1;
    if (!S_ISDIR(st.st_mode))
        return fail(ENOTDIR);
    std::string host_dir;
    // Only an absolute source that find_device knows is checked as a block device. Any other
    // source, such as "none", mounts with no host directory.
    if (source && source[0] == '/') {
        if (auto dev = find_device(unit_path(source))) {
            if (!dev->present())
                return fail(ENOENT);
            if (!S_ISBLK(dev->mode()))
                return fail(ENOTBLK);
            host_dir = dev->filesystem_dir();
            // What the kernel says when the device holds another file
            // system, or none it knows.
            if (host_dir.empty() || !fstype || dev->filesystem_type() != fstype)
                return fail(EINVAL);
            // The device's directory is created if it is missing, so the mount has a place to keep
            // its files.
            fs::create_directories(host_dir);
        }
    }
    {
        std::lock_guard<std::mutex> g(lock_);
        // One mount per target: a second mount on the same target gives EBUSY. The device checks
        // above run before this, without the lock.
        for (auto &m : mounts_)
            if (m.target == t)
                return fail(EBUSY);
        // A null source or type is kept as "none". Of the flags only MS_RDONLY is used, and the
        // data argument is ignored.
        mounts_.push_back({source ? source : "none", t, fstype ? fstype : "none", host_dir, (flags & MS_RDONLY) != 0});
        write_proc_mounts();
    }
    record("mount " + std::string(source ? source : "none") + " " + t + " " + (fstype ? fstype : "none"));
    return 0;
}

// A plain umount is non-lazy, so it fails with EBUSY while something below the target is in use.
int sim_platform::umount(const char *target) { return detach(unit_path(target), false); }

int sim_platform::umount2(const char *target, int flags)
{
    // A flag outside the four known ones gives EINVAL. Of the known ones only MNT_DETACH changes
    // anything, so MNT_FORCE alone acts like umount.
    if (flags & ~(MNT_FORCE | MNT_DETACH | MNT_EXPIRE | UMOUNT_NOFOLLOW))
        return fail(EINVAL);
    return detach(unit_path(target), (flags & MNT_DETACH) != 0);
}

// A target counts as busy while a running simulated process has an "-O" argument whose file, taken
// from the unit's root, lies at or below it. For example, "-O media/sdcard/log" keeps
// /media/sdcard busy. The caller holds lock_.
bool sim_platform::busy_below_locked(const std::string &target) const
{
    for (auto &[pid, p] : processes_) {
        if (!p.running)
            continue;
        // Stops one argument early, so an "-O" that comes last has no file and is ignored.
        for (size_t i = 1; i + 1 < p.argv.size(); ++i)
            if (p.argv[i] == "-O" && below(unit_path(("/" + p.argv[i + 1]).c_str()), target))
                return true;
    }
    return false;
}

int sim_platform::detach(const std::string &t, bool lazy)
{
    {
        std::lock_guard<std::mutex> g(lock_);
        auto it = std::find_if(mounts_.begin(), mounts_.end(), [&](auto &m) { return m.target == t; });
        if (it == mounts_.end())
            return fail(EINVAL);
        // A lazy detach skips the busy check, and the mount goes from the list at once.
        if (!lazy && busy_below_locked(t))
            return fail(EBUSY);
        mounts_.erase(it);
        write_proc_mounts();
    }
    record(std::string(lazy ? "umount -l " : "umount ") + t);
    return 0;
}

std::vector<sim_platform::mount_info> sim_platform::mounts() const
{
    std::lock_guard<std::mutex> g(lock_);
    return mounts_;
}

// ---- kernel modules ----

void sim_platform::write_proc_modules()
{
    std::ofstream out(root_ + "/proc/modules", std::ios::trunc);
    // Lines follow load order, with a fixed size and use count, and addresses 0x8000 apart: the
    // first module at 0xbf000000, the second at 0xbf008000.
    unsigned long address = 0xbf000000ul;
    for (auto &m : modules_) {
        out << m.name << " 16384 0 - Live 0x" << std::hex << address << std::dec << "\n";
        address += 0x8000;
    }
}

int sim_platform::init_module(const void *image, unsigned long len, const char *params)
{
    // Our module files say which module they are on their first line, as
    // the kernel finds the name inside a real module image.
    static const char magic[] = "KT9SIMKO ";
    std::string text(static_cast<const char *>(image), len);
    if (text.compare(0, sizeof(magic) - 1, magic) != 0)
        return fail(ENOEXEC);
    // The name runs from the marker to the first newline. With no newline, find gives npos and the
    // rest of the image is taken. The files that sim_root_prepare_for writes give names like
    // "irqk".
    std::string name = text.substr(sizeof(magic) - 1, text.find('\n') - (sizeof(magic) - 1));
    int irqk_delay;
    {
        std::lock_guard<std::mutex> g(lock_);
        // A failure set by fail_next_module_load is used once and cleared. It comes before the
        // duplicate check, so even a repeated load reports it.
        if (module_load_error_) {
            int err = module_load_error_;
            module_load_error_ = 0;
            return fail(err);
        }
        for (auto &m : modules_)
            if (m.name == name)
                return fail(EEXIST);
        modules_.push_back({name, params ? params : ""});
        write_proc_modules();
        // The delay is read under the lock and used after the lock is released.
        irqk_delay = irqk_delay_ms_;
    }
    std::string line = "insmod " + name;
    if (params && *params) {
        line += ' ';
        line += params;
    }
    record(line);
    if (name == "irqk") {
        // The node appears after the delay on the simulated clock. With a 250 ms delay and the
        // clock at 1 s, it is present from 1.25 s. A negative delay makes a node that never
        // appears.
        uint64_t at = clock_.now_ns() + static_cast<uint64_t>(std::max(irqk_delay, 0)) * 1000000ull;
        add_device("/dev/irqk", std::make_shared<delayed_device>(clock_, at, irqk_delay < 0));
    }
    return 0;
}

int sim_platform::delete_module(const char *name, unsigned)
{
    {
        std::lock_guard<std::mutex> g(lock_);
        // The name is compared as a string, so only an exact match is removed; otherwise the
        // result is ENOENT.
        auto it = std::find_if(modules_.begin(), modules_.end(), [&](auto &m) { return m.name == name; });
        if (it == modules_.end())
            return fail(ENOENT);
        modules_.erase(it);
        write_proc_modules();
    }
    // The node goes only after the module has left the list and the lock has been released.
    if (std::string(name) == "irqk")
        remove_device("/dev/irqk");
    record(std::string("rmmod ") + name);
    return 0;
}

std::vector<sim_platform::module_info> sim_platform::modules() const
{
    std::lock_guard<std::mutex> g(lock_);
    return modules_;
}

bool sim_platform::module_loaded(const std::string &name) const
{
    std::lock_guard<std::mutex> g(lock_);
    return std::any_of(modules_.begin(), modules_.end(), [&](auto &m) { return m.name == name; });
}

// Unlike init_module, it checks nothing, records nothing, and the irqk node is present at once.
void sim_platform::preload_module(const std::string &name)
{
    {
        std::lock_guard<std::mutex> g(lock_);
        modules_.push_back({name, ""});
        write_proc_modules();
    }
    if (name == "irqk")
        add_device("/dev/irqk", std::make_shared<sim_plain_device>());
}

void sim_platform::set_irqk_delay_ms(int ms)
{
    std::lock_guard<std::mutex> g(lock_);
    // Read by each later load of irqk; a negative value makes its node never appear.
    irqk_delay_ms_ = ms;
}

void sim_platform::fail_next_module_load(int err)
{
    std::lock_guard<std::mutex> g(lock_);
    // Zero clears a pending failure, since init_module fails only when the value is nonzero.
    module_load_error_ = err;
}

// ---- host name ----

int sim_platform::sethostname(const char *name, size_t len)
{
    // Names longer than 64 bytes give EINVAL. Exactly len bytes are taken, so the name needs no
    // terminator.
    if (len > 64)
        return fail(EINVAL);
    {
        std::lock_guard<std::mutex> g(lock_);
        hostname_.assign(name, len);
    }
    record("hostname " + std::string(name, len));
    return 0;
}

std::string sim_platform::hostname() const
{
    std::lock_guard<std::mutex> g(lock_);
    return hostname_;
}
