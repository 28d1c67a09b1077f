// kt9_app on the simulator with its system services: versions, the boot
// sound, the SD card and syslog to it.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "app_session.h"
#include "sim_fixture.h"

namespace fs = std::filesystem;

namespace
{

// Real time, as the program runs on it; the limit only ends a broken run.
bool wait_until(const std::function<bool()> &done, int timeout_ms = 60000)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void write_line(const std::string &fifo, const std::string &line) { ASSERT_TRUE(fifo_write(fifo, line)) << fifo; }

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

class system_services_process_test : public ::testing::Test
{
protected:
    temp_dir dir_;
    std::string root_ = dir_.path() + "/root";
    std::string journal() const { return read_host_file(root_ + "/.sim/journal"); }
};

TEST_F(system_services_process_test, LogsTheVersionAndPlaysTheBootSound)
{
    fs::create_directories(root_ + "/etc");
    std::ofstream(root_ + "/etc/kt9-version") << "2.3|9f8e7d6\n";
    child_process app({KT9_APP_PATH, "--console"}, {"KT9_SIM_ROOT=" + root_});
    ASSERT_TRUE(app.wait_for_path(root_ + "/tmp/kt9-event"));

    std::string boot = read_host_file(root_ + "/kt9/sounds/boot-sound");
    ASSERT_GT(boot.size(), 44u);
    EXPECT_TRUE(wait_until([&] {
        return fs::exists(root_ + "/.sim/audio.raw") && fs::file_size(root_ + "/.sim/audio.raw") >= boot.size() - 44;
    }));
    write_line(root_ + "/tmp/kt9-event", "exit\n");
    process_result r = app.finish();
    EXPECT_EQ(r.status, 0) << r.err;

    EXPECT_EQ(read_host_file(root_ + "/.sim/audio.raw"), boot.substr(44));
    EXPECT_TRUE(contains(r.out, "s/w version: executing system: '2.3|9f8e7d6\n'\n")) << r.out;
    size_t sound = r.out.find("subsystem init: sound...\n");
    EXPECT_NE(sound, std::string::npos);
    EXPECT_LT(r.out.find("s/w version: executing system"), r.out.find("modules init...\n"));
}

TEST_F(system_services_process_test, CardWithLogDirectoryGetsTheSyslog)
{
    // A card in the slot before the monitor starts, holding "kt9logs".
    fs::create_directories(root_ + "/.sim/sdcard/kt9logs");
    std::ofstream(root_ + "/.sim/sdcard.slot") << "partitioned vfat\n";

    child_process app({KT9_APP_PATH, "--console"}, {"KT9_SIM_ROOT=" + root_});
    ASSERT_TRUE(app.wait_for_path(root_ + "/tmp/kt9-event"));
    EXPECT_TRUE(
        wait_until([&] { return contains(read_host_file(root_ + "/.sim/sdcard/kt9logs/syslog"), "KT9 app ready"); }));
    write_line(root_ + "/tmp/kt9-event", "exit\n");
    process_result r = app.finish();
    EXPECT_EQ(r.status, 0) << r.err;

    EXPECT_TRUE(contains(r.out, "sd card contains log directory\n"));
    std::string j = journal();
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
    EXPECT_FALSE(contains(syslog, "KT9 app all done")) << "syslog stops before the end";
}

TEST_F(system_services_process_test, CardInsertedAndRemovedWhileRunning)
{
    child_process app({KT9_APP_PATH, "--console"}, {"KT9_SIM_ROOT=" + root_});
    ASSERT_TRUE(app.wait_for_path(root_ + "/tmp/kt9-event"));
    ASSERT_TRUE(app.wait_for_path(root_ + "/.sim/control"));
    write_line(root_ + "/.sim/control", "sdcard insert\n");
    EXPECT_TRUE(wait_until([&] { return contains(journal(), "mount /dev/mmcblk0p1 /media/sdcard vfat\n"); }));
    write_line(root_ + "/.sim/control", "sdcard remove\n");
    EXPECT_TRUE(wait_until([&] { return contains(journal(), "umount /media/sdcard\n"); }));
    write_line(root_ + "/tmp/kt9-event", "exit\n");
    process_result r = app.finish();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "sdcard: mounted\n"));
    EXPECT_TRUE(contains(r.out, "sdcard: unmounted\n"));
    EXPECT_FALSE(contains(r.out, "sd card contains log directory\n"));
}

} // namespace
