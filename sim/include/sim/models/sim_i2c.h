// The simulated I2C adapter "/dev/i2c-N" and the base of the chips on it.
//
// The adapter routes every message by its slave address to the model that
// sits there. One ioctl is one transfer, atomic on the bus (the adapter lock
// is held for the whole of it), and nothing is serialised across ioctls, as
// with the kernel: read-modify-write sequences of two threads interleave
// just as they would on the unit. SMBus requests reach the chips as the
// messages the kernel would put on the wire.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <linux/i2c.h>

#include "sim/sim_device.h"

class sim_platform;

// A chip on the bus. Each message of a transfer addressed to it arrives in
// order: begin_transfer, then on_write / on_read per message, then
// end_transfer. Results: 0, or minus an errno (-ENXIO for a NACK, -EIO).
// The adapter lock is held during all of these calls, so a model needs no
// lock for state that only the bus touches.
class sim_i2c_slave
{
public:
    virtual ~sim_i2c_slave() = default;
    virtual void begin_transfer() {}
    virtual int on_write(const uint8_t *data, size_t len) = 0;
    virtual int on_read(uint8_t *buf, size_t len) = 0;
    virtual void end_transfer() {}
};

// A chip seen as 256 8-bit registers behind a register pointer: the first
// byte of a write message sets the pointer, the following bytes are written
// from there, and reads go on from the pointer. The pointer moves on after
// each byte unless the register is a stream port (auto_increment false),
// where every byte goes to the same register.
class sim_i2c_reg_device : public sim_i2c_slave
{
public:
    int on_write(const uint8_t *data, size_t len) override;
    int on_read(uint8_t *buf, size_t len) override;

protected:
    virtual uint8_t read_reg(uint8_t reg) = 0;
    virtual void write_reg(uint8_t reg, uint8_t value) = 0;
    virtual bool auto_increment(uint8_t /*reg*/) const { return true; }
    uint8_t pointer_ = 0;
};

// One message as it went over the bus. For a read, `data` holds the bytes
// the chip answered.
struct sim_i2c_record {
    int transfer; // transfers are numbered from 1 in the order they ran
    bool smbus;   // emulated from an I2C_SMBUS request
    uint16_t addr;
    uint16_t flags; // I2C_M_RD, I2C_M_TEN...
    std::vector<uint8_t> data;

    bool is_read() const;
    // "W 12: 08 53" or "R 12: 5a" (address and bytes in hex), for tests.
    std::string text() const;
};

class sim_i2c_adapter final : public sim_device
{
public:
    explicit sim_i2c_adapter(int number);

    int number() const { return number_; }

    // Places a chip at a 7-bit address (replacing any there); nullptr
    // removes it.
    void attach(uint16_t addr, std::shared_ptr<sim_i2c_slave> slave);
    std::shared_ptr<sim_i2c_slave> slave(uint16_t addr) const;
    template <typename T> std::shared_ptr<T> slave_as(uint16_t addr) const
    {
        return std::dynamic_pointer_cast<T>(slave(addr));
    }

    // The transfer log, oldest first.
    std::vector<sim_i2c_record> log() const;
    // The log as text lines (sim_i2c_record::text), optionally of one slave.
    std::vector<std::string> log_text(int addr = -1) const;
    void clear_log();

    // Faults. An absent address does not answer (ENXIO), as if the chip were
    // not fitted. The next `count` transfers fail with `err` (EIO by
    // default) before reaching the bus. A read of register `reg` of `addr`
    // (a write of [reg] followed by a read in the same transfer, or an SMBus
    // read of command `reg`) fails with EIO while set.
    void set_absent(uint16_t addr, bool absent);
    void fail_next_transfers(int count, int err = 5);
    void fail_reads_of(uint16_t addr, uint8_t reg, bool fail = true);
    void clear_faults();

    // sim_device
    std::unique_ptr<sim_open_file> open(int flags, int *err) override;

    // One I2C_RDWR transfer; the ioctl's result (messages done or -errno).
    int transfer(struct i2c_msg *msgs, size_t count, bool smbus = false);

private:
    int route(struct i2c_msg &msg, bool smbus, int transfer_no, int *last_write_reg);

    int number_;
    mutable std::mutex lock_;
    std::map<uint16_t, std::shared_ptr<sim_i2c_slave>> slaves_;
    std::vector<sim_i2c_record> log_;
    int transfers_ = 0;
    std::map<uint16_t, bool> absent_;
    int fail_count_ = 0;
    int fail_err_ = 5;
    std::map<uint16_t, std::vector<uint8_t>> failing_reads_;
};

// Adapter `number` of the simulator, or nullptr.
std::shared_ptr<sim_i2c_adapter> sim_i2c_get_adapter(sim_platform &sim, int number = 1);

// Installs "/dev/i2c-1" (empty; the chips' install calls attach to it).
void sim_i2c_install(sim_platform &sim);
