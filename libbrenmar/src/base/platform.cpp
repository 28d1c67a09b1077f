// Dispatch of the platform seam to the installed backend.
#include "brenmar/base/platform.h"

#include <atomic>
#include <cerrno>
#include <sys/mman.h>

namespace
{

// Refuses everything: a call that reaches the seam before a program chose
// its backend must not touch the machine it runs on.
class null_backend final : public plat_backend
{
    // Shared by the int and ssize_t members: it sets errno to ENOSYS and returns -1, the usual
    // failure of a system call, so callers take their ordinary error path.
    static int fail()
    {
        errno = ENOSYS;
        return -1;
    }

public:
    const char *name() const override { return "none"; }
    int open(const char *, int, mode_t) override { return fail(); }
    int close(int) override { return fail(); }
    ssize_t read(int, void *, size_t) override { return fail(); }
    ssize_t write(int, const void *, size_t) override { return fail(); }
    off_t lseek(int, off_t, int) override { return fail(); }
    int ioctl(int, unsigned long, void *) override { return fail(); }
    // mmap fails with MAP_FAILED rather than a null pointer, because that is what callers of the
    // real call test for.
    void *mmap(void *, size_t, int, int, int, off_t) override
    {
        errno = ENOSYS;
        return MAP_FAILED;
    }
    int munmap(void *, size_t) override { return fail(); }
    int poll(struct pollfd *, nfds_t, int) override { return fail(); }
    int fsync(int) override { return fail(); }
    int fstat(int, struct stat *) override { return fail(); }
    // Members that return pointers fail with nullptr and ENOSYS, as their C library counterparts
    // do.
    FILE *fopen(const char *, const char *) override
    {
        errno = ENOSYS;
        return nullptr;
    }
    FILE *fdopen(int, const char *) override
    {
        errno = ENOSYS;
        return nullptr;
    }
    int tcgetattr(int, struct termios *) override { return fail(); }
    int tcsetattr(int, int, const struct termios *) override { return fail(); }
    pid_t tcgetpgrp(int) override { return fail(); }
    pid_t getpgrp() override { return fail(); }
    int stat(const char *, struct stat *) override { return fail(); }
    int lstat(const char *, struct stat *) override { return fail(); }
    int access(const char *, int) override { return fail(); }
    int mkdir(const char *, mode_t) override { return fail(); }
    int rmdir(const char *) override { return fail(); }
    int unlink(const char *) override { return fail(); }
    int rename(const char *, const char *) override { return fail(); }
    int mkfifo(const char *, mode_t) override { return fail(); }
    DIR *opendir(const char *) override
    {
        errno = ENOSYS;
        return nullptr;
    }
    int statvfs(const char *, struct statvfs *) override { return fail(); }
    char *getcwd(char *, size_t) override
    {
        errno = ENOSYS;
        return nullptr;
    }
    int chdir(const char *) override { return fail(); }
    // There is no host path here, so the result is an empty string and errno is left untouched.
    std::string host_path(const char *) override { return {}; }
    int mount(const char *, const char *, const char *, unsigned long, const void *) override { return fail(); }
    int umount(const char *) override { return fail(); }
    int umount2(const char *, int) override { return fail(); }
    int init_module(const void *, unsigned long, const char *) override { return fail(); }
    int delete_module(const char *, unsigned) override { return fail(); }
    int sethostname(const char *, size_t) override { return fail(); }
    pid_t spawn(const char *, char *const[]) override { return fail(); }
    pid_t waitpid(pid_t, int *, int) override { return fail(); }
    int kill(pid_t, int) override { return fail(); }
    pid_t getpid() override { return fail(); }
    // The log calls have no result to fail with, so the text is dropped silently; logging still
    // works before a backend is chosen, but nothing reaches the system log.
    void openlog(const char *, int, int) override {}
    void syslog(int, const char *) override {}
    void closelog() override {}
    int socket(int, int, int) override { return fail(); }
    int bind(int, const struct sockaddr *, unsigned) override { return fail(); }
    ssize_t recv(int, void *, size_t, int) override { return fail(); }
    ssize_t recvfrom(int, void *, size_t, int, struct sockaddr *, unsigned *) override { return fail(); }
    // Returns the error number itself rather than -1, following the pthread convention used by the
    // scheduling call.
    int thread_set_scheduling(pthread_t, int, int) override { return ENOSYS; }
    int clock_gettime(clockid_t, struct timespec *) override { return fail(); }
    int nanosleep(const struct timespec *) override { return fail(); }
};

// The single refusing instance; it is static, so current can point at it from before main and
// whenever null is installed.
null_backend none;
std::atomic<plat_backend *> current{&none};

// The acquire load pairs with the exchange in plat_set_backend, so a backend built before it was
// installed is seen fully built by every thread that calls through it.
plat_backend &be() { return *current.load(std::memory_order_acquire); }

} // namespace

// Installs a backend and returns the one it replaces, so the caller can put that one back later;
// passing null restores the refusing backend. The caller keeps ownership, and nothing here waits
// for calls already running on the old backend.
plat_backend *plat_set_backend(plat_backend *backend)
{
    return current.exchange(backend ? backend : &none, std::memory_order_acq_rel);
}

// Never returns null, because the setter substitutes the refusing backend for null.
plat_backend *plat_get_backend(void) { return current.load(std::memory_order_acquire); }

// Each wrapper from here on forwards its arguments unchanged to the backend current at the moment
// of the call, so return values and errno are exactly those of that backend.
int plat_open(const char *path, int flags, mode_t mode) { return be().open(path, flags, mode); }
int plat_close(int fd) { return be().close(fd); }
ssize_t plat_read(int fd, void *buf, size_t len) { return be().read(fd, buf, len); }
ssize_t plat_write(int fd, const void *buf, size_t len) { return be().write(fd, buf, len); }
off_t plat_lseek(int fd, off_t offset, int whence) { return be().lseek(fd, offset, whence); }
int plat_ioctl(int fd, unsigned long request, void *arg) { return be().ioctl(fd, request, arg); }
void *plat_mmap(void *addr, size_t len, int prot, int flags, int fd, off_t offset)
{
    return be().mmap(addr, len, prot, flags, fd, offset);
}
int plat_munmap(void *addr, size_t len) { return be().munmap(addr, len); }
int plat_poll(struct pollfd *fds, nfds_t nfds, int timeout_ms) { return be().poll(fds, nfds, timeout_ms); }
int plat_fsync(int fd) { return be().fsync(fd); }
int plat_fstat(int fd, struct stat *st) { return be().fstat(fd, st); }
FILE *plat_fopen(const char *path, const char *mode) { return be().fopen(path, mode); }
FILE *plat_fdopen(int fd, const char *mode) { return be().fdopen(fd, mode); }
int plat_tcgetattr(int fd, struct termios *attrs) { return be().tcgetattr(fd, attrs); }
int plat_tcsetattr(int fd, int actions, const struct termios *attrs) { return be().tcsetattr(fd, actions, attrs); }
pid_t plat_tcgetpgrp(int fd) { return be().tcgetpgrp(fd); }
pid_t plat_getpgrp(void) { return be().getpgrp(); }

int plat_stat(const char *path, struct stat *st) { return be().stat(path, st); }
int plat_lstat(const char *path, struct stat *st) { return be().lstat(path, st); }
int plat_access(const char *path, int mode) { return be().access(path, mode); }
int plat_mkdir(const char *path, mode_t mode) { return be().mkdir(path, mode); }
int plat_rmdir(const char *path) { return be().rmdir(path); }
int plat_unlink(const char *path) { return be().unlink(path); }
int plat_rename(const char *from, const char *to) { return be().rename(from, to); }
int plat_mkfifo(const char *path, mode_t mode) { return be().mkfifo(path, mode); }
DIR *plat_opendir(const char *path) { return be().opendir(path); }
int plat_statvfs(const char *path, struct statvfs *st) { return be().statvfs(path, st); }
char *plat_getcwd(char *buf, size_t size) { return be().getcwd(buf, size); }
int plat_chdir(const char *path) { return be().chdir(path); }
// Returns the path the backend maps the argument to; the refusing backend gives an empty string.
std::string plat_host_path(const char *path) { return be().host_path(path); }

int plat_mount(const char *source, const char *target, const char *fstype, unsigned long flags, const void *data)
{
    return be().mount(source, target, fstype, flags, data);
}
int plat_umount(const char *target) { return be().umount(target); }
int plat_umount2(const char *target, int flags) { return be().umount2(target, flags); }
int plat_init_module(const void *image, unsigned long len, const char *params)
{
    return be().init_module(image, len, params);
}
int plat_delete_module(const char *name, unsigned flags) { return be().delete_module(name, flags); }
int plat_sethostname(const char *name, size_t len) { return be().sethostname(name, len); }

pid_t plat_spawn(const char *file, char *const argv[]) { return be().spawn(file, argv); }
pid_t plat_waitpid(pid_t pid, int *status, int options) { return be().waitpid(pid, status, options); }
int plat_kill(pid_t pid, int sig) { return be().kill(pid, sig); }
pid_t plat_getpid(void) { return be().getpid(); }

void plat_openlog(const char *ident, int option, int facility) { be().openlog(ident, option, facility); }
void plat_syslog(int priority, const char *text) { be().syslog(priority, text); }
void plat_closelog(void) { be().closelog(); }

int plat_socket(int domain, int type, int protocol) { return be().socket(domain, type, protocol); }
int plat_bind(int fd, const struct sockaddr *addr, unsigned addrlen) { return be().bind(fd, addr, addrlen); }
ssize_t plat_recv(int fd, void *buf, size_t len, int flags) { return be().recv(fd, buf, len, flags); }
ssize_t plat_recvfrom(int fd, void *buf, size_t len, int flags, struct sockaddr *src, unsigned *srclen)
{
    return be().recvfrom(fd, buf, len, flags, src, srclen);
}

int plat_thread_set_scheduling(pthread_t thread, int policy, int priority)
{
    return be().thread_set_scheduling(thread, policy, priority);
}

int plat_clock_gettime(clockid_t clock, struct timespec *ts) { return be().clock_gettime(clock, ts); }
int plat_nanosleep(const struct timespec *req) { return be().nanosleep(req); }

// Reads until len bytes have arrived, end of file is reached, or an error occurs. It returns the
// count read, which is short only at end of file, and -1 on error even if some bytes were already
// read. For example, with len 200, a pipe that delivers 100 and then 50 bytes and then closes
// gives 150.
ssize_t plat_read_full(int fd, void *buf, size_t len)
{
    size_t done = 0;
    while (done < len) {
        ssize_t n = plat_read(fd, static_cast<char *>(buf) + done, len - done);
        // A signal before any data arrived is not a failure, so the same range is read again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        // End of file: stop and report what has arrived so far.
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

uint32_t plat_monotonic_ms(void)
{
    struct timespec ts {
    };
    if (plat_clock_gettime(CLOCK_MONOTONIC, &ts) != 0)
        return 0;
    // For example, 5 s and 250000000 ns give 5000 + 250 = 5250. The sum is formed in 64 bits and
    // only then cut to 32.
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                                 static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

// For example, 2500 ms becomes 2 s and 500000000 ns. Any failure of the sleep is dropped, and with
// the refusing backend the call returns at once.
void plat_sleep_ms(unsigned ms)
{
    struct timespec ts {
    };
    ts.tv_sec = ms / 1000;
    ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    plat_nanosleep(&ts);
}
