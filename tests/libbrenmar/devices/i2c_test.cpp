/*
 * Tests the I2C wrapper on the simulated adapter, checking each call's messages, their flags and
 * grouping, and the cases it refuses. echo_chip at 0x12 answers every read with the register
 * number plus 0xa0 and records every write, so both directions are visible. The fixture opens a
 * handle for bus 1, address 0x12, in SetUp and closes it in TearDown; tests that open another
 * handle close it themselves. Failures come from the adapter's switches (set_absent,
 * fail_next_transfers, fail_reads_of) and from handles built by hand.
 */
#include <cerrno>
#include <cstring>
#include <functional>
#include <linux/i2c.h>

#include "brenmar/devices/i2c.h"
#include "sim/models/sim_i2c.h"
#include "sim_fixture.h"

namespace
{

// A plain register file at 0x12 that answers reads with register + 0xa0.
class echo_chip final : public sim_i2c_reg_device
{
public:
    // Records written values by register. 256 entries cover every possible uint8_t register.
    uint8_t regs[256] = {};

protected:
    // Reads are computed, not taken from regs, so a read never reflects an earlier write. A 3-byte
    // read from 0x05 gives a5 a6 a7, which shows the register number advancing per byte.
    uint8_t read_reg(uint8_t reg) override { return static_cast<uint8_t>(reg + 0xa0); }
    // A 2-byte write at 0x05 lands in 0x05 and 0x06, as checked at the end of the first test.
    void write_reg(uint8_t reg, uint8_t value) override { regs[reg] = value; }
};

class i2c_test : public sim_test
{
protected:
    void SetUp() override
    {
        bus_ = sim_i2c_get_adapter(sim());
        ASSERT_TRUE(bus_);
        chip_ = std::make_shared<echo_chip>();
        bus_->attach(0x12, chip_);
        handle_ = i2c_init(1, 0x12, 0);
        ASSERT_NE(handle_, nullptr);
    }
    void TearDown() override { i2c_uninit(handle_); }

    std::shared_ptr<sim_i2c_adapter> bus_;
    std::shared_ptr<echo_chip> chip_;
    i2c_handle *handle_ = nullptr;
};

TEST_F(i2c_test, EachOperationPutsItsMessagesOnTheBus)
{
    char buf[4] = {};
    const char data[] = {0x01, 0x02};

    // The register read is a register-select write followed by a read. Both go out as one combined
    // transfer (same transfer id in the log).
    EXPECT_EQ(i2c_read_from_reg(handle_, 0x05, buf, 3), 0);
    EXPECT_EQ(std::string(buf, 3), "\xa5\xa6\xa7");
    EXPECT_EQ(i2c_write_to_reg(handle_, 0x05, data, 2), 0);
    // A zero-length write with a null buffer still sends the register byte, logged as "W 12: 07".
    EXPECT_EQ(i2c_write_to_reg(handle_, 0x07, nullptr, 0), 0);
    // 0x30 + 0xa0 = 0xd0.
    EXPECT_EQ(i2c_smbus_read_byte_data(handle_, 0x30), 0xd0);
    EXPECT_EQ(i2c_smbus_write_byte_data(handle_, 0x31, 0x7f), 0);
    EXPECT_EQ(i2c_master_send(handle_, data, 2), 2);
    EXPECT_EQ(i2c_master_recv(handle_, buf, 1), 1);

    std::vector<std::string> expected = {"W 12: 05", "R 12: a5 a6 a7", "W 12: 05 01 02", "W 12: 07", "W 12: 30",
                                         "R 12: d0", "W 12: 31 7f",    "W 12: 01 02",    "R 12: a2"};
    EXPECT_EQ(bus_->log_text(), expected);
    // Register read: one combined transfer; SMBus requests are marked.
    auto log = bus_->log();
    EXPECT_EQ(log[0].transfer, log[1].transfer);
    EXPECT_NE(log[1].transfer, log[2].transfer);
    EXPECT_FALSE(log[0].smbus);
    EXPECT_TRUE(log[4].smbus && log[5].smbus && log[6].smbus);
    EXPECT_EQ(chip_->regs[0x05], 0x01);
    EXPECT_EQ(chip_->regs[0x06], 0x02);
    EXPECT_EQ(chip_->regs[0x31], 0x7f);
}

TEST_F(i2c_test, OnlyTheTenBitFlagOfTheHandleReachesTheMessages)
{
    bus_->attach(0x50, chip_);
    // Three flags are passed, but the messages carry only I2C_M_TEN. The read message adds
    // I2C_M_RD itself.
    i2c_handle *h = i2c_init(1, 0x50, I2C_M_TEN | I2C_M_NOSTART | I2C_M_RD);
    ASSERT_NE(h, nullptr);
    char buf[1];
    EXPECT_EQ(i2c_read_from_reg(h, 0x00, buf, 1), 0);
    auto log = bus_->log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].flags, I2C_M_TEN);
    EXPECT_EQ(log[1].flags, I2C_M_TEN | I2C_M_RD);
    i2c_uninit(h);
}

TEST_F(i2c_test, InvalidHandlesAreRefusedWithoutTraffic)
{
    // File descriptor 0 counts as invalid, just like a negative one and a null handle.
    i2c_handle zero_fd{0, 0x12, 0};
    i2c_handle negative_fd{-1, 0x12, 0};
    char buf[2] = {};
    i2c_msg msg{0x12, 0, 1, reinterpret_cast<__u8 *>(buf)};
    const std::vector<std::pair<const char *, std::function<int(i2c_handle *)>>> ops = {
        {"transfer", [&](i2c_handle *h) { return i2c_transfer(h, &msg, 1); }},
        {"master_send", [&](i2c_handle *h) { return i2c_master_send(h, buf, 1); }},
        {"master_recv", [&](i2c_handle *h) { return i2c_master_recv(h, buf, 1); }},
        {"write_to_reg", [&](i2c_handle *h) { return i2c_write_to_reg(h, 1, buf, 1); }},
        {"read_from_reg", [&](i2c_handle *h) { return i2c_read_from_reg(h, 1, buf, 1); }},
        {"smbus_read", [&](i2c_handle *h) { return i2c_smbus_read_byte_data(h, 1); }},
        {"smbus_write", [&](i2c_handle *h) { return i2c_smbus_write_byte_data(h, 1, 2); }},
    };
    // Every operation on every bad handle must return -1 and log exactly one line. The empty bus
    // log checked at the end proves none of them sent anything.
    for (i2c_handle *h : {static_cast<i2c_handle *>(nullptr), &zero_fd, &negative_fd}) {
        for (auto &[name, op] : ops) {
            log_.clear();
            EXPECT_EQ(op(h), -1) << name;
            EXPECT_EQ(log_.lines(), std::vector<std::string>{"i2c: invalid handle\n"}) << name;
        }
    }
    log_.clear();
    i2c_uninit(nullptr);
    EXPECT_TRUE(log_.has("i2c: invalid handle\n"));
    EXPECT_TRUE(bus_->log().empty());
}

TEST_F(i2c_test, BusFailuresGiveMinusOne)
{
    char buf[2];
    // An absent chip surfaces as errno 6, which the wrapper logs with its strerror text.
    bus_->set_absent(0x12, true);
    EXPECT_EQ(i2c_read_from_reg(handle_, 0x05, buf, 1), -1);
    EXPECT_TRUE(log_.has("i2c: RDWR failed: [6] No such device or address\n"));
    log_.clear();
    // SMBus callers log for themselves.
    EXPECT_EQ(i2c_smbus_read_byte_data(handle_, 0x05), -1);
    EXPECT_EQ(i2c_smbus_write_byte_data(handle_, 0x05, 1), -1);
    EXPECT_TRUE(log_.lines().empty());
    bus_->set_absent(0x12, false);

    // Only the next transfer fails; the identical second send goes through.
    bus_->fail_next_transfers(1);
    EXPECT_EQ(i2c_master_send(handle_, buf, 1), -1);
    EXPECT_EQ(i2c_master_send(handle_, buf, 1), 1);

    bus_->fail_reads_of(0x12, 0x40);
    EXPECT_EQ(i2c_smbus_read_byte_data(handle_, 0x40), -1);
    // A failure planted on 0x40 does not affect 0x41, which reads 0x41 + 0xa0 = 0xe1.
    EXPECT_EQ(i2c_smbus_read_byte_data(handle_, 0x41), 0xe1);
}

TEST_F(i2c_test, LengthsThatDoNotFitAMessageAreRefused)
{
    // An i2c_msg length is 16 bits. A 65535-byte register write plus its register byte makes
    // 65536, one too many. A 65536-byte plain send is too long as well, and negative lengths are
    // refused before any traffic.
    std::vector<char> big(70000);
    EXPECT_EQ(i2c_write_to_reg(handle_, 0, big.data(), 65535), -1);
    EXPECT_EQ(i2c_write_to_reg(handle_, 0, big.data(), -1), -1);
    EXPECT_EQ(i2c_read_from_reg(handle_, 0, big.data(), -2), -1);
    EXPECT_EQ(i2c_master_send(handle_, big.data(), 65536), -1);
    EXPECT_TRUE(bus_->log().empty());
}

TEST_F(i2c_test, InitFailuresCloseAndReport)
{
    // Bus 3 has no device node (ENOENT). Address 0x400 is refused when the slave is selected
    // (EINVAL). Either way init returns null.
    EXPECT_EQ(i2c_init(3, 0x12, 0), nullptr);
    EXPECT_TRUE(log_.has("i2c: unable to open device: [2] No such file or directory\n"));
    EXPECT_EQ(i2c_init(1, 0x400, 0), nullptr);
    EXPECT_TRUE(log_.has("i2c: slave selection failed: [22] Invalid argument\n"));
}

} // namespace
