#include "brenmar/base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

TEST(utf8_test, DecodeAcceptsWellFormedCharactersOnly)
{
    struct {
        std::string bytes;
        long cp;
        size_t length;
    } cases[] = {
        {"A", 'A', 1},
        {"\xC3\xBC", 0xFC, 2},            // ü
        {"\xE2\x82\xAC", 0x20AC, 3},      // €
        {"\xF0\x9F\x8E\xA5", 0x1F3A5, 4}, // beyond 16 bits
        {"\xC3", -1, 1},                  // cut short
        {"\xE2\x82", -1, 1},              // cut short
        {"\xBC", -1, 1},                  // a continuation alone
        {"\xC0\xAF", -1, 1},              // overlong "/"
        {"\xE0\x80\xAF", -1, 1},          // overlong "/"
        {"\xED\xA0\x80", -1, 1},          // a surrogate
        {"\xF4\x90\x80\x80", -1, 1},      // above U+10FFFF
        {"\xFF", -1, 1},
        {"\xC3"
         "A",
         -1, 1}, // no continuation
        {"", -1, 0},
    };
    for (const auto &c : cases) {
        size_t n = 99;
        EXPECT_EQ(utf8_decode(c.bytes, &n), c.cp) << testing::PrintToString(c.bytes);
        EXPECT_EQ(n, c.length) << testing::PrintToString(c.bytes);
    }
}

TEST(utf8_test, BoundariesNeverSplitACharacter)
{
    const std::string s = "a\xC3\xBC\xE2\x82\xAC"
                          "b"; // a ü € b: boundaries 0 1 3 6 7
    const size_t floors[] = {0, 1, 1, 3, 3, 3, 6, 7, 7};
    for (size_t at = 0; at < std::size(floors); ++at)
        EXPECT_EQ(utf8_floor(s, at), floors[at]) << at;
    EXPECT_EQ(utf8_next(s, 1), 3u);
    EXPECT_EQ(utf8_next(s, 3), 6u);
    EXPECT_EQ(utf8_prev(s, 6), 3u);
    EXPECT_EQ(utf8_prev(s, 3), 1u);
    EXPECT_EQ(utf8_prev(s, 0), 0u);
    // Malformed bytes are characters of their own: stray continuations are
    // boundaries, and a lead cut short is one byte.
    const std::string bad = "\xBC\xBC"
                            "a\xC3";
    EXPECT_EQ(utf8_floor(bad, 1), 1u);
    EXPECT_EQ(utf8_next(bad, 3), 4u);
    EXPECT_EQ(utf8_prev(bad, 4), 3u);
}

TEST(utf8_test, SanitizedTextIsWellFormed)
{
    EXPECT_EQ(utf8_sanitized("My Invert \xC3\xBCn\xC3\xAF"
                             "c\xC3\xB6"
                             "d\xC3\xA9"),
              "My Invert \xC3\xBCn\xC3\xAF"
              "c\xC3\xB6"
              "d\xC3\xA9");
    // A Latin-1 name and a cut sequence: each bad byte one U+FFFD.
    EXPECT_EQ(utf8_sanitized("caf\xE9 \xE2\x82"), "caf\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(utf8_sanitized("\xF0\x9F\x8E\xA5!", 0xFFFF), "\xEF\xBF\xBD!");
}

} // namespace
