#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "brenmar/base/console_mode.h"
#include "brenmar/base/debug.h"
#include "sim_fixture.h"

namespace
{

class console_mode_test : public sim_test
{
protected:
    void TearDown() override { console_mode_restore(); }
    bool canonical() const { return tty_.canonical(); }

    test_pty tty_;
    const int slave_ = tty_.slave();
};

TEST_F(console_mode_test, KeysModeIsPutBackOnce)
{
    ASSERT_EQ(console_mode_keys(slave_), 0);
    EXPECT_FALSE(canonical());
    console_mode_restore();
    EXPECT_TRUE(canonical());
    EXPECT_TRUE(console_mode_follow());
    EXPECT_TRUE(canonical()) << "given back for good";

    // What the terminal's owner sets afterwards is not undone by a second
    // restore (a signal arriving during the shutdown).
    struct termios mode {
    };
    ASSERT_EQ(tcgetattr(slave_, &mode), 0);
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    ASSERT_EQ(tcsetattr(slave_, TCSANOW, &mode), 0);
    console_mode_restore();
    EXPECT_FALSE(canonical());

    int p[2];
    ASSERT_EQ(pipe(p), 0);
    EXPECT_EQ(console_mode_keys(p[0]), -1) << "a pipe has no mode to change";
    close(p[0]);
    close(p[1]);
}

// A crash, SIGQUIT and every other signal that ends the program give the
// terminal its mode back; a crash ends with status 1, any other signal
// ends the program as it would have without the handler. A signal the
// program was started with ignored stays ignored.
TEST_F(console_mode_test, EverySignalThatEndsTheProgramPutsTheModeBack)
{
    struct termios shell_mode {
    };
    ASSERT_EQ(tcgetattr(slave_, &shell_mode), 0);
    struct {
        int signal;
        bool ignored;    // at the program's start
        int exit_status; // -1: ended by the signal itself
        bool given_back;
    } cases[] = {
        {SIGABRT, false, 1, true},  {SIGSEGV, false, 1, true},       {SIGFPE, false, 1, true},
        {SIGILL, false, 1, true},   {SIGQUIT, false, 1, true},       {SIGHUP, false, -1, true},
        {SIGINT, false, -1, true},  {SIGTERM, false, -1, true},      {SIGPIPE, false, -1, true},
        {SIGUSR1, false, -1, true}, {SIGRTMIN + 2, false, -1, true}, {SIGHUP, true, 4, false},
        {SIGQUIT, true, 4, false},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.ignored ? ", ignored at the start" : ""));
        ASSERT_EQ(tcsetattr(slave_, TCSANOW, &shell_mode), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int null_fd = open("/dev/null", O_WRONLY);
            dup2(null_fd, STDERR_FILENO);
            if (c.ignored)
                signal(c.signal, SIG_IGN);
            install_crash_handlers();
            if (console_mode_keys(slave_) != 0)
                _exit(3);
            raise(c.signal);
            _exit(4);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (c.exit_status < 0) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exit_status) << status;
        }
        EXPECT_EQ(canonical(), c.given_back);
    }
}

// As a background job (`kt9-updater &` in an interactive shell) the program
// neither changes its terminal nor reads it, either of which would have the
// kernel stop it; brought to the foreground (`fg`) it takes the terminal,
// and takes it again when a shell put its own mode back meanwhile.
TEST_F(console_mode_test, ABackgroundJobTakesTheTerminalOnlyInTheForeground)
{
    int step[2];
    ASSERT_EQ(pipe(step), 0);
    const pid_t leader = fork();
    ASSERT_GE(leader, 0);
    if (leader == 0) {
        close(step[0]);
        run_job_session(
            tty_.path(),
            [&] {
                if (console_mode_keys(slave_) != 1 || !canonical() || console_mode_follow())
                    return 3;
                (void)!write(step[1], "b", 1);
                for (int i = 0; i < 10000 && tcgetpgrp(slave_) != getpgrp(); ++i)
                    usleep(1000);
                if (!console_mode_follow() || canonical())
                    return 4;
                struct termios mode {
                };
                tcgetattr(slave_, &mode);
                mode.c_lflag |= ICANON;
                tcsetattr(slave_, TCSANOW, &mode);
                if (!console_mode_follow() || canonical())
                    return 5;
                console_mode_restore();
                return canonical() ? 0 : 6;
            },
            -1);
    }
    close(step[1]);
    char b = 0;
    const bool in_background = read(step[0], &b, 1) == 1;
    close(step[0]);
    if (in_background)
        kill(leader, SIGUSR1);
    int status = 0;
    ASSERT_EQ(waitpid(leader, &status, 0), leader);
    EXPECT_TRUE(in_background);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << " (125: the job was stopped)";
    EXPECT_TRUE(canonical());
}

} // namespace
