#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "brenmar/base/console_mode.h"
#include "brenmar/base/debug.h"
#include "sim_fixture.h"

namespace
{

// A pseudo-terminal in canonical mode, as a shell hands its terminal on.
class console_mode_test : public sim_test
{
protected:
    void SetUp() override
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(grantpt(master_), 0);
        ASSERT_EQ(unlockpt(master_), 0);
        slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave_, 0);
        ASSERT_TRUE(canonical());
    }
    void TearDown() override
    {
        console_mode_restore();
        close(slave_);
        close(master_);
    }
    bool canonical() const
    {
        struct termios mode {
        };
        return tcgetattr(slave_, &mode) == 0 && (mode.c_lflag & ICANON);
    }
    int master_ = -1;
    int slave_ = -1;
};

TEST_F(console_mode_test, KeysModeIsPutBackOnce)
{
    ASSERT_EQ(console_mode_keys(slave_), 0);
    EXPECT_FALSE(canonical());
    console_mode_restore();
    EXPECT_TRUE(canonical());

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

TEST_F(console_mode_test, ACrashPutsTheModeBack)
{
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, STDERR_FILENO);
        install_crash_handlers();
        if (console_mode_keys(slave_) != 0)
            _exit(3);
        abort();
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_TRUE(canonical());
}

} // namespace
