/*
 * Models an I2C adapter device. Each open gets a file that turns plain reads and writes, I2C_RDWR
 * and the SMBus ioctl into arrays of i2c_msg for transfer. transfer holds the adapter lock for the
 * whole call, applies injected faults, brackets each slave's messages with begin_transfer and
 * end_transfer, and hands each message to route. route finds the slave by address and logs what it
 * accepted. Callers attach slaves, mark addresses absent, make transfers or register reads fail,
 * and read back the log. sim_i2c_reg_device gives a slave a register pointer that the first
 * written byte sets.
 */
#include "sim/models/sim_i2c.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <linux/i2c-dev.h>

#include "sim/sim_platform.h"

namespace
{

// The kernel's own limit for one message of I2C_RDWR.
constexpr size_t kMaxMessageLen = 8192;

// One of these exists for each open of the adapter. addr_ and ten_bit_ belong to that open; ioctl
// sets them and make_msg stamps them on each message it builds.
class adapter_file final : public sim_open_file
{
public:
    explicit adapter_file(sim_i2c_adapter &adapter) : adapter_(adapter) {}

    ssize_t read(void *buf, size_t len) override
    {
        // Longer reads are cut to the kernel limit, and a successful call reports the cut length.
        if (len > kMaxMessageLen)
            len = kMaxMessageLen;
        struct i2c_msg msg = make_msg(I2C_M_RD, len, static_cast<__u8 *>(buf));
        int rc = adapter_.transfer(&msg, 1);
        // On success the byte count is len, whatever the slave did with the buffer. Errors from
        // transfer pass through as negative values.
        return rc < 0 ? rc : static_cast<ssize_t>(len);
    }

    ssize_t write(const void *buf, size_t len) override
    {
        if (len > kMaxMessageLen)
            len = kMaxMessageLen;
        struct i2c_msg msg = make_msg(0, len, static_cast<__u8 *>(const_cast<void *>(buf)));
        int rc = adapter_.transfer(&msg, 1);
        return rc < 0 ? rc : static_cast<ssize_t>(len);
    }

    int ioctl(unsigned long request, void *arg) override
    {
        switch (request) {
        case I2C_SLAVE:
        case I2C_SLAVE_FORCE: {
            auto addr = reinterpret_cast<unsigned long>(arg);
            // The limit follows the mode at the time of the call: 0x7f for 7-bit addressing, or
            // 0x3ff after I2C_TENBIT. Changing the mode later does not recheck addr_.
            // I2C_SLAVE_FORCE is handled the same as I2C_SLAVE.
            if (addr > (ten_bit_ ? 0x3ffu : 0x7fu))
                return -EINVAL;
            addr_ = static_cast<uint16_t>(addr);
            return 0;
        }
        // A non-null argument turns on 10-bit addressing for messages made from now on.
        case I2C_TENBIT: ten_bit_ = arg != nullptr; return 0;
        case I2C_FUNCS:
            *static_cast<unsigned long *>(arg) = I2C_FUNC_I2C | I2C_FUNC_10BIT_ADDR | I2C_FUNC_SMBUS_EMUL;
            return 0;
        case I2C_RDWR: return rdwr(static_cast<struct i2c_rdwr_ioctl_data *>(arg));
        case I2C_SMBUS: return smbus(static_cast<struct i2c_smbus_ioctl_data *>(arg));
        default: return -ENOTTY;
        }
    }

private:
    struct i2c_msg make_msg(uint16_t flags, size_t len, __u8 *buf) const
    {
        struct i2c_msg msg {
        };
        msg.addr = addr_;
        msg.flags = static_cast<__u16>(flags | (ten_bit_ ? I2C_M_TEN : 0));
        msg.len = static_cast<__u16>(len);
        msg.buf = buf;
        return msg;
    }

    int rdwr(struct i2c_rdwr_ioctl_data *data)
    {
        // Each I2C_RDWR message carries its own address and flags, so addr_ and ten_bit_ play no
        // part here.
        if (!data || !data->msgs || data->nmsgs == 0 || data->nmsgs > I2C_RDWR_IOCTL_MAX_MSGS)
            return -EINVAL;
        // Every message is checked before any is sent, so one bad message fails the whole call
        // with nothing put on the bus.
        for (__u32 i = 0; i < data->nmsgs; ++i)
            if (data->msgs[i].len > kMaxMessageLen || (data->msgs[i].len && !data->msgs[i].buf))
                return -EINVAL;
        // On success this returns the number of messages.
        return adapter_.transfer(data->msgs, data->nmsgs);
    }

    // The messages the kernel's SMBus emulation puts on the wire.
    int smbus(struct i2c_smbus_ioctl_data *args)
    {
        if (!args)
            return -EINVAL;
        const bool read = args->read_write == I2C_SMBUS_READ;
        // out holds the command byte and then up to two data bytes; in receives up to two bytes.
        __u8 out[3] = {args->command, 0, 0};
        __u8 in[2] = {};
        struct i2c_msg msgs[2];
        size_t count = 0;
        switch (args->size) {
        // Quick is a single empty message whose direction comes from the read_write bit.
        case I2C_SMBUS_QUICK: msgs[count++] = make_msg(read ? I2C_M_RD : 0, 0, nullptr); break;
        // A byte write sends only the command byte, and a byte read takes one byte into in.
        case I2C_SMBUS_BYTE: msgs[count++] = read ? make_msg(I2C_M_RD, 1, in) : make_msg(0, 1, out); break;
        case I2C_SMBUS_BYTE_DATA:
        case I2C_SMBUS_WORD_DATA: {
            if (!args->data)
                return -EINVAL;
            const size_t n = args->size == I2C_SMBUS_BYTE_DATA ? 1 : 2;
            // A read is a write of the command followed by a read of n bytes, all in one transfer.
            // That lets route match a failing register read against the command byte.
            if (read) {
                msgs[count++] = make_msg(0, 1, out);
                msgs[count++] = make_msg(I2C_M_RD, n, in);
            } else {
                // Words go low byte first, so word 0x1234 sends the command, then 0x34, then 0x12.
                // For a byte write, out[1] is then replaced by data->byte.
                out[1] = static_cast<__u8>(args->data->word & 0xff);
                out[2] = static_cast<__u8>(args->data->word >> 8);
                if (n == 1)
                    out[1] = args->data->byte;
                msgs[count++] = make_msg(0, n + 1, out);
            }
            break;
        }
        default: return -EOPNOTSUPP;
        }
        // Passing true marks the logged records as SMBus.
        int rc = adapter_.transfer(msgs, count, true);
        if (rc < 0)
            return rc;
        if (read && args->data) {
            // An in of {0x34, 0x12} reads back as word 0x1234. A quick read stores nothing.
            if (args->size == I2C_SMBUS_WORD_DATA)
                args->data->word = static_cast<__u16>(in[0] | (in[1] << 8));
            else if (args->size != I2C_SMBUS_QUICK)
                args->data->byte = in[0];
        }
        // The SMBus path returns 0 on success, not the message count.
        return 0;
    }

    sim_i2c_adapter &adapter_;
    uint16_t addr_ = 0;
    bool ten_bit_ = false;
};

} // namespace

// The first byte of a write sets the register pointer. Each further byte goes to the register the
// pointer names, and the pointer advances only where auto_increment allows. An empty write leaves
// the pointer alone.
int sim_i2c_reg_device::on_write(const uint8_t *data, size_t len)
{
    if (len == 0)
        return 0;
    pointer_ = data[0];
    for (size_t i = 1; i < len; ++i) {
        write_reg(pointer_, data[i]);
        if (auto_increment(pointer_))
            ++pointer_;
    }
    return 0;
}

// Reads start at the pointer left by the last write, so a register read is a one-byte write of the
// register number followed by a read.
int sim_i2c_reg_device::on_read(uint8_t *buf, size_t len)
{
    for (size_t i = 0; i < len; ++i) {
        buf[i] = read_reg(pointer_);
        if (auto_increment(pointer_))
            ++pointer_;
    }
    return 0;
}

bool sim_i2c_record::is_read() const { return (flags & I2C_M_RD) != 0; }

std::string sim_i2c_record::text() const
{
    char head[16];
    // For example, a write of 01 02 to address 0x48 gives "W 48: 01 02".
    snprintf(head, sizeof(head), "%c %02x:", is_read() ? 'R' : 'W', addr);
    std::string out = head;
    for (uint8_t b : data) {
        char hex[4];
        snprintf(hex, sizeof(hex), " %02x", b);
        out += hex;
    }
    return out;
}

sim_i2c_adapter::sim_i2c_adapter(int number) : number_(number) {}

void sim_i2c_adapter::attach(uint16_t addr, std::shared_ptr<sim_i2c_slave> slave)
{
    std::lock_guard<std::mutex> g(lock_);
    // A null slave detaches whatever is at addr.
    if (slave)
        slaves_[addr] = std::move(slave);
    else
        slaves_.erase(addr);
}

std::shared_ptr<sim_i2c_slave> sim_i2c_adapter::slave(uint16_t addr) const
{
    std::lock_guard<std::mutex> g(lock_);
    auto it = slaves_.find(addr);
    return it == slaves_.end() ? nullptr : it->second;
}

std::vector<sim_i2c_record> sim_i2c_adapter::log() const
{
    std::lock_guard<std::mutex> g(lock_);
    // Returns a copy taken under the lock, so callers can walk it while transfers go on.
    return log_;
}

std::vector<std::string> sim_i2c_adapter::log_text(int addr) const
{
    std::vector<std::string> out;
    // A negative addr keeps every record.
    for (auto &r : log())
        if (addr < 0 || r.addr == addr)
            out.push_back(r.text());
    return out;
}

void sim_i2c_adapter::clear_log()
{
    std::lock_guard<std::mutex> g(lock_);
    log_.clear();
}

void sim_i2c_adapter::set_absent(uint16_t addr, bool absent)
{
    std::lock_guard<std::mutex> g(lock_);
    // An absent address answers ENXIO even with a slave attached. The slave stays attached for
    // when absent is cleared.
    absent_[addr] = absent;
}

void sim_i2c_adapter::fail_next_transfers(int count, int err)
{
    std::lock_guard<std::mutex> g(lock_);
    // err is a positive errno, and transfer returns it negated. A failed transfer touches no slave
    // and takes no transfer number.
    fail_count_ = count;
    fail_err_ = err;
}

void sim_i2c_adapter::fail_reads_of(uint16_t addr, uint8_t reg, bool fail)
{
    std::lock_guard<std::mutex> g(lock_);
    auto &regs = failing_reads_[addr];
    // Removing the register before adding it keeps each register in the list at most once.
    std::erase(regs, reg);
    if (fail)
        regs.push_back(reg);
}

void sim_i2c_adapter::clear_faults()
{
    std::lock_guard<std::mutex> g(lock_);
    // fail_err_ is kept, but it is not read while fail_count_ is 0.
    absent_.clear();
    fail_count_ = 0;
    failing_reads_.clear();
}

std::unique_ptr<sim_open_file> sim_i2c_adapter::open(int, int *) { return std::make_unique<adapter_file>(*this); }

// Runs with lock_ already held by transfer.
int sim_i2c_adapter::route(struct i2c_msg &msg, bool smbus, int transfer_no, int *last_write_reg)
{
    auto it = slaves_.find(msg.addr);
    auto absent = absent_.find(msg.addr);
    if (it == slaves_.end() || (absent != absent_.end() && absent->second))
        return -ENXIO;
    sim_i2c_slave &slave = *it->second;
    const bool read = (msg.flags & I2C_M_RD) != 0;
    int rc;
    if (read) {
        auto failing = failing_reads_.find(msg.addr);
        // A read fails with EIO only when the last write in the same transfer set the pointer to a
        // failing register. A read with no write before it in the transfer is never failed this
        // way.
        if (*last_write_reg >= 0 && failing != failing_reads_.end()) {
            for (uint8_t reg : failing->second)
                if (reg == *last_write_reg)
                    return -EIO;
        }
        rc = slave.on_read(msg.buf, msg.len);
    } else {
        // The first byte of a write is taken as the register for the fault check above, even when
        // the slave rejects the write.
        rc = slave.on_write(msg.buf, msg.len);
        *last_write_reg = msg.len > 0 ? msg.buf[0] : -1;
    }
    if (rc < 0)
        return rc;
    // Only messages the slave accepted are logged, with the buffer as it stands afterwards, so
    // reads log the bytes that were returned.
    log_.push_back({transfer_no, smbus, msg.addr, msg.flags, std::vector<uint8_t>(msg.buf, msg.buf + msg.len)});
    return 0;
}

int sim_i2c_adapter::transfer(struct i2c_msg *msgs, size_t count, bool smbus)
{
    std::lock_guard<std::mutex> g(lock_);
    // Injected failures are checked first, and each one uses up one count.
    if (fail_count_ > 0) {
        --fail_count_;
        return -fail_err_;
    }
    // Transfer numbers start at 1 and group the log records of one call.
    const int transfer_no = ++transfers_;
    std::vector<std::shared_ptr<sim_i2c_slave>> started;
    // On success the result is the number of messages.
    int rc = static_cast<int>(count);
    int last_write_reg = -1;
    for (size_t i = 0; i < count; ++i) {
        auto it = slaves_.find(msgs[i].addr);
        // Each distinct slave gets begin_transfer once, just before its first message. A missing
        // address is left for route to refuse.
        if (it != slaves_.end() && std::find(started.begin(), started.end(), it->second) == started.end()) {
            it->second->begin_transfer();
            started.push_back(it->second);
        }
        int r = route(msgs[i], smbus, transfer_no, &last_write_reg);
        // The first failing message stops the rest, and its error is returned.
        if (r < 0) {
            rc = r;
            break;
        }
    }
    // Every slave that was started gets end_transfer, even after a failure, still under lock_.
    for (auto &s : started)
        s->end_transfer();
    return rc;
}

std::shared_ptr<sim_i2c_adapter> sim_i2c_get_adapter(sim_platform &sim, int number)
{
    // Returns null when no device has that path or when the device there is not an adapter.
    return std::dynamic_pointer_cast<sim_i2c_adapter>(sim.find_device("/dev/i2c-" + std::to_string(number)));
}

// Only bus 1 is created.
void sim_i2c_install(sim_platform &sim) { sim.add_device("/dev/i2c-1", std::make_shared<sim_i2c_adapter>(1)); }
