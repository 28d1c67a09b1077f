// The configuration tree: what its text reader makes of each kind of line,
// the writer's form, round trips and the defaults registry.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "app/config/config.h"
#include "brenmar/base/log.h"
#include "sim_fixture.h"

namespace
{

class config_test : public ::testing::Test
{
protected:
    // Debug logging is switched on so that the reader's and setters' messages reach log_ and can
    // be checked with log_.has.
    config_test() { log_level_enable(LOG_dbg); }
    ~config_test() override
    {
        // The destructor frees whatever c_ holds at the end, so a test that swaps in a new tree
        // must destroy the old one itself, as the case loops do before each config_create.
        config_destroy(c_);
        log_reset();
    }

    // Renders the tree with the writer and copies the heap buffer into a std::string before
    // freeing it. A null result shows as "(null)", so a failed write fails the comparison instead
    // of building a std::string from a null pointer.
    std::string text()
    {
        char *s = config_to_str(c_);
        std::string out = s ? s : "(null)";
        free(s);
        return out;
    }

    // Declared before c_, so by the language's member order the capture exists before
    // config_create runs and sees anything logged during creation.
    log_capture log_;
    config_t *c_ = config_create();
};

// One row for the reader table. The input goes to config_apply_str. An empty written text means
// nothing was stored.
struct reader_case {
    const char *name;
    const char *input;
    const char *written; // the tree afterwards, as the writer puts it
    const char *logged;  // a message the reader must log, or nullptr
};

// The rows pin down the reader's choices. "a: 100x" keeps the leading digits as 100. "a:
// 12345678901" is beyond 32 bits, so nothing is stored and the value is logged. "a:1" lacks the
// blank after the colon, so that line is refused while the next one, "b: 2", still applies. A
// later value of another type never replaces the stored type. A key with an empty dot segment is
// refused whole.
const reader_case kReaderCases[] = {
    {"leading digits count", "a: 100x", "a: 100\n", nullptr},
    {"no digits read as 0", "a: high", "a: 0\n", nullptr},
    {"eleven digits are out of range", "a: 12345678901", "", "config: unsupported value: 12345678901\n"},
    {"32-bit limits are kept", "a: -2147483648\nb: 2147483647", "a: -2147483648\nb: 2147483647\n", nullptr},
    {"one past the 32-bit range", "a: 2147483648\nb: -2147483649", "", "config: unsupported value: -2147483649\n"},
    {"blank after the separator", "a:  5", "a: 5\n", nullptr},
    {"unterminated string is the int 0", "a: 'abc", "a: 0\n", nullptr},
    {"unterminated array is the int 0", "a: [1, 2", "a: 0\n", nullptr},
    {"colon without blank", "a:1\nb: 2", "b: 2\n", "config: invalid line: a:1\n"},
    {"comments and blank lines", "# a: 1\n\n   \n\t# b: 2\na: 3\n", "a: 3\n", nullptr},
    {"CRLF line ends", "a: 1\r\nb: 'x'\r\n\r\nc: [1]\r\n", "a: 1\nb: 'x'\nc: [1]\n", nullptr},
    {"CR line ends", "a: 1\rb: 'x'\r", "a: 1\nb: 'x'\n", nullptr},
    {"CR line ends, the last LF", "a: 1\rb: 'x'\r\rc: [1]\n", "a: 1\nb: 'x'\nc: [1]\n", nullptr},
    {"line ends mixed", "a: 1\r\nb: 2\rc: 3\nd: 4\n\re: 5", "a: 1\nb: 2\nc: 3\nd: 4\ne: 5\n", nullptr},
    {"dotted path creates its parents", "a.b.c: 1", "a.b.c: 1\n", nullptr},
    {"blank before the colon is part of the path", "  a b : 1  ", "a b : 1\n", nullptr},
    {"string between first and last quote", "a: 'it's: 'quoted''", "a: 'it's: 'quoted''\n", nullptr},
    {"empty string", "a: ''", "a: ''\n", nullptr},
    {"array items", "a: [1, 'x', y, -7]", "a: [1, 'x', 0, -7]\n", nullptr},
    {"array item out of range", "a: [1, 99999999999, 2]", "a: [1, 2]\n",
     "config: unsupported array value: 99999999999\n"},
    {"empty array", "a: []", "a: []\n", nullptr},
    {"array replaced, not extended", "a: [1, 2]\na: [3]", "a: [3]\n", nullptr},
    {"int over a string keeps the string", "a: 'x'\na: 5", "a: 'x'\n", "config: element at path 'a' is not an int\n"},
    {"string over an int keeps the int", "a: 5\na: 'x'", "a: 5\n", "config: element at path 'a' is not a string\n"},
    {"array over an int keeps the int", "a: 5\na: [1]", "a: 5\n", "config: element at path 'a' is not an array\n"},
    {"int over a map keeps the map", "a.b: 1\na: 2", "a.b: 1\n", "config: element at path 'a' is not an int\n"},
    {"child of an int", "a: 1\na.b: 2", "a: 1\n", "config: attempted to add element to non-map at path 'a'\n"},
    {"later value wins", "a: 1\nb: 2\na: 3", "a: 3\nb: 2\n", nullptr},
    {"empty first segment", "backlight: 80\n.backlight: 50", "backlight: 80\n",
     "config: invalid key '.backlight': empty segment\n"},
    {"empty inner segment beside the same key", "a.b: 1\na..b: 2", "a.b: 1\n",
     "config: invalid key 'a..b': empty segment\n"},
    {"empty last segment", "a.: 1", "", "config: invalid key 'a.': empty segment\n"},
    {"empty key", ": 1", "", "config: invalid key '': empty segment\n"},
};

// Each row starts from a new tree and an empty log, so neither an element nor a message left by an
// earlier row can satisfy a later one.
TEST_F(config_test, ReaderCases)
{
    for (const reader_case &rc : kReaderCases) {
        SCOPED_TRACE(rc.name);
        config_destroy(c_);
        c_ = config_create();
        log_.clear();
        config_apply_str(c_, rc.input);
        EXPECT_EQ(text(), rc.written);
        // Rows with a null message check only the written text; they do not require the log to be
        // silent.
        if (rc.logged) {
            EXPECT_TRUE(log_.has(rc.logged)) << rc.logged;
        }
    }
}

// The tree is built through the setters rather than the reader. It covers both int limits, an
// unset string, an empty string, a string holding quotes, colon, hash and brackets, a value of
// over 20000 characters, a mixed array and an empty array.
TEST_F(config_test, RoundTripKeepsEveryValue)
{
    const std::string long_value(20000, 'v');
    // opt.zero is added but never set, so an int left at its initial value also goes through the
    // round trip.
    config_add_int(c_, "opt", "zero");
    config_add_int(c_, "opt.range", "min");
    config_set_int(c_, "opt.range.min", INT_MIN);
    config_add_int(c_, "opt.range", "max");
    config_set_int(c_, "opt.range.max", INT_MAX);
    config_add_int(c_, "opt.range", "minus_one");
    config_set_int(c_, "opt.range.minus_one", -1);
    config_add_str(c_, nullptr, "unset");
    config_add_str(c_, "s", "empty");
    config_set_str(c_, "s.empty", "");
    config_add_str(c_, "s", "marks");
    config_set_str(c_, "s.marks", "it's: #1, [x] 'q'");
    config_add_str(c_, "look.screen", "path");
    // The value is far longer than the 1023 characters a key segment may have, so that bound
    // applies to keys only, not to values.
    config_set_str(c_, "look.screen.path", ("sdcard/" + long_value + ".cube").c_str());
    config_add_array(c_, "a", "mixed");
    config_array_append_int(c_, "a.mixed", -5);
    config_array_append_str(c_, "a.mixed", "x y");
    config_array_append_str(c_, "a.mixed", "");
    config_add_array(c_, "a", "empty");
    const std::string written = text();

    config_t *copy = config_create();
    // The writer's own output is fed back to the reader. A second rendering equal to the first
    // means every line came back with the same type and in the same order.
    config_apply_str(copy, written.c_str());
    char *again = config_to_str(copy);
    EXPECT_EQ(std::string(again), written);
    free(again);

    EXPECT_EQ(config_get_int(copy, "opt.range.min"), INT_MIN);
    EXPECT_EQ(config_get_int(copy, "opt.range.max"), INT_MAX);
    EXPECT_STREQ(config_get_str(copy, "s.marks"), "it's: #1, [x] 'q'");
    EXPECT_EQ(std::string(config_get_str(copy, "look.screen.path")), "sdcard/" + long_value + ".cube");
    EXPECT_STREQ(config_get_str(copy, "unset"), "") << "a string without value reads back empty";
    config_destroy(copy);
}

TEST_F(config_test, WriterForms)
{
    // An empty map produces no line, because only leaves are written, each with its full dotted
    // path.
    config_add_map(c_, "opt", "empty_map");
    config_add_int(c_, "opt", "backlight");
    config_set_int(c_, "opt.backlight", 100);
    config_add_str(c_, "opt.false_color", "style");
    config_set_str(c_, "opt.false_color.style", "arri");
    config_add_str(c_, "opt", "unset");
    config_add_array(c_, "a", "b");
    config_array_append_int(c_, "a.b", 1);
    config_array_append_str(c_, "a.b", "x");
    // Strings are single-quoted, an unset string is written as '', and an array's items are joined
    // by a comma and a blank inside brackets. Lines follow insertion order.
    EXPECT_EQ(text(), "opt.backlight: 100\nopt.false_color.style: 'arri'\nopt.unset: ''\na.b: [1, 'x']\n");
}

TEST_F(config_test, LineEndsInAStringCannotMakeASecondLine)
{
    config_add_str(c_, "look.screen", "path");
    // Each \n and \r is written as a blank. So the CRLF pair becomes two blanks, and the embedded
    // "opt.backlight: 0" stays inside the quoted value instead of becoming a line of its own.
    config_set_str(c_, "look.screen.path", "a\nopt.backlight: 0\r\nb");
    config_add_array(c_, nullptr, "list");
    config_array_append_str(c_, "list", "x\ny");
    EXPECT_EQ(text(), "look.screen.path: 'a opt.backlight: 0  b'\nlist: ['x y']\n");
}

TEST_F(config_test, ArrayItemsHoldingTheSeparatorReadBackAsOneItem)
{
    config_add_array(c_, nullptr, "list");
    config_array_append_str(c_, "list", "a,\rb");
    config_array_append_str(c_, "list", "c,  d, e");
    config_array_append_str(c_, "list", "', '");
    // The writer drops the blanks and line ends after a comma inside an item. "c,  d, e" becomes
    // 'c,d,e', and the third item ', ' becomes ',' written as '',''. The only comma followed by a
    // blank is then the one between items.
    EXPECT_EQ(text(), "list: ['a,b', 'c,d,e', '','']\n");

    config_t *copy = config_create();
    config_apply_str(copy, text().c_str());
    linked_list_t *items = config_get_array(copy, "list");
    ASSERT_NE(items, nullptr);
    // This is an ASSERT, so the head and tail dereferences below run only when exactly three nodes
    // came back.
    ASSERT_EQ(linked_list_size(items), 3);
    EXPECT_STREQ(static_cast<config_element_t *>(items->head->data)->value.s, "a,b");
    EXPECT_STREQ(static_cast<config_element_t *>(items->tail->data)->value.s, "','");
    config_destroy(copy);
}

// Keys at and beyond the bounds: 64 segments, 1023 characters a segment,
// 2047 a key. A single line far beyond them must neither exhaust the stack
// nor take long.
TEST_F(config_test, KeysAreBoundedInDepthAndLength)
{
    // dotted(n) gives n segments and 2n-1 characters. dotted(64) has 127 characters and
    // dotted(16384) has 32767, far past the 2047-character key bound.
    auto dotted = [](int segments) {
        std::string key = "a";
        for (int i = 1; i < segments; ++i)
            key += ".a";
        return key;
    };
    // The row whose segments are 1000, 1000 and 45 characters plus two dots is exactly 2047
    // characters and is taken. The row with 46 characters is 2048 and is refused.
    const struct {
        std::string key;
        const char *refused; // nullptr: taken
    } cases[] = {
        {dotted(64), nullptr},
        {dotted(65), "more than 64 segments"},
        {std::string(1023, 's'), nullptr},
        {std::string(1024, 's'), "segment longer than 1023 characters"},
        {std::string(1000, 'p') + "." + std::string(1000, 'q') + "." + std::string(45, 'r'), nullptr},
        {std::string(1000, 'p') + "." + std::string(1000, 'q') + "." + std::string(46, 'r'),
         "longer than 2047 characters"},
        {dotted(16384), "longer than 2047 characters"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key.substr(0, 80));
        config_destroy(c_);
        c_ = config_create();
        log_.clear();
        config_apply_str(c_, (c.key + ": 7").c_str());
        if (c.refused) {
            EXPECT_EQ(text(), "");
            // The expected message quotes at most the first 64 characters of the key, followed by
            // "..." when the key is longer.
            EXPECT_TRUE(log_.has("config: invalid key '" + c.key.substr(0, 64) + (c.key.size() > 64 ? "..." : "") +
                                 "': " + c.refused + "\n"));
        } else {
            EXPECT_EQ(config_get_int(c_, c.key.c_str()), 7);
            EXPECT_EQ(text(), c.key + ": 7\n");
        }
    }
}

// Parent and name are joined with a dot and checked like a key from a file. ".x" plus "y" gives
// ".x.y", and "x" plus "" gives "x.", both with an empty segment. A dot inside the name itself is
// refused on its own grounds.
TEST_F(config_test, AddCallsRefuseKeysNoFileCouldName)
{
    config_add_int(c_, ".x", "y");
    config_add_int(c_, "x..y", "z");
    config_add_int(c_, nullptr, "a.b");
    config_add_int(c_, "x", "");
    EXPECT_EQ(text(), "");
    EXPECT_TRUE(log_.has("config: invalid key '.x.y': empty segment\n"));
    EXPECT_TRUE(log_.has("config: invalid key 'a.b': dot in a name\n"));
    EXPECT_TRUE(log_.has("config: invalid key 'x.': empty segment\n"));
    config_add_int(c_, "x.y", "z");
    int value = -1;
    // config_find_int returns 0 and writes the stored value; a freshly added int holds 0.
    EXPECT_EQ(config_find_int(c_, "x.y.z", &value), 0);
    EXPECT_EQ(value, 0);
}

// Random trees of every value the setters take, line ends, quotes, commas
// and brackets included: what the writer writes reads back as the same
// tree. Names are drawn from what a file can name.
TEST_F(config_test, RandomTreesReadBackTheSame)
{
    // A fixed seed makes every run build the same 200 trees, so a failing round can be replayed.
    std::mt19937 rng(20240613);
    // Returns 0 to n-1 by modulo, so n must be positive.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // No dot, colon or quote can be drawn here, so every name is a single segment a file line can
    // hold.
    const std::string name_chars = "abz09_- ";
    const std::string value_chars = "ab ,,'[]#:\r\n\t.-1";
    auto random_text = [&](const std::string &chars, int max_len, bool name) {
        std::string t;
        // Names get 1 to max_len characters and values 0 to max_len-1. With 8, a value has at most
        // 7 characters and may be empty.
        int len = (name ? 1 : 0) + pick(max_len);
        for (int i = 0; i < len; ++i)
            t += chars[static_cast<size_t>(pick(static_cast<int>(chars.size())))];
        if (name && t[0] == ' ')
            t[0] = 'n'; // a line's leading blanks are trimmed
        return t;
    };
    const int ints[] = {0, -1, 1, INT_MAX, INT_MIN, 42};

    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        config_t *tree = config_create();
        // Twelve elements per tree, each under 0 to 3 random parent segments. A name drawn twice
        // may meet an element of another type; the comparison covers whatever the tree then holds.
        for (int e = 0; e < 12; ++e) {
            std::string parent;
            for (int d = pick(4); d > 0; --d)
                parent += (parent.empty() ? "" : ".") + random_text(name_chars, 4, true);
            std::string name = random_text(name_chars, 4, true);
            std::string path = parent.empty() ? name : parent + "." + name;
            const char *p = parent.empty() ? nullptr : parent.c_str();
            switch (pick(3)) {
            case 0:
                config_add_int(tree, p, name.c_str());
                config_set_int(tree, path.c_str(), ints[pick(6)]);
                break;
            case 1:
                config_add_str(tree, p, name.c_str());
                config_set_str(tree, path.c_str(), random_text(value_chars, 8, false).c_str());
                break;
            default:
                config_add_array(tree, p, name.c_str());
                for (int i = pick(4); i > 0; --i) {
                    if (pick(2))
                        config_array_append_int(tree, path.c_str(), ints[pick(6)]);
                    else
                        config_array_append_str(tree, path.c_str(), random_text(value_chars, 8, false).c_str());
                }
                break;
            }
        }
        char *written = config_to_str(tree);
        config_t *back = config_create();
        config_apply_str(back, written);
        char *again = config_to_str(back);
        EXPECT_STREQ(again, written);
        // The same values, not only the same text: the root's strings and
        // the item counts of its arrays.
        for (linked_node_t *n = tree->root->head; n; n = n->next) {
            auto *entry = static_cast<config_entry_t *>(n->data);
            if (entry->element->type == CONFIG_TYPE_STR) {
                const char *v = entry->element->value.s;
                EXPECT_STREQ(config_get_str(back, entry->name), v ? v : "");
            } else if (entry->element->type == CONFIG_TYPE_ARRAY) {
                linked_list_t *items = config_get_array(back, entry->name);
                ASSERT_NE(items, nullptr);
                EXPECT_EQ(linked_list_size(items), linked_list_size(entry->element->value.list));
            }
        }
        free(again);
        free(written);
        config_destroy(back);
        config_destroy(tree);
    }
}

// config_get_int returns -1 for a missing key just as for a stored -1. config_find_int tells the
// two apart by its return code and leaves *value untouched when it fails.
TEST_F(config_test, MissingKeyIsToldFromAStoredMinusOne)
{
    config_apply_str(c_, "opt.zebra2.lower_limit: -1\nopt.name: 'x'");
    int value = 0;
    EXPECT_EQ(config_find_int(c_, "opt.zebra2.lower_limit", &value), 0);
    EXPECT_EQ(value, -1);
    value = 7;
    EXPECT_EQ(config_find_int(c_, "opt.zebra2.upper_limit", &value), -1);
    EXPECT_EQ(value, 7);
    // A key of another type also fails with -1, and the mismatch is logged.
    EXPECT_EQ(config_find_int(c_, "opt.name", &value), -1);
    EXPECT_TRUE(log_.has("config: element at path 'opt.name' is not an int\n"));
    EXPECT_EQ(config_get_int(c_, "opt.zebra2.upper_limit"), -1);
    EXPECT_EQ(config_get_str(c_, "opt.missing"), nullptr);
}

TEST_F(config_test, SettersChangeOnlyExistingElements)
{
    config_set_int(c_, "opt.backlight", 5);
    config_set_str(c_, "opt.name", "x");
    EXPECT_EQ(text(), "");
    config_add_int(c_, "opt", "backlight");
    config_add_int(c_, "opt", "backlight"); // kept as it is
    config_set_int(c_, "opt.backlight", 5);
    config_add_int(c_, "opt", "backlight");
    EXPECT_EQ(config_get_int(c_, "opt.backlight"), 5);
}

TEST_F(config_test, RemoveTakesTheWholeSubtree)
{
    config_apply_str(c_, "loadlut.primary.lut_uid: 'a'\nloadlut.primary.lut_name: 'b'\nopt.x: 1");
    // Removing one leaf leaves its sibling and the shared parents in place.
    config_remove(c_, "loadlut.primary.lut_uid");
    EXPECT_EQ(text(), "loadlut.primary.lut_name: 'b'\nopt.x: 1\n");
    config_remove(c_, "loadlut");
    EXPECT_EQ(text(), "opt.x: 1\n");
    config_remove(c_, "loadlut.primary.lut_uid");
    EXPECT_TRUE(log_.has("config: no element at path 'loadlut.primary.lut_uid'\n"));
    // A path running through an int is reported the same way as a missing one.
    config_remove(c_, "opt.x.y");
    EXPECT_TRUE(log_.has("config: no element at path 'opt.x.y'\n"));
}

// Nothing of a removed map stays findable, also when new maps take its
// place (and, likely, its memory), and nothing survives a restore.
TEST_F(config_test, RemovedKeysAreGoneForGood)
{
    // a.b holds both a leaf and a nested map, so the removal must drop a whole subtree.
    config_apply_str(c_, "a.b.c: 1\na.b.d.e: 2\na.f: 3");
    config_remove(c_, "a.b");
    EXPECT_EQ(config_get_map(c_, "a.b"), nullptr);
    std::string lines, expected = "a.f: 3\n";
    // Eight new root maps of the same shape are created after the removal; none of them may bring
    // back an entry of the removed map.
    for (const char *parent : {"a.b", "n0", "n1", "n2", "n3", "n4", "n5", "n6", "n7"}) {
        lines += std::string(parent) + ".c: 5\n" + parent + ".d.e: 6\n";
        if (strcmp(parent, "a.b") != 0)
            expected += std::string(parent) + ".c: 5\n" + parent + ".d.e: 6\n";
    }
    // a still exists, so the new a.b lands after a.f. Inserting after the first newline gives
    // "a.f: 3\na.b.c: 5\na.b.d.e: 6\n", followed by the n0 to n7 lines.
    expected.insert(expected.find('\n') + 1, "a.b.c: 5\na.b.d.e: 6\n");
    config_apply_str(c_, lines.c_str());
    EXPECT_EQ(text(), expected);
    config_remove(c_, "a.f");
    // a.f was an int; once removed, the same path can become a map.
    config_apply_str(c_, "a.f.g: 7");
    EXPECT_EQ(config_get_int(c_, "a.f.g"), 7);

    config_restore_defaults(c_); // no defaults registered: an empty tree
    EXPECT_EQ(config_get_map(c_, "a"), nullptr);
    config_apply_str(c_, "a.b.c: 8");
    EXPECT_EQ(text(), "a.b.c: 8\n");
}

TEST_F(config_test, ArraysAndMaps)
{
    config_apply_str(c_, "a.list: [1, 'x']\na.n: 2");
    linked_list_t *items = config_get_array(c_, "a.list");
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(linked_list_size(items), 2);
    auto *first = static_cast<config_element_t *>(items->head->data);
    // config_array_remove only unlinks the element; the caller owns it afterwards and frees it
    // with config_element_free.
    config_array_remove(c_, "a.list", first);
    config_element_free(first);
    EXPECT_EQ(text(), "a.list: ['x']\na.n: 2\n");
    // Clearing keeps the array itself, which is then written as [].
    config_array_clear(c_, "a.list");
    EXPECT_EQ(text(), "a.list: []\na.n: 2\n");

    linked_list_t *map = config_get_map(c_, "a");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(linked_list_size(map), 2);
    EXPECT_STREQ(static_cast<config_entry_t *>(map->tail->data)->name, "n");
    // A null path and "." both name the root map. A path to an int or a missing path yields null.
    EXPECT_EQ(config_get_map(c_, nullptr), c_->root);
    EXPECT_EQ(config_get_map(c_, "."), c_->root);
    EXPECT_EQ(config_get_map(c_, "a.n"), nullptr);
    EXPECT_EQ(config_get_map(c_, "b"), nullptr);
}

// The second list replaces opt.a and logs the overwrite. Restoring drops everything that is not a
// default, so "extra" goes and opt.b is back to 'x'. The replaced opt.a now follows common's
// remaining entries, giving b, c, a, fan.on.
TEST_F(config_test, DefaultsRegisteredLaterWinAndMoveToTheEnd)
{
    static const config_default_t common[] = {
        {"opt.a", "1"},
        {"opt.b", "'x'"},
        {"opt.c", "[1, 'y']"},
    };
    static const config_default_t model[] = {
        {"opt.a", "2"},
        {"opt.fan.on", "1"},
    };
    config_add_defaults(c_, common, 3);
    config_add_defaults(c_, model, 2);
    EXPECT_TRUE(log_.has("config: overwriting default with path 'opt.a'\n"));

    config_apply_str(c_, "opt.b: 'changed'\nextra: 5");
    config_restore_defaults(c_);
    const std::string first = text();
    EXPECT_EQ(first, "opt.b: 'x'\nopt.c: [1, 'y']\nopt.a: 2\nopt.fan.on: 1\n");
    // Restoring twice gives the same text, so the restore does not depend on the tree's current
    // state.
    config_restore_defaults(c_);
    EXPECT_EQ(text(), first);
}

// Leading blanks and trailing junk are accepted, and an empty string reads as 0. Values outside
// the int range fail with -1 even when they fit a 64-bit long, as 4294967296 does.
TEST_F(config_test, ParseIntIgnoresTheWidthOfLong)
{
    struct {
        const char *text;
        int rc;
        int value;
    } cases[] = {
        {"42", 0, 42},
        {"-7x", 0, -7},
        {"", 0, 0},
        {" 9", 0, 9},
        {"2147483647", 0, INT_MAX},
        {"4294967296", -1, 0},
        {"-2147483649", -1, 0},
        {"99999999999999999999999", -1, 0},
    };
    for (auto &c : cases) {
        int value = 0;
        EXPECT_EQ(config_parse_int(c.text, &value), c.rc) << c.text;
        // On failure the output is not checked; only the return code is.
        if (c.rc == 0) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

} // namespace
