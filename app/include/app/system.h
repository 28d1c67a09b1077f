// System utilities shared by several modules: file-type and mount tests.
#pragma once

// 1 when the path is a character or block device, else 0.
int path_is_device(const char *path);
// 1 for a regular file, else 0.
int path_is_file(const char *path);
// 1 for a directory, else 0.
int path_is_dir(const char *path);
// 1 when "/proc/mounts" lists a file system mounted on exactly `directory`.
int media_mounted(const char *directory);
