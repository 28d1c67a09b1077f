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

namespace fs = std::filesystem;

namespace
{

std::string base_name(const std::string &path)
{
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A node that exists from a given moment of the simulated clock on.
class delayed_device final : public sim_device
{
public:
    delayed_device(const sim_clock &clock, uint64_t appears_at_ns, bool never)
        : clock_(clock), appears_at_ns_(appears_at_ns), never_(never)
    {
    }
    bool present() const override { return !never_ && clock_.now_ns() >= appears_at_ns_; }
    std::unique_ptr<sim_open_file> open(int, int *) override { return std::make_unique<sim_open_file>(); }

private:
    const sim_clock &clock_;
    uint64_t appears_at_ns_;
    bool never_;
};

void fill_device_stat(const sim_device &dev, struct stat *st)
{
    std::memset(st, 0, sizeof(*st));
    st->st_mode = dev.mode();
    st->st_nlink = 1;
    st->st_size = dev.size();
    st->st_blksize = 4096;
}

int fail(int err)
{
    errno = err;
    return -1;
}

bool below(const std::string &path, const std::string &dir)
{
    return path == dir ||
           (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/');
}

// A netlink socket of the kobject-uevent family: datagrams queue up until
// the program receives them, each with its sender's port and groups.
class netlink_socket final : public sim_open_file
{
public:
    struct datagram {
        std::string data;
        uint32_t port;
        uint32_t groups;
    };

    explicit netlink_socket(bool nonblocking) : nonblocking_(nonblocking) {}

    int bind(uint32_t port, uint32_t groups)
    {
        std::lock_guard<std::mutex> g(lock_);
        if (bound_)
            return -EINVAL;
        bound_ = true;
        port_ = port;
        groups_ = groups;
        return 0;
    }

    bool bound_to(uint32_t port) const
    {
        std::lock_guard<std::mutex> g(lock_);
        return bound_ && port_ == port;
    }

    // Queues the datagram when the socket listens to it: a multicast of
    // one of its groups, or a unicast.
    bool deliver(const datagram &d)
    {
        std::lock_guard<std::mutex> g(lock_);
        if (!bound_ || (d.groups && !(d.groups & groups_)))
            return false;
        queue_.push_back(d);
        arrived_.notify_all();
        return true;
    }

    ssize_t receive(void *buf, size_t len, int flags, datagram *from)
    {
        std::unique_lock<std::mutex> g(lock_);
        if (queue_.empty() && (nonblocking_ || (flags & MSG_DONTWAIT)))
            return -EAGAIN;
        arrived_.wait(g, [&] { return !queue_.empty(); });
        datagram d = std::move(queue_.front());
        queue_.pop_front();
        // A datagram longer than the buffer is cut, as the kernel does.
        size_t n = std::min(len, d.data.size());
        std::memcpy(buf, d.data.data(), n);
        if (from)
            *from = d;
        return static_cast<ssize_t>((flags & MSG_TRUNC) ? d.data.size() : n);
    }

    ssize_t read(void *buf, size_t len) override { return receive(buf, len, 0, nullptr); }
    ssize_t write(const void *, size_t) override { return -EOPNOTSUPP; }
    short poll_ready(short requested) override
    {
        std::lock_guard<std::mutex> g(lock_);
        return static_cast<short>(queue_.empty() ? 0 : (requested & POLLIN));
    }

private:
    mutable std::mutex lock_;
    std::condition_variable arrived_;
    std::deque<datagram> queue_;
    bool nonblocking_;
    bool bound_ = false;
    uint32_t port_ = 0;
    uint32_t groups_ = 0;
};

} // namespace

sim_platform::sim_platform(std::string root, sim_clock::mode clock_mode)
    : root_(fs::weakly_canonical(fs::absolute(root)).string()), clock_(clock_mode)
{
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
    std::lock_guard<std::mutex> g(lock_);
    for (auto &[fd, file] : open_files_)
        ::close(fd);
}

std::string sim_platform::unit_path(const char *path) const
{
    std::string full;
    if (path && path[0] == '/') {
        full = path;
    } else {
        std::lock_guard<std::mutex> g(lock_);
        full = cwd_ + "/" + (path ? path : "");
    }
    std::vector<std::string> parts;
    size_t pos = 0;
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

void sim_platform::add_device(const std::string &path, std::shared_ptr<sim_device> device)
{
    std::lock_guard<std::mutex> g(lock_);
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
    for (int fd : pollers_)
        (void)!::write(fd, &one, sizeof(one));
}

int sim_platform::pollers() const
{
    std::lock_guard<std::mutex> g(lock_);
    return static_cast<int>(pollers_.size());
}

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
    std::ofstream(root_ + "/.sim/journal", std::ios::app) << line << "\n";
}

std::vector<std::string> sim_platform::journal() const
{
    std::lock_guard<std::mutex> g(lock_);
    return journal_;
}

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
    int fd = ::open(host_of(path).c_str(), flags | O_CLOEXEC, mode);
    if (fd >= 0 && (flags & O_ACCMODE) != O_RDONLY) {
        std::lock_guard<std::mutex> g(lock_);
        written_files_[fd] = u;
    }
    return fd;
}

int sim_platform::close(int fd)
{
    {
        std::lock_guard<std::mutex> g(lock_);
        open_files_.erase(fd);
        written_files_.erase(fd);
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
        std::lock_guard<std::mutex> g(lock_);
        if (long long *budget = space_budget(fd)) {
            if (*budget == 0 && len > 0)
                return fail(ENOSPC);
            ssize_t n = ::write(fd, buf, std::min(len, static_cast<size_t>(*budget)));
            if (n > 0)
                *budget -= n;
            return n;
        }
    }
    // Unlimited writes go without the lock: a pipe may block.
    return ::write(fd, buf, len);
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
    // One wake-up descriptor per polling thread, registered while it waits.
    thread_local int wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Only a manual clock measures the time-out: the test advances it. On
    // the other clocks the time-out passes in real time, so that a thread
    // waiting for an interrupt line still sees its time-out (and its stop
    // flag) while nothing sleeps to move an auto-advancing clock.
    const bool manual = clock_.get_mode() == sim_clock::mode::manual;
    auto now_ns = [&]() -> uint64_t {
        if (manual)
            return clock_.now_ns();
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    };
    const uint64_t start = now_ns();
    const uint64_t clock_start = clock_.now_ns();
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

        int wait_ms = -1;
        if (timeout_ms > 0) {
            uint64_t elapsed_ms = (now_ns() - start) / 1000000ull;
            if (elapsed_ms >= static_cast<uint64_t>(timeout_ms))
                return 0;
            wait_ms = static_cast<int>(static_cast<uint64_t>(timeout_ms) - elapsed_ms);
            // On a manual clock the time-out passes when a test advances
            // the clock; look again often enough to notice.
            if (manual)
                wait_ms = std::min(wait_ms, 5);
        }
        real.push_back({wake_fd, POLLIN, 0});
        {
            std::lock_guard<std::mutex> g(lock_);
            pollers_.insert(wake_fd);
        }
        ::poll(real.data(), real.size(), wait_ms);
        {
            std::lock_guard<std::mutex> g(lock_);
            pollers_.erase(wake_fd);
        }
        uint64_t drained;
        (void)!::read(wake_fd, &drained, sizeof(drained));
        // On the auto-advancing clock a wait that nothing ended within a
        // moment of real time is a sleep: the clock moves past its end, as
        // it does for nanosleep, so that waiting threads make progress.
        if (timeout_ms > 0 && clock_.get_mode() == sim_clock::mode::auto_advance) {
            uint64_t end = clock_start + static_cast<uint64_t>(timeout_ms) * 1000000ull;
            uint64_t now = clock_.now_ns();
            if (now < end)
                clock_.sleep_ns(end - now);
        }
    }
}

int sim_platform::fsync(int fd)
{
    if (auto f = device_file(fd)) {
        int rc = f->fsync();
        return rc < 0 ? fail(-rc) : rc;
    }
    return ::fsync(fd);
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
    if (!find_device(u))
        return ::fopen(host_of(path).c_str(), mode);

    // A stdio stream over a device node: every access goes to the model.
    int flags = O_RDONLY;
    if (mode[0] == 'w' || mode[0] == 'a')
        flags = O_WRONLY;
    if (std::strchr(mode, '+'))
        flags = O_RDWR;
    int fd = open(path, flags, 0);
    if (fd < 0)
        return nullptr;
    cookie_io_functions_t io{cookie_read, cookie_write, cookie_seek, cookie_close};
    FILE *f = ::fopencookie(new cookie_file{this, fd}, mode, io);
    if (!f)
        close(fd);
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

int sim_platform::mkdir(const char *path, mode_t mode) { return ::mkdir(host_of(path).c_str(), mode); }
int sim_platform::rmdir(const char *path) { return ::rmdir(host_of(path).c_str()); }
int sim_platform::unlink(const char *path)
{
    exit_if_armed("unlink", path);
    return ::unlink(host_of(path).c_str());
}
int sim_platform::rename(const char *from, const char *to)
{
    exit_if_armed("rename", from);
    return ::rename(host_of(from).c_str(), host_of(to).c_str());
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
int sim_platform::mkfifo(const char *path, mode_t mode) { return ::mkfifo(host_of(path).c_str(), mode); }
DIR *sim_platform::opendir(const char *path) { return ::opendir(host_of(path).c_str()); }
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

// ---- mounts ----

void sim_platform::write_proc_mounts()
{
    std::ofstream out(root_ + "/proc/mounts", std::ios::trunc);
    out << "rootfs / rootfs rw 0 0\nproc /proc proc rw 0 0\nsysfs /sys sysfs rw 0 0\n";
    for (auto &m : mounts_)
        out << m.source << " " << m.target << " " << m.fstype << " rw 0 0\n";
}

int sim_platform::mount(const char *source, const char *target, const char *fstype, unsigned long, const void *)
{
    std::string t = unit_path(target);
    struct stat st {
    };
    if (::stat(host_of(t.c_str()).c_str(), &st) != 0)
        return -1;
    if (!S_ISDIR(st.st_mode))
        return fail(ENOTDIR);
    std::string host_dir;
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
            fs::create_directories(host_dir);
        }
    }
    {
        std::lock_guard<std::mutex> g(lock_);
        for (auto &m : mounts_)
            if (m.target == t)
                return fail(EBUSY);
        mounts_.push_back({source ? source : "none", t, fstype ? fstype : "none", host_dir});
        write_proc_mounts();
    }
    record("mount " + std::string(source ? source : "none") + " " + t + " " + (fstype ? fstype : "none"));
    return 0;
}

int sim_platform::umount(const char *target) { return detach(unit_path(target), false); }

int sim_platform::umount2(const char *target, int flags)
{
    if (flags & ~(MNT_FORCE | MNT_DETACH | MNT_EXPIRE | UMOUNT_NOFOLLOW))
        return fail(EINVAL);
    return detach(unit_path(target), (flags & MNT_DETACH) != 0);
}

bool sim_platform::busy_below_locked(const std::string &target) const
{
    for (auto &[pid, p] : processes_) {
        if (!p.running)
            continue;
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
    std::string name = text.substr(sizeof(magic) - 1, text.find('\n') - (sizeof(magic) - 1));
    int irqk_delay;
    {
        std::lock_guard<std::mutex> g(lock_);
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
        irqk_delay = irqk_delay_ms_;
    }
    record("insmod " + name + (params && *params ? " " + std::string(params) : ""));
    if (name == "irqk") {
        uint64_t at = clock_.now_ns() + static_cast<uint64_t>(std::max(irqk_delay, 0)) * 1000000ull;
        add_device("/dev/irqk", std::make_shared<delayed_device>(clock_, at, irqk_delay < 0));
    }
    return 0;
}

int sim_platform::delete_module(const char *name, unsigned)
{
    {
        std::lock_guard<std::mutex> g(lock_);
        auto it = std::find_if(modules_.begin(), modules_.end(), [&](auto &m) { return m.name == name; });
        if (it == modules_.end())
            return fail(ENOENT);
        modules_.erase(it);
        write_proc_modules();
    }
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
    irqk_delay_ms_ = ms;
}

void sim_platform::fail_next_module_load(int err)
{
    std::lock_guard<std::mutex> g(lock_);
    module_load_error_ = err;
}

// ---- host name ----

int sim_platform::sethostname(const char *name, size_t len)
{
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

// ---- processes ----

void sim_platform::set_program(const std::string &base, program_behaviour behaviour)
{
    std::lock_guard<std::mutex> g(lock_);
    programs_[base] = behaviour;
}

pid_t sim_platform::spawn(const char *file, char *const argv[])
{
    std::vector<std::string> args;
    for (size_t i = 0; argv && argv[i]; ++i)
        args.emplace_back(argv[i]);
    std::string line = "spawn " + std::string(file);
    for (size_t i = 1; i < args.size(); ++i)
        line += " " + args[i];

    pid_t pid;
    program_behaviour behaviour;
    {
        std::lock_guard<std::mutex> g(lock_);
        auto it = programs_.find(base_name(file));
        if (it == programs_.end())
            return fail(ENOENT);
        behaviour = it->second;
        pid = next_pid_++;
        process p;
        p.argv = args;
        p.behaviour = behaviour;
        p.running = behaviour.stays_running;
        p.status = behaviour.exit_status << 8;
        if (base_name(file) == "reboot")
            ++reboots_;
        processes_[pid] = p;
        if (p.running) {
            // Visible in the simulated "/proc" like a real process.
            std::string dir = root_ + "/proc/" + std::to_string(pid);
            fs::create_directories(dir);
            std::ofstream out(dir + "/cmdline", std::ios::binary);
            for (auto &a : args)
                out << a << '\0';
        }
    }
    record(line);
    return pid;
}

void sim_platform::end_process(pid_t pid, int status)
{
    auto it = processes_.find(pid);
    it->second.running = false;
    it->second.status = status;
    std::error_code ec;
    fs::remove_all(root_ + "/proc/" + std::to_string(pid), ec);
    process_changed_.notify_all();
}

pid_t sim_platform::waitpid(pid_t pid, int *status, int options)
{
    std::unique_lock<std::mutex> g(lock_);
    auto it = processes_.find(pid);
    if (it == processes_.end())
        return fail(ECHILD);
    if (it->second.running) {
        if (options & WNOHANG)
            return 0;
        process_changed_.wait(g, [&] { return !processes_[pid].running; });
    }
    if (status)
        *status = processes_[pid].status;
    processes_.erase(pid);
    return pid;
}

int sim_platform::kill(pid_t pid, int sig)
{
    std::string line;
    {
        std::lock_guard<std::mutex> g(lock_);
        auto it = processes_.find(pid);
        // Only processes the simulator started can be signalled: a program
        // under test never reaches a process of this machine.
        if (pid <= 0 || it == processes_.end())
            return fail(ESRCH);
        if (sig == 0)
            return 0;
        line = "kill " + std::to_string(sig) + " " + it->second.argv[0];
        // One that has ended is a zombie until it is reaped: as the kernel
        // does, the signal is taken and changes nothing.
        if (it->second.running && !(sig == SIGINT && it->second.behaviour.ignores_sigint))
            end_process(pid, sig);
    }
    record(line);
    return 0;
}

std::vector<sim_platform::process_info> sim_platform::processes() const
{
    std::lock_guard<std::mutex> g(lock_);
    std::vector<process_info> out;
    for (auto &[pid, p] : processes_)
        out.push_back({pid, p.argv, p.running});
    return out;
}

int sim_platform::reboot_count() const
{
    std::lock_guard<std::mutex> g(lock_);
    return reboots_;
}

// ---- syslog ----

void sim_platform::openlog(const char *ident, int, int)
{
    std::lock_guard<std::mutex> g(lock_);
    syslog_ident_ = ident ? ident : "";
    syslog_open_ = true;
}

void sim_platform::syslog(int, const char *text)
{
    // Messages reach the file of a running syslogd ("-O file"), as on the
    // unit; with no daemon running they are lost.
    std::lock_guard<std::mutex> g(lock_);
    for (auto &[pid, p] : processes_) {
        if (!p.running || base_name(p.argv[0]) != "syslogd")
            continue;
        for (size_t i = 1; i + 1 < p.argv.size(); ++i) {
            if (p.argv[i] != "-O")
                continue;
            // Under the lock: the file's path taken from the root, which is
            // where the daemon started from.
            std::ofstream out(host_of_locked(unit_path(("/" + p.argv[i + 1]).c_str())), std::ios::app);
            out << syslog_ident_ << "[" << ::getpid() << "]: " << text;
            if (!*text || text[std::strlen(text) - 1] != '\n')
                out << "\n";
            return;
        }
    }
}

void sim_platform::closelog()
{
    std::lock_guard<std::mutex> g(lock_);
    syslog_open_ = false;
}

// ---- sockets ----

// Only the kernel's uevent socket is simulated; the monitor uses no other.
int sim_platform::socket(int domain, int type, int protocol)
{
    if (domain != AF_NETLINK)
        return fail(EAFNOSUPPORT);
    if ((type & ~(SOCK_NONBLOCK | SOCK_CLOEXEC)) != SOCK_DGRAM && (type & ~(SOCK_NONBLOCK | SOCK_CLOEXEC)) != SOCK_RAW)
        return fail(ESOCKTNOSUPPORT);
    if (protocol != NETLINK_KOBJECT_UEVENT)
        return fail(EPROTONOSUPPORT);
    int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0)
        return -1;
    std::lock_guard<std::mutex> g(lock_);
    open_files_[fd] = std::make_shared<netlink_socket>((type & SOCK_NONBLOCK) != 0);
    return fd;
}

int sim_platform::bind(int fd, const struct sockaddr *addr, unsigned addrlen)
{
    auto sock = std::dynamic_pointer_cast<netlink_socket>(device_file(fd));
    if (!sock)
        return fail(device_file(fd) ? ENOTSOCK : EBADF);
    if (!addr || addrlen < sizeof(sockaddr_nl) || addr->sa_family != AF_NETLINK)
        return fail(EINVAL);
    sockaddr_nl nl;
    std::memcpy(&nl, addr, sizeof(nl));
    {
        std::lock_guard<std::mutex> g(lock_);
        for (auto &[other_fd, file] : open_files_) {
            auto other = std::dynamic_pointer_cast<netlink_socket>(file);
            if (other && other != sock && nl.nl_pid != 0 && other->bound_to(nl.nl_pid))
                return fail(EADDRINUSE);
        }
    }
    int rc = sock->bind(nl.nl_pid, nl.nl_groups);
    return rc < 0 ? fail(-rc) : 0;
}

ssize_t sim_platform::recv(int fd, void *buf, size_t len, int flags)
{
    return recvfrom(fd, buf, len, flags, nullptr, nullptr);
}

ssize_t sim_platform::recvfrom(int fd, void *buf, size_t len, int flags, struct sockaddr *src, unsigned *srclen)
{
    auto sock = std::dynamic_pointer_cast<netlink_socket>(device_file(fd));
    if (!sock)
        return fail(device_file(fd) ? ENOTSOCK : EBADF);
    netlink_socket::datagram from;
    ssize_t n = sock->receive(buf, len, flags, &from);
    if (n < 0)
        return fail(static_cast<int>(-n));
    if (src && srclen) {
        sockaddr_nl nl{};
        nl.nl_family = AF_NETLINK;
        nl.nl_pid = from.port;
        nl.nl_groups = from.groups;
        std::memcpy(src, &nl, std::min<size_t>(*srclen, sizeof(nl)));
        *srclen = sizeof(nl);
    }
    return n;
}

void sim_platform::send_netlink(const std::string &message, uint32_t sender_port, uint32_t groups)
{
    std::vector<std::shared_ptr<netlink_socket>> sockets;
    {
        std::lock_guard<std::mutex> g(lock_);
        for (auto &[fd, file] : open_files_)
            if (auto sock = std::dynamic_pointer_cast<netlink_socket>(file))
                sockets.push_back(sock);
    }
    bool delivered = false;
    for (auto &sock : sockets)
        delivered = sock->deliver({message, sender_port, groups}) || delivered;
    if (delivered)
        wake_pollers();
}

void sim_platform::send_uevent(const std::string &action, const std::string &devpath,
                               const std::vector<std::string> &environment)
{
    std::string message = action + "@" + devpath;
    message.push_back('\0');
    for (auto &entry : environment) {
        message += entry;
        message.push_back('\0');
    }
    record("uevent " + action + "@" + devpath);
    send_netlink(message);
}

// ---- threads ----

int sim_platform::thread_set_scheduling(pthread_t thread, int policy, int priority)
{
    // The unit's policies compete with everything else on this machine: an
    // idle thread starves behind a busy build and a real-time one takes a
    // core. They are granted without effect unless asked for.
    if (!getenv("KT9_SIM_SCHED"))
        return 0;
    struct sched_param param {
    };
    param.sched_priority = priority;
    return ::pthread_setschedparam(thread, policy, &param);
}

// ---- time ----

int sim_platform::clock_gettime(clockid_t clock, struct timespec *ts)
{
    if (clock != CLOCK_MONOTONIC && clock != CLOCK_REALTIME)
        return fail(EINVAL);
    clock_.gettime(clock, ts);
    return 0;
}

int sim_platform::nanosleep(const struct timespec *req)
{
    if (req->tv_sec < 0 || req->tv_nsec < 0 || req->tv_nsec >= 1000000000L)
        return fail(EINVAL);
    clock_.sleep_ns(static_cast<uint64_t>(req->tv_sec) * 1000000000ull + static_cast<uint64_t>(req->tv_nsec));
    return 0;
}
