/*
 * Checks wildcard matching against a table where 0 means the text matches the pattern and -1 that
 * it does not, with a flag for ignoring case. It then checks that look_for_file reports how many
 * entries of a directory match such a pattern and copies a matching name into a caller's buffer of
 * bounded size.
 */
#include "brenmar/base/wildstrcmp.h"

#include <cstring>

#include "sim_fixture.h"

namespace
{

TEST(wildstrcmp_test, MatchesTable)
{
    struct {
        const char *pattern, *text;
        // A nonzero insensitive makes case differences count as equal, as the last two cases show.
        int insensitive, expected;
    } cases[] = {
        {"a*", "a", 0, 0},
        {"a*b", "ab", 0, 0},
        {"a*b", "axxb", 0, 0},
        {"a*b", "axxbc", 0, -1},
        {"a*b*c", "abbbc", 0, 0},
        {"abc", "ab", 0, -1},
        {"ab", "abc", 0, -1},
        {"", "", 0, 0},
        {"*", "", 0, 0},
        {"a**b", "ab", 0, 0},         // consecutive stars are one group
        {"*a*b*c", "xaybzc", 0, 0},   // three groups: the limit
        {"*a*b*c*", "xaybzc", 0, -1}, // four groups never match
        {"*a*b*c*", "xaybzcq", 0, -1},
        {"kt9*update*.bin", "KT9-Update-2.bin", 0, -1},
        {"kt9*update*.bin", "KT9-Update-2.BIN", 1, 0},
    };
    for (auto &c : cases)
        EXPECT_EQ(wildstrcmp(c.pattern, c.text, c.insensitive), c.expected) << c.pattern << " / " << c.text;
    // The four-group pattern refused by wildstrcmp above matches once 4 is passed to wildstrcmp_w.
    EXPECT_EQ(wildstrcmp_w("*a*b*c*", "xaybzc", 4, 0), 0);
}

class look_for_file_test : public sim_test
{
};

TEST_F(look_for_file_test, CountsMatchesUpToTwo)
{
    char name[64];
    EXPECT_EQ(look_for_file("/var/tmp/usb/none", "kt9*update*.bin", name, sizeof(name)), 0);
    EXPECT_EQ(look_for_file("/var/tmp/usb", "kt9*update*.bin", name, sizeof(name)), 0);

    // This name matches only because case is ignored; notes.txt matches no part of the pattern.
    write_unit_file("/var/tmp/usb/KT9_Update_3.1.BIN", "x");
    write_unit_file("/var/tmp/usb/notes.txt", "x");
    EXPECT_EQ(look_for_file("/var/tmp/usb", "kt9*update*.bin", name, sizeof(name)), 1);
    EXPECT_STREQ(name, "KT9_Update_3.1.BIN");

    write_unit_file("/var/tmp/usb/kt9-update-old.bin", "x");
    EXPECT_EQ(look_for_file("/var/tmp/usb", "kt9*update*.bin", name, sizeof(name)), 2);
}

TEST_F(look_for_file_test, LongNameIsCutAndTerminated)
{
    write_unit_file("/var/tmp/usb/kt9-update-with-a-very-long-name.bin", "x");
    char name[12];
    // Filling with 'Z' first shows that the terminator is really written: 12 bytes hold the first
    // 11 characters and a NUL.
    memset(name, 'Z', sizeof(name));
    EXPECT_EQ(look_for_file("/var/tmp/usb", "kt9*update*.bin", name, sizeof(name)), 1);
    EXPECT_STREQ(name, "kt9-update-");
}

} // namespace
