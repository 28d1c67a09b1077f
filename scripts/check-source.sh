#!/bin/sh
# Source checks: formatting, and no system call for the outside world
# anywhere but in the two backends of the platform seam, by name in the
# sources, before anything is built. The layers and the same calls on the
# objects' symbols are checked after the build (ctest's check.layers,
# scripts/check-layers.py).
set -eu
. "$(dirname "$0")/usage.sh"
cd "$(dirname "$0")/.."

files=$(git ls-files '*.cpp' '*.h')
# shellcheck disable=SC2086
clang-format --dry-run -Werror $files

# Programs reach devices, mounts, modules, processes and the clock only
# through plat_*; the device backend and the simulator are the exceptions.
pattern='(^|[^_a-zA-Z0-9.>])(::)?(open|fopen|stat|lstat|access|unlink|rename|mkdir|rmdir|ioctl|mmap|munmap|poll|select|socket|mount|umount|umount2|sethostname|init_module|delete_module|fork|execvp|execv|kill|reboot|mkfifo|clock_gettime|nanosleep|usleep|sleep|syslog|openlog|opendir|statvfs|chdir|getcwd|pthread_setschedparam|sched_setscheduler|dlopen|dlsym|mkstemp)[[:space:]]*\('
bad=$(git ls-files 'libbrenmar/*.cpp' 'libbrenmar/*.h' 'app/*.cpp' 'app/*.h' 'kt9-updater/*.cpp' 'kt9-updater/*.h' \
  | grep -vE '^libbrenmar/(src/base/platform_device.cpp|src/base/platform.cpp|include/brenmar/base/platform.h)$' \
  | xargs grep -nE "$pattern" 2>/dev/null | grep -vE '^\S+:[0-9]+:\s*//' || true)
if [ -n "$bad" ]; then
  echo "system calls outside the platform seam:" >&2
  echo "$bad" >&2
  exit 1
fi
echo "source checks passed"
