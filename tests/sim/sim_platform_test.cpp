/*
 * Tests the simulated platform that the plat_ calls reach: paths mapped under a host root, a
 * simulated working directory, module loads, mounts and host names that are recorded in a journal
 * instead of performed, a simulated process table and its signals, per-folder space limits,
 * durability tracking for power-cut checks, polls against the simulated clock and devices, and
 * scheduling requests. Tests on the sim_test fixture reach sim() through the plat_ calls; the last
 * few cover the manual clock on its own, the seam with no backend, and a write to a pipe with no
 * reader.
 */
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "brenmar/base/platform.h"
#include "sim/sim_control.h"
#include "sim/sim_device.h"
#include "sim/sim_platform.h"
#include "sim_fixture.h"

namespace
{

class sim_platform_test : public sim_test
{
};

// Every path is normalised into a unit path, and ".." at "/" stays at "/", so the host path always
// starts with the root.
TEST_F(sim_platform_test, UnitPathsStayInsideTheRoot)
{
    struct {
        const char *path;
        const char *unit;
    } cases[] = {
        {"/media/flash/kt9.cnf", "/media/flash/kt9.cnf"},
        {"/../../etc/passwd", "/etc/passwd"},
        {"/a/./b//c/../d", "/a/b/d"},
        {"/", "/"},
    };
    for (auto &c : cases) {
        EXPECT_EQ(sim().unit_path(c.path), c.unit) << c.path;
        EXPECT_EQ(sim().host_of(c.path).rfind(sim().root(), 0), 0u) << c.path;
    }
}

TEST_F(sim_platform_test, RelativePathsFollowTheSimulatedWorkingDirectory)
{
    char cwd[256];
    ASSERT_NE(plat_getcwd(cwd, sizeof(cwd)), nullptr);
    EXPECT_STREQ(cwd, "/");
    ASSERT_EQ(plat_chdir("/kt9/app"), 0);
    // From "/kt9/app", "../graphics/x.tga" resolves to "/kt9/graphics/x.tga".
    EXPECT_EQ(sim().unit_path("../graphics/x.tga"), "/kt9/graphics/x.tga");
    EXPECT_EQ(plat_chdir("/no/such/dir"), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(sim_platform_test, FilesLandUnderTheRoot)
{
    int fd = plat_open("/tmp/probe", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(plat_write(fd, "abc", 3), 3);
    EXPECT_EQ(plat_close(fd), 0);
    EXPECT_EQ(read_unit_file("/tmp/probe"), "abc");
    // Fails only if the host's own /tmp/probe holds these three bytes while the root is "/".
    EXPECT_FALSE(std::filesystem::exists("/tmp/probe") && std::filesystem::file_size("/tmp/probe") == 3 &&
                 sim().root() == "/");
}

TEST_F(sim_platform_test, ModulesMountsAndHostNameAreRecordedNotPerformed)
{
    // The image text begins with the header "KT9SIMKO" and the module's name; "garbage" lacks it
    // and fails with ENOEXEC.
    std::string image = "KT9SIMKO irqk\n";
    EXPECT_EQ(plat_init_module(image.data(), image.size(), "a=1"), 0);
    // A second load of the same module fails with EEXIST whatever its parameters.
    EXPECT_EQ(plat_init_module(image.data(), image.size(), ""), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(plat_init_module("garbage", 7, ""), -1);
    EXPECT_EQ(errno, ENOEXEC);
    EXPECT_EQ(read_unit_file("/proc/modules").rfind("irqk ", 0), 0u);

    EXPECT_EQ(plat_mount("/dev/mtdblock0", "/media/flash", "yaffs2", 0, nullptr), 0);
    // A second mount on an occupied mount point fails with EBUSY, and a second umount fails too.
    EXPECT_EQ(plat_mount("/dev/mtdblock0", "/media/flash", "yaffs2", 0, nullptr), -1);
    EXPECT_EQ(errno, EBUSY);
    EXPECT_NE(read_unit_file("/proc/mounts").find("/dev/mtdblock0 /media/flash yaffs2"), std::string::npos);
    EXPECT_EQ(plat_umount("/media/flash"), 0);
    EXPECT_EQ(plat_umount("/media/flash"), -1);

    EXPECT_EQ(plat_sethostname("kt9", 3), 0);
    EXPECT_EQ(sim().hostname(), "kt9");

    // Only the calls that succeeded appear, in order and with their arguments; each refused call
    // above left no entry.
    std::vector<std::string> expected = {"insmod irqk a=1", "mount /dev/mtdblock0 /media/flash yaffs2",
                                         "umount /media/flash", "hostname kt9"};
    EXPECT_EQ(sim().journal(), expected);
}

TEST_F(sim_platform_test, IrqkNodeAppearsAfterItsDelay)
{
    // With a 300 ms delay, /dev/irqk appears only after the clock has moved those 300 ms past the
    // load.
    sim().set_irqk_delay_ms(300);
    std::string image = "KT9SIMKO irqk\n";
    ASSERT_EQ(plat_init_module(image.data(), image.size(), ""), 0);
    struct stat st {
    };
    EXPECT_EQ(plat_stat("/dev/irqk", &st), -1);
    sim().clock().advance_ms(300);
    ASSERT_EQ(plat_stat("/dev/irqk", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(sim_platform_test, ProcessesAreSimulatedAndOnlyTheirsCanBeSignalled)
{
    char *syslogd[] = {const_cast<char *>("/sbin/syslogd"), const_cast<char *>("-O"),
                       const_cast<char *>("/media/sdcard/log"), nullptr};
    pid_t pid = plat_spawn("/sbin/syslogd", syslogd);
    ASSERT_GT(pid, 0);
    // The command line is stored NUL-separated: 13 + 1 + 2 + 1 + 17 + 1 = 35 bytes.
    EXPECT_EQ(read_unit_file("/proc/" + std::to_string(pid) + "/cmdline"),
              std::string("/sbin/syslogd\0-O\0/media/sdcard/log\0", 35));
    plat_openlog("kt9", 0, 0);
    plat_syslog(6, "hello\n");
    // The syslogd started with -O makes syslog lines go to that file, prefixed by the ident and
    // the test's real pid.
    EXPECT_EQ(read_unit_file("/media/sdcard/log"), "kt9[" + std::to_string(getpid()) + "]: hello\n");

    // The test's own process is not a simulated one, so it cannot be signalled; neither can -1,
    // every process.
    EXPECT_EQ(plat_kill(getpid(), 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_EQ(plat_kill(-1, SIGKILL), -1);
    EXPECT_EQ(plat_kill(pid, SIGINT), 0);
    // Ended but not reaped: a zombie, gone from "/proc", still takes
    // signals until it is reaped.
    EXPECT_FALSE(std::filesystem::exists(host("/proc/" + std::to_string(pid))));
    EXPECT_EQ(plat_kill(pid, 0), 0);
    int status = 0;
    // Reaping removes the zombie, after which signals to its pid fail with ESRCH.
    EXPECT_EQ(plat_waitpid(pid, &status, 0), pid);
    EXPECT_EQ(plat_kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);

    char *reboot[] = {const_cast<char *>("reboot"), nullptr};
    // Spawning "reboot" succeeds and counts a reboot; a program the platform does not know, such
    // as "rm", fails with ENOENT.
    EXPECT_GT(plat_spawn("reboot", reboot), 0);
    EXPECT_EQ(sim().reboot_count(), 1);
    char *other[] = {const_cast<char *>("rm"), nullptr};
    EXPECT_EQ(plat_spawn("rm", other), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(sim_platform_test, FullFileSystemRefusesWritesBelowItsDirectory)
{
    // Through the control channel, as a user fills the flash of kt9_app.
    for (const char *bad : {"space", "space /media/flash", "space media/flash 4", "space /media/flash -1",
                            "space /media/flash 4k", "space /media/flash none"})
        EXPECT_EQ(sim_control_execute(sim(), bad), "error: usage: space <unit folder> <bytes>|unlimited\n") << bad;
    // Each usage error above is refused: a missing argument, a relative folder, a negative count,
    // a suffix, or a word other than "unlimited".
    EXPECT_EQ(sim_control_execute(sim(), "space /media/flash 4"), "space: /media/flash takes 4 more bytes\n");
    int fd = plat_open("/media/flash/a", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Only 4 of the 6 bytes fit under the limit; the next write finds no room and fails with
    // ENOSPC.
    EXPECT_EQ(plat_write(fd, "abcdef", 6), 4) << "cut short at the limit";
    errno = 0;
    EXPECT_EQ(plat_write(fd, "x", 1), -1);
    EXPECT_EQ(errno, ENOSPC);

    // The limit holds only below /media/flash, so a file on /media/sdcard is written in full.
    int other = plat_open("/media/sdcard/b", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(other, 0);
    EXPECT_EQ(plat_write(other, "abcdef", 6), 6) << "another file system has room";
    plat_close(other);

    EXPECT_EQ(sim_control_execute(sim(), "space /media/flash unlimited"), "space: /media/flash unlimited\n");
    // Once unlimited, writing continues at offset 4, giving "abcdgh".
    EXPECT_EQ(plat_write(fd, "gh", 2), 2);
    plat_close(fd);
    EXPECT_EQ(read_unit_file("/media/flash/a"), "abcdgh");
}

// What a power cut would keep: a file's own entry is on the medium once its
// folder is synced after the entry's last change, whatever other entries
// of the folder do later; every call that changes a file or folder is a
// moment a test can look at before it acts.
TEST_F(sim_platform_test, DurabilityFollowsEachEntryAndEveryChangeIsAMoment)
{
    // Each moment with whether "a" is on the medium as it stands (at first
    // it is absent, and so it would stay).
    std::vector<std::string> moments;
    // The hook runs before each change is made, so each moment shows whether "a" was durable just
    // before that call.
    sim().before_each_change([&](const std::string &call, const std::string &path, const std::string &to) {
        moments.push_back(call + " " + path + (to.empty() ? "" : " " + to) +
                          (sim().durable("/media/flash/a") ? " +" : " -"));
    });
    // Opens, writes one byte and fsyncs the file, which makes its content durable but not its
    // entry in the folder.
    auto save = [](const char *path) {
        const int fd = plat_open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_EQ(plat_write(fd, "x", 1), 1);
        EXPECT_EQ(plat_fsync(fd), 0);
        plat_close(fd);
    };
    save("/media/flash/a.tmp");
    ASSERT_EQ(plat_rename("/media/flash/a.tmp", "/media/flash/a"), 0);
    // The rename changed the folder's entry, so "a" is not durable until the folder itself is
    // synced.
    EXPECT_FALSE(sim().durable("/media/flash/a")) << "the rename is not on the medium yet";
    const int folder = plat_open("/media/flash", O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(plat_fsync(folder), 0);
    EXPECT_TRUE(sim().durable("/media/flash/a"));
    save("/media/flash/b");
    // Creating "b" in the same folder changes another entry and leaves "a" durable.
    EXPECT_TRUE(sim().durable("/media/flash/a")) << "another file made beside it";
    EXPECT_FALSE(sim().durable("/media/flash/b"));
    ASSERT_EQ(plat_unlink("/media/flash/a"), 0);
    // After the unlink, "a" is not durable until the folder sync, since the medium may still hold
    // it.
    EXPECT_FALSE(sim().durable("/media/flash/a")) << "the file may still be there";
    ASSERT_EQ(plat_fsync(folder), 0);
    EXPECT_TRUE(sim().durable("/media/flash/b"));
    plat_close(folder);
    // With the hook cleared, the mkdir below adds no moment.
    sim().before_each_change(nullptr);
    ASSERT_EQ(plat_mkdir("/media/flash/c", 0755), 0);

    EXPECT_EQ(moments,
              (std::vector<std::string>{"open /media/flash/a.tmp +", "write /media/flash/a.tmp +",
                                        "fsync /media/flash/a.tmp +", "rename /media/flash/a.tmp /media/flash/a +",
                                        "fsync /media/flash -", "open /media/flash/b +", "write /media/flash/b +",
                                        "fsync /media/flash/b +", "unlink /media/flash/a +", "fsync /media/flash -"}));
}

// A file synced with its folder is lost with that folder while the
// folder's own entry, or that of any folder above it, is not on the medium.
TEST_F(sim_platform_test, AFileIsKeptOnlyWithEveryFolderAboveIt)
{
    // Opens read-only and fsyncs; used here on folders.
    auto sync = [](const char *path) {
        const int fd = plat_open(path, O_RDONLY);
        EXPECT_EQ(plat_fsync(fd), 0) << path;
        plat_close(fd);
    };
    ASSERT_EQ(plat_mkdir("/media/flash/new", 0755), 0);
    ASSERT_EQ(plat_mkdir("/media/flash/new/inner", 0755), 0);
    const int fd = plat_open("/media/flash/new/inner/f", O_WRONLY | O_CREAT, 0644);
    EXPECT_EQ(plat_write(fd, "x", 1), 1);
    EXPECT_EQ(plat_fsync(fd), 0);
    plat_close(fd);
    sync("/media/flash/new/inner");
    // Syncing "inner" records its entries, but "inner" itself and "new" are not yet on the medium.
    EXPECT_FALSE(sim().durable("/media/flash/new/inner/f")) << "both folders may go";
    sync("/media/flash/new");
    EXPECT_FALSE(sim().durable("/media/flash/new/inner/f")) << "\"new\" may go";
    sync("/media/flash");
    EXPECT_TRUE(sim().durable("/media/flash/new/inner/f"));
}

TEST_F(sim_platform_test, AnUnansweredPollMovesTheAutoAdvancingClockByItsTimeOut)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    struct pollfd p = {fds[0], POLLIN, 0};
    uint32_t before = plat_monotonic_ms();
    // No data arrives on the pipe, so the poll returns 0 after its 250 ms time-out, moving the
    // clock by that much.
    EXPECT_EQ(plat_poll(&p, 1, 250), 0);
    uint32_t moved = plat_monotonic_ms() - before;
    EXPECT_GE(moved, 250u);
    EXPECT_LT(moved, 1000u) << "the clock moves by the time-out, not by the machine's uptime";
    close(fds[0]);
    close(fds[1]);
}

// A device that becomes ready just after a poll has looked at it, as a
// camera frame can arrive while the polling thread is about to wait.
class ready_after_first_look : public sim_device
{
public:
    explicit ready_after_first_look(sim_platform &sim) : sim_(sim) {}
    std::unique_ptr<sim_open_file> open(int, int *) override { return std::make_unique<file>(*this); }

private:
    struct file : sim_open_file {
        explicit file(ready_after_first_look &d) : dev(d) {}
        short poll_ready(short requested) override
        {
            // Every later look reports POLLIN as ready if it was requested.
            if (dev.ready)
                return requested & POLLIN;
            dev.ready = true;
            dev.sim_.wake_pollers();
            return 0;
        }
        ready_after_first_look &dev;
    };
    sim_platform &sim_;
    std::atomic<bool> ready{false};
};

TEST_F(sim_platform_test, APollSeesADeviceThatBecameReadyAsItBeganToWait)
{
    sim().add_device("/dev/late", std::make_shared<ready_after_first_look>(sim()));
    int fd = plat_open("/dev/late", O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    std::atomic<int> result{-2};
    std::thread poller([&] {
        struct pollfd p = {fd, POLLIN, 0};
        result = plat_poll(&p, 1, -1);
    });
    // A poll that missed the wake-up would wait forever with its infinite time-out.
    EXPECT_TRUE(eventually([&] { return result != -2; })) << "the wake-up was lost";
    // Keeps waking until the poller returns, so a lost wake-up fails the check above instead of
    // hanging join.
    while (result == -2) // lets a lost wait end, so that the test can finish
        sim().wake_pollers();
    poller.join();
    // One descriptor is reported ready.
    EXPECT_EQ(result, 1);
    plat_close(fd);
}

// The program starts threads again and again (the video transfer thread at
// every flip); each poll thread's own descriptor must end with it.
TEST_F(sim_platform_test, APollingThreadLeavesNoDescriptorBehind)
{
    // Counts the entries of /proc/self/fd, the descriptors this process holds.
    auto open_descriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator{});
    };
    const auto before = open_descriptors();
    for (int i = 0; i < 20; ++i) {
        // Each new thread polls nothing with a zero time-out, and the count afterwards must equal
        // the one before.
        std::thread poller([] { EXPECT_EQ(plat_poll(nullptr, 0, 0), 0); });
        poller.join();
    }
    EXPECT_EQ(open_descriptors(), before);
}

TEST_F(sim_platform_test, ThreadPoliciesAreGrantedWithoutEffect)
{
    // With KT9_SIM_SCHED unset, a scheduling request reports success without changing the thread.
    unsetenv("KT9_SIM_SCHED");
    EXPECT_EQ(plat_thread_set_scheduling(pthread_self(), SCHED_IDLE, 0), 0);
    int policy = -1;
    struct sched_param param {
    };
    ASSERT_EQ(pthread_getschedparam(pthread_self(), &policy, &param), 0);
    EXPECT_EQ(policy, SCHED_OTHER) << "the test's own thread must not become an idle one";
}

TEST(sim_clock_test, ManualSleepWaitsForTheTest)
{
    sim_clock clock(sim_clock::mode::manual);
    uint64_t start = clock.now_ns();
    std::thread sleeper([&] { clock.sleep_ns(2000000000ull); });
    // Waits until the sleep is registered, so the clock is not advanced before it begins.
    while (clock.sleepers() == 0)
        std::this_thread::yield();
    // After 1999 ms the 2 s sleeper is still waiting; the last millisecond ends it.
    clock.advance_ms(1999);
    EXPECT_EQ(clock.sleepers(), 1);
    clock.advance_ms(1);
    sleeper.join();
    EXPECT_EQ(clock.now_ns() - start, 2000000000ull);
}

TEST(seam_test, WithoutABackendNothingIsDone)
{
    // With no backend, plat_ calls fail with ENOSYS and do nothing; the previous backend is
    // restored afterwards for the other tests.
    plat_backend *previous = plat_set_backend(nullptr);
    EXPECT_EQ(plat_open("/tmp/should-not-exist", O_CREAT | O_WRONLY, 0644), -1);
    EXPECT_EQ(errno, ENOSYS);
    EXPECT_EQ(plat_sethostname("x", 1), -1);
    plat_set_backend(previous);
}

} // namespace

// A process test writes to FIFOs whose reader may have just closed them;
// that must fail the one write, not end the whole test program.
TEST(test_support, AWriteToAPipeWithoutAReaderFailsInsteadOfEndingTheProgram)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    errno = 0;
    // With the read end closed, the write fails with EPIPE.
    EXPECT_EQ(write_to_pipe(fds[1], "exit\n", 5), -1);
    EXPECT_EQ(errno, EPIPE);
    sigset_t pending;
    sigpending(&pending);
    // SIGPIPE must not be left pending on this thread after the failed write.
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0) << "the signal was taken, not left waiting";
    close(fds[1]);
}
