/*
 * Wraps the Linux i2c-dev character device for one slave address. i2c_init opens /dev/i2c-N, binds
 * the address with I2C_SLAVE and returns a calloc'd handle that owns the descriptor; i2c_uninit
 * closes it and frees the handle. The raw send, receive and register helpers build i2c_msg records
 * and pass them to i2c_transfer, which issues one I2C_RDWR ioctl. The SMBus byte helpers use the
 * I2C_SMBUS ioctl instead. Failures are logged and reported as -1.
 */
#include "brenmar/devices/i2c.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <vector>

#include "brenmar/base/checked_alloc.h"
#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/base/unique_fd.h"

namespace
{

// A message length is 16 bits; the register byte of a register write takes
// one of them.
constexpr int kMaxMessageLen = 0xffff;

// Every public entry point calls this first; a null handle or a descriptor of 0 or below is
// refused.
int check_handle(const struct i2c_handle *handle)
{
    if (!handle || handle->fd <= 0) {
        LOGMSG(LOG_err, "i2c: invalid handle\n");
        return -1;
    }
    return 0;
}

// The bound is inclusive, and negatives are refused before any cast to __u16 can wrap them. For
// example, 65535 passes with kMaxMessageLen, but a register write passes kMaxMessageLen - 1, so
// 65535 fails there.
bool length_ok(int len, int max)
{
    if (len < 0 || len > max) {
        LOGMSG(LOG_err, "i2c: invalid message length %d\n", len);
        return false;
    }
    return true;
}

// Only the ten-bit-address flag is kept from the handle. The read direction is therefore set only
// by the receive paths, which OR in I2C_M_RD themselves.
uint16_t message_flags(const struct i2c_handle *handle) { return static_cast<uint16_t>(handle->flags & I2C_M_TEN); }

// Packs the arguments into i2c_smbus_ioctl_data and returns the ioctl result unchanged: negative
// with errno set on failure. Logging is left to the callers.
int smbus_access(struct i2c_handle *handle, char read_write, unsigned char command, int size,
                 union i2c_smbus_data *data)
{
    struct i2c_smbus_ioctl_data args {
    };
    args.read_write = read_write;
    args.command = command;
    args.size = size;
    args.data = data;
    return plat_ioctl(handle->fd, I2C_SMBUS, &args);
}

} // namespace

// The 32-byte path buffer fits "/dev/i2c-" plus any int, e.g. adapter 1 gives "/dev/i2c-1". Until
// release(), unique_fd closes the descriptor on every early return.
struct i2c_handle *i2c_init(int adapter, int addr, int flags)
{
    char path[32];
    snprintf(path, sizeof(path), "/dev/i2c-%d", adapter);
    unique_fd fd(plat_open(path, O_RDWR));
    if (!fd) {
        // errno is saved before LOGMSG, which could overwrite it.
        int err = errno;
        LOGMSG(LOG_err, "i2c: unable to open device: [%d] %s\n", err, strerror(err));
        return nullptr;
    }
    // I2C_SLAVE takes the address as the ioctl argument value itself, not as a pointer to it,
    // hence the cast through long.
    if (plat_ioctl(fd.get(), I2C_SLAVE, reinterpret_cast<void *>(static_cast<long>(addr))) < 0) {
        int err = errno;
        LOGMSG(LOG_err, "i2c: slave selection failed: [%d] %s\n", err, strerror(err));
        return nullptr;
    }
    // calloc zeroes any handle field not set below.
    auto *handle = static_cast<struct i2c_handle *>(calloc(1, sizeof(struct i2c_handle)));
    if (!handle) {
        LOGMSG(LOG_err, "i2c: out of memory\n");
        return nullptr;
    }
    // The handle is the caller's record: it holds the plain descriptor.
    handle->fd = fd.release();
    handle->addr = addr;
    handle->flags = flags;
    return handle;
}

// An invalid handle is ignored. Otherwise the descriptor is closed and the handle freed, so the
// pointer must not be used afterwards.
void i2c_uninit(struct i2c_handle *handle)
{
    if (check_handle(handle) != 0)
        return;
    plat_close(handle->fd);
    free(handle);
}

// All num messages go out in one I2C_RDWR ioctl as one combined transaction. The kernel returns
// how many messages it completed, and callers compare that with the number they sent. num is not
// checked here.
int i2c_transfer(struct i2c_handle *handle, struct i2c_msg *msgs, int num)
{
    if (check_handle(handle) != 0)
        return -1;
    struct i2c_rdwr_ioctl_data data {
    };
    data.msgs = msgs;
    data.nmsgs = static_cast<__u32>(num);
    int rc = plat_ioctl(handle->fd, I2C_RDWR, &data);
    if (rc < 0) {
        int err = errno;
        LOGMSG(LOG_err, "i2c: RDWR failed: [%d] %s\n", err, strerror(err));
        return -1;
    }
    return rc;
}

// Returns count on success rather than 0. The const_cast only satisfies i2c_msg's non-const
// buffer; a message without I2C_M_RD is read from, not written to.
int i2c_master_send(struct i2c_handle *handle, const char *buf, int count)
{
    if (check_handle(handle) != 0 || !length_ok(count, kMaxMessageLen))
        return -1;
    struct i2c_msg msg {
    };
    msg.addr = static_cast<__u16>(handle->addr);
    msg.flags = message_flags(handle);
    msg.len = static_cast<__u16>(count);
    msg.buf = reinterpret_cast<__u8 *>(const_cast<char *>(buf));
    return i2c_transfer(handle, &msg, 1) == 1 ? count : -1;
}

int i2c_master_recv(struct i2c_handle *handle, char *buf, int count)
{
    if (check_handle(handle) != 0 || !length_ok(count, kMaxMessageLen))
        return -1;
    struct i2c_msg msg {
    };
    msg.addr = static_cast<__u16>(handle->addr);
    msg.flags = static_cast<__u16>(message_flags(handle) | I2C_M_RD);
    msg.len = static_cast<__u16>(count);
    msg.buf = reinterpret_cast<__u8 *>(buf);
    return i2c_transfer(handle, &msg, 1) == 1 ? count : -1;
}

// Sends the register byte and the data as one message. For example, reg 0x08 with one byte 0x53
// gives out = {0x08, 0x53} and msg.len 2. The length cap leaves room for the register byte so the
// total fits __u16. Returns 0, not a count.
int i2c_write_to_reg(struct i2c_handle *handle, unsigned char reg, const char *buf, int len)
{
    if (check_handle(handle) != 0 || !length_ok(len, kMaxMessageLen - 1))
        return -1;
    std::vector<__u8> out;
    // If checked_resize reports failure, the call fails before anything is sent.
    if (!checked_resize(out, static_cast<size_t>(len) + 1))
        return -1;
    out[0] = reg;
    // With len 0 only the register byte is sent and buf is not touched.
    if (len > 0)
        memcpy(out.data() + 1, buf, static_cast<size_t>(len));
    struct i2c_msg msg {
    };
    msg.addr = static_cast<__u16>(handle->addr);
    msg.flags = message_flags(handle);
    msg.len = static_cast<__u16>(out.size());
    msg.buf = out.data();
    return i2c_transfer(handle, &msg, 1) == 1 ? 0 : -1;
}

// A register-byte write followed by a read of len bytes, sent in one transfer so both form a
// single combined transaction. reg_byte lives on the stack for the whole call, which is all the
// transfer needs. Success means both messages completed.
int i2c_read_from_reg(struct i2c_handle *handle, unsigned char reg, char *buf, int len)
{
    if (check_handle(handle) != 0 || !length_ok(len, kMaxMessageLen))
        return -1;
    __u8 reg_byte = reg;
    struct i2c_msg msgs[2] = {};
    msgs[0].addr = static_cast<__u16>(handle->addr);
    msgs[0].flags = message_flags(handle);
    msgs[0].len = 1;
    msgs[0].buf = &reg_byte;
    msgs[1].addr = static_cast<__u16>(handle->addr);
    msgs[1].flags = static_cast<__u16>(message_flags(handle) | I2C_M_RD);
    msgs[1].len = static_cast<__u16>(len);
    msgs[1].buf = reinterpret_cast<__u8 *>(buf);
    return i2c_transfer(handle, msgs, 2) == 2 ? 0 : -1;
}

// Returns the byte as 0..255, so -1 is unambiguous as the failure value.
int i2c_smbus_read_byte_data(struct i2c_handle *handle, unsigned char command)
{
    if (check_handle(handle) != 0)
        return -1;
    union i2c_smbus_data data {
    };
    if (smbus_access(handle, I2C_SMBUS_READ, command, I2C_SMBUS_BYTE_DATA, &data) < 0)
        return -1;
    return data.byte;
}

// Returns 0 on success, -1 on any failure.
int i2c_smbus_write_byte_data(struct i2c_handle *handle, unsigned char command, unsigned char value)
{
    if (check_handle(handle) != 0)
        return -1;
    union i2c_smbus_data data {
    };
    data.byte = value;
    return smbus_access(handle, I2C_SMBUS_WRITE, command, I2C_SMBUS_BYTE_DATA, &data) < 0 ? -1 : 0;
}
