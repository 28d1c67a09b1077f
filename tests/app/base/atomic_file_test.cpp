#include "app/base/atomic_file.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "brenmar/base/platform.h"
#include "brenmar/base/unique_fd.h"
#include "sim_fixture.h"

namespace
{

class atomic_file_test : public sim_test
{
protected:
    bool exists(const std::string &unit_path) const
    {
        struct stat st {
        };
        return ::stat(host(unit_path).c_str(), &st) == 0;
    }
    // Writes `text` in two pieces and commits; the commit's result.
    static int replace(atomic_file &f, const char *path, const std::string &text)
    {
        if (!f.create(path))
            return errno;
        f.write(text.data(), text.size() / 2);
        f.write(text.data() + text.size() / 2, text.size() - text.size() / 2);
        return f.commit();
    }
};

TEST_F(atomic_file_test, ACommitReplacesTheFileAndLeavesNoTemporaryOne)
{
    write_unit_file("/media/flash/kt9.cnf", "old");
    atomic_file f;
    ASSERT_TRUE(f.create("/media/flash/kt9.cnf"));
    EXPECT_EQ(f.temp_path(), "/media/flash/kt9.cnf.tmp");
    EXPECT_EQ(read_unit_file("/media/flash/kt9.cnf"), "old") << "untouched until the commit";
    f.write("new ", 4);
    f.write("content", 7);
    EXPECT_EQ(f.commit(), 0);
    EXPECT_EQ(f.failed_step(), atomic_file::STEP_NONE);
    EXPECT_EQ(read_unit_file("/media/flash/kt9.cnf"), "new content");
    EXPECT_FALSE(exists("/media/flash/kt9.cnf.tmp"));

    // A fresh file, and the mode asked for.
    atomic_file g;
    ASSERT_TRUE(g.create("/media/flash/fresh", 0600));
    EXPECT_EQ(g.commit(), 0);
    struct stat st {
    };
    ASSERT_EQ(::stat(host("/media/flash/fresh").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);
}

// The content is synced before the rename and the folder after it, so a
// power cut right after the commit keeps the new file; a plain rewrite
// is not safe from one.
TEST_F(atomic_file_test, ACommittedFileSurvivesAPowerCut)
{
    write_unit_file("/media/flash/kt9.cnf", "old");
    atomic_file f;
    EXPECT_EQ(replace(f, "/media/flash/kt9.cnf", "new"), 0);
    EXPECT_TRUE(sim().durable("/media/flash/kt9.cnf"));

    atomic_file fresh;
    EXPECT_EQ(replace(fresh, "/media/flash/looks/new.brm", "look"), 0);
    EXPECT_TRUE(sim().durable("/media/flash/looks/new.brm"));

    unique_fd plain(plat_open("/media/flash/kt9.cnf", O_WRONLY | O_TRUNC));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plat_write(plain.get(), "x", 1), 1);
    EXPECT_FALSE(sim().durable("/media/flash/kt9.cnf"));
    ASSERT_EQ(plat_fsync(plain.get()), 0);
    EXPECT_TRUE(sim().durable("/media/flash/kt9.cnf")) << "only its data was at risk";
}

// A file committed in a folder the save had to make first is only safe
// once that folder's own entry is on the medium too.
TEST_F(atomic_file_test, AFolderMadeDurablySurvivesAPowerCutWithItsFiles)
{
    ASSERT_EQ(make_folder_durably("/media/flash/stills", 0755), 0);
    ASSERT_EQ(make_folder_durably("/media/flash/stills/day2/", 0755), 0) << "a trailing slash names the same folder";
    atomic_file f;
    EXPECT_EQ(replace(f, "/media/flash/stills/day2/Image-1.jpg", "jpeg"), 0);
    EXPECT_TRUE(sim().durable("/media/flash/stills/day2/Image-1.jpg"));

    errno = 0;
    EXPECT_EQ(make_folder_durably("/media/flash/stills", 0755), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(make_folder_durably("/media/flash/absent/inner", 0755), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(atomic_file_test, EveryFailureKeepsTheOldContentAndRemovesTheTemporaryFile)
{
    const std::string big(5000, 'x');
    write_unit_file("/media/sdcard/look.lut", "old");
    write_unit_file("/media/sdcard/folder/inside", "");
    struct {
        const char *what;
        const char *path;
        long long free_bytes; // negative: no limit
        int err;
        atomic_file::step step;
    } cases[] = {
        {"missing folder", "/media/sdcard/none/look.lut", -1, ENOENT, atomic_file::STEP_CREATE},
        {"full card", "/media/sdcard/look.lut", 1000, ENOSPC, atomic_file::STEP_WRITE},
        {"a folder in the way", "/media/sdcard/folder", -1, EISDIR, atomic_file::STEP_RENAME},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        sim().set_free_space("/media/sdcard", c.free_bytes);
        atomic_file f;
        EXPECT_EQ(replace(f, c.path, big), c.err);
        EXPECT_EQ(f.failed_step(), c.step);
        EXPECT_FALSE(exists(std::string(c.path) + ".tmp"));
    }
    EXPECT_EQ(read_unit_file("/media/sdcard/look.lut"), "old");
    EXPECT_TRUE(exists("/media/sdcard/folder/inside"));
}

// Whatever the temporary name holds is left alone: a link there (on a card
// another computer wrote) would take the content into the file or folder it
// points at, and a leftover of a save cut short is no reason to fail.
TEST_F(atomic_file_test, TheTemporaryFileIsAlwaysANewOne)
{
    write_unit_file("/media/flash/kt9.cnf", "keep");
    struct {
        const char *what;
        std::string link_to; // host path; empty: a leftover file, not a link
    } cases[] = {
        {"a link to a file elsewhere", host("/media/flash/kt9.cnf")},
        {"a link to a name elsewhere", host("/media/flash/made.brm")},
        {"a leftover of a save cut short", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string tmp = host("/media/sdcard/look.brm.tmp");
        if (c.link_to.empty())
            write_unit_file("/media/sdcard/look.brm.tmp", "half a look");
        else
            ASSERT_EQ(::symlink(c.link_to.c_str(), tmp.c_str()), 0);
        atomic_file f;
        EXPECT_EQ(replace(f, "/media/sdcard/look.brm", "look"), 0);
        EXPECT_EQ(read_unit_file("/media/sdcard/look.brm"), "look");
        EXPECT_EQ(read_unit_file("/media/flash/kt9.cnf"), "keep");
        EXPECT_FALSE(exists("/media/flash/made.brm"));
        struct stat st {
        };
        ASSERT_EQ(::lstat(host("/media/sdcard/look.brm").c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_NE(::lstat(tmp.c_str(), &st), 0) << "nothing left at the temporary name";
    }
}

TEST_F(atomic_file_test, AnUncommittedFileIsDiscarded)
{
    write_unit_file("/media/flash/look", "old");
    {
        atomic_file f;
        ASSERT_TRUE(f.create("/media/flash/look"));
        f.write("half", 4);
        EXPECT_TRUE(exists("/media/flash/look.tmp"));
    }
    EXPECT_FALSE(exists("/media/flash/look.tmp"));
    EXPECT_EQ(read_unit_file("/media/flash/look"), "old");

    atomic_file never;
    EXPECT_EQ(never.commit(), EBADF) << "nothing was created";
}

} // namespace
