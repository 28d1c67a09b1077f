// flashtool's operations in this process, where the I2C traffic can be
// seen: the transfer size of a direct FPGA upload, the stress tests.
#include "updater/flashtool/flashtool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/models/sim_fpga.h"
#include "sim/models/sim_i2c.h"
#include "sim_fixture.h"

namespace
{

class flashtool_inprocess_test : public sim_test
{
protected:
    struct result {
        int status;
        std::string out;
    };
    result run(std::vector<std::string> args)
    {
        args.insert(args.begin(), "flashtool");
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        testing::internal::CaptureStdout();
        int status = flashtool_main(static_cast<int>(args.size()), argv.data());
        return {status, testing::internal::GetCapturedStdout()};
    }
    // The data bytes of every write to the FPGA's upload data register.
    std::vector<size_t> upload_writes() const
    {
        std::vector<size_t> sizes;
        for (auto &rec : sim_i2c_get_adapter(*sim_)->log())
            if (rec.addr == 0x50 && !rec.is_read() && rec.data.size() > 1 && rec.data[0] == 0x61)
                sizes.push_back(rec.data.size() - 1);
        return sizes;
    }
};

// A direct upload goes out in transfers of at most 32 bytes, one byte
// each with -s. The FPGA takes eight transfers and refuses the ninth, so
// only the start of the image goes out.
TEST_F(flashtool_inprocess_test, DirectUploadTransferSize)
{
    write_unit_file("/tmp/main.bit", std::string(4096, '\x42'));
    auto bus = sim_i2c_get_adapter(sim());
    bus->set_absent(0x60, true);
    for (bool one_byte : {false, true}) {
        SCOPED_TRACE(one_byte ? "-s" : "default");
        bus->clear_log();
        sim_fpga_get(sim())->reset();
        sim_fpga_get(sim())->fail_stream_write(0x61, 8);
        std::vector<std::string> args = {"-f", "/tmp/main.bit"};
        if (one_byte)
            args.insert(args.begin(), "-s");
        result r = run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("Sending data to FPGA failed\n"), std::string::npos);
        EXPECT_NE(r.out.find("Sent 0 bytes of bitstream data\n"), std::string::npos);
        std::vector<size_t> writes = upload_writes();
        ASSERT_EQ(writes.size(), 8u);
        for (size_t n : writes)
            EXPECT_EQ(n, one_byte ? 1u : 32u);
    }
}

TEST_F(flashtool_inprocess_test, StressTestsReportEveryTenThousandCycles)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(flashtool_hammer_fpga(20000), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("Register 0x60 starts with value 02\nRegister 0x11 starts with value ", 0), 0u) << out;
    EXPECT_NE(out.find("\nCycle count 0, changes 0\nCycle count 10000, changes 0\nCycle count 20000, changes 0\n"),
              std::string::npos)
        << out;

    testing::internal::CaptureStdout();
    EXPECT_EQ(flashtool_hammer_msp430(10000), 0);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("Register 0x60 starts with value ", 0), 0u) << out;
    EXPECT_NE(out.find("\nRegister 0x01 starts with value "), std::string::npos);
    EXPECT_NE(out.find("Cycle count 10000, changes 0\n"), std::string::npos);
}

} // namespace
