// The simulator backend: descriptors, files and device nodes, paths.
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
#include <iterator>
#include <linux/netlink.h>
#include <optional>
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

// ---- files and device nodes ----

int sim_platform::open(const char *path, int flags, mode_t mode)
{
    std::string u = unit_path(path);
    if (auto dev = find_device(u)) {
        if (!dev->present())
            return fail(ENOENT);
        int err = 0;
        std::unique_ptr<sim_open_file> file = dev->open(flags, &err);
        if (!file)
            return fail(err ? err : EIO);
        // A real descriptor stands in for the open device, so that the
        // program can mix it with ordinary descriptors in poll and close.
        int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (fd < 0)
            return -1;
        std::lock_guard<std::mutex> g(lock_);
        open_files_[fd] = std::move(file);
        return fd;
    }
    const bool changes = (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC));
    if (changes && read_only(u))
        return fail(EROFS);
    if (changes)
        before_change("open", u);
    const std::string host = host_of(path);
    const bool created = (flags & O_CREAT) && ::access(host.c_str(), F_OK) != 0;
    int fd = ::open(host.c_str(), flags | O_CLOEXEC, mode);
    if (fd >= 0) {
        std::lock_guard<std::mutex> g(lock_);
        open_paths_[fd] = u;
        if ((flags & O_ACCMODE) != O_RDONLY)
            written_files_[fd] = u;
        if (created)
            entries_changed_locked(u);
        if (created || (flags & O_TRUNC))
            unsynced_data_.insert(u);
    }
    return fd;
}

int sim_platform::close(int fd)
{
    {
        std::lock_guard<std::mutex> g(lock_);
        open_files_.erase(fd);
        written_files_.erase(fd);
        open_paths_.erase(fd);
    }
    return ::close(fd);
}

void sim_platform::set_free_space(const std::string &unit_dir, long long bytes)
{
    std::string dir = unit_path(unit_dir.c_str());
    std::lock_guard<std::mutex> g(lock_);
    if (bytes < 0)
        free_space_.erase(dir);
    else
        free_space_[dir] = bytes;
}

// The free-space budget of the file system an ordinary file written
// through `fd` lies on; NULL when it is not limited. Call with lock_ held.
long long *sim_platform::space_budget(int fd)
{
    auto file = written_files_.find(fd);
    if (file == written_files_.end())
        return nullptr;
    for (auto &[dir, bytes] : free_space_) {
        const std::string &path = file->second;
        if (path == dir || path.rfind(dir == "/" ? dir : dir + "/", 0) == 0)
            return &bytes;
    }
    return nullptr;
}

ssize_t sim_platform::read(int fd, void *buf, size_t len)
{
    if (auto f = device_file(fd)) {
        ssize_t n = f->read(buf, len);
        return n < 0 ? fail(static_cast<int>(-n)) : n;
    }
    return ::read(fd, buf, len);
}

ssize_t sim_platform::write(int fd, const void *buf, size_t len)
{
    if (auto f = device_file(fd)) {
        ssize_t n = f->write(buf, len);
        return n < 0 ? fail(static_cast<int>(-n)) : n;
    }
    {
        std::shared_ptr<const change_fn> hook;
        std::string path;
        {
            std::lock_guard<std::mutex> g(lock_);
            auto written = written_files_.find(fd);
            if (written != written_files_.end() && change_hook_) {
                hook = change_hook_;
                path = written->second;
            }
        }
        if (hook)
            (*hook)("write", path, "");
    }
    bool counted = false;
    {
        std::lock_guard<std::mutex> g(lock_);
        auto written = written_files_.find(fd);
        counted = written != written_files_.end();
        if (counted && len > 0)
            unsynced_data_.insert(written->second);
        if (long long *budget = space_budget(fd)) {
            if (*budget == 0 && len > 0)
                return fail(ENOSPC);
            ssize_t n = ::write(fd, buf, std::min(len, static_cast<size_t>(*budget)));
            if (n > 0) {
                *budget -= n;
                write_costs_[written->second].bytes += n;
            }
            return n;
        }
    }
    // Unlimited writes go without the lock: a pipe may block.
    const ssize_t n = ::write(fd, buf, len);
    if (counted && n > 0) {
        const int err = errno;
        std::lock_guard<std::mutex> g(lock_);
        auto written = written_files_.find(fd);
        if (written != written_files_.end())
            write_costs_[written->second].bytes += n;
        errno = err;
    }
    return n;
}

off_t sim_platform::lseek(int fd, off_t offset, int whence)
{
    if (auto f = device_file(fd)) {
        off_t n = f->lseek(offset, whence);
        return n < 0 ? fail(static_cast<int>(-n)) : n;
    }
    return ::lseek(fd, offset, whence);
}

int sim_platform::ioctl(int fd, unsigned long request, void *arg)
{
    if (auto f = device_file(fd)) {
        int rc = f->ioctl(request, arg);
        return rc < 0 ? fail(-rc) : rc;
    }
    // Requests on ordinary files of the root, or on the program's own
    // terminal, touch nothing outside; let the kernel answer them.
    return ::ioctl(fd, request, arg);
}

void *sim_platform::mmap(void *addr, size_t len, int prot, int flags, int fd, off_t offset)
{
    if (auto f = device_file(fd)) {
        void *out = nullptr;
        int rc = f->mmap(len, prot, flags, offset, &out);
        if (rc < 0) {
            errno = -rc;
            return MAP_FAILED;
        }
        std::lock_guard<std::mutex> g(lock_);
        mappings_[out] = f;
        return out;
    }
    return ::mmap(addr, len, prot, flags, fd, offset);
}

int sim_platform::munmap(void *addr, size_t len)
{
    std::shared_ptr<sim_open_file> f;
    {
        std::lock_guard<std::mutex> g(lock_);
        auto it = mappings_.find(addr);
        if (it != mappings_.end()) {
            f = it->second;
            mappings_.erase(it);
        }
    }
    if (f) {
        int rc = f->munmap(addr, len);
        return rc < 0 ? fail(-rc) : rc;
    }
    return ::munmap(addr, len);
}

int sim_platform::poll(struct pollfd *fds, nfds_t nfds, int timeout_ms)
{
    // One wake-up descriptor per polling thread, registered while it waits,
    // and closed with the thread: the program starts threads again and again
    // (the video transfer thread at each flip), and would run out of them.
    struct wake_descriptor {
        int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        ~wake_descriptor()
        {
            if (fd >= 0)
                ::close(fd);
        }
    };
    thread_local wake_descriptor wake;
    const int wake_fd = wake.fd;
    // On the manual clock the time-out ends when the clock passes it, and
    // the clock wakes the poll then. On the other clocks the time-out
    // passes in real time, so that a thread waiting for an interrupt line
    // still sees its time-out (and its stop flag) while nothing sleeps to
    // move an auto-advancing clock.
    auto real_ns = [] {
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    };
    const uint64_t real_start = real_ns();
    const uint64_t clock_start = clock_.now_ns();
    const uint64_t clock_end =
        timeout_ms < 0 ? UINT64_MAX : clock_start + static_cast<uint64_t>(timeout_ms) * 1000000ull;
    // Registered before the first look at the devices: a device that
    // becomes ready between that look and the wait below then still wakes
    // it (the descriptor stays readable), where one registered only for the
    // wait would be missed and the wait would last until the time-out.
    struct registration {
        sim_platform &sim;
        int fd;
        registration(sim_platform &s, int f) : sim(s), fd(f)
        {
            std::lock_guard<std::mutex> g(sim.lock_);
            sim.pollers_.insert(fd);
        }
        ~registration()
        {
            std::lock_guard<std::mutex> g(sim.lock_);
            sim.pollers_.erase(fd);
        }
    };
    std::optional<registration> registered;
    if (timeout_ms != 0) {
        registered.emplace(*this, wake_fd);
        // A wake-up left from an earlier call is not this one's: the look
        // at the devices below comes after it and sees what it announced.
        uint64_t stale;
        (void)!::read(wake_fd, &stale, sizeof(stale));
    }
    std::vector<struct pollfd> real;
    std::vector<nfds_t> real_index;
    for (;;) {
        int ready = 0;
        real.clear();
        real_index.clear();
        for (nfds_t i = 0; i < nfds; ++i) {
            fds[i].revents = 0;
            if (fds[i].fd < 0)
                continue;
            if (auto f = device_file(fds[i].fd)) {
                fds[i].revents = f->poll_ready(fds[i].events);
                if (fds[i].revents)
                    ++ready;
            } else {
                real.push_back(fds[i]);
                real_index.push_back(i);
            }
        }
        if (!real.empty()) {
            int n = ::poll(real.data(), real.size(), 0);
            if (n < 0)
                return -1;
            for (size_t k = 0; k < real.size(); ++k) {
                fds[real_index[k]].revents = real[k].revents;
                if (real[k].revents)
                    ++ready;
            }
        }
        if (ready > 0 || timeout_ms == 0)
            return ready;

        const bool manual = clock_.get_mode() == sim_clock::mode::manual;
        int wait_ms = -1;
        if (manual) {
            if (clock_.now_ns() >= clock_end)
                return 0;
        } else if (timeout_ms > 0) {
            uint64_t elapsed_ms = (real_ns() - real_start) / 1000000ull;
            if (elapsed_ms >= static_cast<uint64_t>(timeout_ms))
                return 0;
            wait_ms = static_cast<int>(static_cast<uint64_t>(timeout_ms) - elapsed_ms);
        }
        real.push_back({wake_fd, POLLIN, 0});
        {
            std::optional<sim_clock::timed_wait> on_clock;
            if (manual)
                on_clock.emplace(clock_, clock_end, wake_fd);
            ::poll(real.data(), real.size(), wait_ms);
        }
        uint64_t drained;
        (void)!::read(wake_fd, &drained, sizeof(drained));
        // On the auto-advancing clock a wait that nothing ended within a
        // moment of real time is a sleep: the clock moves past its end, as
        // it does for nanosleep, so that waiting threads make progress.
        if (timeout_ms > 0 && clock_.get_mode() == sim_clock::mode::auto_advance) {
            uint64_t now = clock_.now_ns();
            if (now < clock_end)
                clock_.sleep_ns(clock_end - now);
        }
    }
}

int sim_platform::fsync(int fd)
{
    if (auto f = device_file(fd)) {
        int rc = f->fsync();
        return rc < 0 ? fail(-rc) : rc;
    }
    {
        std::shared_ptr<const change_fn> hook;
        std::string path;
        {
            std::lock_guard<std::mutex> g(lock_);
            auto open = open_paths_.find(fd);
            if (open != open_paths_.end() && change_hook_) {
                hook = change_hook_;
                path = open->second;
            }
        }
        if (hook)
            (*hook)("fsync", path, "");
    }
    // The record below stands for the medium: a file or folder of the root
    // is not synced on this machine's disk, whose syncs would make a test
    // of a long list of saves take as long as the unit's flash does.
    struct stat st {
    };
    const int rc = ::fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) ? 0 : ::fsync(fd);
    if (rc == 0) {
        std::lock_guard<std::mutex> g(lock_);
        auto path = open_paths_.find(fd);
        if (path != open_paths_.end()) {
            const std::string &synced = path->second;
            unsynced_data_.erase(synced);
            // A folder's sync puts the changes of its own entries on the
            // medium, not those of the folders below it.
            const std::string below = synced == "/" ? synced : synced + "/";
            for (auto e = unsynced_entries_.lower_bound(below);
                 e != unsynced_entries_.end() && e->rfind(below, 0) == 0;)
                e = e->find('/', below.size()) == std::string::npos ? unsynced_entries_.erase(e) : std::next(e);
            ++write_costs_[synced].syncs;
        }
    }
    return rc;
}

int sim_platform::fstat(int fd, struct stat *st)
{
    if (device_file(fd)) {
        // The descriptor no longer knows its node; report a character device.
        std::memset(st, 0, sizeof(*st));
        st->st_mode = S_IFCHR | 0660;
        return 0;
    }
    return ::fstat(fd, st);
}

namespace
{

struct cookie_file {
    sim_platform *sim;
    int fd;
};

ssize_t cookie_read(void *c, char *buf, size_t len)
{
    auto *cf = static_cast<cookie_file *>(c);
    return cf->sim->read(cf->fd, buf, len);
}

ssize_t cookie_write(void *c, const char *buf, size_t len)
{
    auto *cf = static_cast<cookie_file *>(c);
    ssize_t n = cf->sim->write(cf->fd, buf, len);
    return n < 0 ? 0 : n;
}

int cookie_seek(void *c, off64_t *offset, int whence)
{
    auto *cf = static_cast<cookie_file *>(c);
    off_t r = cf->sim->lseek(cf->fd, static_cast<off_t>(*offset), whence);
    if (r < 0)
        return -1;
    *offset = r;
    return 0;
}

int cookie_close(void *c)
{
    auto *cf = static_cast<cookie_file *>(c);
    int rc = cf->sim->close(cf->fd);
    delete cf;
    return rc;
}

} // namespace

FILE *sim_platform::fopen(const char *path, const char *mode)
{
    std::string u = unit_path(path);
    if (!find_device(u)) {
        if ((mode[0] != 'r' || std::strchr(mode, '+')) && read_only(u)) {
            errno = EROFS;
            return nullptr;
        }
        return ::fopen(host_of(path).c_str(), mode);
    }

    // A stdio stream over a device node: every access goes to the model.
    int flags = O_RDONLY;
    if (mode[0] == 'w' || mode[0] == 'a')
        flags = O_WRONLY;
    if (std::strchr(mode, '+'))
        flags = O_RDWR;
    int fd = open(path, flags, 0);
    if (fd < 0)
        return nullptr;
    FILE *f = fdopen(fd, mode);
    if (!f)
        close(fd);
    return f;
}

// Every access and the close go through the seam, which keeps its record of
// the descriptor (a write's durability, a device's model) until then.
FILE *sim_platform::fdopen(int fd, const char *mode)
{
    cookie_io_functions_t io{cookie_read, cookie_write, cookie_seek, cookie_close};
    auto *cookie = new cookie_file{this, fd};
    FILE *f = ::fopencookie(cookie, mode, io);
    if (!f)
        delete cookie;
    return f;
}

// ---- paths ----

int sim_platform::stat(const char *path, struct stat *st)
{
    std::string u = unit_path(path);
    if (auto dev = find_device(u)) {
        if (!dev->present())
            return fail(ENOENT);
        fill_device_stat(*dev, st);
        return 0;
    }
    return ::stat(host_of(path).c_str(), st);
}

int sim_platform::lstat(const char *path, struct stat *st)
{
    if (find_device(unit_path(path)))
        return stat(path, st);
    return ::lstat(host_of(path).c_str(), st);
}

int sim_platform::access(const char *path, int mode)
{
    if (auto dev = find_device(unit_path(path)))
        return dev->present() ? 0 : fail(ENOENT);
    return ::access(host_of(path).c_str(), mode);
}

// Call with lock_ held.
void sim_platform::entries_changed_locked(const std::string &u) { unsynced_entries_.insert(u); }

bool sim_platform::durable(const std::string &path) const
{
    const std::string u = unit_path(path.c_str());
    std::lock_guard<std::mutex> g(lock_);
    if (unsynced_data_.count(u) != 0)
        return false;
    // A folder whose own entry a cut may lose takes everything in it along.
    for (std::string at = u;;) {
        if (unsynced_entries_.count(at) != 0)
            return false;
        const size_t slash = at.rfind('/');
        if (slash == 0 || slash == std::string::npos)
            return true;
        at.erase(slash);
    }
}

void sim_platform::before_each_change(change_fn fn)
{
    auto hook = fn ? std::make_shared<const change_fn>(std::move(fn)) : nullptr;
    std::lock_guard<std::mutex> g(lock_);
    change_hook_ = std::move(hook);
}

void sim_platform::before_change(const char *call, const std::string &unit_path, const std::string &to)
{
    std::shared_ptr<const change_fn> hook;
    {
        std::lock_guard<std::mutex> g(lock_);
        hook = change_hook_;
    }
    if (hook)
        (*hook)(call, unit_path, to);
}

int sim_platform::mkdir(const char *path, mode_t mode)
{
    if (read_only(unit_path(path)))
        return fail(EROFS);
    before_change("mkdir", unit_path(path));
    const int rc = ::mkdir(host_of(path).c_str(), mode);
    if (rc == 0) {
        const std::string u = unit_path(path);
        std::lock_guard<std::mutex> g(lock_);
        entries_changed_locked(u);
    }
    return rc;
}
int sim_platform::rmdir(const char *path)
{
    if (read_only(unit_path(path)))
        return fail(EROFS);
    before_change("rmdir", unit_path(path));
    const int rc = ::rmdir(host_of(path).c_str());
    if (rc == 0) {
        const std::string u = unit_path(path);
        std::lock_guard<std::mutex> g(lock_);
        entries_changed_locked(u);
    }
    return rc;
}
int sim_platform::unlink(const char *path)
{
    exit_if_armed("unlink", path);
    if (read_only(unit_path(path)))
        return fail(EROFS);
    before_change("unlink", unit_path(path));
    const int rc = ::unlink(host_of(path).c_str());
    if (rc == 0) {
        const std::string u = unit_path(path);
        std::lock_guard<std::mutex> g(lock_);
        entries_changed_locked(u);
        unsynced_data_.erase(u);
    }
    return rc;
}
int sim_platform::rename(const char *from, const char *to)
{
    exit_if_armed("rename", from);
    if (read_only(unit_path(from)) || read_only(unit_path(to)))
        return fail(EROFS);
    before_change("rename", unit_path(from), unit_path(to));
    const int rc = ::rename(host_of(from).c_str(), host_of(to).c_str());
    if (rc == 0) {
        const std::string old_path = unit_path(from);
        const std::string new_path = unit_path(to);
        std::lock_guard<std::mutex> g(lock_);
        entries_changed_locked(old_path);
        entries_changed_locked(new_path);
        if (unsynced_data_.erase(old_path))
            unsynced_data_.insert(new_path);
        else
            unsynced_data_.erase(new_path);
    }
    return rc;
}

void sim_platform::exit_before(const std::string &call, const std::string &unit_path, int status)
{
    std::lock_guard<std::mutex> g(lock_);
    exit_before_[call + " " + unit_path] = status;
}

void sim_platform::exit_if_armed(const char *call, const char *path)
{
    int status;
    std::string key = std::string(call) + " " + unit_path(path);
    {
        std::lock_guard<std::mutex> g(lock_);
        auto it = exit_before_.find(key);
        if (it == exit_before_.end())
            return;
        status = it->second;
    }
    _exit(status);
}
int sim_platform::mkfifo(const char *path, mode_t mode)
{
    if (read_only(unit_path(path)))
        return fail(EROFS);
    return ::mkfifo(host_of(path).c_str(), mode);
}
DIR *sim_platform::opendir(const char *path)
{
    const std::string u = unit_path(path);
    {
        std::lock_guard<std::mutex> g(lock_);
        ++listings_[u];
    }
    return ::opendir(host_of(path).c_str());
}

sim_platform::write_cost sim_platform::writes(const std::string &path) const
{
    const std::string u = unit_path(path.c_str());
    std::lock_guard<std::mutex> g(lock_);
    auto it = write_costs_.find(u);
    return it == write_costs_.end() ? write_cost{} : it->second;
}

int sim_platform::listings(const std::string &unit_dir) const
{
    const std::string u = unit_path(unit_dir.c_str());
    std::lock_guard<std::mutex> g(lock_);
    auto it = listings_.find(u);
    return it == listings_.end() ? 0 : it->second;
}
int sim_platform::statvfs(const char *path, struct statvfs *st)
{
    std::string u = unit_path(path);
    std::string host;
    {
        std::lock_guard<std::mutex> g(lock_);
        const std::pair<const std::string, space> *best = nullptr;
        for (auto &entry : spaces_)
            if (below(u, entry.first) && (!best || entry.first.size() > best->first.size()))
                best = &entry;
        if (best) {
            std::memset(st, 0, sizeof(*st));
            st->f_bsize = st->f_frsize = best->second.block_size;
            st->f_blocks = best->second.blocks;
            st->f_bfree = st->f_bavail = best->second.free_blocks;
            st->f_namemax = 255;
            return 0;
        }
        host = host_of_locked(u);
    }
    return ::statvfs(host.c_str(), st);
}

void sim_platform::set_filesystem_space(const std::string &unit_dir, uint64_t block_size, uint64_t blocks,
                                        uint64_t free_blocks)
{
    std::lock_guard<std::mutex> g(lock_);
    spaces_[unit_path(unit_dir.c_str())] = {block_size, blocks, free_blocks};
}

char *sim_platform::getcwd(char *buf, size_t size)
{
    std::lock_guard<std::mutex> g(lock_);
    if (!buf || size <= cwd_.size()) {
        errno = ERANGE;
        return nullptr;
    }
    std::memcpy(buf, cwd_.c_str(), cwd_.size() + 1);
    return buf;
}

int sim_platform::chdir(const char *path)
{
    std::string u = unit_path(path);
    struct stat st {
    };
    if (::stat(host_of(u.c_str()).c_str(), &st) != 0)
        return -1;
    if (!S_ISDIR(st.st_mode))
        return fail(ENOTDIR);
    std::lock_guard<std::mutex> g(lock_);
    cwd_ = u;
    return 0;
}
