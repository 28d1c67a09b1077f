// The firmware-update action on bundles built with dtc: where it looks,
// which upgrades it allows, the dialogs it shows, damaged bundles, and the
// upgrade request with its reboot.
#include "app/controls/upgrade_ui.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ui/confirm_ctrl.h"
#include "brenmar/devices/upgrade_flag.h"
#include "controls_fixture.h"
#include "fixture_tools.h"
#include "sim/models/sim_mtd.h"

namespace
{

// Each test starts from installed version 1.4 and an empty USB mount directory on the host.
// Bundles are compiled with dtc in a temporary directory and copied onto the unit under the name
// each test needs.
class upgrade_ui_test : public controls_fixture
{
protected:
    upgrade_ui_test()
    {
        set_current("1.4|x\n");
        std::filesystem::create_directories(host("/var/tmp/usb"));
    }
    // Clears the reboot request, so a test that reaches the reboot does not leave it set for the
    // next one.
    ~upgrade_ui_test() override { set_do_reboot_at_end(0); }

    // The installed version is the text before the bar, as the refusal messages show ("1.4|x" is
    // reported as 1.4).
    void set_current(const std::string &text) { write_unit_file("/etc/kt9-version", text); }
    // An update file whose version blob holds `version`.
    std::string bundle(const std::string &version)
    {
        // Each byte becomes two hex digits and a space, so "2.0" gives "32 2e 30 "; the four-byte
        // buffer holds exactly that plus the terminator.
        std::string hex;
        for (unsigned char c : version) {
            char b[4];
            snprintf(b, sizeof(b), "%02x ", c);
            hex += b;
        }
        // The inner tree carries the version bytes. It is written to inner.bin so the outer tree
        // can pull it in whole with /incbin/ as its update_bundle property. Both files are
        // overwritten on every call.
        const std::string inner =
            dtc_blob(dir_.path(), "inner.dtb", "/dts-v1/;\n/ {\n    version_blob { data = [" + hex + "]; };\n};\n");
        write_host(dir_.path() + "/inner.bin", inner);
        return dtc_blob(dir_.path(), "outer.dtb",
                        "/dts-v1/;\n/ {\n    update_bundle { data = /incbin/(\"inner.bin\"); };\n};\n");
    }
    static void write_host(const std::string &path, const std::string &bytes)
    {
        // Writes the bytes unchanged in binary mode; a failed open fails the test and returns
        // without writing.
        FILE *f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    // The dialog the launch shows, as logged: "title": "message".
    std::string launch()
    {
        // The log is cleared first so only this launch's dialog is found.
        log.clear();
        upgrade_ui_launch();
        // The prefix "confirm_ctrl: presenting " is 25 characters long. substr drops it and the
        // trailing line end, leaving text such as "Upgrade Firmware": "No upgrade file found.".
        // Only the first such line counts, and "(none)" means no dialog was logged.
        for (const std::string &l : log.lines())
            if (l.rfind("confirm_ctrl: presenting ", 0) == 0)
                return l.substr(25, l.size() - 26);
        return "(none)";
    }
    static std::string upgrade_text(const std::string &source, const std::string &file, const std::string &to)
    {
        // The upgrade-from line is fixed at 1.4, the version the constructor installs, so it fits
        // only tests that keep that version.
        return "\"Upgrade Firmware\": \"Source: " + source + "\nFile: " + file +
               "\n\nUpgrade from: 1.4\n\nUpgrade to: " + to + "\"";
    }
    // Option 0 is Cancel and 1 is Upgrade; a push and a release confirm whichever is selected.
    void choose(int option)
    {
        // The default is "Cancel"; one turn to the right selects "Upgrade".
        if (option == 1)
            offer(EVENT_SCROLL_RIGHT);
        offer(EVENT_PUSH);
        offer(EVENT_RELEASE);
    }
    std::string mtd3_start()
    {
        // The first eight bytes of simulated MTD 3: all 0xff while erased, "upgrade\n" once the
        // request is written.
        std::vector<uint8_t> b = sim_mtd_get(sim(), 3)->contents(0, 8);
        return std::string(b.begin(), b.end());
    }

    temp_dir dir_;
    log_capture log;
};

TEST_F(upgrade_ui_test, AllowedUpgradePathsFromTheCurrentVersion)
{
    struct row {
        const char *current;
        const char *bundle;
        bool allowed;
        const char *refusal;
    };
    // Allowed targets are the same major version or the next major with minor 0, so from 0.9, 1.0
    // passes and 1.1 is refused. A current version of dev counts as major -1, giving V-1.x or
    // V0.0.
    const row rows[] = {
        {"1.4|x\n", "2.0|y", true, nullptr},
        {"1.4|x\n", "1.5|y", false, "Only allowed upgrade from 1.4 to V1.x or V2.0"},
        {"0.9|x\n", "1.0|y", true, nullptr},
        {"0.9|x\n", "1.1|y", false, "Only allowed upgrade from 0.9 to V0.x or V1.0"},
        {"1.4|x\n", "7.3", true, nullptr},
        {"dev|x\n", "2.0|y", false, "Only allowed upgrade from dev to V-1.x or V0.0"},
        {"1.4|x\n", "beta", false, "Only allowed upgrade from 1.4 to V1.x or V2.0"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.current) + " -> " + r.bundle);
        set_current(r.current);
        write_unit_file("/var/tmp/usb/kt9-update.bin", bundle(r.bundle));
        const std::string shown = launch();
        // An allowed bundle shows its first three characters as the target, for example "2.0" from
        // "2.0|y".
        if (r.allowed)
            EXPECT_NE(shown.find("\nUpgrade to: " + std::string(r.bundle).substr(0, 3)), std::string::npos) << shown;
        else
            EXPECT_EQ(shown, "\"Upgrade Firmware\": \"" + std::string(r.refusal) + "\"");
        // Each dialog is cancelled and must be gone before the next row launches again.
        choose(0);
        EXPECT_FALSE(confirm_ctrl_is_presenting());
    }
    // No row chose Upgrade, so the request area is still erased.
    EXPECT_EQ(mtd3_start(), std::string(8, '\xff'));
}

// The SD card file stays in place for the later steps, so the USB step shows USB taking precedence
// when both exist. A second file on USB is refused rather than one of them being picked.
TEST_F(upgrade_ui_test, FindsExactlyOneBundleUsbFirst)
{
    const std::string b = bundle("2.0|y");
    EXPECT_EQ(launch(), "\"Upgrade Firmware\": \"No upgrade file found.\"");
    choose(0);

    write_unit_file("/media/sdcard/KT9_update_2.bin", b);
    EXPECT_EQ(launch(), upgrade_text("SD card", "KT9_update_2.bin", "2.0"));
    choose(0);

    write_unit_file("/var/tmp/usb/kt9-update.bin", b);
    EXPECT_EQ(launch(), upgrade_text("USB", "kt9-update.bin", "2.0"));
    choose(0);

    write_unit_file("/var/tmp/usb/kt9-update-old.bin", b);
    EXPECT_EQ(launch(), "\"Upgrade Firmware\": \"Too many upgrade files.\"");
    choose(0);
}

TEST_F(upgrade_ui_test, DamagedBundlesAreCorrupted)
{
    std::string good = bundle("2.0|y");
    std::string no_version = dtc_blob(dir_.path(), "nv.dtb", "/dts-v1/;\n/ { update_bundle { data = [00 01]; }; };\n");
    // The bundle property claims far more bytes than the file holds.
    std::string forged = good;
    // Searching from offset 4 skips the outer header's own magic and finds the inner tree's header
    // inside the update_bundle property.
    const size_t inner = forged.find("\xd0\x0d\xfe\xed", 4);
    ASSERT_NE(inner, std::string::npos);
    // In the flattened device tree format a property's value follows its length word and its
    // name-offset word. The four bytes eight before the inner header are therefore the length,
    // here set to 0x7ffffff0.
    forged.replace(inner - 8, 4, "\x7f\xff\xff\xf0");
    struct row {
        const char *what;
        std::string bytes;
    };
    // Every kind of damage, an empty file and a tree without version_blob included, ends in the
    // same corrupted message.
    const row rows[] = {{"not a device tree", "hello, world"},
                        {"truncated", good.substr(0, good.size() / 2)},
                        {"without a version blob", no_version},
                        {"forged size", forged},
                        {"empty", ""}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        write_unit_file("/var/tmp/usb/kt9-update.bin", r.bytes);
        EXPECT_EQ(launch(), "\"Upgrade Firmware\": \"File corrupted. Cannot proceed.\"");
        choose(0);
    }
    // A stick that is not FAT can hold a FIFO under the name: the menu must
    // not wait for a writer that never comes.
    std::filesystem::remove(host("/var/tmp/usb/kt9-update.bin"));
    fifo_guard fifo(host("/var/tmp/usb/kt9-update.bin"));
    ASSERT_TRUE(fifo.made());
    // A FIFO at the bundle's path is reported as corrupted, just like the damaged files.
    EXPECT_EQ(launch(), "\"Upgrade Firmware\": \"File corrupted. Cannot proceed.\"");
    EXPECT_FALSE(fifo.released()) << "the main loop waited for a writer";
    choose(0);
}

TEST_F(upgrade_ui_test, UpgradeWritesTheFlagAndRebootsTwoSecondsLater)
{
    write_unit_file("/var/tmp/usb/kt9-update.bin", bundle("2.0|y"));
    launch();
    // Only the test moves the clock from the choice on: on the auto-advancing
    // clock the driver threads' waits move it too, by as much as the machine
    // is slow.
    sim().clock().set_mode(sim_clock::mode::manual);
    choose(1);
    // Choosing Upgrade writes the request at once; the reboot follows between 1990 and 2010 ms
    // after the choice.
    EXPECT_EQ(mtd3_start(), "upgrade\n");
    EXPECT_FALSE(check_do_reboot_at_end());
    after(1990);
    EXPECT_FALSE(check_do_reboot_at_end());
    after(20);
    EXPECT_TRUE(check_do_reboot_at_end());
}

TEST_F(upgrade_ui_test, FailedFlagWriteShowsAnErrorAndDoesNotReboot)
{
    write_unit_file("/var/tmp/usb/kt9-update.bin", bundle("2.0|y"));
    launch();
    // With MTD 3 absent the request write fails. The log is cleared so that only the dialog shown
    // after the choice is found.
    sim_mtd_get(sim(), 3)->set_present(false);
    log.clear();
    choose(1);
    EXPECT_TRUE(log.has("confirm_ctrl: presenting \"Upgrade Firmware\": \"The upgrade could not be started: the "
                        "upgrade request could not be written.\"\n"));
    // 2500 ms is past the point where a successful choice would already have rebooted.
    after(2500);
    EXPECT_FALSE(check_do_reboot_at_end());
}

TEST_F(upgrade_ui_test, ParsesSingleDigits)
{
    struct row {
        const char *text;
        int major, minor;
    };
    // Only single digits are read, and a missing one is -1. "10.2" gives 1 and 0, not 10 and 2,
    // and a leading V is skipped.
    const row rows[] = {{"10.2", 1, 0}, {"V2.5", 2, 5}, {"3", 3, -1}, {"none", -1, -1}, {"", -1, -1}};
    for (const row &r : rows) {
        // Starting both at 0 shows that the parser writes -1 itself for missing digits.
        int major = 0, minor = 0;
        upgrade_ui_parse_version(r.text, &major, &minor);
        EXPECT_EQ(major, r.major) << r.text;
        EXPECT_EQ(minor, r.minor) << r.text;
    }
}

} // namespace
