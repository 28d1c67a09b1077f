// The I2C bus: one handle per slave on "/dev/i2c-%d". Every call is exactly
// one system call; nothing retries and nothing locks, so a transfer is
// atomic on the bus (the kernel sees to that) while a sequence of calls is
// not. A handle may be shared between threads.
#pragma once

#include <linux/i2c.h>

struct i2c_handle {
    int fd;
    int addr;  // 7-bit slave address, put into every message
    int flags; // only I2C_M_TEN is taken over into the messages
};

// Opens the adapter and selects the slave; NULL on failure (logged).
struct i2c_handle *i2c_init(int adapter, int addr, int flags);
// Closes and frees the handle; an invalid handle is only logged.
void i2c_uninit(struct i2c_handle *handle);

// Every call below first checks its handle: NULL, or a descriptor that is
// not positive, logs "i2c: invalid handle" and gives -1 with no bus traffic.

// All `num` messages in one combined transfer; the number of messages done,
// or -1.
int i2c_transfer(struct i2c_handle *handle, struct i2c_msg *msgs, int num);
// One write (send) or read (recv) message; `count` when it was done, else -1.
int i2c_master_send(struct i2c_handle *handle, const char *buf, int count);
int i2c_master_recv(struct i2c_handle *handle, char *buf, int count);
// One write message [reg, buf...]; 0 or -1.
int i2c_write_to_reg(struct i2c_handle *handle, unsigned char reg, const char *buf, int len);
// W[reg] then R[len] in one combined transfer; 0 when both were done, else -1.
int i2c_read_from_reg(struct i2c_handle *handle, unsigned char reg, char *buf, int len);
// SMBus byte-data transactions: the byte (0-255) or -1; 0 or -1.
int i2c_smbus_read_byte_data(struct i2c_handle *handle, unsigned char command);
int i2c_smbus_write_byte_data(struct i2c_handle *handle, unsigned char command, unsigned char value);
