// The simulator backend of the platform seam. Every absolute path of the
// unit lives under a root directory of this machine; device nodes are
// models in a registry; kernel modules, mounts, the host name, processes and
// syslog are simulated and recorded. Nothing reaches the real system.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "brenmar/base/platform.h"
#include "sim/sim_clock.h"
#include "sim/sim_device.h"

class sim_platform final : public plat_backend
{
public:
    // Creates the root's directories (see sim_root_prepare; not again when
    // `root_prepared`: the caller has just done it) and starts with the
    // working directory "/", as the boot environment does.
    explicit sim_platform(std::string root, sim_clock::mode clock_mode = sim_clock::mode::real,
                          bool root_prepared = false);
    ~sim_platform() override;
    sim_platform(const sim_platform &) = delete;
    sim_platform &operator=(const sim_platform &) = delete;

    const std::string &root() const { return root_; }
    sim_clock &clock() { return clock_; }

    // A path of the unit, absolute or relative to the simulated working
    // directory, normalised; ".." stops at "/".
    std::string unit_path(const char *path) const;
    // The host path of a path of the unit.
    std::string host_of(const char *path) const;

    // Device registry.
    void add_device(const std::string &unit_path, std::shared_ptr<sim_device> device);
    void remove_device(const std::string &unit_path);
    std::shared_ptr<sim_device> find_device(const std::string &unit_path) const;
    // Models call this when a node's readiness changes.
    void wake_pollers();
    // Threads waiting in poll() now, for tests to see that a worker has
    // reached its wait before they move the clock.
    int pollers() const;

    // Kernel modules.
    struct module_info {
        std::string name;
        std::string params;
    };
    std::vector<module_info> modules() const;
    bool module_loaded(const std::string &name) const;
    // Marks a module loaded as if the boot environment had inserted it.
    void preload_module(const std::string &name);
    // "/dev/irqk" appears this many milliseconds (simulated clock) after
    // irqk is inserted; negative: it never appears.
    void set_irqk_delay_ms(int ms);
    // The next init_module fails with this errno (0: no failure).
    void fail_next_module_load(int err);

    // Mounts: what "/proc/mounts" lists beyond the root file system. A
    // block device model with a file system (sim_device::filesystem_dir)
    // mounts for real: the unit's paths below the target then lead to the
    // device's directory. Other sources are only recorded. Unmounting fails
    // with EBUSY while a simulated process writes below the target (syslogd
    // with its "-O" file), unless it is detached (MNT_DETACH). Below a mount
    // made with MS_RDONLY, as below a card the kernel turned read-only,
    // every change (a file opened for writing, made, renamed or removed, a
    // folder made or removed) fails with EROFS.
    struct mount_info {
        std::string source, target, fstype;
        std::string host_dir; // empty: recorded only
        bool read_only = false;
    };
    std::vector<mount_info> mounts() const;

    // statvfs of paths below `unit_dir` reports these figures instead of
    // the host's (the flash file system's size and free space).
    void set_filesystem_space(const std::string &unit_dir, uint64_t block_size, uint64_t blocks, uint64_t free_blocks);

    // The kernel's uevent socket (AF_NETLINK, NETLINK_KOBJECT_UEVENT):
    // delivers one datagram to every bound socket of the program, as sent
    // by the kernel (port 0, multicast group 1) or, with another port and
    // group 0, as a local process's unicast.
    void send_netlink(const std::string &message, uint32_t sender_port = 0, uint32_t groups = 1);
    // A kernel uevent: "ACTION@DEVPATH" and the environment "KEY=value"
    // entries, NUL-separated as the kernel sends them.
    void send_uevent(const std::string &action, const std::string &devpath,
                     const std::vector<std::string> &environment);

    std::string hostname() const;

    // File-system space, to show what a full flash does: once `bytes` more
    // have been written to files below `unit_dir` through plat_open and
    // plat_write, further writes there fail with ENOSPC (a write that
    // crosses the limit is cut short first). Negative lifts the limit.
    // Streams of plat_fopen are not limited.
    void set_free_space(const std::string &unit_dir, long long bytes);

    // What a power cut now would keep, for tests of durable saves. A file
    // is durable once an fsync of it followed its last write (or its
    // creation or truncation) through plat_open, and an fsync of its folder
    // followed the last change of its own entry there through the seam
    // (created, renamed in or out, unlinked; for a folder, made or
    // removed); a change of another entry of the folder leaves it durable.
    // Every folder above it must be durable in the same way, as a cut that
    // loses a folder loses what is in it. A rename carries the file's own
    // state to its new name; until its folder is synced, a cut keeps the
    // old or the new entry at both names. Streams of plat_fopen are not
    // followed.
    bool durable(const std::string &unit_path) const;
    // Called before each call through the seam that changes a file or a
    // folder (open for writing, write, fsync, rename, unlink, mkdir,
    // rmdir), with the call's name, its unit path and, for rename, the new
    // name: the moments at which a power cut can fall, for tests that
    // check at every one of them what a cut would keep (`durable`). Runs
    // on the calling thread, outside the simulator's lock; an empty
    // function ends the calls.
    using change_fn = std::function<void(const std::string &call, const std::string &path, const std::string &to)>;
    void before_each_change(change_fn fn);
    // What saving has cost a file or folder so far, for tests of work that
    // must not grow with a list: its successful fsyncs, and the bytes
    // written to it through plat_open and plat_write (under the name it had
    // when each happened).
    struct write_cost {
        int syncs = 0;
        long long bytes = 0;
    };
    write_cost writes(const std::string &unit_path) const;

    // How often the folder was opened for listing (plat_opendir), for
    // tests of work that must not list a folder again and again.
    int listings(const std::string &unit_dir) const;

    // The program ends at once with `status` (_exit, no clean-up), as a kill
    // or a power cut would end it, when `call` ("rename" or "unlink")
    // reaches `unit_path` (for rename: the source), before the call acts.
    // For death tests of what an interrupted write leaves behind.
    void exit_before(const std::string &call, const std::string &unit_path, int status);

    // Processes started through the seam.
    struct program_behaviour {
        bool stays_running = false;  // a daemon, until signalled
        bool ignores_sigint = false; // only SIGKILL ends it
        int exit_status = 0;
    };
    // Programs known by their base name ("syslogd", "klogd", "reboot", and
    // "sh", which stands for whatever command it is given); spawning any
    // other program fails with ENOENT.
    void set_program(const std::string &base_name, program_behaviour behaviour);
    struct process_info {
        pid_t pid;
        std::vector<std::string> argv;
        bool running;
    };
    std::vector<process_info> processes() const;
    int reboot_count() const;

    // Every call that would change the system, one line each, in order; also
    // appended to "<root>/.sim/journal" so that tests of a whole program can
    // read it after the program ended.
    std::vector<std::string> journal() const;

    // plat_backend
    const char *name() const override { return "sim"; }
    int open(const char *path, int flags, mode_t mode) override;
    int close(int fd) override;
    ssize_t read(int fd, void *buf, size_t len) override;
    ssize_t write(int fd, const void *buf, size_t len) override;
    off_t lseek(int fd, off_t offset, int whence) override;
    int ioctl(int fd, unsigned long request, void *arg) override;
    void *mmap(void *addr, size_t len, int prot, int flags, int fd, off_t offset) override;
    int munmap(void *addr, size_t len) override;
    int poll(struct pollfd *fds, nfds_t nfds, int timeout_ms) override;
    int fsync(int fd) override;
    int fstat(int fd, struct stat *st) override;
    FILE *fopen(const char *path, const char *mode) override;
    FILE *fdopen(int fd, const char *mode) override;
    // The host's own terminal and job control: the console keys of a
    // program on the simulator are typed there, and a shell starts it in
    // the foreground or as a background job. Looks at no table of the
    // simulator, so that a signal handler may call it.
    int tcgetattr(int fd, struct termios *attrs) override { return ::tcgetattr(fd, attrs); }
    int tcsetattr(int fd, int actions, const struct termios *attrs) override { return ::tcsetattr(fd, actions, attrs); }
    pid_t tcgetpgrp(int fd) override { return ::tcgetpgrp(fd); }
    pid_t getpgrp() override { return ::getpgrp(); }
    int stat(const char *path, struct stat *st) override;
    int lstat(const char *path, struct stat *st) override;
    int access(const char *path, int mode) override;
    int mkdir(const char *path, mode_t mode) override;
    int rmdir(const char *path) override;
    int unlink(const char *path) override;
    int rename(const char *from, const char *to) override;
    int mkfifo(const char *path, mode_t mode) override;
    DIR *opendir(const char *path) override;
    int statvfs(const char *path, struct statvfs *st) override;
    char *getcwd(char *buf, size_t size) override;
    int chdir(const char *path) override;
    std::string host_path(const char *path) override { return host_of(path); }
    int mount(const char *source, const char *target, const char *fstype, unsigned long flags,
              const void *data) override;
    int umount(const char *target) override;
    int umount2(const char *target, int flags) override;
    int init_module(const void *image, unsigned long len, const char *params) override;
    int delete_module(const char *name, unsigned flags) override;
    int sethostname(const char *name, size_t len) override;
    pid_t spawn(const char *file, char *const argv[]) override;
    pid_t waitpid(pid_t pid, int *status, int options) override;
    int kill(pid_t pid, int sig) override;
    pid_t getpid() override;
    void openlog(const char *ident, int option, int facility) override;
    void syslog(int priority, const char *text) override;
    void closelog() override;
    int socket(int domain, int type, int protocol) override;
    int bind(int fd, const struct sockaddr *addr, unsigned addrlen) override;
    ssize_t recv(int fd, void *buf, size_t len, int flags) override;
    ssize_t recvfrom(int fd, void *buf, size_t len, int flags, struct sockaddr *src, unsigned *srclen) override;
    int thread_set_scheduling(pthread_t thread, int policy, int priority) override;
    int clock_gettime(clockid_t clock, struct timespec *ts) override;
    int nanosleep(const struct timespec *req) override;

private:
    struct process {
        std::vector<std::string> argv;
        program_behaviour behaviour;
        bool running = true;
        int status = 0;
    };

    std::shared_ptr<sim_open_file> device_file(int fd) const;
    std::shared_ptr<sim_device> present_device(const std::string &unit_path) const;
    void record(const std::string &line);
    long long *space_budget(int fd);
    void exit_if_armed(const char *call, const char *path);
    // Call without lock_ held.
    void before_change(const char *call, const std::string &unit_path, const std::string &to = "");
    void entries_changed_locked(const std::string &unit_path);
    void write_proc_modules();
    void write_proc_mounts();
    void end_process(pid_t pid, int status);
    std::string host_of_locked(const std::string &unit) const;
    // Whether the innermost mount holding `unit_path` is read-only.
    bool read_only(const std::string &unit_path) const;
    bool busy_below_locked(const std::string &target) const;
    int detach(const std::string &target, bool lazy);

    std::string root_;
    sim_clock clock_;

    mutable std::mutex lock_;
    std::condition_variable process_changed_;
    std::string cwd_ = "/";
    std::map<std::string, std::shared_ptr<sim_device>> devices_;
    std::map<int, std::shared_ptr<sim_open_file>> open_files_;
    std::map<int, std::string> written_files_; // fd -> unit path, ordinary files open for writing
    std::map<int, std::string> open_paths_;    // fd -> unit path, every ordinary file or folder open
    std::set<std::string> unsynced_data_;      // unit paths written since their last fsync
    std::set<std::string> unsynced_entries_;   // unit paths whose entry changed since their folder's last fsync
    std::shared_ptr<const change_fn> change_hook_;
    std::map<std::string, int> listings_;           // unit folder -> plat_opendir calls
    std::map<std::string, write_cost> write_costs_; // unit path -> its syncs and bytes written
    std::map<std::string, long long> free_space_;   // unit directory -> bytes that may still be written
    std::map<std::string, int> exit_before_;        // "call unit-path" -> exit status
    std::map<void *, std::shared_ptr<sim_open_file>> mappings_;
    std::set<int> pollers_;
    std::vector<module_info> modules_;
    int irqk_delay_ms_ = 0;
    int module_load_error_ = 0;
    std::vector<mount_info> mounts_;
    struct space {
        uint64_t block_size, blocks, free_blocks;
    };
    std::map<std::string, space> spaces_;
    std::string hostname_;
    std::map<std::string, program_behaviour> programs_;
    std::map<pid_t, process> processes_;
    pid_t next_pid_ = 20000;
    int reboots_ = 0;
    std::string syslog_ident_;
    bool syslog_open_ = false;
    std::vector<std::string> journal_;
};

// Creates the unit's directory tree under `root` and the files the boot
// environment would have there (the kernel modules' files). Existing files
// are kept. Returns false when the root cannot be made.
// The files the build generates for that tree (graphics, the flash file
// system's looks, the updater's resources, the version text) are taken from
// beside the running program: an installed file system's (the program in
// its "/kt9/app") or the build tree's.
bool sim_root_prepare(const std::string &root);
// The same for the program at `program`.
bool sim_root_prepare_for(const std::string &root, const std::filesystem::path &program);

// Installs every simulated device model in `sim`. Each device module of sim/
// adds its install call here.
void sim_install_devices(sim_platform &sim);
