// flashtool as a program on the simulated unit: what a person running it
// sees, and what the simulated devices hold afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sim_fixture.h"
#include "update_fixture.h"

namespace fs = std::filesystem;

namespace
{

// Expected usage text. FLASHTOOL stands for the program path, which the test substitutes before
// comparing.
const std::string kUsage = "usage: FLASHTOOL operation [options]\n"
                           "operations\n"
                           "  -b  update from a bundle file (Not currently working)\n"
                           " FPGA\n"
                           "  -f  file-name: Flash main FPGA bitstream\n"
                           "  -g  file-name: Flash golden FPGA bitstream\n"
                           "  -a  file-name: Set up whole SPI flash with bitfile\n"
                           "  -j  rewrite FPGA flash jump table\n"
                           "  -d  dump out FPGA registers.\n"
                           "  -h  hammer fpga test. Does nothing except exercise the I2C interface\n"
                           " MSP430\n"
                           "  -m  file-name: program main MSP430 image\n"
                           "  -n  file-name: program golden MSP430 image\n"
                           "  -o  dump out MSP430 registers\n"
                           "  -q  hammer msp430 test. Does nothing except exercise the I2C interface\n"
                           "options\n"
                           "  -r  reverse FPGA bits\n"
                           "  -s  upload one byte at a time\n"
                           "  -v  Verbose\n";

// Size of one FPGA image region, 2949120 bytes. The main image starts at 0x10000, and the golden
// image at 0x10000 + 0x2d0000 = 0x2e0000.
constexpr uint32_t kImageSize = 0x2d0000;

// A simulated unit in a directory of its own, and flashtool run on it.
class flashtool_test : public ::testing::Test
{
protected:
    std::string root() const { return dir_.path() + "/root"; }
    // Writes a file inside the simulated unit's root, at the path the unit itself would see.
    void put(const std::string &unit_path, const std::string &bytes) { write_host_file(root() + unit_path, bytes); }

    process_result flashtool(const std::vector<std::string> &args)
    {
        std::vector<std::string> argv = {KT9_FLASHTOOL_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        // The environment points the program at this test's root with the simulated clock on auto
        // and no display. The last argument is the time limit for the run.
        return run_process(argv, {"KT9_SIM_ROOT=" + root(), "KT9_SIM_CLOCK=auto", "KT9_SIM_HEADLESS=1"}, "", 240000);
    }

    // The FPGA's configuration flash as the simulator keeps it.
    std::string nor(uint32_t at, size_t len) const
    {
        std::string all = read_host_file(root() + "/.sim/fpga-flash.bin");
        // A flash file shorter than the range is extended with 0xff, so a missing or empty file
        // reads as erased flash.
        all.resize(std::max<size_t>(all.size(), at + len), '\xff');
        return all.substr(at, len);
    }
    // An FPGA without the flash bridge.
    void old_fpga() { put("/.sim/fpga.conf", "bridge 0\n"); }

    temp_dir dir_;
};

TEST_F(flashtool_test, UsageAndExitCodes)
{
    process_result none = flashtool({});
    EXPECT_EQ(none.status, 1);
    std::string usage = kUsage;
    // The placeholder "FLASHTOOL" is 9 characters long, so exactly that word is replaced by the
    // program path.
    usage.replace(usage.find("FLASHTOOL"), 9, KT9_FLASHTOOL_PATH);
    EXPECT_EQ(none.out, "bad usage: no operation specified\n" + usage);

    // An unknown short option, -f without its file, and a long option other than --help all exit 1
    // with the bad-option message.
    for (auto args : {std::vector<std::string>{"-x"}, {"-f"}, {"--verbose"}}) {
        process_result bad = flashtool(args);
        EXPECT_EQ(bad.status, 1) << args[0];
        EXPECT_EQ(bad.out, "bad usage: bad option\n" + usage) << args[0];
    }
    process_result help = flashtool({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, usage);
    // -r and -v are accepted and change nothing.
    process_result quiet = flashtool({"-r", "-v"});
    // rfind at position 0 works as a starts-with check. It shows the output begins with the
    // no-operation error, meaning -r and -v alone do not count as an operation.
    EXPECT_EQ(quiet.out.rfind("bad usage: no operation specified\n", 0), 0u);
}

// The first operation of the order -a, -d, -o, -j, -f/-g, -m/-n, -b runs;
// each file option keeps its own file.
TEST_F(flashtool_test, TheFirstOperationInPriorityOrderRuns)
{
    const std::string bitstream = seeded_bytes(3000, 5);
    put("/tmp/a.bit", bitstream);
    put("/tmp/fw.txt", "@4400\n31 40 00 24\nq\n");
    // Each operation's first line; -f through the flash bridge prints
    // nothing of its own.
    const char *const markers[] = {"Connected to FPGA.",          "Connected to MSP430.", "Erase block 0\n",
                                   "Failed to load MSP txt file", "MSP430 start done\n",  "Whole file is"};
    struct row {
        std::vector<std::string> args;
        const char *runs; // nullptr: none of the markers
    };
    // Each row pairs a winning operation with lower-ranked ones. -d beats -m, -o beats -j, -a
    // beats -d and -o, -f beats -m, and -m beats -b, whose bundle file does not exist.
    const row rows[] = {
        {{"-m", "/tmp/fw.txt", "-d"}, "Connected to FPGA."},
        {{"-j", "-o"}, "Connected to MSP430."},
        {{"-d", "-o", "-a", "/tmp/a.bit"}, "Erase block 0\n"},
        {{"-m", "/tmp/fw.txt", "-f", "/tmp/a.bit"}, nullptr},
        {{"-b", "/tmp/none.bin", "-m", "/tmp/fw.txt"}, "MSP430 start done\n"},
    };
    for (auto &r : rows) {
        SCOPED_TRACE(r.args[0] + " " + r.args[1]);
        process_result p = flashtool(r.args);
        EXPECT_EQ(p.status, 0) << p.out.substr(0, 2000);
        for (const char *marker : markers) {
            // Exactly one marker, the row's own, may appear. With nullptr, none may appear.
            const bool expected = r.runs && std::string(r.runs) == marker;
            EXPECT_EQ(p.out.find(marker) != std::string::npos, expected) << marker << "\n" << p.out.substr(0, 2000);
        }
    }
    // "-m fw.txt -f a.bit" put the bitstream, not the text, into the flash.
    EXPECT_EQ(nor(0x10000, bitstream.size()), bitstream);
}

TEST_F(flashtool_test, FpgaImagesThroughTheFlashBridge)
{
    const std::string bitstream = seeded_bytes(100000, 6);
    put("/tmp/main.bit", bitstream);
    put("/tmp/golden.bit", seeded_bytes(70000, 7));
    // An empty flash file reads as all 0xff through nor(), so every byte checked below was written
    // by this run.
    put("/.sim/fpga-flash.bin", ""); // an empty flash, not the factory's

    process_result f = flashtool({"-f", "/tmp/main.bit"});
    EXPECT_EQ(f.status, 0) << f.out;
    EXPECT_EQ(nor(0x10000, bitstream.size()), bitstream);
    // The rest of the main region after the bitstream stays 0xff. The image is padded, not
    // followed by stale bytes.
    EXPECT_EQ(nor(0x10000 + 100000, kImageSize - 100000), std::string(kImageSize - 100000, '\xff'));
    EXPECT_EQ(nor(0x7FFF00, 34), std::string(34, '\xff')) << "-f leaves the jump table alone";

    process_result g = flashtool({"-g", "/tmp/golden.bit"});
    EXPECT_EQ(g.status, 0) << g.out;
    // 0x2e0000 is the golden region, which starts right after the main region.
    EXPECT_EQ(nor(0x2e0000, 70000), seeded_bytes(70000, 7));
    EXPECT_EQ(nor(0x10000, bitstream.size()), bitstream) << "the main image stays";

    process_result j = flashtool({"-j"});
    EXPECT_EQ(j.status, 0) << j.out;
    EXPECT_EQ(nor(0x7FFF00, 34), kJumpTable);

    // -a: the first sector erased, the same file as main and golden image,
    // the jump table.
    put("/.sim/fpga-flash.bin", std::string(0x100, '\x11'));
    process_result a = flashtool({"-a", "/tmp/golden.bit"});
    EXPECT_EQ(a.status, 0) << a.out;
    // The whole output is these three lines, one per step of -a.
    EXPECT_EQ(a.out, "Erase block 0\nProgram main image\nProgram Golden image\n");
    EXPECT_EQ(nor(0, 0x10000), std::string(0x10000, '\xff'));
    EXPECT_EQ(nor(0x10000, kImageSize), seeded_bytes(70000, 7) + std::string(kImageSize - 70000, '\xff'));
    EXPECT_EQ(nor(0x2e0000, kImageSize), seeded_bytes(70000, 7) + std::string(kImageSize - 70000, '\xff'));
    EXPECT_EQ(nor(0x7FFF00, 34), kJumpTable);
}

TEST_F(flashtool_test, FpgaImagesUploadedThroughTheFpga)
{
    old_fpga();
    const std::string bitstream = seeded_bytes(5000, 8);
    put("/tmp/main.bit", bitstream);
    const std::string image = bitstream + std::string(kImageSize - bitstream.size(), '\xff');

    process_result f = flashtool({"-f", "/tmp/main.bit"});
    EXPECT_EQ(f.status, 0) << f.out.substr(0, 3000);
    // Without the bridge, the padded image of 2949120 bytes is sent from position 0 in 1024-byte
    // pieces.
    EXPECT_NE(f.out.find("FPGA start done\npos is 0, len is 2949120\nSend 1024 bytes from position 0\n"
                         "Send 1024 bytes from position 1024\n"),
              std::string::npos);
    EXPECT_NE(f.out.find("Sent 2949120 bytes of bitstream data\n"), std::string::npos);
    EXPECT_TRUE(nor(0x10000, kImageSize) == image) << "the FPGA programmed the padded image as its main image";

    process_result g = flashtool({"-g", "/tmp/main.bit"});
    EXPECT_EQ(g.status, 0);
    EXPECT_TRUE(nor(0x2e0000, kImageSize) == image);

    process_result j = flashtool({"-j"});
    EXPECT_EQ(j.status, 0) << j.out;
    EXPECT_EQ(nor(0x7FFF00, 34), kJumpTable);

    process_result a = flashtool({"-a", "/tmp/main.bit"});
    EXPECT_EQ(a.status, 1);
    // -a exits 1 on this path, with only this message.
    EXPECT_EQ(a.out, "This function only supported with new programming mechanism.\n");
}

// A bitstream longer than its region, an empty one and a name that is not
// a file are refused on both paths before anything is erased or sent.
TEST_F(flashtool_test, BadBitstreamsAreRefusedBeforeAnyErase)
{
    put("/tmp/big.bit", std::string(kImageSize + 1, '\x5a'));
    put("/tmp/empty.bit", "");
    std::filesystem::create_directories(dir_.path() + "/root/tmp/dir.bit");
    const struct {
        const char *file;
        const char *message;
    } files[] = {
        {"/tmp/big.bit", "Length is 2949121 but was supposed to be 2949120\n"},
        {"/tmp/empty.bit", "/tmp/empty.bit is empty\n"},
        {"/tmp/dir.bit", "/tmp/dir.bit is not a file\n"},
    };
    // 0x33 markers at the first sector, the main region and the golden region. Any erase or write
    // there would change them.
    const std::string marker(0x100, '\x33');
    for (bool bridge : {true, false}) {
        SCOPED_TRACE(bridge ? "flash bridge" : "upload");
        // old_fpga rewrites the simulator's configuration, so the second pass uses the upload
        // path.
        if (!bridge)
            old_fpga();
        std::string flash(0x2e0000 + marker.size(), '\xff');
        for (size_t at : {0x0, 0x10000, 0x2e0000})
            flash.replace(at, marker.size(), marker);
        put("/.sim/fpga-flash.bin", flash);
        // -a is skipped on the upload path, which refuses it for every file.
        for (auto option : {"-f", "-g", "-a"}) {
            if (!bridge && std::string(option) == "-a")
                continue;
            for (const auto &f : files) {
                SCOPED_TRACE(std::string(option) + " " + f.file);
                process_result p = flashtool({option, f.file});
                EXPECT_EQ(p.status, 1);
                EXPECT_NE(p.out.find(f.message), std::string::npos) << p.out;
                EXPECT_NE(p.out.find("Bad data file... aborting\n"), std::string::npos);
                EXPECT_EQ(p.out.find("FPGA start done"), std::string::npos) << "nothing sent";
                // All three markers must survive every refused run.
                EXPECT_EQ(nor(0, 0x100), marker);
                EXPECT_EQ(nor(0x10000, 0x100), marker);
                EXPECT_EQ(nor(0x2e0000, 0x100), marker);
            }
        }
    }
}

TEST_F(flashtool_test, Msp430ImagesFromTiTxtFiles)
{
    KT9_REQUIRE_TOOL(kSrecCatPath, "srecord");
    temp_dir work;
    const std::string text =
        srec_ti_txt(work.path(), {{0x4400, seeded_bytes(3000, 9)}, {0xFFFE, std::string("\x00\x44", 2)}});
    const std::string expect = srec_flat_image(work.path(), text, 0x4400, 0x10000);
    ASSERT_EQ(expect.size(), 0x10000u - 0x4400);
    put("/tmp/fw.txt", text);

    process_result m = flashtool({"-m", "/tmp/fw.txt"});
    EXPECT_EQ(m.status, 0) << m.out;
    // 17408 is 0x4400 and 65536 is 0x10000. The upload starts at the first address the file fills
    // and runs to the top of the 64 KiB space.
    EXPECT_NE(m.out.find("MSP430 start done\npos is 17408, len is 65536\nSend 1024 bytes from position 17408\n"),
              std::string::npos)
        << m.out;
    EXPECT_NE(m.out.find("Sent 65536 bytes of flash data\n"), std::string::npos);
    EXPECT_TRUE(read_host_file(root() + "/.sim/msp430/main-main.bin") == expect) << "bytes 0x4400-0xFFFF";

    process_result n = flashtool({"-n", "/tmp/fw.txt"});
    EXPECT_EQ(n.status, 0);
    // -n writes the same bytes into the golden image file.
    EXPECT_TRUE(read_host_file(root() + "/.sim/msp430/main-iv.bin") == expect) << "the golden image";

    // Nothing to send from 0x4400 on: refused before the upload erases the
    // micro.
    fs::remove(root() + "/.sim/msp430/main-main.bin");
    // Data only at 0x1000, below 0x4400, leaves nothing to send. flashtool exits 1 before starting
    // the micro, so no image file is created.
    put("/tmp/low.txt", "@1000\n31 40\nq\n");
    process_result low = flashtool({"-m", "/tmp/low.txt"});
    EXPECT_EQ(low.status, 1);
    EXPECT_EQ(low.out.find("MSP430 start done"), std::string::npos);
    EXPECT_FALSE(fs::exists(root() + "/.sim/msp430/main-main.bin"));

    // "3140" is not split into separate byte pairs, so the file fails to parse.
    put("/tmp/bad.txt", "@4400\n3140\nq\n");
    process_result bad = flashtool({"-m", "/tmp/bad.txt"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.out.find("Failed to load MSP txt file /tmp/bad.txt\n"), std::string::npos);
}

TEST_F(flashtool_test, RegisterDumps)
{
    process_result d = flashtool({"-d"});
    EXPECT_EQ(d.status, 0);
    // The dump starts with the connect line and register 0x00 and runs through register 0x7f.
    EXPECT_EQ(d.out.rfind("Connected to FPGA. Scanning registers\nreg 0x00, value is 0x", 0), 0u) << d.out;
    EXPECT_NE(d.out.find("reg 0x7f, value is 0x"), std::string::npos);
    EXPECT_NE(d.out.find("Done. Returning 0\n"), std::string::npos);

    process_result o = flashtool({"-o"});
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.out.find("Connected to MSP430. Scanning registers\n"), std::string::npos);
    EXPECT_NE(o.out.find("Done. Returning 0\n"), std::string::npos);
}

// -b runs the engine on a bundle; its exit status is the update's outcome,
// and the simulated unit keeps the result for the next program.
TEST_F(flashtool_test, BundleUpdateExitStatusFollowsTheOutcome)
{
    KT9_REQUIRE_TOOL(kDtcPath, "device-tree-compiler");
    KT9_REQUIRE_TOOL(kSrecCatPath, "srecord");
    temp_dir work;
    test_bundle bundle = make_test_bundle(work.path());
    std::string good = make_update_file(work.path(), bundle.payloads(), "good.bin");
    const std::string bad_text = "@4400\nzz\nq\n";
    // The msp430 payload is replaced with text holding "zz" as data, which fails while the update
    // runs.
    std::string bad = make_update_file(work.path(), with_payload(bundle.payloads(), "msp430", &bad_text), "bad.bin");
    ASSERT_FALSE(good.empty() || bad.empty());
    put("/tmp/good.bin", read_host_file(good));
    put("/tmp/bad.bin", read_host_file(bad));
    // An eight-byte "upgrade\n" flag followed by 0xff bytes, 0x100 bytes in all, placed in mtd3.
    const std::string flag = "upgrade\n" + std::string(0x100 - 8, '\xff');

    put("/.sim/mtd3.bin", flag);
    process_result failed = flashtool({"-b", "/tmp/bad.bin"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.out.find("Completed with result 1\n"), std::string::npos) << failed.out;
    // A failed update keeps the flag and creates no mtd1 file.
    EXPECT_EQ(read_host_file(root() + "/.sim/mtd3.bin").substr(0, 8), "upgrade\n");
    EXPECT_FALSE(fs::exists(root() + "/.sim/mtd1.bin")) << "nothing written";

    process_result done = flashtool({"-b", "/tmp/good.bin"});
    EXPECT_EQ(done.status, 0) << done.out.substr(done.out.size() > 3000 ? done.out.size() - 3000 : 0);
    const size_t last_progress = done.out.find("progress 99\n");
    EXPECT_NE(last_progress, std::string::npos);
    // Progress reaches 99 and the completion line comes after it. The program never prints 100.
    EXPECT_GT(done.out.find("Completed with result 0\n"), last_progress);
    EXPECT_EQ(done.out.find("progress 100"), std::string::npos);
    // A successful update leaves the flag's first byte as 0xff.
    EXPECT_EQ(read_host_file(root() + "/.sim/mtd3.bin")[0], '\xff') << "the flag is cleared";
    EXPECT_TRUE(read_host_file(root() + "/.sim/mtd1.bin").substr(0, bundle.uboot.size()) == bundle.uboot);
    EXPECT_TRUE(read_host_file(root() + "/.sim/mtd2.bin").substr(0, bundle.linux_blob.size()) == bundle.linux_blob);
    EXPECT_TRUE(read_host_file(root() + "/.sim/msp430/main-main.bin") == bundle.msp430_upload);

    process_result missing = flashtool({"-b", "/tmp/none.bin"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("Could not open bundle file /tmp/none.bin\n"), std::string::npos);
}

} // namespace
