/*
 * Runs the FPGA flash fixer against simulated hardware: an SPI bridge reached over I2C, the SPI
 * flash behind it holding a main and a golden image, and unit files for the expected CRC and the
 * copied CRC. The fixture first closes any earlier bridge handle and then fetches the three
 * models. By default it erases the flash, and each test installs the images and expected CRC it
 * needs. run_fixer starts one run, waits for its done line in the captured log and stops it.
 * Checks read that log and the bridge's command record, split into reads and flash changes. The
 * stop tests use a manual clock and call fpga_fixer_stop from a second thread while the test
 * thread moves time.
 */
#include "app/devices/fpga_fixer.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>
#include <zlib.h>

#include "brenmar/devices/fpga.h"
#include "sim/models/sim_fpga.h"
#include "sim/models/sim_i2c.h"
#include "sim_fixture.h"

namespace
{

using bytes = std::vector<uint8_t>;

constexpr uint32_t kMain = FPGA_FIXER_MAIN_IMAGE;
constexpr uint32_t kGolden = FPGA_FIXER_GOLDEN_IMAGE;
// Block size of the per-block compare and repair: a 64 KiB sector, rewritten as 256 page programs
// of 256 bytes in the repair test.
constexpr uint32_t kBlock = 0x10000;

// Deterministic filler: the seed is scrambled by multiplying it by 2654435761, then each byte is
// the top byte of a 32-bit linear congruential step, whose high bits vary far more than its low
// ones. Equal seeds give equal images, so two calls of image(3) yield identical copies.
bytes image(uint32_t seed)
{
    bytes data(FPGA_FIXER_IMAGE_SIZE);
    uint32_t x = seed * 2654435761u + 1;
    for (auto &b : data) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return data;
}

uint32_t crc_of(const bytes &data)
{
    // zlib's CRC-32 over the whole buffer from an initial 0, the value written to the expected CRC
    // file and printed in the fixer's logs.
    return static_cast<uint32_t>(crc32(0L, data.data(), static_cast<uInt>(data.size())));
}

// Lower-case hex with no leading zeros and no 0x, so 0x00abcdef becomes "abcdef"; checks against
// the log's %08x output must pad it back to eight digits.
std::string hex(uint32_t value)
{
    char text[16];
    snprintf(text, sizeof(text), "%x", value);
    return text;
}

class fpga_fixer_test : public sim_test
{
protected:
    // On the default auto-advancing clock the fixer's own waits, such as its 20-second start
    // delay, move time; the stop tests pass manual instead.
    explicit fpga_fixer_test(sim_clock::mode mode = sim_clock::mode::auto_advance) : sim_test(mode) {}

    // Runs after all constructors, so a subclass that clears empty_flash_ in its constructor keeps
    // the flash as the simulator made it.
    void SetUp() override
    {
        // The bridge handle of an earlier simulator is of no use here.
        fpga_flash_close();
        bus_ = sim_i2c_get_adapter(sim());
        bridge_ = sim_spi_bridge_get(sim());
        flash_ = sim_spi_flash_get(sim());
        ASSERT_TRUE(bus_ && bridge_ && flash_);
        if (empty_flash_)
            flash_->erase_all(); // each test installs the images it needs
        std::filesystem::create_directories(host("/media/flash"));
    }
    void TearDown() override
    {
        // The run is stopped before the bridge handle is closed, so no run is left using a handle
        // the close drops.
        fpga_fixer_stop();
        fpga_flash_close();
    }

    // Both images in the flash, and the installed firmware's CRC.
    void install(const bytes &main, const bytes &golden, uint32_t expected)
    {
        // Main at kMain and golden at kGolden, with the expected CRC as lower-case hex and a line
        // end.
        flash_->store(kMain, main);
        flash_->store(kGolden, golden);
        write_unit_file(FPGA_FIXER_EXPECTED_CRC_FILE, hex(expected) + "\n");
    }

    bool wait_for_log(const std::string &text)
    {
        // Polls the captured log; the bound of 120000 has to cover a whole run, start delay
        // included.
        return eventually([&] { return log_.has(text); }, 120000);
    }

    // One run of the fixer to its end.
    void run_fixer()
    {
        // The log and the bridge's command record are cleared so later checks see only this run.
        log_.clear();
        bridge_->clear_commands();
        ASSERT_EQ(fpga_fixer_start(), 0);
        ASSERT_TRUE(wait_for_log("fpga_fixer: done\n"));
        // Stops the finished run so that a second call in the same test starts a fresh one.
        fpga_fixer_stop();
    }

    // The bridge commands that change the flash.
    std::vector<std::string> flash_changes() const
    {
        // Everything not starting with "read", for example "wren", "erase 7f0000" or "program
        // 7fff00 34".
        std::vector<std::string> out;
        for (auto &c : bridge_->commands())
            if (c.rfind("read", 0) != 0)
                out.push_back(c);
        return out;
    }
    // Whether any read reached `addr` or beyond.
    bool read_from(uint32_t addr) const
    {
        // Parses the hex address after "read". read_from(0) asks whether any read happened at all;
        // read_from(kBlock) asks about reads past the first block, where the logs place the main
        // image at 00010000.
        for (auto &c : bridge_->commands()) {
            unsigned at = 0;
            if (sscanf(c.c_str(), "read %x", &at) == 1 && at >= addr)
                return true;
        }
        return false;
    }
    // The copied CRC file appears only once the images are confirmed good or repaired.
    bool crc_recorded() const { return std::filesystem::exists(host(FPGA_FIXER_COPIED_CRC_FILE)); }
    // Cleared by fpga_fixer_fresh_unit_test to keep the flash contents the simulator starts with.
    bool empty_flash_ = true;
    // Counts log lines that begin with prefix, to show how many copy and compare lines one run
    // produced.
    int log_count_prefix(const std::string &prefix) const
    {
        int n = 0;
        for (auto &line : log_.lines())
            n += line.rfind(prefix, 0) == 0;
        return n;
    }

    std::shared_ptr<sim_i2c_adapter> bus_;
    std::shared_ptr<sim_spi_bridge> bridge_;
    std::shared_ptr<sim_spi_flash> flash_;
};

TEST_F(fpga_fixer_test, EqualCrcFilesMeanTheFlashIsNotRead)
{
    const struct {
        const char *expected;
        const char *copied;
    } cases[] = {{"1234abcd\n", "1234abcd"}, {"0x1234ABCD", "1234abcd\n"}};
    // Both CRC files compare equal despite a 0x prefix, letter case and a line end, so
    // "0x1234ABCD" matches "1234abcd\n". The run ends without reading the flash and leaves the
    // copied file's text exactly as it was.
    for (auto &c : cases) {
        write_unit_file(FPGA_FIXER_EXPECTED_CRC_FILE, c.expected);
        write_unit_file(FPGA_FIXER_COPIED_CRC_FILE, c.copied);
        run_fixer();
        EXPECT_TRUE(log_.has("fpga-fixer: crc is 1234abcd\n"));
        EXPECT_TRUE(log_.has("fpga-fixer: already fixed\n")) << c.expected;
        // Nothing but the status read that finds the bridge.
        EXPECT_TRUE(bridge_->commands().empty()) << c.expected;
        EXPECT_EQ(bridge_->status_reads(), 1);
        EXPECT_EQ(read_unit_file(FPGA_FIXER_COPIED_CRC_FILE), c.copied);
    }
}

TEST_F(fpga_fixer_test, ACrcFileReadsAsOnTheUnit)
{
    // The unit's unsigned long has 32 bits: text beyond them is the
    // largest value, which matches no image, on this machine too.
    const struct {
        const char *text;
        uint32_t crc;
    } cases[] = {
        {"a2348d95\n", 0xa2348d95}, {"0xA2348D95", 0xa2348d95}, {" \t00000001", 0x00000001},
        {"1a2348d95", 0xffffffff},  {"100000000", 0xffffffff},  {"-1", 0xffffffff},
        {"-a2348d95", 0x5dcb726b},  {"-1a2348d95", 0xffffffff}, {"ffffffff", 0xffffffff},
    };
    // Overflow gives 0xffffffff, and a minus sign negates modulo 2^32: -a2348d95 becomes
    // 0x100000000 - 0xa2348d95 = 0x5dcb726b, while -1a2348d95 overflows first and stays
    // 0xffffffff. Leading blanks and tabs are skipped.
    for (auto &c : cases) {
        write_unit_file(FPGA_FIXER_EXPECTED_CRC_FILE, c.text);
        uint32_t crc = 0;
        ASSERT_EQ(get_crc_from_file(FPGA_FIXER_EXPECTED_CRC_FILE, &crc), 0) << c.text;
        EXPECT_EQ(crc, c.crc) << c.text;
    }
}

TEST_F(fpga_fixer_test, GoodImagesAreRecordedOnceWithTheJumpTable)
{
    const bytes good = image(1);
    install(good, good, crc_of(good));
    // A copied CRC different from the expected one makes the fixer check the images.
    write_unit_file(FPGA_FIXER_COPIED_CRC_FILE, "deadbeef"); // an earlier FPGA version
    run_fixer();
    EXPECT_LT(log_.index_of("fpga-fixer: sleeping for 20 seconds\n"), log_.index_of("fpga-fixer: starting...\n"));
    // hex drops leading zeros, so the CRC is padded back to eight digits to match the log.
    EXPECT_TRUE(log_.has("fpga-fixer: good crc at 00010000, crc is " + std::string(8 - hex(crc_of(good)).size(), '0') +
                         hex(crc_of(good)) + "\n"));
    EXPECT_TRUE(log_.has("fpga-fixer: both fpga main and golden ok, no copy needed\n"));
    // Only the jump table, which an empty flash lacks.
    EXPECT_EQ(flash_changes(), (std::vector<std::string>{"wren", "erase 7f0000", "wren", "program 7fff00 34"}));
    // Spot checks of bytes the jump table puts in place.
    EXPECT_EQ(flash_->read(FPGA_FLASH_JUMP_ADDR, 2), (bytes{0xff, 0xff}));
    EXPECT_EQ(flash_->read(FPGA_FLASH_JUMP_ADDR + 16, 3), (bytes{0xbd, 0xb3, 0xc4}));
    EXPECT_EQ(read_unit_file(FPGA_FIXER_COPIED_CRC_FILE), hex(crc_of(good)));
    // The record has to be flushed to storage, not merely written.
    EXPECT_TRUE(sim().durable(FPGA_FIXER_COPIED_CRC_FILE)) << "a power cut would lose the record";

    // The next start finds the version checked.
    run_fixer();
    EXPECT_TRUE(log_.has("fpga-fixer: already fixed\n"));
    EXPECT_FALSE(read_from(0));
}

// A fresh simulator root is a unit as it leaves the factory: the checksum
// the firmware installs is that of both images in the flash, which holds
// its jump table, so the fixer only records the check.
class fpga_fixer_fresh_unit_test : public fpga_fixer_test
{
protected:
    fpga_fixer_fresh_unit_test() { empty_flash_ = false; }
};

TEST_F(fpga_fixer_fresh_unit_test, FindsBothImagesGoodAndChangesNothing)
{
    // The installed file is eight hex digits and a line end; the logs carry the CRC as those eight
    // digits.
    const std::string expected = read_unit_file(FPGA_FIXER_EXPECTED_CRC_FILE);
    ASSERT_EQ(expected.size(), 9u) << expected;
    run_fixer();
    EXPECT_TRUE(log_.has("fpga-fixer: good crc at 00010000, crc is " + expected.substr(0, 8) + "\n"));
    // The golden image is at 002e0000, as this line shows.
    EXPECT_TRUE(log_.has("fpga-fixer: good crc at 002e0000, crc is " + expected.substr(0, 8) + "\n"));
    EXPECT_TRUE(log_.has("fpga-fixer: both fpga main and golden ok, no copy needed\n"));
    // Nothing is written: the starting flash already holds the jump table.
    EXPECT_TRUE(flash_changes().empty());
    EXPECT_TRUE(crc_recorded());
}

TEST_F(fpga_fixer_test, OneBadBlockIsRepairedFromTheGoodImageAlone)
{
    const struct {
        const char *name;
        uint32_t bad, good;
        const char *decision;
    } cases[] = {
        {"golden", kGolden, kMain, "fpga-fixer: copy fpga main to golden\n"},
        {"main", kMain, kGolden, "fpga-fixer: copy fpga golden to main\n"},
    };
    const bytes good = image(2);
    bytes damaged = good;
    const uint32_t bad_block = 7;
    // One bit flipped at 7 * 0x10000 + 0x1234 = 0x71234, inside block 7 of the damaged image.
    damaged[bad_block * kBlock + 0x1234] ^= 0x10;
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the record on each pass stops the second case from ending as already fixed.
        std::filesystem::remove(host(FPGA_FIXER_COPIED_CRC_FILE));
        flash_->store(c.good, good);
        flash_->store(c.bad, damaged);
        write_unit_file(FPGA_FIXER_EXPECTED_CRC_FILE, hex(crc_of(good)));
        run_fixer();

        char text[80];
        snprintf(text, sizeof(text), "fpga-fixer: image at %08x has crc %08x, expected %08x\n", c.bad, crc_of(damaged),
                 crc_of(good));
        EXPECT_TRUE(log_.has(text));
        EXPECT_TRUE(log_.has(c.decision));
        // Only block 7 is copied, from the good image's block to the same block of the damaged
        // one; in the golden case that is kMain + 0x70000 to kGolden + 0x70000.
        snprintf(text, sizeof(text), "fpga-fixer: copy block %08x to %08x\n", c.good + bad_block * kBlock,
                 c.bad + bad_block * kBlock);
        EXPECT_TRUE(log_.has(text));
        EXPECT_EQ(log_count_prefix("fpga-fixer: copy block "), 1);
        EXPECT_EQ(log_count_prefix("fpga-fixer: blocks "), 44);
        snprintf(text, sizeof(text), "fpga-fixer: blocks %08x and %08x match\n", c.good, c.bad);
        EXPECT_TRUE(log_.has(text));

        // One sector erased and programmed in the repaired image; the rest
        // is the jump table (written on the first pass only).
        char erase[32];
        snprintf(erase, sizeof(erase), "erase %06x", c.bad + bad_block * kBlock);
        int programs = 0;
        std::vector<std::string> erases;
        for (auto &cmd : flash_changes()) {
            unsigned at = 0;
            // Every page program outside the jump table must land in the repaired block, and there
            // must be kBlock / 256 = 256 of them, so the whole block is rewritten.
            if (sscanf(cmd.c_str(), "program %x", &at) == 1 && at != FPGA_FLASH_JUMP_ADDR) {
                EXPECT_EQ(at - at % kBlock, c.bad + bad_block * kBlock) << cmd;
                ++programs;
            }
            // The jump table's sector erase at 7f0000 is excluded, which leaves only the repaired
            // block's erase.
            if (cmd.rfind("erase", 0) == 0 && cmd != "erase 7f0000")
                erases.push_back(cmd);
        }
        EXPECT_EQ(erases, std::vector<std::string>{erase});
        EXPECT_EQ(programs, static_cast<int>(kBlock / 256));
        // The repaired image equals the good one byte for byte, and the fixer checks it again
        // before writing the record.
        EXPECT_EQ(flash_->read(c.bad, FPGA_FIXER_IMAGE_SIZE), good);
        snprintf(text, sizeof(text), "fpga-fixer: good crc at %08x, crc is %08x\n", c.bad, crc_of(good));
        EXPECT_TRUE(log_.has(text)) << "checked again after the copy";
        EXPECT_EQ(read_unit_file(FPGA_FIXER_COPIED_CRC_FILE), hex(crc_of(good)));
    }
}

TEST_F(fpga_fixer_test, BothImagesBadWritesNothingAndRecordsNothing)
{
    // Both images start equal from seed 3. Flipping the first byte of main and the last byte of
    // golden leaves neither matching the expected CRC, so no good source exists.
    bytes main = image(3), golden = image(3);
    const uint32_t expected = crc_of(main);
    main[0] ^= 1;
    golden[FPGA_FIXER_IMAGE_SIZE - 1] ^= 1;
    install(main, golden, expected);
    run_fixer();
    EXPECT_TRUE(log_.has("fpga-fixer: both fpga and golden broken, no copy attempted\n"));
    EXPECT_TRUE(flash_changes().empty());
    EXPECT_FALSE(crc_recorded());
    // Both images are left exactly as damaged.
    EXPECT_EQ(flash_->read(kMain, FPGA_FIXER_IMAGE_SIZE), main);
    EXPECT_EQ(flash_->read(kGolden, FPGA_FIXER_IMAGE_SIZE), golden);
}

// Conditions that end the fixer before it looks at the images.
TEST_F(fpga_fixer_test, EarlyEndsReadNoImageAndWriteNothing)
{
    const bytes good = image(4);
    const struct {
        const char *name;
        std::function<void()> setup;
        std::vector<std::string> messages;
        bool sleeps;
    } cases[] = {
        {"no bridge",
         [&] { bus_->set_absent(0x60, true); },
         {"fpga-flash: new fpga programming mechanism not supported\n",
          "fpga-fixer: fixer not supported by this fpga\n"},
         false},
        {"no expected crc",
         [&] { std::filesystem::remove(host(FPGA_FIXER_EXPECTED_CRC_FILE)); },
         {"fpga-fixer: could not get expected fpga crc\n"},
         true},
        {"empty expected crc",
         [&] { write_unit_file(FPGA_FIXER_EXPECTED_CRC_FILE, ""); },
         {"fpga-fixer: could not get expected fpga crc\n"},
         true},
        {"first block not erased",
         [&] { flash_->store(0x123, bytes{0x7f}); },
         {"fpga-fixer: fpga data at 0x00000123 not 0xff\n", "fpga-fixer: first block fails empty test\n"},
         true},
        {"first block unreadable",
         [&] { bus_->fail_reads_of(0x60, 0x03); },
         {"fpga-fixer: first block fails empty test\n"},
         true},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Faults and a bridge marked absent by the previous case are reset before each case.
        bus_->clear_faults();
        bus_->set_absent(0x60, false);
        install(good, image(5), crc_of(good));
        // An erased first block, so the empty test passes unless the case breaks it. The golden
        // image from another seed does not matter, since no case reaches the images.
        flash_->store(0, bytes(kBlock, 0xff));
        c.setup();
        run_fixer();
        for (auto &m : c.messages)
            EXPECT_TRUE(log_.has(m)) << m;
        // Only a missing bridge ends the run before the 20-second delay; every other case sleeps
        // first.
        EXPECT_EQ(log_.has("fpga-fixer: sleeping for 20 seconds\n"), c.sleeps);
        // No read past the first block, so neither image was looked at.
        EXPECT_FALSE(read_from(kBlock)) << "no image read";
        EXPECT_TRUE(flash_changes().empty());
        EXPECT_FALSE(crc_recorded());
    }
}

// On the manual clock the fixer is stopped at chosen points of its run.
class fpga_fixer_stop_test : public fpga_fixer_test
{
protected:
    fpga_fixer_stop_test() : fpga_fixer_test(sim_clock::mode::manual) {}

    // Lets time pass in steps shorter than the fixer's pause between two
    // chunks, until `done` holds. A run that never gets there ends once its
    // own start delay and every chunk are long over.
    void drive_until(const std::function<bool()> &done)
    {
        for (int step = 0; !done(); ++step) {
            // 10000 steps of 40 ms bound the drive at 400 s of simulated time.
            ASSERT_LT(step, 10000) << "the fixer no longer moves";
            run_clock_ms(40);
        }
    }
    // fpga_fixer_stop from another thread while the clock is driven.
    void stop_while_driving()
    {
        std::atomic<bool> stopped{false};
        // fpga_fixer_stop returns only once the run ends, and the run moves only as this thread
        // advances the manual clock. The stop is therefore called from a second thread and joined
        // afterwards.
        std::thread stopper([&] {
            fpga_fixer_stop();
            stopped = true;
        });
        drive_until([&] { return stopped.load(); });
        stopper.join();
    }
};

TEST_F(fpga_fixer_stop_test, StopDuringTheStartDelayEndsPromptly)
{
    const bytes good = image(6);
    install(good, good, crc_of(good));
    // Started directly rather than through run_fixer, so the run can be stopped in the middle of
    // its delay.
    ASSERT_EQ(fpga_fixer_start(), 0);
    ASSERT_TRUE(wait_for_log("fpga-fixer: sleeping for 20 seconds\n"));
    stop_while_driving();
    EXPECT_TRUE(log_.has("fpga_fixer: done\n"));
    EXPECT_FALSE(log_.has("fpga-fixer: starting...\n")) << "the delay was not waited out";
    EXPECT_TRUE(bridge_->commands().empty());
}

TEST_F(fpga_fixer_stop_test, StopDuringTheCrcReadRecordsNothing)
{
    bytes main = image(7);
    const bytes golden = main;
    const uint32_t expected = crc_of(main);
    // Bit flip in block 5 of main, damage the golden copy could repair if the run went on.
    main[5 * kBlock] ^= 0x80; // would be repaired from the golden image
    install(main, golden, expected);
    ASSERT_EQ(fpga_fixer_start(), 0);
    // Into the main image's CRC: past its third chunk.
    drive_until([&] { return bridge_->commands().size() > 1 + 256 + 3 * 256; });
    stop_while_driving();

    // A stop in the middle of the check leaves the main image unchecked. The run then skips the
    // golden image, any copy and the both-broken verdict, and nothing is written or recorded.
    EXPECT_TRUE(log_.has("fpga-fixer: image at 00010000 not checked\n"));
    EXPECT_TRUE(log_.has("fpga_fixer: done\n"));
    EXPECT_FALSE(read_from(kGolden)) << "the golden image is not read once stopped";
    EXPECT_EQ(log_count_prefix("fpga-fixer: copy"), 0);
    EXPECT_FALSE(log_.has("fpga-fixer: both fpga and golden broken, no copy attempted\n"));
    EXPECT_TRUE(flash_changes().empty());
    EXPECT_FALSE(crc_recorded());
}

} // namespace
