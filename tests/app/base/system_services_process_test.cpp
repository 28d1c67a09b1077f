// kt9_app on the simulator with its system services: versions, the boot
// sound, the SD card and syslog to it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app_session.h"

namespace fs = std::filesystem;

namespace
{

// Substring test used on captured output and on files read from the host, where only presence
// matters and not the surrounding text.
bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// Each test gets its own app_session. root_ is initialized from app_ because members are
// initialized in declaration order and app_ is declared first. journal() reads the simulator's
// record of mount, umount, spawn and kill lines; the tests compare positions in it to check the
// order of those steps.
class system_services_process_test : public ::testing::Test
{
protected:
    app_session app_;
    std::string root_ = app_.root();
    std::string journal() const { return read_host_file(root_ + "/.sim/journal"); }
};

TEST_F(system_services_process_test, LogsTheVersionAndPlaysTheBootSound)
{
    // The version file's contents are logged verbatim, trailing newline included, so the expected
    // text on the version check quotes it as '2.3|9f8e7d6\n'.
    app_.write_unit_file("/etc/kt9-version", "2.3|9f8e7d6\n");
    ASSERT_TRUE(app_.start()) << app_.log();

    std::string boot = read_host_file(root_ + "/kt9/sounds/boot-sound");
    // The first 44 bytes of the sound file are not played: the raw audio output must equal the
    // file from byte 44 on, so the file has to be longer than that.
    ASSERT_GT(boot.size(), 44u);
    // Wait until the simulated audio sink has received at least the playable length, so that
    // stop() does not cut the sound short before the byte-for-byte comparison.
    EXPECT_TRUE(app_.until([&] {
        return fs::exists(root_ + "/.sim/audio.raw") && fs::file_size(root_ + "/.sim/audio.raw") >= boot.size() - 44;
    }));
    process_result r = app_.stop();
    EXPECT_EQ(r.status, 0) << r.err;

    EXPECT_EQ(read_host_file(root_ + "/.sim/audio.raw"), boot.substr(44));
    EXPECT_TRUE(contains(r.out, "s/w version: executing system: '2.3|9f8e7d6\n'\n")) << r.out;
    // Only the presence of the sound init line is checked, not its position.
    size_t sound = r.out.find("subsystem init: sound...\n");
    EXPECT_NE(sound, std::string::npos);
    // The version must be logged before module init starts.
    EXPECT_LT(r.out.find("s/w version: executing system"), r.out.find("modules init...\n"));
}

TEST_F(system_services_process_test, CardWithLogDirectoryGetsTheSyslog)
{
    // A card in the slot before the monitor starts, holding "kt9logs".
    fs::create_directories(root_ + "/.sim/sdcard/kt9logs");
    // The slot file marks a card as present before start, so the monitor finds it during startup
    // rather than through a later insert.
    app_.write_unit_file("/.sim/sdcard.slot", "partitioned vfat\n");

    ASSERT_TRUE(app_.start()) << app_.log();
    // A ready message in the card's syslog file proves that syslogd was started with that path and
    // is writing to it.
    EXPECT_TRUE(
        app_.until([&] { return contains(read_host_file(root_ + "/.sim/sdcard/kt9logs/syslog"), "KT9 app ready"); }));
    process_result r = app_.stop();
    EXPECT_EQ(r.status, 0) << r.err;

    EXPECT_TRUE(contains(r.out, "sd card contains log directory\n"));
    std::string j = journal();
    // The card must be mounted before syslogd starts writing to it, and syslogd must get signal 2
    // before the card is unmounted. If a line is missing, find() returns npos, which is larger
    // than any position, so the comparisons below fail.
    size_t mount = j.find("mount /dev/mmcblk0p1 /media/sdcard vfat\n");
    size_t start = j.find("spawn /sbin/syslogd -O /media/sdcard/kt9logs/syslog -S -s 128 -b 10\n");
    size_t stop = j.find("kill 2 /sbin/syslogd\n");
    size_t umount = j.find("umount /media/sdcard\n");
    ASSERT_NE(mount, std::string::npos) << j;
    EXPECT_LT(mount, start);
    EXPECT_LT(start, stop);
    EXPECT_LT(stop, umount) << j;
    std::string syslog = read_host_file(root_ + "/.sim/sdcard/kt9logs/syslog");
    EXPECT_TRUE(contains(syslog, "kt9[")) << syslog;
    // The final message is logged after syslogd has been stopped, so it never reaches the card's
    // file.
    EXPECT_FALSE(contains(syslog, "KT9 app all done")) << "syslog stops before the end";
}

TEST_F(system_services_process_test, CardInsertedAndRemovedWhileRunning)
{
    ASSERT_TRUE(app_.start()) << app_.log();
    // ask() sends a command to the running app; here it simulates a card insertion after startup.
    app_.ask("sdcard insert");
    EXPECT_TRUE(app_.until([&] { return contains(journal(), "mount /dev/mmcblk0p1 /media/sdcard vfat\n"); }));
    app_.ask("sdcard remove");
    EXPECT_TRUE(app_.until([&] { return contains(journal(), "umount /media/sdcard\n"); }));
    process_result r = app_.stop();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "sdcard: mounted\n"));
    EXPECT_TRUE(contains(r.out, "sdcard: unmounted\n"));
    // This card has no kt9logs directory, so neither the log-directory message nor syslogd is
    // expected.
    EXPECT_FALSE(contains(r.out, "sd card contains log directory\n"));
}

} // namespace
