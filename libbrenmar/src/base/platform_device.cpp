// The unit's backend: every call is the plain Linux call. This is the only
// file of the programs that makes system calls for the outside world.
#include "brenmar/base/platform.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

// The process environment, handed unchanged to every spawned program.
extern char **environ;

namespace
{

// Holds no state, so the one instance can serve every thread at the same time.
class device_backend final : public plat_backend
{
public:
    const char *name() const override { return "device"; }
    int open(const char *path, int flags, mode_t mode) override { return ::open(path, flags, mode); }
    int close(int fd) override { return ::close(fd); }
    ssize_t read(int fd, void *buf, size_t len) override { return ::read(fd, buf, len); }
    ssize_t write(int fd, const void *buf, size_t len) override { return ::write(fd, buf, len); }
    off_t lseek(int fd, off_t offset, int whence) override { return ::lseek(fd, offset, whence); }
    int ioctl(int fd, unsigned long request, void *arg) override { return ::ioctl(fd, request, arg); }
    void *mmap(void *addr, size_t len, int prot, int flags, int fd, off_t offset) override
    {
        return ::mmap(addr, len, prot, flags, fd, offset);
    }
    int munmap(void *addr, size_t len) override { return ::munmap(addr, len); }
    int poll(struct pollfd *fds, nfds_t nfds, int timeout_ms) override { return ::poll(fds, nfds, timeout_ms); }
    int fsync(int fd) override { return ::fsync(fd); }
    int fstat(int fd, struct stat *st) override { return ::fstat(fd, st); }
    FILE *fopen(const char *path, const char *mode) override { return ::fopen(path, mode); }
    FILE *fdopen(int fd, const char *mode) override { return ::fdopen(fd, mode); }
    int tcgetattr(int fd, struct termios *attrs) override { return ::tcgetattr(fd, attrs); }
    int tcsetattr(int fd, int actions, const struct termios *attrs) override { return ::tcsetattr(fd, actions, attrs); }
    pid_t tcgetpgrp(int fd) override { return ::tcgetpgrp(fd); }
    pid_t getpgrp() override { return ::getpgrp(); }

    int stat(const char *path, struct stat *st) override { return ::stat(path, st); }
    int lstat(const char *path, struct stat *st) override { return ::lstat(path, st); }
    int access(const char *path, int mode) override { return ::access(path, mode); }
    int mkdir(const char *path, mode_t mode) override { return ::mkdir(path, mode); }
    int rmdir(const char *path) override { return ::rmdir(path); }
    int unlink(const char *path) override { return ::unlink(path); }
    int rename(const char *from, const char *to) override { return ::rename(from, to); }
    int mkfifo(const char *path, mode_t mode) override { return ::mkfifo(path, mode); }
    DIR *opendir(const char *path) override { return ::opendir(path); }
    int statvfs(const char *path, struct statvfs *st) override { return ::statvfs(path, st); }
    char *getcwd(char *buf, size_t size) override { return ::getcwd(buf, size); }
    int chdir(const char *path) override { return ::chdir(path); }
    // Paths on the unit already are host paths, so the argument is returned as given, with null
    // becoming an empty string.
    std::string host_path(const char *path) override { return path ? path : ""; }

    int mount(const char *source, const char *target, const char *fstype, unsigned long flags,
              const void *data) override
    {
        return ::mount(source, target, fstype, flags, data);
    }
    int umount(const char *target) override { return ::umount(target); }
    int umount2(const char *target, int flags) override { return ::umount2(target, flags); }
    int init_module(const void *image, unsigned long len, const char *params) override
    {
        // The call goes by number through syscall and gives -1 with errno set on failure; the
        // result is narrowed to int.
        return static_cast<int>(::syscall(SYS_init_module, image, len, params));
    }
    int delete_module(const char *name, unsigned flags) override
    {
        return static_cast<int>(::syscall(SYS_delete_module, name, flags));
    }
    int sethostname(const char *name, size_t len) override { return ::sethostname(name, len); }

    pid_t spawn(const char *file, char *const argv[]) override
    {
        // posix_spawnp reports a program that cannot be executed to the
        // parent, which a bare fork and execvp cannot do.
        pid_t pid = -1;
        // The p form searches PATH when file contains no slash. With default attributes and no
        // file actions, the child inherits the parent's signal mask and its descriptors not marked
        // close-on-exec.
        int rc = ::posix_spawnp(&pid, file, nullptr, nullptr, argv, environ);
        if (rc != 0) {
            // posix_spawnp returns its error instead of setting errno, so the error is copied into
            // errno to keep the -1-and-errno convention of the other members.
            errno = rc;
            return -1;
        }
        return pid;
    }
    pid_t waitpid(pid_t pid, int *status, int options) override { return ::waitpid(pid, status, options); }
    int kill(pid_t pid, int sig) override { return ::kill(pid, sig); }
    pid_t getpid() override { return ::getpid(); }

    void openlog(const char *ident, int option, int facility) override { ::openlog(ident, option, facility); }
    // The text goes in as the argument of a fixed %s format, so a '%' in a message is printed
    // rather than read as a conversion.
    void syslog(int priority, const char *text) override { ::syslog(priority, "%s", text); }
    void closelog() override { ::closelog(); }

    int socket(int domain, int type, int protocol) override { return ::socket(domain, type, protocol); }
    int bind(int fd, const struct sockaddr *addr, unsigned addrlen) override
    {
        return ::bind(fd, addr, static_cast<socklen_t>(addrlen));
    }
    ssize_t recv(int fd, void *buf, size_t len, int flags) override { return ::recv(fd, buf, len, flags); }
    ssize_t recvfrom(int fd, void *buf, size_t len, int flags, struct sockaddr *src, unsigned *srclen) override
    {
        // The interface carries the address length as unsigned, so it is copied through a
        // socklen_t in both directions; a null length pointer is passed on as null.
        socklen_t n = srclen ? static_cast<socklen_t>(*srclen) : 0;
        ssize_t got = ::recvfrom(fd, buf, len, flags, src, srclen ? &n : nullptr);
        if (srclen)
            *srclen = static_cast<unsigned>(n);
        return got;
    }

    int thread_set_scheduling(pthread_t thread, int policy, int priority) override
    {
        struct sched_param param {
        };
        param.sched_priority = priority;
        // Returns an error number, 0 on success, rather than setting errno.
        return ::pthread_setschedparam(thread, policy, &param);
    }

    int clock_gettime(clockid_t clock, struct timespec *ts) override { return ::clock_gettime(clock, ts); }
    // A signal cuts the sleep short, and nanosleep then writes the time left into left. The loop
    // sleeps that remainder, so the full interval passes unless some other error occurs.
    int nanosleep(const struct timespec *req) override
    {
        struct timespec left = *req;
        while (::nanosleep(&left, &left) != 0) {
            if (errno != EINTR)
                return -1;
        }
        return 0;
    }
};

} // namespace

plat_backend *plat_device_backend(void)
{
    // Built on the first call and kept alive until exit; every call returns the same object, which
    // plat_set_backend can install.
    static device_backend backend;
    return &backend;
}
