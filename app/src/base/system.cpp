/*
 * Wraps POSIX process, filesystem and /proc queries for the application: stat-based type checks, a
 * /proc/mounts lookup, a /proc scan that finds a process by the first argument of its command
 * line, and spawning children that are either waited on or left running. Children left running are
 * kept in a locked list and reaped with a non-blocking wait at the next spawn or stop, so none
 * stays a zombie. Syslog control builds on these. syslog_start stops any running syslogd, spawns
 * syslogd and klogd, records the log file under a lock and turns on the logger's syslog output.
 * syslog_stop reverses that, and syslog_writes_under reads the recorded file.
 */
#include "app/base/system.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"

#ifndef KT9_HOSTNAME
#define KT9_HOSTNAME "kt9"
#endif

// Returns 1 for a character or block device, and 0 for anything else or when stat fails, a missing
// path included; the two checks below follow the same rule for regular files and directories.
int path_is_device(const char *path)
{
    struct stat st {
    };
    return plat_stat(path, &st) == 0 && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) ? 1 : 0;
}

int path_is_file(const char *path)
{
    struct stat st {
    };
    return plat_stat(path, &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}

int path_is_dir(const char *path)
{
    struct stat st {
    };
    return plat_stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

// Prefers the type readdir already filled in, since some filesystems report DT_UNKNOWN; only then
// is the entry lstat'ed by its joined path. lstat rather than stat makes a symlink read as DT_LNK
// instead of its target's type, and sockets, fifos and devices come back DT_UNKNOWN.
unsigned char dir_entry_type(const char *dir, const struct dirent *entry)
{
    if (entry->d_type != DT_UNKNOWN)
        return entry->d_type;
    struct stat st {
    };
    if (plat_lstat((std::string(dir) + "/" + entry->d_name).c_str(), &st) != 0)
        return DT_UNKNOWN;
    if (S_ISDIR(st.st_mode))
        return DT_DIR;
    if (S_ISREG(st.st_mode))
        return DT_REG;
    if (S_ISLNK(st.st_mode))
        return DT_LNK;
    return DT_UNKNOWN;
}

// Returns 1 only when some line's mount target equals directory exactly. With the line "dev
// /media/flash ext4 rw 0 0", "/media/flash" matches but "/media" and "/media/flash2" do not,
// because the field's length must equal strlen(directory). An unreadable /proc/mounts is logged
// and counts as not mounted.
int media_mounted(const char *directory)
{
    FILE *f = plat_fopen("/proc/mounts", "r");
    if (!f) {
        int err = errno;
        LOGMSG(LOG_err, "unable to open /proc/mounts: [%d] %s\n", err, strerror(err));
        return 0;
    }
    char line[1024];
    int found = 0;
    while (fgets(line, sizeof(line), f)) {
        // "source target type options ...": compare the second field whole.
        char *space = strchr(line, ' ');
        if (!space)
            continue;
        char *target = space + 1;
        char *end = strchr(target, ' ');
        if (end && static_cast<size_t>(end - target) == strlen(directory) &&
            strncmp(target, directory, static_cast<size_t>(end - target)) == 0) {
            found = 1;
            break;
        }
    }
    fclose(f);
    return found;
}

namespace
{

// Room for the first command-line argument read from /proc; a longer argument is cut to this many
// bytes before it is compared.
constexpr size_t kCmdlineMax = 99;
// Flash space held back from what flash_remaining_usable_space reports: 300 MiB.
constexpr int64_t kFlashReserve = 300ll * 1024 * 1024;
// Grace time after each signal in syslog_stop before the process list is checked again.
constexpr unsigned kKillWaitMs = 100;

// Each daemon is looked for by its full path and by its bare name, since its first argument is
// whichever spelling started it.
const char kSyslogd[] = "/sbin/syslogd";
const char kSyslogdShort[] = "syslogd";
const char kKlogd[] = "/sbin/klogd";
const char kKlogdShort[] = "klogd";

// Children started without waiting; reaped once they have ended so that
// none is left behind as a zombie.
std::mutex children_lock;
std::vector<pid_t> children;

// The file syslogd writes to while it runs from syslog_start.
std::mutex syslog_lock;
std::string syslog_file;

// Drops every child for which a non-blocking wait returns nonzero, meaning it was reaped after
// ending or, as with waitpid, can no longer be waited for. Children still running (result 0) stay
// listed.
void reap_children()
{
    std::lock_guard<std::mutex> g(children_lock);
    std::erase_if(children, [](pid_t pid) { return plat_waitpid(pid, nullptr, WNOHANG) != 0; });
}

// Reads at most size - 1 bytes of /proc/<pid>/cmdline into arg0 and terminates them; because
// arguments are NUL-separated, string functions see only the first one. Returns false when the
// file cannot be opened or is empty.
bool read_cmdline(const char *pid, char *arg0, size_t size)
{
    std::string path = std::string("/proc/") + pid + "/cmdline";
    FILE *f = plat_fopen(path.c_str(), "r");
    if (!f)
        return false;
    size_t n = fread(arg0, 1, size - 1, f);
    fclose(f);
    arg0[n] = '\0'; // the first argument ends at its NUL
    return n > 0;
}

// True only for a non-empty string of decimal digits, which picks out the per-process entries of
// /proc.
bool all_digits(const char *s)
{
    if (!*s)
        return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9')
            return false;
    return true;
}

// Tries the full path first, then the bare name; -1 when neither is running.
pid_t find_either(const char *full, const char *short_name)
{
    pid_t pid = process_find(full);
    return pid >= 0 ? pid : process_find(short_name);
}

} // namespace

// Returns the pid of the first /proc entry whose first argument equals command exactly, or -1 when
// none does or /proc cannot be opened. A process that vanishes mid-scan has an unreadable cmdline
// and is simply skipped.
pid_t process_find(const char *command)
{
    DIR *proc = plat_opendir("/proc");
    if (!proc) {
        int err = errno;
        LOGMSG(LOG_err, "unable to open /proc: [%d] %s\n", err, strerror(err));
        return -1;
    }
    pid_t found = -1;
    while (struct dirent *entry = readdir(proc)) {
        if (!all_digits(entry->d_name))
            continue;
        char arg0[kCmdlineMax + 1];
        if (read_cmdline(entry->d_name, arg0, sizeof(arg0)) && strcmp(arg0, command) == 0) {
            found = static_cast<pid_t>(atoi(entry->d_name));
            break;
        }
    }
    closedir(proc);
    return found;
}

// Spawns file with argv. With wait zero the child is recorded for later reaping and 0 is returned
// at once. Otherwise the call blocks until the child ends and returns its exit status, or -1 when
// waiting fails or the child did not exit normally. Ended no-wait children are reaped first on
// every call.
int _exec(const char *file, char *const argv[], int wait)
{
    reap_children();
    pid_t pid = plat_spawn(file, argv);
    if (pid < 0) {
        int err = errno;
        if (err == EAGAIN || err == ENOMEM)
            LOGMSG(LOG_err, "exec: fork failed %s\n", strerror(err));
        else
            LOGMSG(LOG_err, "exec: execvp failed: %s\n", strerror(err));
        // Restored after logging so that callers such as syslog_start can report the cause.
        errno = err;
        return -1;
    }
    if (!wait) {
        std::lock_guard<std::mutex> g(children_lock);
        children.push_back(pid);
        return 0;
    }
    int status = 0;
    if (plat_waitpid(pid, &status, 0) < 0) {
        int err = errno;
        LOGMSG(LOG_err, "exec: waitpid failed %s\n", strerror(err));
        return -1;
    }
    if (!WIFEXITED(status)) {
        LOGMSG(LOG_err, "exec: child process exiting abnormally\n");
        return -1;
    }
    return WEXITSTATUS(status);
}

int exec_nowait(const char *file, char *const argv[]) { return _exec(file, argv, 0); }

// Returns free flash bytes minus the reserve, 0 when the flash is not mounted and -1 when statvfs
// fails. Example: 1,000,000 free blocks of 4096 bytes give 4,096,000,000 - 314,572,800 =
// 3,781,427,200, which is clamped to INT_MAX. With 100 MiB free the result is -209,715,200.
int flash_remaining_usable_space(void)
{
    if (!media_mounted("/media/flash"))
        return 0;
    struct statvfs st {
    };
    if (plat_statvfs("/media/flash", &st) != 0) {
        int err = errno;
        LOGMSG(LOG_err, "failed to get flash filesystem info: [%d] %s\n", err, strerror(err));
        return -1;
    }
    // Large flash would overflow 32 bits: compute in 64 and clamp.
    int64_t usable = static_cast<int64_t>(st.f_bfree) * static_cast<int64_t>(st.f_bsize) - kFlashReserve;
    return static_cast<int>(std::clamp<int64_t>(usable, INT_MIN, INT_MAX));
}

// Any syslogd already running is stopped so that only the new one writes. The file is recorded
// only after syslogd starts, and the logger is switched to syslog only after klogd starts as well.
int syslog_start(const char *log_file)
{
    if (find_either(kSyslogd, kSyslogdShort) >= 0)
        syslog_stop();

    // const_cast only fits the literals to the char *const argv type that the spawn takes.
    char *syslogd_argv[] = {const_cast<char *>(kSyslogd), const_cast<char *>("-O"), const_cast<char *>(log_file),
                            const_cast<char *>("-S"),     const_cast<char *>("-s"), const_cast<char *>("128"),
                            const_cast<char *>("-b"),     const_cast<char *>("10"), nullptr};
    if (exec_nowait(kSyslogd, syslogd_argv) != 0) {
        int err = errno;
        LOGMSG(LOG_err, "failed to start syslog: [%d] %s\n", err, strerror(err));
        return -1;
    }
    {
        std::lock_guard<std::mutex> g(syslog_lock);
        syslog_file = log_file;
    }
    char *klogd_argv[] = {const_cast<char *>(kKlogd), nullptr};
    if (exec_nowait(kKlogd, klogd_argv) != 0) {
        int err = errno;
        LOGMSG(LOG_err, "failed to start klogd: [%d] %s\n", err, strerror(err));
        return -1;
    }
    log_enable_syslog(product_short_name(), 1);
    return 0;
}

// Disables the logger's syslog output first, then signals klogd and syslogd. syslogd gets SIGINT,
// then SIGKILL if the same pid is still found after the grace time. Returns 0 when syslogd is gone
// or was never running, and -1 when a signal fails or syslogd is still found at the end.
int syslog_stop(void)
{
    log_enable_syslog(nullptr, 0);
    // klogd is started by its full path: look for both spellings, as for
    // syslogd, or it would be left running.
    pid_t klogd = find_either(kKlogd, kKlogdShort);
    if (klogd >= 0)
        plat_kill(klogd, SIGINT);

    pid_t pid = find_either(kSyslogd, kSyslogdShort);
    if (pid < 0) {
        LOGMSG(LOG_info, "asked to stop syslog, but it is stopped already\n");
        return 0;
    }
    {
        std::lock_guard<std::mutex> g(syslog_lock);
        syslog_file.clear();
    }
    if (plat_kill(pid, SIGINT) != 0) {
        int err = errno;
        LOGMSG(LOG_err, "unable to kill %d: [%d] %s\n", static_cast<int>(pid), err, strerror(err));
        return -1;
    }
    plat_sleep_ms(kKillWaitMs);
    // A daemon that has exited is a zombie until it is reaped, and a zombie
    // still answers signals: reap first, then look among the running.
    reap_children();
    // Only the pid that was sent SIGINT gets SIGKILL; a syslogd found under another pid is not
    // killed here.
    if (find_either(kSyslogd, kSyslogdShort) == pid) {
        if (plat_kill(pid, SIGKILL) != 0) {
            int err = errno;
            LOGMSG(LOG_err, "unable to forcibly kill %d: [%d] %s\n", static_cast<int>(pid), err, strerror(err));
            return -1;
        }
        plat_sleep_ms(kKillWaitMs);
    }
    reap_children();
    if (find_either(kSyslogd, kSyslogdShort) >= 0) {
        LOGMSG(LOG_err, "attempted to kill %s, but failed\n", kSyslogd);
        return -1;
    }
    return 0;
}

// Returns 1 when the recorded log file is directory itself or lies below it, and 0 while no file
// is recorded. With "/media/flash", "/media/flash/log" matches but "/media/flashlog" does not,
// because the next character must be '/' or the end.
int syslog_writes_under(const char *directory)
{
    std::lock_guard<std::mutex> g(syslog_lock);
    size_t n = strlen(directory);
    return !syslog_file.empty() && syslog_file.compare(0, n, directory) == 0 &&
                   (syslog_file.size() == n || syslog_file[n] == '/')
               ? 1
               : 0;
}

// Is "kt9" unless KT9_HOSTNAME is defined at build time; syslog_start also gives it to the logger
// as its syslog name.
const char *product_short_name(void) { return KT9_HOSTNAME; }
