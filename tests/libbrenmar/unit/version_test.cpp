/*
 * Checks the unit's version lookups against two sources: the text file /etc/kt9-version for the
 * executing system (first argument 0) and a device tree in the system partition for the flashed
 * one (first argument 1). Each test writes a source through the fixture, then reads the full text,
 * the part before the first '|', the part after it and a major number. Missing, erased or
 * blob-less sources must read as "unknown", and a buffer smaller than the text gets a cut,
 * NUL-terminated copy.
 */
#include "brenmar/unit/version.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "fdt_builder.h"
#include "sim_fixture.h"

namespace
{

class version_test : public sim_test
{
protected:
    // Where the system partition's bytes live: a plain file of the root, or
    // the backing file of the simulated NOR flash once that model stands
    // behind "/dev/mtd2".
    std::string partition_file()
    {
        return sim().find_device("/dev/mtd2") ? sim().root() + "/.sim/mtd2.bin" : host("/dev/mtd2");
    }
    void write_partition_bytes(const std::string &bytes)
    {
        // Truncates first, so a shorter partition written for a later case leaves no tail of the
        // earlier bytes behind.
        std::ofstream(partition_file(), std::ios::binary | std::ios::trunc) << bytes;
    }

    // A system partition: the kernel image's device tree with the version
    // blob, then erased flash.
    void write_partition(const std::string &version, bool swapped = false)
    {
        // The 70000-byte kernel property puts the version blob more than 64 KiB into the tree, and
        // build(swapped) picks the byte order the flashed-version test runs both ways.
        std::string blob = fdt_builder()
                               .begin_node("")
                               .begin_node("kernel")
                               .property("data", std::string(70000, 'k'))
                               .end_node()
                               .begin_node("version_blob")
                               .property("data", version)
                               .end_node()
                               .end_node()
                               .build(swapped);
        // Appends 200000 bytes of 0xFF, the erased-flash value, behind the tree.
        write_partition_bytes(blob + std::string(200000, '\xff'));
    }
};

TEST_F(version_test, ExecutingVersionFileTable)
{
    // Each row gives the file content, then the expected full text, the part before the first '|',
    // everything after it and the major number; a second '|' stays in the git part, so "v|x|y"
    // gives "x|y".
    struct {
        const char *content; // nullptr: no file
        const char *full, *friendly, *git;
        int major;
    } cases[] = {
        {"2.4 beta|a1b2c3d\n", "2.4 beta|a1b2c3d\n", "2.4 beta", "a1b2c3d\n", 2},
        {"release 3\n", "release 3\n", "release 3\n", "", 3},
        {"v|x|y\n", "v|x|y\n", "v", "x|y\n", -1},
        {"1.0|abc\xff\xff\xff", "1.0|abc", "1.0", "abc", 1},
        {nullptr, "unknown", "unknown", "", -1},
    };
    // Rows share one file and run in order: the 1.0 row shows reading stops at the first 0xFF
    // byte, and the last row deletes the file, which must give "unknown" and log the open failure
    // checked after the loop. The major number comes from digits in the friendly part, so "release
    // 3" gives 3 and "v", with none, gives -1.
    for (auto &c : cases) {
        SCOPED_TRACE(c.content ? c.content : "(missing)");
        if (c.content)
            write_unit_file("/etc/kt9-version", c.content);
        else
            plat_unlink("/etc/kt9-version");
        char buf[256];
        // The return is the copied length, strlen of the expected text, not the buffer size.
        EXPECT_EQ(version_get_full_executing_system(buf, sizeof(buf)), static_cast<int>(strlen(c.full)));
        EXPECT_STREQ(buf, c.full);
        version_get_system_friendly(0, buf, sizeof(buf));
        EXPECT_STREQ(buf, c.friendly);
        EXPECT_EQ(version_get_system_git(0, buf, sizeof(buf)), static_cast<int>(strlen(c.git)));
        EXPECT_STREQ(buf, c.git);
        EXPECT_EQ(version_get_system_major(0), c.major);
    }
    EXPECT_TRUE(log_.has("verinfo: failed to open '/etc/kt9-version': [2] No such file or directory\n"));
}

// A fresh simulator root holds the version file the firmware installs:
// this build's display version and its source revision.
TEST_F(version_test, FreshRootHoldsTheBuildsVersion)
{
    char buf[256];
    version_get_system_friendly(0, buf, sizeof(buf));
    EXPECT_STREQ(buf, KT9_DISPLAY_VERSION);
    const int n = version_get_system_git(0, buf, sizeof(buf));
    const std::string git(buf, static_cast<size_t>(n));
    // Accepts either "unknown" and a newline, or seven lowercase hex digits and a newline:
    // find_first_not_of returning 7 means the first non-hex character is the eighth, the newline.
    EXPECT_TRUE(git == "unknown\n" ||
                (git.size() == 8 && git.find_first_not_of("0123456789abcdef") == 7 && git.back() == '\n'))
        << git;
    // Holds only while the display version starts with a single digit, which becomes the major
    // number.
    EXPECT_EQ(version_get_system_major(0), KT9_DISPLAY_VERSION[0] - '0');
}

TEST_F(version_test, GitPartIsCutToTheCallersBuffer)
{
    write_unit_file("/etc/kt9-version", "2.0|0123456789abcdef\n");
    char small[5];
    // A 5-byte buffer takes four characters and the NUL, and the return counts just the four.
    EXPECT_EQ(version_get_system_git(0, small, sizeof(small)), 4);
    EXPECT_STREQ(small, "0123");

    // Read through 200 bytes: the first 199 characters of the text.
    char buf[256];
    // 196 'v's, the '|' at index 196, then 'a' and 'b' at 197 and 198 fill the 199 characters
    // read, so the git part is "ab" and "cdef" is never seen.
    write_unit_file("/etc/kt9-version", std::string(196, 'v') + "|abcdef\n");
    EXPECT_EQ(version_get_system_git(0, buf, sizeof(buf)), 2);
    EXPECT_STREQ(buf, "ab");
    // With 198 'v's the '|' is the 199th character, leaving an empty git part and a return of 0.
    write_unit_file("/etc/kt9-version", std::string(198, 'v') + "|abcdef\n");
    EXPECT_EQ(version_get_system_git(0, buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "");
}

TEST_F(version_test, FlashedVersionFromTheSystemPartition)
{
    for (bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "swapped" : "big-endian");
        // The length 17 keeps the literal's trailing NUL inside the blob.
        write_partition(std::string("3.1 rc2|deadbeef\0", 17), swapped);
        char buf[256];
        // The 17 counts the stored NUL; with the 6-byte buffer below the copy stops at 5
        // characters and returns 5.
        EXPECT_EQ(version_get_full_flashed_system(buf, sizeof(buf)), 17);
        EXPECT_STREQ(buf, "3.1 rc2|deadbeef");
        version_get_system_friendly(1, buf, sizeof(buf));
        EXPECT_STREQ(buf, "3.1 rc2");
        version_get_system_git(1, buf, sizeof(buf));
        EXPECT_STREQ(buf, "deadbeef");
        char tiny[6];
        EXPECT_EQ(version_get_full_flashed_system(tiny, sizeof(tiny)), 5);
        EXPECT_STREQ(tiny, "3.1 r");
    }
    // Worked out once and kept, even when the partition changes later.
    EXPECT_EQ(version_get_system_major(1), 3);
    write_partition("7.0|x");
    EXPECT_EQ(version_get_system_major(1), 3);
}

TEST_F(version_test, FlashedVersionUnknownWithoutBlob)
{
    char buf[64];
    struct {
        const char *what;
        std::string content; // empty: no partition
    } cases[] = {
        {"no partition", ""},
        {"erased partition", std::string(4096, '\xff')},
        {"tree without version blob",
         fdt_builder().begin_node("").begin_node("kernel").property("data", "k").end_node().end_node().build()},
        {"empty version blob",
         fdt_builder().begin_node("").begin_node("version_blob").property("data", "").end_node().end_node().build()},
    };
    for (auto &c : cases) {
        // An empty content removes the partition file rather than writing zero bytes.
        if (c.content.empty())
            std::filesystem::remove(partition_file());
        else
            write_partition_bytes(c.content);
        // 15 is the length of "unknown|unknown": a missing file, erased flash, a tree without the
        // blob and an empty blob all give that same text.
        EXPECT_EQ(version_get_full_flashed_system(buf, sizeof(buf)), 15) << c.what;
        EXPECT_STREQ(buf, "unknown|unknown") << c.what;
        version_get_system_friendly(1, buf, sizeof(buf));
        EXPECT_STREQ(buf, "unknown") << c.what;
    }
}

} // namespace
