/*
 * Checks the system helpers against the simulated platform from sim_fixture: finding and spawning
 * processes, waiting and reaping, flash space, loaded modules, and the syslogd and klogd pair. The
 * simulator keeps a process list, mounts, per-path filesystem space, preloaded modules and a
 * journal of spawn and kill lines, and the tests inspect these directly. The running() helper
 * counts live processes by exact argv[0], which lets a test tell a foreign syslogd from the one
 * syslog_start spawns.
 */
#include "app/base/system.h"

#include <climits>
#include <csignal>
#include <filesystem>

#include "app/base/kmod.h"
#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "sim_fixture.h"

namespace
{

class system_test : public sim_test
{
protected:
    // Counts live simulated processes whose argv[0] equals arg0 exactly; each bool adds 0 or 1.
    int running(const std::string &arg0)
    {
        int n = 0;
        for (auto &p : sim().processes())
            n += p.running && p.argv[0] == arg0;
        return n;
    }
};

TEST_F(system_test, ProcessFindComparesTheWholeFirstArgument)
{
    // -1 is the "not found" result.
    EXPECT_EQ(process_find("/sbin/syslogd"), -1);
    char *argv[] = {const_cast<char *>("/sbin/syslogd"), const_cast<char *>("-O"), const_cast<char *>("x"), nullptr};
    pid_t pid = plat_spawn("/sbin/syslogd", argv);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(process_find("/sbin/syslogd"), pid);
    // The whole argv[0] must match: neither a base name nor a prefix of the path finds the
    // process.
    EXPECT_EQ(process_find("syslogd"), -1);
    EXPECT_EQ(process_find("/sbin/syslog"), -1);
    // SIGINT ends the simulated program, after which it is no longer listed as running.
    EXPECT_EQ(plat_kill(pid, SIGINT), 0);
    EXPECT_EQ(process_find("/sbin/syslogd"), -1);
}

TEST_F(system_test, ExecWaitsForTheStatusAndReapsOthers)
{
    // The simulated fsck exits with status 3, so the waiting call must return exactly that value.
    sim().set_program("fsck", {.exit_status = 3});
    char *argv[] = {const_cast<char *>("fsck"), nullptr};
    EXPECT_EQ(_exec("fsck", argv, 1), 3);

    char *missing[] = {const_cast<char *>("no-such-tool"), nullptr};
    // A program that cannot be started gives -1 from both calls, and each logs the execvp failure
    // once, which makes the count 2.
    EXPECT_EQ(_exec("no-such-tool", missing, 1), -1);
    EXPECT_EQ(exec_nowait("no-such-tool", missing), -1);
    EXPECT_EQ(log_.count("exec: execvp failed: No such file or directory\n"), 2);

    // Children started without waiting do not stay behind once ended.
    EXPECT_EQ(exec_nowait("fsck", argv), 0);
    // Starting a second child reaps the first one, which has already ended, so only one entry
    // remains in the simulator's list.
    EXPECT_EQ(exec_nowait("fsck", argv), 0);
    EXPECT_EQ(sim().processes().size(), 1u) << "the first was reaped by the next start";
    // The waiting call reaps the remaining ended child as well as its own, so the list ends up
    // empty.
    EXPECT_EQ(_exec("fsck", argv, 1), 3);
    EXPECT_TRUE(sim().processes().empty());
}

TEST_F(system_test, FlashUsableSpaceTable)
{
    // With nothing mounted on /media/flash, the result is 0.
    EXPECT_EQ(flash_remaining_usable_space(), 0) << "not mounted";
    ASSERT_EQ(plat_mount("/dev/mtdblock0", "/media/flash", "yaffs2", 0, nullptr), 0);

    // The rows show the result as free bytes (block size times free blocks) minus a 300 MiB
    // reserve, negative below the reserve and clamped at INT_MAX. For example, 2048 MiB free gives
    // 2048 − 300 = 1748 MiB, and 2500 MiB free gives 2200 MiB, which is past INT_MAX and so reads
    // as INT_MAX.
    const uint64_t MiB = 1024 * 1024;
    struct {
        uint64_t block_size, free_blocks;
        int expected;
    } cases[] = {
        {2048, 200 * MiB / 2048, -100 * static_cast<int>(MiB)}, // less than the reserve: no space
        {2048, 300 * MiB / 2048, 0},
        {4096, 300 * MiB / 4096 + 1, 4096},
        {4096, 2048 * MiB / 4096, static_cast<int>(1748 * MiB)},
        {4096, 2500 * MiB / 4096, INT_MAX}, // past 32 bits: plenty, never "full"
        {65536, 64 * 1024 * MiB / 65536, INT_MAX},
    };
    for (auto &c : cases) {
        // The total is set to twice the free count; only the free count and block size affect the
        // expected values.
        sim().set_filesystem_space("/media/flash", c.block_size, c.free_blocks * 2, c.free_blocks);
        EXPECT_EQ(flash_remaining_usable_space(), c.expected) << c.free_blocks << " x " << c.block_size;
    }
}

TEST_F(system_test, FlashSpaceUnreadable)
{
    ASSERT_EQ(plat_mount("/dev/mtdblock0", "/media/flash", "yaffs2", 0, nullptr), 0);
    // Removing the mount point's host directory makes the space query fail with errno 2, giving -1
    // and a log line carrying that errno.
    std::filesystem::remove_all(host("/media/flash"));
    EXPECT_EQ(flash_remaining_usable_space(), -1);
    EXPECT_TRUE(log_.has("failed to get flash filesystem info: [2] No such file or directory\n"));
}

TEST_F(system_test, ModuleIsLoadedStripsPathAndSuffix)
{
    // Only irqk is loaded, so each row is compared against that single module.
    sim().preload_module("irqk");
    struct {
        const char *name;
        int expected;
    } cases[] = {
        {"irqk", 1}, {"../modules/irq/irqk.ko", 1}, {"irqk.ko", 1}, {"irq", 1}, {"edmak", 0}, {"/a/b/cmemk.ko", 0},
    };
    for (auto &c : cases)
        EXPECT_EQ(module_is_loaded(c.name), c.expected) << c.name;
}

TEST_F(system_test, SyslogStartAndStopAreRecordedAndUndone)
{
    // Creates the log directory on the simulated unit so that syslogd has somewhere to write the
    // file.
    write_unit_file("/media/sdcard/kt9logs/.keep", "");
    log_level_enable(LOG_dbg);
    ASSERT_EQ(syslog_start("/media/sdcard/kt9logs/syslog"), 0);
    // syslogd is spawned with the file path and fixed size and buffer options, and klogd follows
    // it.
    EXPECT_EQ(journal_starting("spawn"),
              (std::vector<std::string>{"spawn /sbin/syslogd -O /media/sdcard/kt9logs/syslog -S -s 128 -b 10",
                                        "spawn /sbin/klogd"}));
    // Only a whole directory prefix counts: "/media/sd" is not a parent of the syslog path.
    EXPECT_EQ(syslog_writes_under("/media/sdcard"), 1);
    EXPECT_EQ(syslog_writes_under("/media/sd"), 0);
    LOGMSG(LOG_info, "hello syslog\n");
    // Messages reach the file tagged with "kt9[" followed by a pid.
    EXPECT_NE(read_unit_file("/media/sdcard/kt9logs/syslog").find("kt9["), std::string::npos);
    EXPECT_NE(read_unit_file("/media/sdcard/kt9logs/syslog").find("]: hello syslog\n"), std::string::npos);

    ASSERT_EQ(syslog_stop(), 0);
    // Stopping sends signal 2 to klogd first and then to syslogd, the reverse of the start order.
    EXPECT_EQ(journal_starting("kill"), (std::vector<std::string>{"kill 2 /sbin/klogd", "kill 2 /sbin/syslogd"}));
    EXPECT_TRUE(sim().processes().empty()) << "both reaped";
    EXPECT_EQ(syslog_writes_under("/media/sdcard"), 0);
    LOGMSG(LOG_info, "after stop\n");
    EXPECT_EQ(read_unit_file("/media/sdcard/kt9logs/syslog").find("after stop"), std::string::npos);

    // A second stop is not an error: it returns 0 and only logs that syslog is already stopped.
    EXPECT_EQ(syslog_stop(), 0);
    EXPECT_TRUE(log_.has("asked to stop syslog, but it is stopped already\n"));
}

TEST_F(system_test, SyslogStartReplacesARunningDaemonAndKillsAStubbornOne)
{
    // This foreign syslogd keeps running and ignores SIGINT, so signal 2 alone cannot end it.
    sim().set_program("syslogd", {.stays_running = true, .ignores_sigint = true});
    char *argv[] = {const_cast<char *>("syslogd"), nullptr};
    ASSERT_GT(plat_spawn("syslogd", argv), 0);

    ASSERT_EQ(syslog_start("/var/log/messages"), 0);
    // The running daemon gets signal 2 and then signal 9, after which syslog_start spawns its own
    // /sbin/syslogd and klogd in its place.
    EXPECT_EQ(journal_starting("kill"), (std::vector<std::string>{"kill 2 syslogd", "kill 9 syslogd"}));
    EXPECT_EQ(running("syslogd"), 0);
    EXPECT_EQ(running("/sbin/syslogd"), 1);
    EXPECT_EQ(running("/sbin/klogd"), 1);
}

} // namespace
