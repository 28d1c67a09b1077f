/*
 * Checks unique_fd, the owner of one descriptor opened through the platform seam. It closes what
 * it holds at the end of its scope, on reset and on move assignment, hands the descriptor over on
 * a move, gives it up without closing on release, and reports a close's result once. Whether a
 * descriptor is still open is judged by plat_fstat.
 */
#include "brenmar/base/unique_fd.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utility>

#include "sim_fixture.h"

namespace
{

class unique_fd_test : public sim_test
{
protected:
    static int open_file(const char *path) { return plat_open(path, O_WRONLY | O_CREAT, 0644); }
    // Whether `fd` is still an open descriptor behind the seam.
    static bool is_open(int fd)
    {
        struct stat st {
        };
        // errno is cleared so that after a failure it holds fstat's own error, which the tests
        // check is EBADF.
        errno = 0;
        return plat_fstat(fd, &st) == 0;
    }
};

TEST_F(unique_fd_test, TheOwnerClosesAtTheEndOfItsScopeAndOnReset)
{
    int raw = -1;
    {
        unique_fd fd(open_file("/tmp/a"));
        ASSERT_TRUE(fd);
        raw = fd.get();
        EXPECT_TRUE(is_open(raw));
    }
    EXPECT_FALSE(is_open(raw));
    EXPECT_EQ(errno, EBADF);

    unique_fd fd(open_file("/tmp/a"));
    const int first = fd.get();
    // reset takes the new descriptor and closes the one it held.
    fd.reset(open_file("/tmp/b"));
    EXPECT_FALSE(is_open(first)) << "the descriptor it held is closed";
    EXPECT_TRUE(is_open(fd.get()));
}

TEST_F(unique_fd_test, MovesHandOverAndReleaseGivesUpWithoutClosing)
{
    unique_fd a(open_file("/tmp/a"));
    const int raw = a.get();
    unique_fd b(std::move(a));
    // The moved-from owner is left empty and closes nothing.
    EXPECT_FALSE(a);
    EXPECT_EQ(b.get(), raw);
    EXPECT_TRUE(is_open(raw));

    unique_fd c(open_file("/tmp/c"));
    const int replaced = c.get();
    c = std::move(b);
    EXPECT_FALSE(is_open(replaced)) << "assignment closes what the target held";
    EXPECT_EQ(c.get(), raw);
    EXPECT_TRUE(is_open(raw));

    // After release the caller owns raw and must close it, done here with plat_close.
    EXPECT_EQ(c.release(), raw);
    EXPECT_FALSE(c);
    EXPECT_TRUE(is_open(raw)) << "released, not closed";
    EXPECT_EQ(plat_close(raw), 0);
}

TEST_F(unique_fd_test, AFailedOpenIsEmptyAndCloseReportsTheResultOnce)
{
    unique_fd failed(plat_open("/no/such/dir/file", O_RDONLY));
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.get(), -1);
    // Closing an empty owner succeeds and does nothing.
    EXPECT_EQ(failed.close(), 0);

    unique_fd fd(open_file("/tmp/a"));
    const int raw = fd.get();
    EXPECT_EQ(fd.close(), 0);
    EXPECT_FALSE(fd);
    EXPECT_FALSE(is_open(raw));
    EXPECT_EQ(fd.close(), 0) << "nothing left to close";

    // A descriptor closed behind the owner's back: the close says so.
    unique_fd stale(open_file("/tmp/b"));
    ASSERT_EQ(plat_close(stale.get()), 0);
    // The owner's close reaches a descriptor that is already shut, so it fails with EBADF and
    // passes that on.
    EXPECT_EQ(stale.close(), -1);
    EXPECT_EQ(errno, EBADF);
}

} // namespace
