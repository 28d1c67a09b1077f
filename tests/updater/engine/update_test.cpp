// The update engine on the simulated unit: bundles made by dtc and
// srec_cat, flashed into the simulated partitions, configuration flash and
// MSP430 boot loader.
#include "updater/engine/update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "brenmar/base/fdt_tiny.h"
#include "brenmar/devices/fpga.h"
#include "brenmar/devices/msp430.h"
#include "brenmar/devices/upgrade_flag.h"
#include "brenmar/unit/version.h"
#include "sim/models/sim_fpga.h"
#include "sim/models/sim_msp430.h"
#include "sim/models/sim_mtd.h"
#include "sim_fixture.h"
#include "update_fixture.h"

namespace
{

// Panel codes the simulated MSP430 reports; on kPanelOled the engine also uploads the OLED image,
// as the scenario table below expects.
constexpr uint8_t kPanelSb = 0x20;
constexpr uint8_t kPanelOled = 0x80;
const char kBundlePath[] = "/var/tmp/usb/kt9-test-update.bin";

// The engine's callbacks are plain functions, so they record into file-scope lists that run()
// clears before each update.
std::vector<int> progress_seen, completions_seen;
void on_progress(int percent) { progress_seen.push_back(percent); }
void on_complete(int result) { completions_seen.push_back(result); }

struct run_result {
    int init = 0;
    std::vector<int> progress, completions;
    std::string out;
    // The "percent S:E" of every subfile written, in order.
    std::vector<std::string> ranges;
};

// Everything a run could have changed.
struct flash_state {
    // One entry per partition mtd1 to mtd3, indexed n - 1.
    std::vector<uint32_t> erases[3];
    int writes[3] = {};
    uint64_t nor_generation = 0;
    int msp_uploads = 0;
    int flag = 0;
    // The defaulted comparison lets a failing case check that no counter moved at all.
    bool operator==(const flash_state &) const = default;
};

class update_test : public sim_test
{
protected:
    update_test() : sim_test(sim_clock::mode::real) {}

    void SetUp() override
    {
        KT9_REQUIRE_TOOL(kDtcPath, "device-tree-compiler");
        KT9_REQUIRE_TOOL(kSrecCatPath, "srecord");
        bundle_ = make_test_bundle(work_.path());
        // An empty part means the bundle tools failed.
        ASSERT_FALSE(bundle_.linux_blob.empty() || bundle_.msp430.empty() || bundle_.msp430_oled.empty());
        chip_ = sim_msp430_get(sim());
        nor_ = sim_spi_flash_get(sim());
        ASSERT_TRUE(chip_ && nor_);
        start_devices(kPanelSb);
        // Each test starts with the upgrade flag set; upgrade_flag_check then reads 1 until a
        // successful update clears it to 0.
        ASSERT_EQ(upgrade_flag_set(), 8);
    }

    void TearDown() override
    {
        stop_devices();
        // Resets the installation mode a scenario may have switched on.
        update_dm_installation(0);
    }

    // The MSP430's event thread waits in real time; the protocol sleeps then
    // pass at once on the auto-advancing clock.
    void start_devices(uint8_t panel)
    {
        sim().clock().set_mode(sim_clock::mode::real);
        chip_->set_panel(panel);
        ASSERT_EQ(msp430_init(), 0);
        sim().clock().set_mode(sim_clock::mode::auto_advance);
    }

    void stop_devices()
    {
        sim().clock().set_mode(sim_clock::mode::real);
        msp430_uninit();
        fpga_uninit();
        fpga_flash_close();
    }

    // Makes the update file from `payloads` (the standard bundle when
    // empty) and puts it on the simulated USB stick.
    void put_bundle(const std::vector<bundle_payload> &payloads)
    {
        // The folder only holds the built file until it is copied onto the unit.
        temp_dir dir;
        std::string file = make_update_file(dir.path(), payloads);
        ASSERT_FALSE(file.empty());
        write_unit_file(kBundlePath, read_host_file(file));
    }

    run_result run()
    {
        progress_seen.clear();
        completions_seen.clear();
        run_result r;
        // The engine reports through stdout; messages and ranges are parsed from this capture.
        testing::internal::CaptureStdout();
        r.init = init_update_from_file(kBundlePath, on_progress, on_complete);
        update_do();
        r.out = testing::internal::GetCapturedStdout();
        r.progress = progress_seen;
        r.completions = completions_seen;
        // Each ", percent " is followed by "S:E" up to the line's end: a line ending in ", percent
        // 10:50" adds "10:50".
        for (size_t at = 0; (at = r.out.find(", percent ", at)) != std::string::npos;) {
            at += 10;
            r.ranges.push_back(r.out.substr(at, r.out.find('\n', at) - at));
        }
        return r;
    }

    flash_state state()
    {
        flash_state s;
        for (int n = 1; n <= 3; ++n) {
            auto mtd = sim_mtd_get(sim(), n);
            s.erases[n - 1] = mtd->erases();
            s.writes[n - 1] = mtd->write_calls();
        }
        s.nor_generation = nor_->generation();
        s.msp_uploads = chip_->uploads_completed();
        s.flag = upgrade_flag_check();
        return s;
    }

    // The first `len` bytes of /dev/mtdN.
    std::string mtd(int n, size_t len)
    {
        return as_string(sim_mtd_get(sim(), n)->contents(0, static_cast<uint32_t>(len)));
    }
    std::string nor(uint32_t at, size_t len) { return as_string(nor_->read(at, len)); }

    temp_dir work_;
    test_bundle bundle_;
    std::shared_ptr<sim_msp430> chip_;
    std::shared_ptr<sim_spi_flash> nor_;
};

TEST_F(update_test, FlashesEveryPartOfTheBundle)
{
    put_bundle(bundle_.payloads());
    run_result r = run();
    EXPECT_EQ(r.init, 0);
    EXPECT_EQ(r.completions, std::vector<int>{0}) << r.out;

    EXPECT_TRUE(mtd(1, bundle_.uboot.size()) == bundle_.uboot) << "u-boot in mtd1";
    EXPECT_TRUE(mtd(2, bundle_.linux_blob.size()) == bundle_.linux_blob) << "Linux in mtd2";
    char version[64] = {};
    version_get_full_flashed_system(version, sizeof(version));
    EXPECT_STREQ(version, "2.3|abc");

    // The FPGA region spans 0x2d0000 bytes; past the image it must read as erased 0xff.
    std::string fpga_image = bundle_.fpga + std::string(0x2d0000 - bundle_.fpga.size(), '\xff');
    EXPECT_TRUE(nor(0x10000, 0x2d0000) == fpga_image) << "the padded FPGA image at 0x10000";
    // 34 bytes from 0x7FFF00: the 16 bytes of 0xff and the 18 of the jump table.
    EXPECT_EQ(nor(0x7FFF00, 34), kJumpTable);

    EXPECT_TRUE(as_string(chip_->uploaded_image("main", "main")) == bundle_.msp430_upload)
        << "the main MSP430 received image[0x4400, 0x10000)";
    EXPECT_TRUE(chip_->uploaded_image("oled", "main").empty()) << "no OLED image on another panel";

    EXPECT_EQ(upgrade_flag_check(), 0);
    // A successful update also runs the extras script through the shell.
    EXPECT_EQ(journal_starting("spawn"), std::vector<std::string>{"spawn /bin/sh -c /kt9/install-extras.sh"});

    // Progress rises, each value once, through the ends of every range to
    // 99, never 100.
    ASSERT_FALSE(r.progress.empty());
    EXPECT_TRUE(std::is_sorted(r.progress.begin(), r.progress.end()));
    // On a sorted list adjacent_find finds repeats, so none means each value came once.
    EXPECT_EQ(std::adjacent_find(r.progress.begin(), r.progress.end()), r.progress.end());
    for (int boundary : {10, 50, 80})
        EXPECT_NE(std::find(r.progress.begin(), r.progress.end(), boundary), r.progress.end()) << boundary;
    EXPECT_EQ(r.progress.back(), 99);
    EXPECT_EQ(r.out.find("Updated 100 %"), std::string::npos);

    // The same bundle again: every block already matches.
    ASSERT_EQ(upgrade_flag_set(), 8);
    // Counters before a second run of the same bundle, to show it erased and wrote nothing on mtd1
    // and mtd2 and left the configuration flash alone.
    flash_state before = state();
    r = run();
    EXPECT_EQ(r.completions, std::vector<int>{0});
    flash_state after = state();
    // Only mtd1 and mtd2 are compared.
    for (int n = 0; n < 2; ++n) {
        EXPECT_EQ(after.erases[n], before.erases[n]) << "mtd" << n + 1;
        EXPECT_EQ(after.writes[n], before.writes[n]) << "mtd" << n + 1;
    }
    EXPECT_EQ(after.nor_generation, before.nor_generation) << "the configuration flash was written";
    EXPECT_NE(r.out.find("mtd block at 0x00010000 matches"), std::string::npos);
    EXPECT_NE(r.out.find("FPGA block at 0x00020000 matches"), std::string::npos);
}

// Which subfile goes over which part of the progress, by bundle, panel and
// mode. One simulated unit: after the first run the flash already matches.
TEST_F(update_test, ProgressRangesFollowTheBundleThePanelAndTheMode)
{
    struct scenario {
        const char *what;
        bool uboot, oled_image, installation;
        uint8_t panel;
        std::vector<std::string> ranges;
    };
    // Without u-boot the first range starts at 0 and covers Linux; on an OLED panel 80:99 splits
    // into 80:90 and 90:99, and 80:90 is absent without the OLED image; in installation mode 50:99
    // is the last range and no MSP430 upload happens.
    const scenario scenarios[] = {
        {"with u-boot", true, true, false, kPanelSb, {"0:10", "10:50", "50:80", "80:99"}},
        {"without u-boot", false, true, false, kPanelSb, {"0:50", "50:80", "80:99"}},
        {"OLED panel", true, true, false, kPanelOled, {"0:10", "10:50", "50:80", "80:90", "90:99"}},
        {"OLED panel without its image", true, false, false, kPanelOled, {"0:10", "10:50", "50:80", "90:99"}},
        {"installation", true, true, true, kPanelSb, {"0:10", "10:50", "50:99"}},
    };
    for (auto &s : scenarios) {
        SCOPED_TRACE(s.what);
        auto payloads = bundle_.payloads();
        if (!s.uboot)
            payloads = with_payload(payloads, "uboot", nullptr);
        if (!s.oled_image)
            payloads = with_payload(payloads, "msp430_oled", nullptr);
        put_bundle(payloads);
        // Restarting the devices lets the simulated MSP430 report this scenario's panel.
        stop_devices();
        start_devices(s.panel);
        update_dm_installation(s.installation);
        // The chip counts uploads across scenarios, so the check uses the difference.
        const int uploads = chip_->uploads_completed();
        ASSERT_EQ(upgrade_flag_set(), 8);

        run_result r = run();
        EXPECT_EQ(r.completions, std::vector<int>{0}) << r.out;
        EXPECT_EQ(r.ranges, s.ranges);
        EXPECT_EQ(r.progress.back(), 99);
        EXPECT_EQ(upgrade_flag_check(), 0);
        // For example an OLED panel with its image expects 2 uploads, main and OLED, and
        // installation mode expects 0.
        const int expected_uploads = s.installation ? 0 : (s.panel == kPanelOled && s.oled_image ? 2 : 1);
        EXPECT_EQ(chip_->uploads_completed() - uploads, expected_uploads);
        if (s.panel == kPanelOled && s.oled_image) {
            EXPECT_TRUE(as_string(chip_->uploaded_image("oled", "main")) == bundle_.msp430_oled_upload);
        }
    }
}

// Little-endian update files are device trees too: read like big-endian
// ones.
std::string swapped_tree(const std::string &blob)
{
    // Reads a big-endian word of the untouched input, so tokens and lengths are taken before any
    // swapping.
    auto get = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(blob[at])) << 24 |
               static_cast<uint32_t>(static_cast<uint8_t>(blob[at + 1])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(blob[at + 2])) << 8 |
               static_cast<uint32_t>(static_cast<uint8_t>(blob[at + 3]));
    };
    std::string out = blob;
    auto swap_word = [&](size_t at) {
        std::reverse(out.begin() + static_cast<long>(at), out.begin() + static_cast<long>(at) + 4);
    };
    // The header is ten 32-bit words, 40 bytes, all swapped first.
    for (size_t w = 0; w < 10; ++w)
        swap_word(w * 4);
    // The structure block starts at the offset held in header word 2 (byte 8); each token word met
    // there is reversed.
    for (size_t pos = get(8); pos < blob.size();) {
        const uint32_t token = get(pos);
        swap_word(pos);
        if (token == FDT_BEGIN_NODE) {
            // A node name is NUL-terminated and padded to 4 bytes: "linux" takes 6 bytes, rounded
            // to 8, so the step is 4 + 8.
            pos += 4 + ((blob.find('\0', pos + 4) - (pos + 4) + 1 + 3) & ~size_t{3});
        } else if (token == FDT_PROP) {
            // The length and name-offset words are swapped, the value bytes kept; a 5-byte value
            // moves pos by 12 + 8.
            const uint32_t len = get(pos + 4);
            swap_word(pos + 4);
            swap_word(pos + 8);
            pos += 12 + ((len + 3) & ~uint32_t{3});
        } else if (token == FDT_END) {
            break;
        } else {
            // Tokens such as END_NODE and NOP carry no payload: one word.
            pos += 4;
        }
    }
    return out;
}

TEST_F(update_test, ReadsALittleEndianUpdateFile)
{
    put_bundle(bundle_.payloads());
    // The big-endian file's report is the reference.
    const std::string big = read_unit_file(kBundlePath);
    testing::internal::CaptureStdout();
    ASSERT_EQ(init_update_from_file(kBundlePath, nullptr, nullptr), 0);
    std::string big_out = testing::internal::GetCapturedStdout();
    write_unit_file(kBundlePath, swapped_tree(big));
    // Shows the swap really changed the file.
    ASSERT_NE(read_unit_file(kBundlePath), big);
    testing::internal::CaptureStdout();
    ASSERT_EQ(init_update_from_file(kBundlePath, nullptr, nullptr), 0);
    std::string little_out = testing::internal::GetCapturedStdout();
    // The same subfiles at the same places of the bundle.
    EXPECT_EQ(little_out, big_out);
    EXPECT_NE(little_out.find("subfile linux from "), std::string::npos);
}

// A bundle that fails any check changes nothing: no erase, no write, no
// upload, and the upgrade flag stays set.
TEST_F(update_test, ABadBundleWritesNothing)
{
    // A text that fails translation, as the expected message states.
    const std::string bad_text = "@4400\n31 4000 24\nq\n";
    // One byte more than mtd1's 524288 bytes.
    const std::string big_uboot = seeded_bytes(512 * 1024 + 1, 3);
    struct bad {
        const char *what;
        std::vector<bundle_payload> payloads;
        std::function<void(std::string &)> damage; // to the update file
        const char *message;
    };
    auto none = [](std::string &) {};
    // Writes v big-endian at `at`.
    auto put32 = [](std::string &b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
    };
    // Where the nested update_bundle tree starts within the update file.
    auto bundle_at = [](const std::string &file) {
        int off = 0, len = 0;
        fdt_find_node_property(file.data(), file.size(), "update_bundle", "data", &off, &len);
        return static_cast<size_t>(off);
    };
    const std::vector<bundle_payload> good = bundle_.payloads();
    std::vector<bad> cases = {
        {"a malformed msp430 text", with_payload(good, "msp430", &bad_text), none, "Failed to translate MSP buffer"},
        {"a malformed msp430_oled text", with_payload(good, "msp430_oled", &bad_text), none,
         "Failed to translate MSP buffer"},
        {"an oversized u-boot", with_payload(good, "uboot", &big_uboot), none,
         "subfile uboot of 524289 bytes does not fit /dev/mtd1 (524288 bytes)"},
        {"no msp430", with_payload(good, "msp430", nullptr), none, "At least one subfile missing"},
        {"no fpga", with_payload(good, "fpga", nullptr), none, "At least one subfile missing"},
        {"linux named linux@1", with_payload(with_payload(good, "linux", nullptr), "linux@1", &bundle_.linux_blob),
         none, "subfile linux not found"},
        {"no update_bundle", {}, [&](std::string &b) { b = bundle_.linux_blob; }, "Could not find bundle in FIT image"},
        {"a truncated file", good, [](std::string &b) { b.resize(b.size() * 7 / 10); }, "Could not find bundle"},
        {"a forged totalsize", good, [&](std::string &b) { put32(b, 4, static_cast<uint32_t>(b.size() + 4096)); },
         "Could not find bundle"},
        {"a half little-endian file", good,
         [&](std::string &b) {
             // Reverses only the ten header words, leaving the structure block big-endian.
             for (size_t w = 0; w < 40; w += 4)
                 std::reverse(b.begin() + static_cast<long>(w), b.begin() + static_cast<long>(w) + 4);
         },
         "Could not find bundle"},
        {"a subfile reaching outside the bundle", good,
         [&](std::string &b) {
             // The bundle's first subfile, "uboot": its length now runs past
             // the bundle's end into the rest of the file.
             const size_t bundle = bundle_at(b);
             int off = 0, len = 0;
             fdt_find_node_property(b.data() + bundle, b.size() - bundle, "uboot", "data", &off, &len);
             // A property's length word sits 8 bytes before its value; the new length runs from
             // the value's start to 4 bytes short of the file's end.
             put32(b, bundle + static_cast<size_t>(off) - 8, static_cast<uint32_t>(b.size() - bundle - off - 4));
         },
         "Bundle in FIT image is damaged"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        // An empty payload list is built as the good bundle; the damage step then replaces the
        // whole file.
        std::string file = make_update_file(dir.path(), c.payloads.empty() ? good : c.payloads);
        ASSERT_FALSE(file.empty());
        std::string bytes = read_host_file(file);
        c.damage(bytes);
        write_unit_file(kBundlePath, bytes);
        flash_state before = state();
        // Every case starts with the flag set.
        ASSERT_EQ(before.flag, 1);
        run_result r = run();
        EXPECT_EQ(r.completions, std::vector<int>{1});
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        EXPECT_TRUE(state() == before) << "something was erased, written or uploaded";
        EXPECT_TRUE(r.ranges.empty());
    }
}

// A stick that is not FAT can hold anything under the bundle's name: a link
// to a whole bundle elsewhere, a FIFO whose open would wait for a writer
// that never comes, a folder. Each fails at the open and writes nothing.
TEST_F(update_test, ABundleNameThatIsNotAnOrdinaryFileFailsAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(put_bundle({}));
    const std::string elsewhere = host("/var/tmp/usb/elsewhere.bin");
    // The real bundle moves aside so the link below has a target.
    std::filesystem::rename(host(kBundlePath), elsewhere);
    const flash_state before = state();
    for (const char *kind : {"link", "fifo", "folder"}) {
        SCOPED_TRACE(kind);
        std::filesystem::remove(host(kBundlePath));
        // Only the fifo case makes a guard; it is dropped at the end of each pass.
        std::optional<fifo_guard> fifo;
        if (kind == std::string("link")) {
            // A relative link, resolved in the same folder as the bundle name.
            std::filesystem::create_symlink("elsewhere.bin", host(kBundlePath));
        } else if (kind == std::string("fifo")) {
            fifo.emplace(host(kBundlePath));
            ASSERT_TRUE(fifo->made());
        } else {
            std::filesystem::create_directory(host(kBundlePath));
        }
        run_result r = run();
        EXPECT_FALSE(fifo && fifo->released()) << "the reader waited for a writer";
        EXPECT_EQ(r.init, -1);
        EXPECT_EQ(r.completions, std::vector<int>{1});
        EXPECT_NE(r.out.find(std::string("Could not open bundle file ") + kBundlePath + "\n"), std::string::npos)
            << r.out;
        EXPECT_TRUE(state() == before) << "something was erased, written or uploaded";
    }
}

// Failures while writing: the outcome is a failure and the flag stays set,
// so the unit comes back to the updater.
TEST_F(update_test, AFailureWhileWritingKeepsTheFlag)
{
    put_bundle(bundle_.payloads());
    struct fault {
        const char *what;
        std::function<void()> set, clear;
        const char *message;
    };
    auto mtd1 = sim_mtd_get(sim(), 1);
    auto mtd2 = sim_mtd_get(sim(), 2);
    const fault faults[] = {
        {"an erase that fails", [&] { mtd1->set_fail_erase(true); }, [&] { mtd1->set_fail_erase(false); },
         "Erase failed"},
        {"a Linux block the flash does not take", [&] { mtd2->drop_writes(-1); }, [&] { mtd2->drop_writes(0); },
         "mtd block at 0x00000000 still differs after 3 writes"},
        {"an FPGA block the flash does not take", [&] { nor_->drop_programs(-1); }, [&] { nor_->drop_programs(0); },
         "FPGA block at 0x00010000 still differs after 3 writes"},
        {"a failing install script", [&] { sim().set_program("sh", {.exit_status = 3}); },
         [&] { sim().set_program("sh", {}); }, "/kt9/install-extras.sh failed with status 3"},
    };
    for (auto &f : faults) {
        SCOPED_TRACE(f.what);
        ASSERT_EQ(upgrade_flag_set(), 8);
        // Each fault is set only around its run and cleared at once, so later cases and the final
        // success check meet healthy devices.
        f.set();
        run_result r = run();
        f.clear();
        EXPECT_EQ(r.completions, std::vector<int>{1});
        EXPECT_NE(r.out.find(f.message), std::string::npos) << r.out;
        EXPECT_EQ(upgrade_flag_check(), 1);
    }
    // A block that is lost once is erased and written again, and the update
    // succeeds. (A new Linux image: the old one already matches.)
    const std::string other_linux = seeded_bytes(70000, 99);
    put_bundle(with_payload(bundle_.payloads(), "linux", &other_linux));
    ASSERT_EQ(upgrade_flag_set(), 8);
    // 70000 bytes span blocks 0 and 0x10000; block 0 loses its first write and is erased again.
    const size_t erases = mtd2->erases().size();
    mtd2->drop_writes(1);
    run_result r = run();
    EXPECT_EQ(r.completions, std::vector<int>{0});
    EXPECT_TRUE(mtd(2, other_linux.size()) == other_linux);
    EXPECT_EQ(mtd2->erases().size() - erases, 3u) << "block 0 twice, block 0x10000 once";
    EXPECT_EQ(upgrade_flag_check(), 0);
}

// Random damage to a valid update file: the reader and the checks before
// the first erase never read outside the file (the sanitizer build runs
// this too). The partitions are out of reach, so nothing is ever written.
TEST_F(update_test, SurvivesRandomDamageToTheFile)
{
    temp_dir dir;
    // Scale 0 keeps the file a few hundred bytes, so 400 rounds stay quick.
    test_bundle small = make_test_bundle(dir.path(), 0);
    std::string file = make_update_file(dir.path(), small.payloads());
    ASSERT_FALSE(file.empty());
    const std::string valid = read_host_file(file);
    // With mtd1 and mtd2 absent no run can write, whatever the damage.
    sim_mtd_get(sim(), 1)->set_present(false);
    sim_mtd_get(sim(), 2)->set_present(false);
    // Values chosen for lengths and offsets: zero, small, sign edges, wrap-around and the file's
    // true size.
    const uint32_t interesting[] = {
        0, 1, 3, 4, 0x7fffffff, 0x80000000, 0xfffffffc, 0xffffffff, static_cast<uint32_t>(valid.size())};

    // A fixed seed applies the same damage on every run.
    std::mt19937 gen(2024);
    int read_whole = 0;
    for (int round = 0; round < 400; ++round) {
        std::string bytes = valid;
        const int edits = 1 + static_cast<int>(gen() % 4);
        for (int e = 0; e < edits; ++e) {
            // Edits land on word boundaries, where tokens, lengths and offsets sit.
            const size_t at = (gen() % (bytes.size() / 4)) * 4;
            switch (gen() % 4) {
            // Flips one bit in one of the word's four bytes.
            case 0: bytes[at + gen() % 4] ^= static_cast<char>(1u << (gen() % 8)); break;
            case 1: {
                const uint32_t v = interesting[gen() % (sizeof(interesting) / sizeof(interesting[0]))];
                for (int i = 0; i < 4; ++i)
                    bytes[at + static_cast<size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
                break;
            }
            // Cuts the file to the chosen word plus 0 to 3 bytes.
            case 2: bytes.resize(at + gen() % 4); break;
            // Inserts a zero word, shifting everything after it.
            default: bytes.insert(at, 4, '\0'); break;
            }
            // Below 8 bytes no further edit is made.
            if (bytes.size() < 8)
                break;
        }
        write_unit_file(kBundlePath, bytes);
        run_result r = run();
        // Every damaged file must fail with completion 1 and no range written.
        ASSERT_EQ(r.completions, std::vector<int>{1}) << "round " << round;
        ASSERT_TRUE(r.ranges.empty()) << "round " << round;
        // Counts the files the reader still accepted, so the later checks were reached.
        read_whole += r.init == 0;
    }
    // The damage must leave some files readable, or the checks behind the
    // reader were never reached.
    EXPECT_GT(read_whole, 20);
}

} // namespace
