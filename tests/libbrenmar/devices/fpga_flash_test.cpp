/*
 * Tests the FPGA's SPI flash access and its register upload against simulated parts: an I2C
 * adapter, an FPGA model, and an SPI bridge that records each flash command as a text line. Each
 * test starts from a fully erased flash and ends by closing the flash and releasing the FPGA. The
 * flash tests compare the recorded command sequence and the flash contents; the upload tests count
 * the data writes on the I2C bus log and read back where the image lands.
 */
#include <fcntl.h>
#include <fstream>
#include <iterator>

#include "brenmar/devices/fpga.h"
#include "sim/models/sim_fpga.h"
#include "sim_fixture.h"

namespace
{

using lines = std::vector<std::string>;

class fpga_flash_test : public sim_test
{
protected:
    void SetUp() override
    {
        bus_ = sim_i2c_get_adapter(sim());
        fpga_ = sim_fpga_get(sim());
        bridge_ = sim_spi_bridge_get(sim());
        ASSERT_TRUE(bus_ && fpga_ && bridge_);
        flash_ = fpga_->flash();
        // The writes below start from an empty flash, not the factory's.
        flash_->erase_all();
    }
    void TearDown() override
    {
        fpga_flash_close();
        fpga_uninit();
    }

    // Byte i is the low byte of i * 13 + seed, so different seeds give different images of the
    // same length.
    static std::vector<unsigned char> pattern(size_t n, int seed)
    {
        std::vector<unsigned char> data(n);
        for (size_t i = 0; i < n; ++i)
            data[i] = static_cast<unsigned char>(i * 13 + seed);
        return data;
    }
    std::vector<unsigned char> flash_bytes(uint32_t addr, size_t n) const { return flash_->read(addr, n); }
    // Matches the start of each log line, for messages whose bracketed ending varies.
    bool log_has_prefix(const std::string &prefix) const
    {
        for (auto &line : log_.lines())
            if (line.rfind(prefix, 0) == 0)
                return true;
        return false;
    }

    std::shared_ptr<sim_i2c_adapter> bus_;
    std::shared_ptr<sim_fpga> fpga_;
    std::shared_ptr<sim_spi_bridge> bridge_;
    // Taken from the FPGA model; tests read and preload it directly, without going through the
    // bridge.
    std::shared_ptr<sim_spi_flash> flash_;
};

TEST_F(fpga_flash_test, WriteWithEraseProgramsWholePages)
{
    flash_->store(0x20000, std::vector<uint8_t>(0x10000, 0x00)); // old image
    auto data = pattern(600, 1);
    ASSERT_EQ(fpga_flash_write(0x20000, data.data(), 600, 1, 10), 0);
    // One erase for the sector, then pages of at most 256 bytes, each after its own write enable:
    // 600 = 256 + 256 + 88.
    EXPECT_EQ(bridge_->commands(), (lines{"wren", "erase 020000", "wren", "program 020000 256", "wren",
                                          "program 020100 256", "wren", "program 020200 88"}));
    EXPECT_EQ(flash_bytes(0x20000, 600), data);
    EXPECT_EQ(flash_bytes(0x20000 + 600, 16), std::vector<uint8_t>(16, 0xff));

    std::vector<unsigned char> back(600);
    ASSERT_GE(fpga_flash_read(0x20000, back.data(), 600), 0);
    EXPECT_EQ(back, data);
}

TEST_F(fpga_flash_test, UnalignedWritesNeverCrossAPage)
{
    auto data = pattern(300, 2);
    ASSERT_EQ(fpga_flash_write(0x300f0, data.data(), 300, 0, 0), 0);
    // A start at 0x300f0 first fills the 16 bytes up to the page at 0x30100; 300 = 16 + 256 + 28.
    EXPECT_EQ(bridge_->commands(),
              (lines{"wren", "program 0300f0 16", "wren", "program 030100 256", "wren", "program 030200 28"}));
    EXPECT_EQ(flash_bytes(0x300f0, 300), data);

    // Without an erase, programming only clears bits.
    const unsigned char ones[1] = {0x0f};
    ASSERT_EQ(fpga_flash_write(0x300f0, ones, 1, 0, 0), 0);
    // Programming 0x0f over the first byte leaves only the bits both values share.
    EXPECT_EQ(flash_bytes(0x300f0, 1)[0], data[0] & 0x0f);
}

TEST_F(fpga_flash_test, RefusedRequestsSendNoCommand)
{
    const unsigned char byte[1] = {0};
    // Each of these requests is refused before anything reaches the bridge, which the empty
    // command list below confirms.
    EXPECT_EQ(fpga_flash_erase(0x8000, 0x10000, 0), -1);
    EXPECT_EQ(fpga_flash_erase(0x10000, 0x8000, 0), -1);
    EXPECT_EQ(fpga_flash_write(0x20100, byte, 1, 1, 0), -1);  // erase needs a sector start
    EXPECT_EQ(fpga_flash_write(0xffffff, byte, 2, 0, 0), -1); // past the address space
    EXPECT_TRUE(bridge_->commands().empty());

    ASSERT_EQ(fpga_flash_erase(0x10000, 0x20000, 0), 0);
    EXPECT_EQ(bridge_->commands(), (lines{"wren", "erase 010000", "wren", "erase 020000"}));
}

TEST_F(fpga_flash_test, BusyFlashFailsAfterItsPolls)
{
    const unsigned char byte[1] = {0x12};
    // A negative count keeps the flash reporting busy; the write gives up after ten status reads.
    bridge_->set_busy_polls(-1);
    EXPECT_EQ(fpga_flash_write(0x40000, byte, 1, 0, 100), -1);
    EXPECT_EQ(bridge_->status_reads(), 10);
    EXPECT_TRUE(log_has_prefix("fpga_flash: wait done failed: ["));

    // An erase that does not finish fails the write before any program.
    bridge_->clear_commands();
    // With the erase flag set, the erase's busy wait fails, so no program command follows.
    EXPECT_EQ(fpga_flash_write(0x50000, byte, 1, 1, 0), -1);
    for (auto &c : bridge_->commands())
        EXPECT_EQ(c.find("program"), std::string::npos) << c;
}

TEST_F(fpga_flash_test, JumpTableIsWrittenOnlyWhenItDiffers)
{
    ASSERT_EQ(fpga_flash_write_jump(0), 0);
    // The 34 bytes at 0x7fff00 are read first; on an empty flash they differ, so the sector at
    // 0x7f0000 is erased and the table programmed.
    EXPECT_EQ(bridge_->commands(), (lines{"read 7fff00 34", "wren", "erase 7f0000", "wren", "program 7fff00 34"}));
    auto table = flash_bytes(0x7fff00, 34);
    EXPECT_EQ(std::vector<uint8_t>(table.begin(), table.begin() + 16), std::vector<uint8_t>(16, 0xff));
    EXPECT_EQ(table[16], 0xbd);
    EXPECT_EQ(table[31], 0x2e);

    bridge_->clear_commands();
    ASSERT_EQ(fpga_flash_write_jump(0), 0);
    // The second call finds the table already in place and only reads it.
    EXPECT_EQ(bridge_->commands(), lines{"read 7fff00 34"});
    EXPECT_TRUE(log_.has("fpga-flash: skip jump table write\n"));
}

TEST_F(fpga_flash_test, FilesToAndFromTheFlash)
{
    auto image = pattern(1000, 3);
    write_unit_file("/tmp/main.bit", std::string(image.begin(), image.end()));
    flash_->store(0x10000, std::vector<uint8_t>(0x10000, 0x00));
    ASSERT_EQ(fpga_flash_write_from_file(0x10000, 0x10000, "/tmp/main.bit", 1, 0), 0);
    EXPECT_EQ(flash_bytes(0x10000, 1000), image);
    // The whole 0x10000-byte region is erased, so everything after the 1000-byte image reads 0xff.
    EXPECT_EQ(flash_bytes(0x10000 + 1000, 0x10000 - 1000), std::vector<uint8_t>(0x10000 - 1000, 0xff));

    ASSERT_GE(fpga_flash_read_to_file(0x10000, 3000, "/tmp/back.bin"), 0);
    std::string back = read_unit_file("/tmp/back.bin");
    ASSERT_EQ(back.size(), 3000u);
    EXPECT_EQ(back.substr(0, 1000), std::string(image.begin(), image.end()));

    // A file longer than its region is refused before anything is erased.
    bridge_->clear_commands();
    // A 1000-byte file does not fit a 512-byte region, and no command is sent.
    EXPECT_EQ(fpga_flash_write_from_file(0x10000, 512, "/tmp/main.bit", 1, 0), -1);
    EXPECT_TRUE(bridge_->commands().empty());
    EXPECT_EQ(fpga_flash_write_from_file(0x10000, 0, "/tmp/missing.bit", 1, 0), -1);
    EXPECT_TRUE(log_has_prefix("fpga-flash: error opening flash writing input file: [2]"));

    // A file that cannot be read is a failure, not an empty image.
    ASSERT_EQ(plat_mkdir("/tmp/not-a-file", 0755), 0);
    EXPECT_EQ(fpga_flash_write_from_file(0x10000, 0x10000, "/tmp/not-a-file", 0, 0), -1);
    EXPECT_TRUE(log_has_prefix("fpga-flash: error reading flash writing input file: [21]"));
}

TEST_F(fpga_flash_test, MechanismFollowsTheBridge)
{
    // The answer comes from the I2C device at 0x60; once it is absent the read fails and the
    // answer is 0.
    EXPECT_EQ(fpga_has_new_programming_mechanism(), 1);
    EXPECT_TRUE(log_.has("fpga-flash: new fpga programming mechanism supported\n"));
    bus_->set_absent(0x60, true);
    EXPECT_EQ(fpga_has_new_programming_mechanism(), 0);
    EXPECT_TRUE(log_.has("fpga-flash: new fpga programming mechanism not supported\n"));
    EXPECT_TRUE(log_has_prefix("fpga_flash: I2C rd/wr failed: ["));
}

class fpga_upload_test : public fpga_flash_test
{
protected:
    void SetUp() override
    {
        fpga_flash_test::SetUp();
        sim_fpga_config config;
        config.upload_image_size = 4096;
        fpga_->set_config(config);
        ASSERT_EQ(fpga_init(), 0);
        // Clearing the log after init leaves only the upload's own traffic for data_writes to
        // count.
        bus_->clear_log();
    }
    // Counts writes of more than one byte whose first byte is 0x61, and keeps the largest payload
    // after that first byte.
    int data_writes(size_t *bytes_each) const
    {
        int n = 0;
        for (auto &r : bus_->log())
            if (!r.is_read() && r.data.size() > 1 && r.data[0] == 0x61) {
                ++n;
                *bytes_each = std::max(*bytes_each, r.data.size() - 1);
            }
        return n;
    }
};

TEST_F(fpga_upload_test, RegisterUploadPlacesAWholeImage)
{
    auto image = pattern(4096, 4);
    ASSERT_EQ(fpga_upload_start(FPGA_TYPE_MAIN), 0);
    ASSERT_EQ(fpga_upload_send_data(image.data(), 4096, 64), 0);
    ASSERT_EQ(fpga_upload_end(), 0);
    size_t largest = 0;
    // Although 64 is passed, each write carries at most 32 bytes: 4096 / 32 = 128 writes.
    EXPECT_EQ(data_writes(&largest), 4096 / 32);
    EXPECT_EQ(largest, 32u);
    EXPECT_EQ(flash_bytes(kSimFpgaMainImage, 4096), image);
    EXPECT_EQ(fpga_->uploads_completed(), 1);
}

TEST_F(fpga_upload_test, ProtocolFailures)
{
    // Busy: nothing is written.
    fpga_->set_reg(0x60, 0x40);
    EXPECT_EQ(fpga_upload_start(FPGA_TYPE_GOLDEN), -16);
    for (auto &r : bus_->log())
        EXPECT_FALSE(!r.is_read() && r.data.size() == 2) << r.text();

    // The end never comes: about 100 s of polls, then a failure.
    const uint64_t t0 = sim().clock().now_ns();
    EXPECT_EQ(fpga_upload_end(), -1);
    // Measured on the simulation clock, so the wait's length shows without real time passing.
    EXPECT_GE(sim().clock().now_ns() - t0, 99000000000ull);

    // Data while the mechanism is idle.
    fpga_->reset();
    auto image = pattern(256, 5);
    EXPECT_EQ(fpga_upload_send_data(image.data(), 256, 32), -1);

    // A data write that fails stops the upload.
    ASSERT_EQ(fpga_upload_start(FPGA_TYPE_GOLDEN), 0);
    fpga_->fail_stream_write(0x61, 2);
    bus_->clear_log();
    EXPECT_EQ(fpga_upload_send_data(image.data(), 256, 32), -1);
    size_t largest = 0;
    // The 256 bytes would take eight writes of 32; only two reach the log, so sending stops at the
    // failure.
    EXPECT_EQ(data_writes(&largest), 2);

    // A register that cannot be read does not show the mechanism busy.
    fpga_->reset();
    ASSERT_EQ(fpga_upload_start(FPGA_TYPE_GOLDEN), 0);
    bus_->fail_reads_of(0x50, 0x60);
    testing::internal::CaptureStdout();
    // The message is printed to standard output, not the log, so it is captured there.
    EXPECT_EQ(fpga_upload_send_data(image.data(), 256, 32), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Upload mechanism should be busy but is not\n"),
              std::string::npos);

    // A failed register read ends the end wait with a failure.
    bus_->fail_reads_of(0x50, 0x60);
    EXPECT_EQ(fpga_upload_end(), -1);
    EXPECT_TRUE(log_.has("fpga: upload regsiter read failed\n"));
}

} // namespace
