// Kernel modules: whether one is loaded and loading one from its file.
#pragma once

// 1 when "/proc/modules" lists the module; `name` may be a path and end in
// ".ko".
int module_is_loaded(const char *name);
// Loads the module file with the parameters (a NULL-terminated list, joined
// by blanks); 0 or a negative errno.
int insmod(const char *path, ...);
