/*
 * Checks the logger and the crash handlers: the level mask decides what is written, long messages
 * are cut and empty ones dropped, the console splits levels between stdout and stderr, and syslog
 * gets text only while it is switched on. The sim_test fixture records the logged lines in log_;
 * the death tests run their statement in a child process and match its exit and its stderr.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>

#include "brenmar/base/debug.h"
#include "brenmar/base/log.h"
#include "sim_fixture.h"

namespace
{

class log_test : public sim_test
{
};

TEST_F(log_test, MaskSelectsLevelsAndMixedLevelsPassOnAnyBit)
{
    // A message is written when any of its level bits is in the mask; without changes info, warn,
    // err and fatal are, debug is not. 3 passes on one of its bits, while 2|32 and 64 have none in
    // the mask.
    struct {
        int level;
        bool written;
    } cases[] = {
        {LOG_info, true},  {LOG_dbg, false}, {LOG_warn, true}, {LOG_err, true},
        {LOG_fatal, true}, {3, true},        {2 | 32, false},  {64, false},
    };
    for (auto &c : cases) {
        log_.clear();
        logmsg(c.level, __FILE__, __func__, __LINE__, "x\n");
        EXPECT_EQ(log_.has("x\n"), c.written) << c.level;
    }
    log_level_enable(LOG_dbg);
    log_.clear();
    LOGMSG(LOG_dbg, "debug on\n");
    EXPECT_TRUE(log_.has("debug on\n"));
    // One call clears several bits at once.
    log_level_disable(LOG_dbg | LOG_info);
    LOGMSG(LOG_info, "info off\n");
    EXPECT_FALSE(log_.has("info off\n"));
}

TEST_F(log_test, LongMessagesAreCutAt1022Characters)
{
    // 1500 characters come out as one line of exactly 1022.
    std::string long_text(1500, 'a');
    LOGMSG(LOG_info, "%s", long_text.c_str());
    ASSERT_EQ(log_.lines().size(), 1u);
    EXPECT_EQ(log_.lines()[0], std::string(1022, 'a'));
    LOGMSG(LOG_info, "%s", "");
    EXPECT_EQ(log_.lines().size(), 1u) << "an empty message is dropped";
}

TEST_F(log_test, ConsoleRoutesInfoDebugWarningToStdoutAndTheRestToStderr)
{
    // Debug is enabled so that its row prints at all; the mixed level 3 goes to stderr along with
    // err and fatal.
    log_enable_console(1);
    log_level_enable(LOG_dbg);
    struct {
        int level;
        bool to_stdout;
    } cases[] = {{LOG_info, true}, {LOG_dbg, true}, {LOG_warn, true}, {LOG_err, false}, {LOG_fatal, false}, {3, false}};
    for (auto &c : cases) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        logmsg(c.level, __FILE__, __func__, __LINE__, "level %d\n", c.level);
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        std::string text = "level " + std::to_string(c.level) + "\n";
        EXPECT_EQ(out, c.to_stdout ? text : "") << c.level;
        EXPECT_EQ(err, c.to_stdout ? "" : text) << c.level;
    }
    log_enable_console(0);
    testing::internal::CaptureStdout();
    LOGMSG(LOG_info, "quiet\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(log_test, SyslogReceivesTheTextWhileSwitchedOn)
{
    char *argv[] = {const_cast<char *>("/sbin/syslogd"), const_cast<char *>("-O"),
                    const_cast<char *>("/var/log/messages"), nullptr};
    // syslogd runs through the platform seam and writes into the unit's /var/log/messages, read
    // back with read_unit_file.
    ASSERT_GT(plat_spawn("/sbin/syslogd", argv), 0);
    log_enable_syslog("kt9", 1);
    LOGMSG(LOG_err, "to syslog\n");
    log_enable_syslog("kt9", 0);
    LOGMSG(LOG_err, "not any more\n");
    // Only the line sent while syslog was on appears, after the ident and the process id.
    EXPECT_EQ(read_unit_file("/var/log/messages"), "kt9[" + std::to_string(getpid()) + "]: to syslog\n");
}

TEST(crash_handler_death_test, AbortPrintsSignalAndBacktraceAndExitsWithOne)
{
    // The threadsafe style runs each death test's statement in a freshly started copy of the test
    // binary, so the handlers are installed in that child alone.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // stderr must show the signal's name, then a backtrace closed by its end marker.
    EXPECT_EXIT(
        {
            install_crash_handlers();
            abort();
        },
        testing::ExitedWithCode(1), "Signal SIGABRT\nBacktrace\n(.|\n)*End of backtrace\n");
    EXPECT_EXIT(
        {
            install_crash_handlers();
            raise(SIGSEGV);
        },
        testing::ExitedWithCode(1), "Signal SIGSEGV\nBacktrace\n");
}

// An allocation that fails ends the program the same way: nothing catches
// the exception (here thrown on a thread, as nothing of the test's own
// may catch it either).
TEST(crash_handler_death_test, FailedAllocationEndsThroughTheHandler)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The uncaught exception ends in an abort, so the report is that of SIGABRT, with the
    // exception's name printed before it.
    EXPECT_EXIT(
        {
            install_crash_handlers();
            std::thread([] { throw std::bad_alloc(); }).join();
        },
        testing::ExitedWithCode(1), "std::bad_alloc(.|\n)*Signal SIGABRT\nBacktrace\n(.|\n)*End of backtrace\n");
}

TEST(crash_handler_death_test, OtherSignalsAreNotCaught)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // SIGTERM is left to its default: the child dies by it, and the empty pattern accepts any
    // stderr.
    EXPECT_EXIT(
        {
            install_crash_handlers();
            raise(SIGTERM);
        },
        testing::KilledBySignal(SIGTERM), "");
}

} // namespace
