// The simulator backend: the root, paths of the unit, the device registry
// and the journal. The calls of the seam are split by facility into the
// sim_platform_*.cpp files beside this one.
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

// Backs the simulated unit: unit paths are normalised against the current folder and mapped into
// the host tree under root_ or a mount's host folder, and device models registered by path stand
// in for files there. Every shared table is guarded by lock_. The constructor canonicalises the
// root, prepares it unless told it already is, registers the known programs, writes the proc
// files, and only then installs the device models.
sim_platform::sim_platform(std::string root, sim_clock::mode clock_mode, bool root_prepared)
    : root_(fs::weakly_canonical(fs::absolute(root)).string()), clock_(clock_mode)
{
    if (!root_prepared)
        sim_root_prepare(root_);
    programs_["syslogd"] = {.stays_running = true};
    programs_["klogd"] = {.stays_running = true};
    programs_["reboot"] = {};
    // The shell that runs the update engine's install script; it ends with
    // status 0 unless a test sets another.
    programs_["sh"] = {};
    write_proc_modules();
    write_proc_mounts();
    sim_install_devices(*this);
}

sim_platform::~sim_platform()
{
    // The keys of open_files_ are the real descriptors that stand in for open devices, so they are
    // closed here.
    std::lock_guard<std::mutex> g(lock_);
    for (auto &[fd, file] : open_files_)
        ::close(fd);
}

std::string sim_platform::unit_path(const char *path) const
{
    std::string full;
    // A null path resolves to the current folder.
    if (path && path[0] == '/') {
        full = path;
    } else {
        std::lock_guard<std::mutex> g(lock_);
        full = cwd_ + "/" + (path ? path : "");
    }
    std::vector<std::string> parts;
    size_t pos = 0;
    // Using `<=` lets the text after the last slash be taken as a part too. For example,
    // "/a/./b/../c" gives the parts "a", "b", then drops "b" for "..", ending in "/a/c". A ".." at
    // the top is dropped, so "/.." gives "/".
    while (pos <= full.size()) {
        size_t next = full.find('/', pos);
        if (next == std::string::npos)
            next = full.size();
        std::string part = full.substr(pos, next - pos);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        pos = next + 1;
    }
    std::string out;
    for (auto &p : parts)
        out += "/" + p;
    return out.empty() ? "/" : out;
}

std::string sim_platform::host_of(const char *path) const
{
    std::string u = unit_path(path);
    std::lock_guard<std::mutex> g(lock_);
    return host_of_locked(u);
}

// Call with lock_ held. With a mount of "/mnt/sd" on host folder "/tmp/x", "/mnt/sd/f" maps to
// "/tmp/x/f"; with no mount, "/f" becomes root_ + "/f".
std::string sim_platform::host_of_locked(const std::string &u) const
{
    // The innermost mount of a file system wins, as in the kernel.
    const mount_info *best = nullptr;
    for (auto &m : mounts_)
        if (!m.host_dir.empty() && below(u, m.target) && (!best || m.target.size() > best->target.size()))
            best = &m;
    if (best)
        return best->host_dir + u.substr(best->target.size());
    return u == "/" ? root_ : root_ + u;
}

// Unlike host_of_locked, mounts without a host folder count here too; the longest matching target
// decides, and a path with no mount is writable.
bool sim_platform::read_only(const std::string &u) const
{
    std::lock_guard<std::mutex> g(lock_);
    const mount_info *best = nullptr;
    for (auto &m : mounts_)
        if (below(u, m.target) && (!best || m.target.size() > best->target.size()))
            best = &m;
    return best && best->read_only;
}

void sim_platform::add_device(const std::string &path, std::shared_ptr<sim_device> device)
{
    std::lock_guard<std::mutex> g(lock_);
    // A second device at the same path replaces the first.
    devices_[path] = std::move(device);
}

void sim_platform::remove_device(const std::string &path)
{
    std::lock_guard<std::mutex> g(lock_);
    devices_.erase(path);
}

std::shared_ptr<sim_device> sim_platform::find_device(const std::string &path) const
{
    std::lock_guard<std::mutex> g(lock_);
    auto it = devices_.find(path);
    return it == devices_.end() ? nullptr : it->second;
}

std::shared_ptr<sim_device> sim_platform::present_device(const std::string &path) const
{
    auto dev = find_device(path);
    return dev && dev->present() ? dev : nullptr;
}

void sim_platform::wake_pollers()
{
    std::lock_guard<std::mutex> g(lock_);
    uint64_t one = 1;
    // Each registered eventfd counter goes up by one and makes its poller's descriptor readable;
    // failed writes are ignored.
    for (int fd : pollers_)
        (void)!::write(fd, &one, sizeof(one));
}

int sim_platform::pollers() const
{
    std::lock_guard<std::mutex> g(lock_);
    return static_cast<int>(pollers_.size());
}

// A shared pointer keeps the file alive for the caller even if close erases it from the table
// meanwhile.
std::shared_ptr<sim_open_file> sim_platform::device_file(int fd) const
{
    std::lock_guard<std::mutex> g(lock_);
    auto it = open_files_.find(fd);
    return it == open_files_.end() ? nullptr : it->second;
}

void sim_platform::record(const std::string &line)
{
    std::lock_guard<std::mutex> g(lock_);
    journal_.push_back(line);
    // Both appends happen under the lock, so the file and the in-memory journal keep the same
    // order; the file is reopened for each line.
    std::ofstream(root_ + "/.sim/journal", std::ios::app) << line << "\n";
}

std::vector<std::string> sim_platform::journal() const
{
    std::lock_guard<std::mutex> g(lock_);
    // Returns a copy, taken under the lock.
    return journal_;
}
