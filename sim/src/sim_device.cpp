/*
 * Default behaviour of an open device file: reads, writes, seeks, control requests and mappings
 * fail with a negated errno, unmapping and syncing succeed, and a plain device opens a file with
 * these defaults.
 */
#include "sim/sim_device.h"

#include <cerrno>
#include <poll.h>

ssize_t sim_open_file::read(void *, size_t) { return -EINVAL; }
ssize_t sim_open_file::write(const void *, size_t) { return -EINVAL; }
off_t sim_open_file::lseek(off_t, int) { return -ESPIPE; }
int sim_open_file::ioctl(unsigned long, void *) { return -ENOTTY; }
int sim_open_file::mmap(size_t, int, int, off_t, void **) { return -ENODEV; }
int sim_open_file::munmap(void *, size_t) { return 0; }
int sim_open_file::fsync() { return 0; }
// Reports whichever of POLLIN and POLLOUT was asked for as ready at once; other requested events
// never show.
short sim_open_file::poll_ready(short requested) { return static_cast<short>(requested & (POLLIN | POLLOUT)); }

std::unique_ptr<sim_open_file> sim_plain_device::open(int, int *) { return std::make_unique<sim_open_file>(); }
