// Simulated device nodes. A model stands behind one node of the unit
// ("/dev/i2c-1", "/dev/mtd3", "/sys/class/gpio/gpio0/value", "/dev/fb0"):
// it takes the kernel's structs in and gives the kernel's error codes back,
// following the kernel's contract rather than what a caller may hope for.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

class sim_platform;

// One open file description of a device node. Results are the system
// call's: a count or 0 on success, minus an errno on failure.
class sim_open_file
{
public:
    virtual ~sim_open_file() = default;
    virtual ssize_t read(void *buf, size_t len);
    virtual ssize_t write(const void *buf, size_t len);
    virtual off_t lseek(off_t offset, int whence);
    virtual int ioctl(unsigned long request, void *arg);
    // On success stores the mapping's address in *addr.
    virtual int mmap(size_t len, int prot, int flags, off_t offset, void **addr);
    virtual int munmap(void *addr, size_t len);
    virtual int fsync();
    // The poll events that are ready now, among `requested` (POLLIN,
    // POLLPRI, POLLOUT...). A model whose readiness changes calls
    // sim_platform::wake_pollers() so that waiting polls look again.
    virtual short poll_ready(short requested);
};

class sim_device
{
public:
    virtual ~sim_device() = default;
    // S_IFCHR, S_IFBLK or S_IFREG (sysfs attributes) with permissions.
    virtual mode_t mode() const { return S_IFCHR | 0660; }
    // Whether the node exists now (a node can appear later, as "/dev/irqk"
    // does once its module is loaded).
    virtual bool present() const { return true; }
    // Size reported by stat (flash partitions report their size).
    virtual off_t size() const { return 0; }
    // Opens the node; on failure returns nullptr and sets *err to an errno.
    virtual std::unique_ptr<sim_open_file> open(int flags, int *err) = 0;
    // A block device that holds a file system: the host directory of its
    // files and the file system's type ("vfat"), which mount compares with
    // the type asked for. Empty for other nodes.
    virtual std::string filesystem_dir() const { return {}; }
    virtual std::string filesystem_type() const { return {}; }
};

// A node that exists and does nothing but exist (the kernel module
// character devices the programs only wait for).
class sim_plain_device : public sim_device
{
public:
    std::unique_ptr<sim_open_file> open(int flags, int *err) override;
};
