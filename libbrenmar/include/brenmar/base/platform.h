// The platform seam: the only place where the system meets the operating
// system and the hardware. Code above it is written as it runs on the unit
// (kernel structs, the unit's absolute paths); a backend behind it either
// makes the plain Linux calls (the unit) or simulates the monitor.
//
// Calls follow their POSIX namesakes: -1 with errno set on failure, unless a
// comment says otherwise. The backends log nothing; callers log, because
// only they know what the call was for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <termios.h>

// Files and device nodes.
int plat_open(const char *path, int flags, mode_t mode = 0);
int plat_close(int fd);
ssize_t plat_read(int fd, void *buf, size_t len);
ssize_t plat_write(int fd, const void *buf, size_t len);
// Reads until `len` bytes, the end of the file or a failure, going on after
// short reads and EINTR: the bytes read (fewer than `len` only at the end),
// or -1 when a read failed.
ssize_t plat_read_full(int fd, void *buf, size_t len);
off_t plat_lseek(int fd, off_t offset, int whence);
int plat_ioctl(int fd, unsigned long request, void *arg);
void *plat_mmap(void *addr, size_t len, int prot, int flags, int fd, off_t offset); // MAP_FAILED on failure
int plat_munmap(void *addr, size_t len);
int plat_poll(struct pollfd *fds, nfds_t nfds, int timeout_ms);
int plat_fsync(int fd);
int plat_fstat(int fd, struct stat *st);
FILE *plat_fopen(const char *path, const char *mode);
// A stream over a descriptor of the seam, which it now owns: fclose closes
// the descriptor. NULL with errno on failure (the descriptor stays open).
FILE *plat_fdopen(int fd, const char *mode);
// A terminal's attributes (the console's line editing) and the process
// group in its foreground (job control: a group of another holds it while
// the program runs as a background job). All four are safe in a signal
// handler in both backends, so a handler may put the console back.
int plat_tcgetattr(int fd, struct termios *attrs);
int plat_tcsetattr(int fd, int actions, const struct termios *attrs);
pid_t plat_tcgetpgrp(int fd);
pid_t plat_getpgrp(void);

// Paths.
int plat_stat(const char *path, struct stat *st);
int plat_lstat(const char *path, struct stat *st);
int plat_access(const char *path, int mode);
int plat_mkdir(const char *path, mode_t mode);
int plat_rmdir(const char *path);
int plat_unlink(const char *path);
int plat_rename(const char *from, const char *to);
int plat_mkfifo(const char *path, mode_t mode);
DIR *plat_opendir(const char *path);
int plat_statvfs(const char *path, struct statvfs *st);
char *plat_getcwd(char *buf, size_t size);
int plat_chdir(const char *path);
// The host path behind a path of the unit; callers that must hand a path to
// a library that opens files itself (SDL_image, SDL_ttf, ALSA) use it.
// Returns the empty string when the path cannot be mapped.
std::string plat_host_path(const char *path);

// System administration.
int plat_mount(const char *source, const char *target, const char *fstype, unsigned long flags, const void *data);
int plat_umount(const char *target);
// umount2: MNT_DETACH detaches a busy file system lazily.
int plat_umount2(const char *target, int flags);
int plat_init_module(const void *image, unsigned long len, const char *params);
int plat_delete_module(const char *name, unsigned flags);
int plat_sethostname(const char *name, size_t len);

// Processes. The simulator runs no program: it records the start and keeps
// the process in its own process table until it is signalled.
// Starts `file` with `argv` without waiting; the child's pid, or -1 with
// errno (also when the program cannot be executed).
pid_t plat_spawn(const char *file, char *const argv[]);
pid_t plat_waitpid(pid_t pid, int *status, int options);
int plat_kill(pid_t pid, int sig);
// The process's own id (the address a netlink socket binds to).
pid_t plat_getpid(void);

// syslog.
void plat_openlog(const char *ident, int option, int facility);
void plat_syslog(int priority, const char *text);
void plat_closelog(void);

// Netlink and other sockets.
int plat_socket(int domain, int type, int protocol);
int plat_bind(int fd, const struct sockaddr *addr, unsigned addrlen);
ssize_t plat_recv(int fd, void *buf, size_t len, int flags);
// recvfrom: `src` (may be NULL) receives the sender's address, *srclen its
// size, as the kernel gives them.
ssize_t plat_recvfrom(int fd, void *buf, size_t len, int flags, struct sockaddr *src, unsigned *srclen);

// Threads. Sets a thread's scheduling policy (SCHED_FIFO, SCHED_IDLE...)
// at the given priority; 0 or an errno value, as pthread_setschedparam.
// The simulator applies the policy only when KT9_SIM_SCHED is set: an idle
// thread starves and a real-time one competes with the whole machine.
int plat_thread_set_scheduling(pthread_t thread, int policy, int priority);

// Time. Only CLOCK_MONOTONIC and CLOCK_REALTIME are supported.
int plat_clock_gettime(clockid_t clock, struct timespec *ts);
int plat_nanosleep(const struct timespec *req);
// Monotonic milliseconds, seconds x 1000 + nanoseconds / 1e6, in 32 bits:
// compare with unsigned differences, which survive the wrap.
uint32_t plat_monotonic_ms(void);
void plat_sleep_ms(unsigned ms);

// The backend interface. Programs install one at start; tests install the
// simulator with a root of their own.
class plat_backend
{
public:
    virtual ~plat_backend() = default;
    virtual const char *name() const = 0;

    virtual int open(const char *path, int flags, mode_t mode) = 0;
    virtual int close(int fd) = 0;
    virtual ssize_t read(int fd, void *buf, size_t len) = 0;
    virtual ssize_t write(int fd, const void *buf, size_t len) = 0;
    virtual off_t lseek(int fd, off_t offset, int whence) = 0;
    virtual int ioctl(int fd, unsigned long request, void *arg) = 0;
    virtual void *mmap(void *addr, size_t len, int prot, int flags, int fd, off_t offset) = 0;
    virtual int munmap(void *addr, size_t len) = 0;
    virtual int poll(struct pollfd *fds, nfds_t nfds, int timeout_ms) = 0;
    virtual int fsync(int fd) = 0;
    virtual int fstat(int fd, struct stat *st) = 0;
    virtual FILE *fopen(const char *path, const char *mode) = 0;
    virtual FILE *fdopen(int fd, const char *mode) = 0;
    virtual int tcgetattr(int fd, struct termios *attrs) = 0;
    virtual int tcsetattr(int fd, int actions, const struct termios *attrs) = 0;
    virtual pid_t tcgetpgrp(int fd) = 0;
    virtual pid_t getpgrp() = 0;

    virtual int stat(const char *path, struct stat *st) = 0;
    virtual int lstat(const char *path, struct stat *st) = 0;
    virtual int access(const char *path, int mode) = 0;
    virtual int mkdir(const char *path, mode_t mode) = 0;
    virtual int rmdir(const char *path) = 0;
    virtual int unlink(const char *path) = 0;
    virtual int rename(const char *from, const char *to) = 0;
    virtual int mkfifo(const char *path, mode_t mode) = 0;
    virtual DIR *opendir(const char *path) = 0;
    virtual int statvfs(const char *path, struct statvfs *st) = 0;
    virtual char *getcwd(char *buf, size_t size) = 0;
    virtual int chdir(const char *path) = 0;
    virtual std::string host_path(const char *path) = 0;

    virtual int mount(const char *source, const char *target, const char *fstype, unsigned long flags,
                      const void *data) = 0;
    virtual int umount(const char *target) = 0;
    virtual int umount2(const char *target, int flags) = 0;
    virtual int init_module(const void *image, unsigned long len, const char *params) = 0;
    virtual int delete_module(const char *name, unsigned flags) = 0;
    virtual int sethostname(const char *name, size_t len) = 0;

    virtual pid_t spawn(const char *file, char *const argv[]) = 0;
    virtual pid_t waitpid(pid_t pid, int *status, int options) = 0;
    virtual int kill(pid_t pid, int sig) = 0;
    virtual pid_t getpid() = 0;

    virtual void openlog(const char *ident, int option, int facility) = 0;
    virtual void syslog(int priority, const char *text) = 0;
    virtual void closelog() = 0;

    virtual int socket(int domain, int type, int protocol) = 0;
    virtual int bind(int fd, const struct sockaddr *addr, unsigned addrlen) = 0;
    virtual ssize_t recv(int fd, void *buf, size_t len, int flags) = 0;
    virtual ssize_t recvfrom(int fd, void *buf, size_t len, int flags, struct sockaddr *src, unsigned *srclen) = 0;

    virtual int thread_set_scheduling(pthread_t thread, int policy, int priority) = 0;

    virtual int clock_gettime(clockid_t clock, struct timespec *ts) = 0;
    virtual int nanosleep(const struct timespec *req) = 0;
};

// Installs `backend` (not owned) for the whole process and returns the one
// it replaces. Until a program installs one, the seam refuses every call
// with ENOSYS, so nothing reaches the system by accident.
plat_backend *plat_set_backend(plat_backend *backend);
plat_backend *plat_get_backend(void);

// The backend of the unit: plain Linux calls.
plat_backend *plat_device_backend(void);
