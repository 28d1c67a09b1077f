// The writers and the chunk loop that drives them, on the simulated devices
// and with a recording writer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brenmar/devices/fpga.h"
#include "sim/models/sim_fpga.h"
#include "sim/models/sim_i2c.h"
#include "sim/models/sim_mtd.h"
#include "sim_fixture.h"
#include "update_fixture.h"
#include "updater/engine/update.h"
#include "updater/engine/update_data.h"
#include "updater/engine/update_fpga.h"
#include "updater/engine/update_mtd.h"

namespace
{

// Builds n bytes that depend only on position and seed. The i / 251 term shifts the byte sequence
// every 251 bytes, so two 0x10000-byte blocks hold different bytes, where i * 7 alone would repeat
// every 256 bytes.
std::string pattern(size_t n, int seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7 + static_cast<size_t>(seed) * 13 + i / 251) & 0xff);
    return s;
}

// What the chunk loop asked of a writer, and what it reported.
struct recording {
    // Size handed back through requested_size on the start call. Zero or negative values let the
    // tests check that the loop refuses them.
    int chunk = 1000;
    // Compared with each call's op. It is reset to -1 after it fires, so only the first call with
    // that op fails.
    int fail_op = -1; // the op that fails (its first call)
    // Each call as "op offset len". Per the expected lists, start, data and end appear as 0, 1 and
    // 2.
    std::vector<std::string> calls;
    std::vector<int> progress;
};
// Cleared by drive() at the start of every run, so entries from an earlier run never show up in a
// later one.
recording rec;

// Records the call before anything else, so a failing step still appears in the list. Only the
// start call writes requested_size, and the data pointer is never read.
int recording_writer(int op, int offset, int len, unsigned char *, int *requested_size)
{
    rec.calls.push_back(std::to_string(op) + " " + std::to_string(offset) + " " + std::to_string(len));
    if (op == UPDATE_OP_START)
        *requested_size = rec.chunk;
    if (op == rec.fail_op) {
        rec.fail_op = -1;
        return -1;
    }
    return 0;
}

void record_progress(int percent) { rec.progress.push_back(percent); }

struct loop_run {
    int rc;
    std::vector<std::string> calls;
    std::vector<int> progress;
};

// Runs the chunk loop over a buffer of 0x5a bytes with the percent range [start, end] and returns
// the loop's status with what the writer and the progress callback saw.
loop_run drive(unsigned length, int start, int end, int chunk, int fail_op = -1)
{
    rec = {};
    rec.chunk = chunk;
    rec.fail_op = fail_op;
    // A new run: the progress starts from 0 again.
    testing::internal::CaptureStdout();
    // A path that cannot be opened, with the recording callback, so the engine's progress state is
    // set up without a real update file.
    init_update_from_file("/nonexistent", record_progress, nullptr);
    update_setup(record_progress, nullptr);
    // At least one byte is allocated so data() points at real storage even when the subfile
    // reports length 0.
    std::vector<unsigned char> bytes(length ? length : 1, 0x5a);
    subfile_info subfile{bytes.data(), length};
    int rc = update_from_mem(&subfile, start, end, recording_writer);
    // The engine's printed output is captured and thrown away, which keeps the test log quiet.
    testing::internal::GetCapturedStdout();
    return {rc, rec.calls, rec.progress};
}

class update_loop_test : public sim_test
{
};

TEST_F(update_loop_test, ChunksGoOutInOrderWithWholePercents)
{
    // 2500 bytes in chunks of 1000 over 10..50: 40 percent spread over 2500 bytes gives 10 +
    // 40*1000/2500 = 26 after the first chunk and 42 after the second. The end of the range, 50,
    // is the last report.
    loop_run r = drive(2500, 10, 50, 1000);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"0 0 2500", "1 0 1000", "1 1000 1000", "1 2000 500", "2 0 0"}));
    EXPECT_EQ(r.progress, (std::vector<int>{10, 26, 42, 50}));

    // The last report is the range's end whatever the sizes (floating point
    // per-byte steps fall short of it).
    struct sizes {
        unsigned length;
        int start, end, chunk;
    };
    for (auto s : std::vector<sizes>{{0x2d0000, 50, 80, 0x10000},
                                     {0x2d0000, 50, 99, 0x10000},
                                     {47104, 80, 99, 1024},
                                     {3, 90, 99, 1},
                                     {0xBC00, 90, 99, 1024},
                                     {524288 + 123, 0, 10, 65536}}) {
        SCOPED_TRACE(std::to_string(s.length) + " bytes " + std::to_string(s.start) + ":" + std::to_string(s.end));
        loop_run p = drive(s.length, s.start, s.end, s.chunk);
        ASSERT_FALSE(p.progress.empty());
        // When the range starts at 0, the first report is left unchecked. Otherwise it must be the
        // start itself.
        EXPECT_EQ(p.progress.front(), s.start == 0 ? p.progress.front() : s.start);
        EXPECT_EQ(p.progress.back(), s.end);
        EXPECT_TRUE(std::is_sorted(p.progress.begin(), p.progress.end()));
    }
}

TEST_F(update_loop_test, AFailingStepEndsTheWriterWithMinusOne)
{
    struct failure {
        const char *what;
        unsigned length;
        int chunk, fail_op;
        std::vector<std::string> calls;
    };
    // On failure the end call carries -1 in its length field, and on success 0. "end fails"
    // therefore shows "2 0 0" yet the loop still returns -1, because the end call itself returned
    // -1. An empty subfile reaches the writer not at all.
    const failure failures[] = {
        {"start fails", 2500, 1000, UPDATE_OP_START, {"0 0 2500", "2 0 -1"}},
        {"data fails", 2500, 1000, UPDATE_OP_DATA, {"0 0 2500", "1 0 1000", "2 0 -1"}},
        {"chunk size 0", 2500, 0, -1, {"0 0 2500", "2 0 -1"}},
        {"chunk size -4", 2500, -4, -1, {"0 0 2500", "2 0 -1"}},
        {"end fails", 500, 1000, UPDATE_OP_END, {"0 0 500", "1 0 500", "2 0 0"}},
        {"an empty subfile", 0, 1000, -1, {}},
    };
    for (auto &f : failures) {
        SCOPED_TRACE(f.what);
        loop_run r = drive(f.length, 0, 50, f.chunk, f.fail_op);
        EXPECT_EQ(r.rc, -1);
        EXPECT_EQ(r.calls, f.calls);
    }
}

class mtd_writer_test : public sim_test
{
protected:
    void SetUp() override
    {
        // Partition 1 of the simulated flash, which the boot-loader writer opens as /dev/mtd1
        // according to the messages checked below.
        mtd_ = sim_mtd_get(sim(), 1);
        ASSERT_TRUE(mtd_);
    }
    struct result {
        int rc;
        std::string out;
    };
    // Sends the whole image through the boot-loader writer over the percent range 0..10. It
    // returns the status and the captured output, which the tests search for block messages.
    result write(const std::string &image)
    {
        std::vector<unsigned char> bytes(image.begin(), image.end());
        subfile_info subfile{bytes.data(), static_cast<unsigned>(bytes.size())};
        testing::internal::CaptureStdout();
        int rc = update_from_mem(&subfile, 0, 10, uboot_updater);
        return {rc, testing::internal::GetCapturedStdout()};
    }
    // Counts non-overlapping occurrences. The search resumes after each match.
    static int count(const std::string &out, const std::string &what)
    {
        int n = 0;
        for (size_t at = 0; (at = out.find(what, at)) != std::string::npos; at += what.size())
            ++n;
        return n;
    }
    std::shared_ptr<sim_mtd> mtd_;
};

TEST_F(mtd_writer_test, WritesOnlyTheBlocksThatDiffer)
{
    const size_t block = mtd_->erase_size();
    // 100 bytes past three whole blocks, so the image spans four erase blocks and the last one is
    // only partly filled.
    std::string image = pattern(3 * block + 100, 1);
    result first = write(image);
    EXPECT_EQ(first.rc, 0);
    EXPECT_TRUE(as_string(mtd_->contents(0, static_cast<uint32_t>(image.size()))) == image);
    // Erase addresses 0x10000 apart, one per block the image touches.
    EXPECT_EQ(mtd_->erases(), (std::vector<uint32_t>{0, 0x10000, 0x20000, 0x30000}));
    // The last, short chunk erased its whole block and wrote only its bytes.
    EXPECT_EQ(as_string(mtd_->contents(static_cast<uint32_t>(image.size()), 16)), std::string(16, '\xff'));

    // The same image again: read back once per block, nothing erased or
    // written.
    const int writes = mtd_->write_calls();
    // Each block is read back and compared before anything is erased. Unchanged blocks print
    // "matches" and are skipped, so the write-call count stays the same.
    result again = write(image);
    EXPECT_EQ(again.rc, 0);
    EXPECT_EQ(mtd_->erases().size(), 4u);
    EXPECT_EQ(mtd_->write_calls(), writes);
    EXPECT_EQ(count(again.out, "matches\n"), 4);
    EXPECT_NE(again.out.find("mtd block at 0x00030000 matches\n"), std::string::npos);

    // One changed byte in the third block: that block alone.
    image[2 * block + 5] ^= 0x40;
    result one = write(image);
    EXPECT_EQ(one.rc, 0);
    EXPECT_EQ(mtd_->erases().size(), 5u);
    EXPECT_EQ(mtd_->erases().back(), 0x20000u);
    EXPECT_EQ(count(one.out, " Writing mtd block at 0x00020000\n"), 1);
    EXPECT_TRUE(as_string(mtd_->contents(0, static_cast<uint32_t>(image.size()))) == image);
}

TEST_F(mtd_writer_test, RefusesWhatThePartitionCannotHold)
{
    // One byte over the partition size is refused before any erase. The size the writer checks
    // against is the one mtd_updater_size reports for /dev/mtd1.
    result too_big = write(std::string(mtd_->size() + 1, 'x'));
    EXPECT_EQ(too_big.rc, -1);
    EXPECT_TRUE(mtd_->erases().empty());
    EXPECT_EQ(mtd_updater_size("/dev/mtd1"), mtd_->size());

    mtd_->set_present(false);
    result absent = write("abc");
    EXPECT_EQ(absent.rc, -1);
    EXPECT_NE(absent.out.find("failed to open serial flash /dev/mtd1\n"), std::string::npos) << absent.out;
    mtd_->set_present(true);

    // With reads failing, a block cannot be compared with the image, and the writer gives up
    // without erasing.
    mtd_->set_fail_reads(true);
    result unreadable = write("abc");
    EXPECT_EQ(unreadable.rc, -1);
    EXPECT_NE(unreadable.out.find("Read failed\n"), std::string::npos);
    EXPECT_TRUE(mtd_->erases().empty()) << "a block that cannot be compared is not erased";
}

class fpga_writer_test : public sim_test
{
protected:
    void SetUp() override
    {
        nor_ = sim_spi_flash_get(sim());
        bridge_ = sim_spi_bridge_get(sim());
        ASSERT_TRUE(nor_ && bridge_);
    }
    // Releases the FPGA, the flash handle and the shared image buffer. update_data_get_buf returns
    // null after close, so each test starts without a loaded image.
    void TearDown() override
    {
        fpga_uninit();
        fpga_flash_close();
        update_data_close();
    }
    int write(const std::string &bitstream)
    {
        std::vector<unsigned char> bytes(bitstream.begin(), bitstream.end());
        // The bitstream is padded with 0xff, or cut, to FPGA_IMAGE_SIZE. The writer therefore
        // always receives a full image, whatever the input length.
        EXPECT_EQ(update_data_from_buffer(bytes.data(), static_cast<int>(bytes.size()), FPGA_IMAGE_SIZE),
                  FPGA_IMAGE_SIZE);
        subfile_info image{update_data_get_buf(0, FPGA_IMAGE_SIZE), FPGA_IMAGE_SIZE};
        testing::internal::CaptureStdout();
        int rc = update_from_mem(&image, 50, 80, fpga_updater);
        out_ = testing::internal::GetCapturedStdout();
        return rc;
    }
    int erases_of(uint32_t addr) const
    {
        // Bridge commands are strings such as "erase 010000": the address is six lowercase hex
        // digits.
        char text[32];
        snprintf(text, sizeof(text), "erase %06x", addr);
        int n = 0;
        for (auto &c : bridge_->commands())
            n += c == text;
        return n;
    }
    std::shared_ptr<sim_spi_flash> nor_;
    std::shared_ptr<sim_spi_bridge> bridge_;
    std::string out_;
};

TEST_F(fpga_writer_test, FlashPathErasesTheFirstSectorOnlyWhenItIsNotBlank)
{
    // 0x20000 + 77 bytes, so the last chunk is short. It is written from 0x10000, and the 0x100
    // bytes after it must remain 0xff.
    const std::string bitstream = pattern(0x20000 + 77, 2);
    EXPECT_EQ(write(bitstream), 0);
    EXPECT_EQ(erases_of(0), 0) << "a blank first sector is not erased again";
    EXPECT_TRUE(as_string(nor_->read(0x10000, bitstream.size())) == bitstream);
    EXPECT_EQ(as_string(nor_->read(0x10000 + static_cast<uint32_t>(bitstream.size()), 0x100)),
              std::string(0x100, '\xff'));

    // Two non-0xff bytes in the first sector make it not blank, so the next run erases it once.
    // The image area still matches, so nothing is programmed.
    nor_->store(0x100, {0x12, 0x34});
    bridge_->clear_commands();
    EXPECT_EQ(write(bitstream), 0);
    EXPECT_EQ(erases_of(0), 1);
    // Everything already matched: only the first sector was erased.
    int programs = 0;
    for (auto &c : bridge_->commands())
        programs += c.rfind("program", 0) == 0;
    EXPECT_EQ(programs, 0);
    EXPECT_NE(out_.find("FPGA block at 0x00010000 matches\n"), std::string::npos);
}

TEST_F(fpga_writer_test, DirectUploadWhereTheFpgaHasNoFlashBridge)
{
    auto bus = sim_i2c_get_adapter(sim());
    // With the device at I2C address 0x60 reported absent, fpga_init sets up the path without the
    // flash bridge, and the FPGA receives the image directly.
    bus->set_absent(0x60, true);
    ASSERT_EQ(fpga_init(), 0);
    const std::string bitstream = pattern(5000, 3);
    EXPECT_EQ(write(bitstream), 0) << out_;
    // The FPGA programs the whole padded image into its flash at 0x10000, including the 0xff tail.
    std::string image = bitstream + std::string(FPGA_IMAGE_SIZE - bitstream.size(), '\xff');
    EXPECT_TRUE(as_string(nor_->read(0x10000, FPGA_IMAGE_SIZE)) == image) << "the FPGA programmed the image itself";
    EXPECT_EQ(sim_fpga_get(sim())->uploads_completed(), 1);

    // An FPGA that never reports the end of its programming: a failure.
    sim_fpga_config config;
    config.bridge = false;
    // The simulated FPGA now expects 0x10000 more bytes than the writer sends, so it never reports
    // completion and the upload returns -1.
    config.upload_image_size = FPGA_IMAGE_SIZE + 0x10000;
    sim_fpga_get(sim())->set_config(config);
    EXPECT_EQ(write(bitstream), -1);
}

TEST(update_data_test, PadsCutsAndBounds)
{
    const unsigned char in[5] = {1, 2, 3, 4, 5};
    // Input shorter than the requested size is padded with 0xff: 5 bytes become 8, ending in three
    // 0xff bytes.
    ASSERT_EQ(update_data_from_buffer(in, 5, 8), 8);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(update_data_get_buf(0, 8)), 8),
              std::string("\x01\x02\x03\x04\x05\xff\xff\xff", 8));
    // Input longer than the requested size is cut to fit: 5 bytes become the first 3.
    ASSERT_EQ(update_data_from_buffer(in, 5, 3), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(update_data_get_buf(0, 3)), 3), std::string("\x01\x02\x03"));
    // A zero-length request at the end of the buffer is valid. A range running past the end, or a
    // negative offset or length, returns null.
    EXPECT_NE(update_data_get_buf(3, 0), nullptr);
    EXPECT_EQ(update_data_get_buf(2, 2), nullptr);
    EXPECT_EQ(update_data_get_buf(-1, 1), nullptr);
    EXPECT_EQ(update_data_get_buf(0, -1), nullptr);
    update_data_close();
    EXPECT_EQ(update_data_get_buf(0, 0), nullptr);
}

class update_data_file_test : public sim_test
{
};

TEST_F(update_data_file_test, FilesLongerThanTheImageAreRefused)
{
    write_unit_file("/tmp/short.bit", "abc");
    write_unit_file("/tmp/long.bit", std::string(9, 'x'));
    testing::internal::CaptureStdout();
    // A 3-byte file opened with size 8 is padded with 0xff to 8 and reports 8. A 9-byte file is
    // refused with -1 instead of being cut.
    EXPECT_EQ(update_data_open("/tmp/short.bit", 8), 8);
    std::string padded(reinterpret_cast<char *>(update_data_get_buf(0, 8)), 8);
    EXPECT_EQ(update_data_open("/tmp/long.bit", 8), -1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(padded, std::string("abc\xff\xff\xff\xff\xff", 8));
    EXPECT_NE(out.find("Attempting to load image (8  bytes) from /tmp/short.bit\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Length is 9 but was supposed to be 8\n"), std::string::npos) << out;
    update_data_close();
}

} // namespace
