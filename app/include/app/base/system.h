// System utilities shared by several modules: file-type and mount tests,
// processes, free flash space and syslog to a file.
#pragma once

#include <dirent.h>
#include <sys/types.h>

// 1 when the path is a character or block device, else 0.
int path_is_device(const char *path);
// 1 for a regular file, else 0.
int path_is_file(const char *path);
// 1 for a directory, else 0.
int path_is_dir(const char *path);
// What a directory read says an entry of `dir` is (DT_DIR, DT_REG,
// DT_LNK, ...); a file system that does not say (DT_UNKNOWN) is asked with
// lstat, so that its entries are not all lost, and DT_UNKNOWN stays for
// one that cannot be asked. The read's own answer costs nothing: a folder
// of tens of thousands of files is listed without a call a file.
unsigned char dir_entry_type(const char *dir, const struct dirent *entry);
// 1 when "/proc/mounts" lists a file system mounted on exactly `directory`.
int media_mounted(const char *directory);

// The id of the first process in "/proc" whose first command-line argument
// equals `command` ("syslogd" does not match "/sbin/syslogd"); -1 when none.
pid_t process_find(const char *command);
// Starts `file` (found through PATH) with `argv`. With `wait`: the child's
// exit status, or -1 when it could not start or did not exit normally.
// Without: 0 once started (the child is reaped when it ends), -1 when it
// could not be started.
int _exec(const char *file, char *const argv[], int wait);
int exec_nowait(const char *file, char *const argv[]);
// Usable bytes on "/media/flash": free space minus a 300 MiB reserve,
// negative when less than the reserve is free, clamped to the int range; 0
// when the flash is not mounted, -1 when its size cannot be read.
int flash_remaining_usable_space(void);

// Starts syslogd writing to `log_file` and klogd, and sends the log to
// syslog; 0 or -1.
int syslog_start(const char *log_file);
// Stops them (SIGINT, then SIGKILL); 0 or -1.
int syslog_stop(void);
// 1 when the syslogd started by syslog_start writes below `directory`.
int syslog_writes_under(const char *directory);

// The three-character product short name: the host name and the syslog
// ident.
const char *product_short_name(void);
