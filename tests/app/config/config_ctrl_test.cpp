// The configuration controller: loading files of each kind, saving through
// the temporary file, the store thread on the manual clock, a full flash
// and a process killed while it saves.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/config/config_ctrl.h"
#include "brenmar/base/log.h"
#include "sim_fixture.h"

namespace
{

const char kPath[] = "/media/flash/kt9.cnf";
const char kHeader[] = "!config.format_version: v2\n!config.user_tag: test-v2\n";

const config_default_t kDefaults[] = {
    {"opt.backlight", "100"},
    {"opt.zebra1.lower_limit", "95"},
    {"opt.false_color.style", "'arri'"},
    {"look.screen.path", "''"},
};

const config_v1_item_t kOldItems[] = {
    {"backlight", 100, nullptr, CONFIG_V1_INT},
    {"false_color_style", 0, "arri", CONFIG_V1_STR},
};

std::string handled_tag;
int handler_result;
int tag_handler(const char *tag)
{
    handled_tag = tag;
    return handler_result;
}

int v1_applied;
void v1_apply()
{
    ++v1_applied;
    config_ctrl_set_int("opt.backlight", config_v1_get_int(0));
    config_ctrl_set_str("opt.false_color.style", config_v1_get_str(1));
}

class config_ctrl_test : public sim_test
{
protected:
    config_ctrl_test() : sim_test(sim_clock::mode::manual)
    {
        log_level_enable(LOG_dbg);
        handled_tag.clear();
        handler_result = 0;
        v1_applied = 0;
    }
    ~config_ctrl_test() override { uninit_advancing(); }

    // init, the defaults, the tag and (optionally) the old-format table, as
    // the defaults module registers them.
    void setup(bool with_v1 = true)
    {
        ASSERT_EQ(config_ctrl_init(kPath), 0);
        config_ctrl_set_user_tag("test-v2");
        config_ctrl_add_defaults(kDefaults, static_cast<int>(std::size(kDefaults)));
        config_ctrl_set_user_tag_handler(tag_handler);
        if (with_v1) {
            ASSERT_EQ(config_ctrl_init_v1(kOldItems, 2, v1_apply), 0);
        }
        config_ctrl_restore_defaults(0);
    }

    int saves() const { return log_.count("config-ctrl: saved\n"); }

    // The store thread has done what was due and sleeps out its interval.
    void wait_for_interval(int expected_saves)
    {
        run_clock_ms(0);
        EXPECT_EQ(saves(), expected_saves);
    }

    // Stopping may wait for the store thread's interval, which only the
    // test's clock ends.
    void uninit_advancing() { advancing(config_ctrl_uninit); }

    void advancing(const std::function<void()> &fn)
    {
        std::atomic<bool> done{false};
        std::thread stopper([&] {
            fn();
            done = true;
        });
        while (!done)
            run_clock_ms(100);
        stopper.join();
    }

    std::string body() const
    {
        std::string f = read_unit_file(kPath);
        return f.size() >= sizeof(kHeader) - 1 ? f.substr(sizeof(kHeader) - 1) : f;
    }
};

struct load_case {
    const char *name;
    std::string file;
    int rc;
    int backlight;
    const char *style;
    std::string logged; // empty: nothing in particular
};

TEST_F(config_ctrl_test, LoadCases)
{
    const load_case cases[] = {
        {"current format", std::string(kHeader) + "opt.backlight: 40\nopt.new.key: 'kept'\n", 0, 40, "arri",
         "config-ctrl: configuration loaded\n"},
        {"header only", kHeader, 0, 100, "arri", ""},
        {"comments and blanks among the headers",
         "# saved by hand\n\n!config.format_version: v2\r\n\n!config.other: x\n!config.user_tag: test-v2\n"
         "opt.backlight: 41\n",
         0, 41, "arri", "config-ctrl: header: other: x\n"},
        {"format line without line end", "!config.format_version: v2", -1, 100, "arri",
         "config-ctrl: no body present\n"},
        {"classic Mac line ends",
         "!config.format_version: v2\r!config.user_tag: test-v2\ropt.backlight: 42\ropt.false_color.style: 'rec'\r", 0,
         42, "rec", "config-ctrl: header: user_tag: test-v2\n"},
        {"CR line ends, the last LF",
         "!config.format_version: v2\r!config.user_tag: test-v2\ropt.backlight: 44\ropt.false_color.style: 'rec'\n", 0,
         44, "rec", "config-ctrl: configuration loaded\n"},
        {"CR LF line ends",
         "!config.format_version: v2\r\n!config.user_tag: test-v2\r\nopt.backlight: 45\r\nopt.false_color.style: "
         "'rec'\r\n",
         0, 45, "rec", "config-ctrl: configuration loaded\n"},
        {"other version ignored without v1 table", "!config.format_version: v3\nopt.backlight: 5\n", 0, 100, "arri",
         ""},
        {"type conflict keeps the default", std::string(kHeader) + "opt.backlight: 'high'\n", 0, 100, "arri",
         "config: element at path 'opt.backlight' is not a string\n"},
        {"file over 1 MiB", std::string(kHeader) + "opt.backlight: 7\n" + std::string(1024 * 1024, '#'), -1, 100,
         "arri", ""},
        {"UTF-8 byte-order mark", "\xef\xbb\xbf" + std::string(kHeader) + "opt.backlight: 43\n", 0, 43, "arri",
         "config-ctrl: header: user_tag: test-v2\n"},
        {"format version with a trailing blank", "!config.format_version: v2 \nopt.backlight: 5\n", 0, 100, "arri", ""},
        // A damaged byte costs its own line, never the user's other settings.
        {"a key with an empty segment is passed over",
         std::string(kHeader) + "opt.backlight: 60\n.opt.false_color.style: 'x'\nopt.focus_assist.o.: 0\n", 0, 60,
         "arri", "config: invalid key 'opt.focus_assist.o.': empty segment\n"},
        {"a 32 KB key is passed over", std::string(kHeader) + std::string(32768, '.') + "x: 1\nopt.backlight: 60\n", 0,
         60, "arri", "config: invalid key '" + std::string(64, '.') + "...': longer than 2047 characters\n"},
    };
    for (const load_case &c : cases) {
        SCOPED_TRACE(c.name);
        log_.clear();
        setup(false);
        write_unit_file(kPath, c.file);
        EXPECT_EQ(config_ctrl_load_local(), c.rc);
        EXPECT_EQ(config_ctrl_get_int("opt.backlight"), c.backlight);
        EXPECT_EQ(config_ctrl_get_string("opt.false_color.style"), c.style);
        if (!c.logged.empty()) {
            EXPECT_TRUE(log_.has(c.logged)) << c.logged;
        }
        EXPECT_EQ(handled_tag, "") << "the tag matched";
        config_ctrl_uninit();
    }
}

// A local file that is there but does not load holds the user's settings
// all the same: it is moved aside before the defaults are stored, and a
// FIFO in its place does not hold up the start.
TEST_F(config_ctrl_test, UnreadableLocalFileIsKeptAsideBeforeTheDefaultsAreStored)
{
    const std::string damaged = "!config.format_version: v2";
    const std::string big = std::string(kHeader) + "opt.backlight: 7\n" + std::string(1024 * 1024, '#');
    const std::string host_path = host(kPath);
    struct kind {
        const char *name;
        std::function<void()> make;
        std::string kept; // what the kept file holds; empty: not a regular file
    };
    const kind kinds[] = {
        {"damaged", [&] { write_unit_file(kPath, damaged); }, damaged},
        {"over 1 MiB", [&] { write_unit_file(kPath, big); }, big},
        {"a folder", [&] { std::filesystem::create_directory(host_path); }, ""},
    };
    for (const kind &k : kinds) {
        SCOPED_TRACE(k.name);
        log_.clear();
        std::filesystem::remove(host_path);
        k.make();
        setup();
        config_ctrl_start();
        wait_for_interval(1);
        const char *kept = nullptr;
        EXPECT_EQ(config_ctrl_unreadable_kept(&kept), 1);
        EXPECT_STREQ(kept, "/media/flash/kt9.cnf.bad");
        if (!k.kept.empty()) {
            EXPECT_EQ(read_unit_file("/media/flash/kt9.cnf.bad"), k.kept);
        }
        EXPECT_EQ(body(), "opt.backlight: 100\nopt.zebra1.lower_limit: 95\nopt.false_color.style: 'arri'\n"
                          "look.screen.path: ''\n");
        uninit_advancing();
        std::filesystem::remove_all(host_path + ".bad");
    }

    {
        SCOPED_TRACE("FIFO");
        std::filesystem::remove(host_path);
        fifo_guard fifo(host_path);
        ASSERT_TRUE(fifo.made());
        setup();
        config_ctrl_start();
        EXPECT_FALSE(fifo.released()) << "the start waited for a writer";
        wait_for_interval(2);
        EXPECT_EQ(config_ctrl_unreadable_kept(nullptr), 1);
        EXPECT_TRUE(std::filesystem::is_fifo(host_path + ".bad"));
        uninit_advancing();
    }

    // An earlier kept file is not replaced; with every name taken the file
    // stays where it is and nothing is stored over it.
    write_unit_file(kPath, damaged);
    setup();
    config_ctrl_start();
    const char *kept = nullptr;
    EXPECT_EQ(config_ctrl_unreadable_kept(&kept), 1);
    EXPECT_STREQ(kept, "/media/flash/kt9.cnf.bad.2");
    EXPECT_TRUE(std::filesystem::is_fifo(host_path + ".bad"));
    uninit_advancing();
    for (int n = 3; n <= 9; ++n)
        write_unit_file(std::string(kPath) + ".bad." + std::to_string(n), "x");
    write_unit_file(kPath, damaged);
    setup();
    config_ctrl_start();
    EXPECT_EQ(config_ctrl_unreadable_kept(&kept), -1);
    EXPECT_EQ(kept, nullptr);
    config_ctrl_set_int("opt.backlight", 5);
    run_clock_ms(4000);
    EXPECT_EQ(read_unit_file(kPath), damaged);
    EXPECT_EQ(saves(), 3);
}

TEST_F(config_ctrl_test, MissingFileLeavesTheDefaults)
{
    setup();
    EXPECT_EQ(config_ctrl_load_local(), -1);
    EXPECT_TRUE(log_.has("config-ctrl: no file available for loading\n"));
    EXPECT_EQ(config_ctrl_get_int("opt.backlight"), 100);
}

// A reset to the defaults, keys added on top of them as the smart keys
// add theirs, then the local file read back: the tree is the file's again,
// written back byte for byte, with no key of the reset left beside them.
TEST_F(config_ctrl_test, ReloadingTheLocalFileGivesBackExactlyItsSettings)
{
    setup();
    const std::string file = std::string(kHeader) +
                             "opt.backlight: 40\nopt.zebra1.lower_limit: 95\nopt.false_color.style: 'rec'\n"
                             "look.screen.path: 'sdcard/a.cube'\nsk.7.id: 'func_crosshair'\n"
                             "sk.7.details.crosshair_opacity: 100\n";
    write_unit_file(kPath, file);
    ASSERT_EQ(config_ctrl_load_local(), 0);
    ASSERT_EQ(config_ctrl_save("/tmp/loaded.cnf"), 0);
    ASSERT_EQ(read_unit_file("/tmp/loaded.cnf"), file);

    config_ctrl_restore_defaults(1);
    config_ctrl_add_int("sk.7.details", "focus_assist_threshold");
    config_ctrl_add_str("look", "reset_only");
    ASSERT_EQ(config_ctrl_load_local(), 0);
    ASSERT_EQ(config_ctrl_save("/tmp/reloaded.cnf"), 0);
    EXPECT_EQ(read_unit_file("/tmp/reloaded.cnf"), file);

    // A file that does not load leaves the tree as it was.
    write_unit_file(kPath, "!config.format_version: v2");
    config_ctrl_set_int("opt.backlight", 7);
    EXPECT_EQ(config_ctrl_load_local(), -1);
    EXPECT_EQ(config_ctrl_get_int("opt.backlight"), 7);
    EXPECT_EQ(config_ctrl_get_string("look.screen.path"), "sdcard/a.cube");
}

// A profile near the size limit with 50,000 keys, most of them in one map
// and the rest in maps of 50, names in no sorted order and every kind of
// value: saving it again gives the file back byte for byte, so loading
// keeps the written order of the keys.
TEST_F(config_ctrl_test, BigProfileSavesBackByteForByte)
{
    setup();
    log_level_disable(LOG_dbg); // a line of debug log per key is not the point here
    std::string file = std::string(kHeader) +
                       "opt.backlight: 100\nopt.zebra1.lower_limit: 95\nopt.false_color.style: 'arri'\n"
                       "look.screen.path: ''\n";
    std::mt19937 rng(35);
    auto value = [&](int i) {
        switch (i % 3) {
        case 0: return std::to_string(static_cast<int>(rng() % 2000) - 1000);
        case 1: return "'v" + std::to_string(rng() % 100) + "'";
        default: return "[" + std::to_string(i) + ", 'x']";
        }
    };
    std::vector<int> order(30000);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), rng);
    for (int i = 0; i < 30000; ++i)
        file += "p.k" + std::to_string(order[static_cast<size_t>(i)]) + ": " + value(i) + "\n";
    for (int m = 400; m-- > 0;)
        for (int k = 50; k-- > 0;)
            file += "q.m" + std::to_string(m) + ".k" + std::to_string(k) + ": " + value(k) + "\n";
    ASSERT_LT(file.size(), 1024u * 1024u);

    write_unit_file("/media/sdcard/big.cnf", file);
    ASSERT_EQ(config_ctrl_load("/media/sdcard/big.cnf"), 0);
    ASSERT_EQ(config_ctrl_save("/tmp/big.cnf"), 0);
    EXPECT_TRUE(read_unit_file("/tmp/big.cnf") == file); // not printed whole when it differs
}

TEST_F(config_ctrl_test, ForeignUserTagCallsTheHandlerAndKeepsTheValues)
{
    setup();
    write_unit_file(kPath, "!config.format_version: v2\n!config.user_tag: test-v1\nopt.backlight: 30\n");
    handler_result = 0;
    EXPECT_EQ(config_ctrl_load_local(), 0);
    EXPECT_EQ(handled_tag, "test-v1");
    EXPECT_TRUE(log_.has("config-ctrl: loaded user tag 'test-v1' does not match current 'test-v2'\n"));
    EXPECT_TRUE(log_.has("config-ctrl: user tag mismatch handled\n"));

    write_unit_file(kPath, "!config.format_version: v2\nopt.backlight: 31\n");
    handler_result = -1;
    EXPECT_EQ(config_ctrl_load_local(), 0);
    EXPECT_EQ(handled_tag, "") << "a file without tag has the empty tag";
    EXPECT_TRUE(log_.has("config-ctrl: user tag mismatch not handled\n"));
    EXPECT_EQ(config_ctrl_get_int("opt.backlight"), 31);
}

TEST_F(config_ctrl_test, OldFlatFormatGoesThroughTheOldTable)
{
    setup();
    write_unit_file(kPath, "# old firmware\nbacklight: \"60\"\nfalse_color_style: \"rec\" trailing\n"
                           "unknown_item: \"1\"\nno quotes here\n");
    EXPECT_EQ(config_ctrl_load_local(), 0);
    EXPECT_EQ(v1_applied, 1);
    EXPECT_EQ(config_ctrl_get_int("opt.backlight"), 60);
    EXPECT_EQ(config_ctrl_get_string("opt.false_color.style"), "rec");
    EXPECT_TRUE(log_.has("config-ctrl: current format version not found, attemping v1 load.\n"));
    EXPECT_TRUE(log_.has("config-v1: load: unsupported item name: unknown_item\n"));
    EXPECT_TRUE(log_.has("config-v1: load: invalid line: no quotes here\n"));

    // Lines end alike at CR.
    write_unit_file(kPath, "backlight: \"61\"\rfalse_color_style: \"log\"\n");
    EXPECT_EQ(config_ctrl_load_local(), 0);
    EXPECT_EQ(config_ctrl_get_int("opt.backlight"), 61);
    EXPECT_EQ(config_ctrl_get_string("opt.false_color.style"), "log");

    // A later file starts from the old defaults, not from what the one
    // before it named.
    write_unit_file(kPath, "false_color_style: \"hlg\"\n");
    EXPECT_EQ(config_ctrl_load_local(), 0);
    EXPECT_EQ(v1_applied, 3);
    EXPECT_EQ(config_ctrl_get_int("opt.backlight"), 100);
    EXPECT_EQ(config_ctrl_get_string("opt.false_color.style"), "hlg");

    // A file naming no known item changes nothing and fails.
    write_unit_file(kPath, "backlight: \"60\"\n");
    EXPECT_EQ(config_ctrl_load_local(), 0);
    write_unit_file(kPath, "other: \"1\"\nbacklight \"5\"\n");
    EXPECT_EQ(config_ctrl_load_local(), -1);
    EXPECT_TRUE(log_.has("config-ctrl: v1 load failed\n"));
    EXPECT_EQ(v1_applied, 4);
    EXPECT_EQ(config_v1_get_int(0), 60);
}

TEST_F(config_ctrl_test, SaveWritesHeaderAndTreeThroughTheTemporaryFile)
{
    setup();
    config_ctrl_set_int("opt.zebra1.lower_limit", -1);
    config_ctrl_set_str("look.screen.path", "sdcard/a\nb.cube");
    ASSERT_EQ(config_ctrl_save(kPath), 0);
    EXPECT_EQ(read_unit_file(kPath), std::string(kHeader) +
                                         "opt.backlight: 100\nopt.zebra1.lower_limit: -1\n"
                                         "opt.false_color.style: 'arri'\nlook.screen.path: 'sdcard/a b.cube'\n");
    EXPECT_FALSE(std::filesystem::exists(host(std::string(kPath) + ".tmp")));

    int value = 0;
    EXPECT_EQ(config_ctrl_find_int("opt.zebra1.lower_limit", &value), 0);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(config_ctrl_find_int("opt.zebra1.upper_limit", &value), -1);
    EXPECT_EQ(config_ctrl_get_int("opt.zebra1.upper_limit"), -1);
}

TEST_F(config_ctrl_test, FailedSaveKeepsTheOldFile)
{
    setup();
    ASSERT_EQ(config_ctrl_save(kPath), 0);
    const std::string before = read_unit_file(kPath);
    config_ctrl_set_int("opt.backlight", 5);
    for (long long room : {0LL, 10LL}) {
        SCOPED_TRACE(room);
        log_.clear();
        sim().set_free_space("/media/flash", room);
        EXPECT_EQ(config_ctrl_save(kPath), -1);
        EXPECT_EQ(read_unit_file(kPath), before);
        EXPECT_FALSE(std::filesystem::exists(host(std::string(kPath) + ".tmp")));
        EXPECT_FALSE(log_.has("config-ctrl: saved\n"));
        EXPECT_TRUE(log_.has("config-ctrl: failed to write to '/media/flash/kt9.cnf.tmp': [28] No space left on "
                             "device\n"));
    }
    EXPECT_EQ(config_ctrl_save("/media/nowhere/kt9.cnf"), -1);

    // A profile just under the size limit, over the defaults, makes a tree
    // whose file the loader would refuse: the file that loads stays.
    std::string profile = std::string(kHeader) + "opt.backlight: 33\n";
    for (int i = 0; profile.size() < 1024 * 1024 - 100; ++i)
        profile += "user.pad.k" + std::to_string(i) + ": '" + std::string(80, 'a') + "'\n";
    write_unit_file("/media/sdcard/full.cnf", profile);
    ASSERT_EQ(config_ctrl_load("/media/sdcard/full.cnf"), 0);
    log_.clear();
    sim().set_free_space("/media/flash", -1);
    EXPECT_EQ(config_ctrl_save(kPath), -1);
    EXPECT_EQ(read_unit_file(kPath), before);
    EXPECT_FALSE(std::filesystem::exists(host(std::string(kPath) + ".tmp")));
    const auto lines = log_.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string &line) {
        return line.starts_with("config-ctrl: '/media/flash/kt9.cnf' would be too large to load (");
    }));
    EXPECT_EQ(config_ctrl_load_local(), 0);
    EXPECT_EQ(config_ctrl_get_int("opt.backlight"), 100) << "the old file's";
}

TEST_F(config_ctrl_test, StoreThreadBatchesChangesWithinTwoSeconds)
{
    setup();
    config_ctrl_start();
    // No file yet: the first start writes one.
    wait_for_interval(1);
    EXPECT_EQ(body(), "opt.backlight: 100\nopt.zebra1.lower_limit: 95\nopt.false_color.style: 'arri'\n"
                      "look.screen.path: ''\n");

    config_ctrl_set_int("opt.backlight", 1);
    config_ctrl_set_int("opt.backlight", 2);
    config_ctrl_set_str("opt.false_color.style", "rec");
    run_clock_ms(1999);
    EXPECT_EQ(saves(), 1) << "no save before the interval is over";
    run_clock_ms(1);
    wait_for_interval(2);
    EXPECT_EQ(body(), "opt.backlight: 2\nopt.zebra1.lower_limit: 95\nopt.false_color.style: 'rec'\n"
                      "look.screen.path: ''\n");

    // Nothing changed: the next interval ends without a save.
    run_clock_ms(2000);
    EXPECT_EQ(saves(), 2);
    // A setter of a missing key marks dirty too.
    config_ctrl_set_int("opt.not.there", 1);
    wait_for_interval(3);
}

// The keys of one action reach the file together: however long the group
// is open, the store thread writes none of it until it has ended.
TEST_F(config_ctrl_test, GroupOfChangesReachesTheFileWhole)
{
    setup();
    config_ctrl_start();
    wait_for_interval(1);

    config_ctrl_group_begin();
    config_ctrl_set_int("opt.backlight", 30);
    config_ctrl_group_begin(); // nested, as a load inside a profile action
    config_ctrl_set_str("opt.false_color.style", "rec");
    config_ctrl_group_end();
    run_clock_ms(6000);
    EXPECT_EQ(saves(), 1) << "nothing of an open group";
    config_ctrl_set_str("look.screen.path", "sdcard/a.cube");
    config_ctrl_group_end();
    wait_for_interval(2);
    EXPECT_EQ(body(), "opt.backlight: 30\nopt.zebra1.lower_limit: 95\nopt.false_color.style: 'rec'\n"
                      "look.screen.path: 'sdcard/a.cube'\n");

    // Stopping writes what is pending, open group or not.
    config_ctrl_group_begin();
    config_ctrl_set_int("opt.backlight", 31);
    run_clock_ms(4000);
    EXPECT_EQ(saves(), 2);
    uninit_advancing();
    EXPECT_EQ(saves(), 3);
    EXPECT_NE(body().find("opt.backlight: 31\n"), std::string::npos);
}

TEST_F(config_ctrl_test, UninitWritesThePendingChange)
{
    setup();
    config_ctrl_start();
    wait_for_interval(1);
    config_ctrl_set_int("opt.backlight", 77);
    uninit_advancing();
    EXPECT_EQ(saves(), 2);
    EXPECT_NE(body().find("opt.backlight: 77\n"), std::string::npos);
    config_ctrl_uninit(); // twice is harmless
}

TEST_F(config_ctrl_test, FullFlashKeepsTheOldFileUntilSpaceReturns)
{
    setup();
    config_ctrl_start();
    wait_for_interval(1);
    const std::string before = read_unit_file(kPath);

    EXPECT_EQ(config_ctrl_store_error(), 0);

    sim().set_free_space("/media/flash", 0);
    config_ctrl_set_int("opt.backlight", 12);
    run_clock_ms(2000);
    run_clock_ms(2000);
    EXPECT_EQ(log_.count("config-ctrl: storing local...\n"), 3);
    EXPECT_EQ(read_unit_file(kPath), before);
    EXPECT_EQ(saves(), 1);
    EXPECT_EQ(config_ctrl_store_error(), ENOSPC);
    // Said once as an error; the tries after it only at debug level.
    const std::string full =
        "config-ctrl: failed to write to '/media/flash/kt9.cnf.tmp': [28] No space left on device\n";
    EXPECT_EQ(log_.count(full), 2);
    const auto lines = log_.lines();
    const auto levels = log_.levels();
    int errors = 0;
    for (size_t i = 0; i < lines.size(); ++i)
        errors += lines[i] == full && levels[i] == LOG_err;
    EXPECT_EQ(errors, 1);

    sim().set_free_space("/media/flash", -1);
    run_clock_ms(2000);
    wait_for_interval(2);
    EXPECT_NE(body().find("opt.backlight: 12\n"), std::string::npos);
    EXPECT_EQ(config_ctrl_store_error(), 0);
    EXPECT_TRUE(log_.has("config-ctrl: stored again\n"));
}

TEST_F(config_ctrl_test, ProfileLoadMarksDirtyAndBadProfileChangesNothing)
{
    setup();
    config_ctrl_start();
    wait_for_interval(1);
    write_unit_file("/media/sdcard/kt9.cnf", std::string(kHeader) + "opt.backlight: 20\n");
    EXPECT_EQ(config_ctrl_load("/media/sdcard/kt9.cnf"), 0);
    run_clock_ms(2000);
    wait_for_interval(2);
    EXPECT_NE(body().find("opt.backlight: 20\n"), std::string::npos);

    write_unit_file("/media/sdcard/kt9.cnf", "!config.format_version: v2");
    EXPECT_EQ(config_ctrl_load("/media/sdcard/kt9.cnf"), -1);
    EXPECT_EQ(config_ctrl_load("/media/sdcard/none.cnf"), -1);
    run_clock_ms(2000);
    EXPECT_EQ(saves(), 2);
}

// The configuration and a profile on the card go only to their own files,
// and a profile is read only from its own: a card written by another
// computer may hold a link planted at the temporary name (the save would go
// wherever it points), a link to a file elsewhere, or a FIFO, whose open
// would wait for a writer for ever.
TEST_F(config_ctrl_test, SavesAndProfileLoadsTouchOnlyTheirOwnFile)
{
    setup();
    const std::string victim = "/media/flash/looks/created/victim.brm";
    for (const std::string path : {kPath, "/media/sdcard/kt9.cnf"}) {
        SCOPED_TRACE(path);
        write_unit_file(victim, "keep");
        ASSERT_EQ(::symlink(host(victim).c_str(), host(path + ".tmp").c_str()), 0);
        EXPECT_EQ(config_ctrl_save(path.c_str()), 0);
        EXPECT_EQ(read_unit_file(victim), "keep");
        EXPECT_TRUE(read_unit_file(path).starts_with(kHeader));
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(host(path + ".tmp"))));
    }

    write_unit_file("/media/flash/other.cnf", std::string(kHeader) + "opt.backlight: 7\n");
    ASSERT_EQ(::symlink(host("/media/flash/other.cnf").c_str(), host("/media/sdcard/link.cnf").c_str()), 0);
    ASSERT_EQ(::mkfifo(host("/media/sdcard/pipe.cnf").c_str(), 0644), 0);
    for (const char *profile : {"/media/sdcard/link.cnf", "/media/sdcard/pipe.cnf"}) {
        SCOPED_TRACE(profile);
        EXPECT_EQ(config_ctrl_load(profile), -1);
        EXPECT_EQ(config_ctrl_get_int("opt.backlight"), 100);
    }
}

TEST_F(config_ctrl_test, StoreCanBeStoppedAndRestarted)
{
    setup();
    config_ctrl_start();
    wait_for_interval(1);
    advancing([] { config_ctrl_local_store_enable(0); });
    config_ctrl_set_int("opt.backlight", 3);
    EXPECT_EQ(saves(), 1) << "no thread, no save";
    config_ctrl_local_store_enable(1);
    wait_for_interval(2);
}

TEST_F(config_ctrl_test, CallsBeforeInitFail)
{
    EXPECT_EQ(config_ctrl_get_int("opt.backlight"), -1);
    EXPECT_EQ(config_ctrl_get_string("opt.backlight"), std::nullopt);
    EXPECT_EQ(config_ctrl_set_int("opt.backlight", 1), -1);
    EXPECT_EQ(config_ctrl_start(), -1);
    EXPECT_EQ(config_ctrl_save(kPath), -1);
    EXPECT_EQ(log_.count("config-ctrl: not initialized\n"), 5);
    config_ctrl_uninit();
    ASSERT_EQ(config_ctrl_init(kPath), 0);
    EXPECT_EQ(config_ctrl_init(kPath), -1);
    EXPECT_TRUE(log_.has("config-ctrl: already initialized\n"));
    EXPECT_EQ(config_ctrl_get_user_tag(), "none");
    EXPECT_EQ(config_ctrl_init_v1(kOldItems, 2, v1_apply), 0);
    EXPECT_EQ(config_ctrl_init_v1(kOldItems, 2, v1_apply), -1);
    EXPECT_TRUE(log_.has("config-ctrl: v1 already initialized\n"));
}

// What a caller read stays what it read while its key is set again (to a
// longer text, so the tree's string moves), reloaded from the file and
// reset to the defaults.
TEST_F(config_ctrl_test, StringCopySurvivesChangesOfItsKey)
{
    setup();
    write_unit_file(kPath, std::string(kHeader) + "opt.false_color.style: 'rec'\n");
    ASSERT_EQ(config_ctrl_load_local(), 0);
    const std::optional<std::string> style = config_ctrl_get_string("opt.false_color.style");
    ASSERT_EQ(style, "rec");

    config_ctrl_set_str("opt.false_color.style", std::string(4096, 'x').c_str());
    EXPECT_EQ(style, "rec");
    write_unit_file(kPath, std::string(kHeader) + "opt.false_color.style: 'hlg'\n");
    ASSERT_EQ(config_ctrl_load_local(), 0);
    EXPECT_EQ(style, "rec");
    config_ctrl_restore_defaults(0);
    EXPECT_EQ(style, "rec");
    EXPECT_EQ(config_ctrl_get_string("opt.false_color.style"), "arri");

    // Missing, of another type, stored empty.
    EXPECT_EQ(config_ctrl_get_string("opt.no_such_key"), std::nullopt);
    EXPECT_EQ(config_ctrl_get_string("opt.backlight"), std::nullopt);
    EXPECT_EQ(config_ctrl_get_string("look.screen.path"), "");
}

// The string as a C string is the reading thread's own: another thread's
// set of its key (to a longer text, so the tree's string moves) leaves it
// readable and as it was; a read of the unchanged key gives the same
// pointer, a read after the change the new text.
TEST_F(config_ctrl_test, StoredStringIsTheReadingThreadsOwnCopy)
{
    setup();
    const char *style = config_ctrl_get_str("opt.false_color.style");
    ASSERT_STREQ(style, "arri");
    EXPECT_EQ(config_ctrl_get_str("opt.false_color.style"), style);

    const std::string longer(4096, 'x');
    std::thread([&] {
        EXPECT_STREQ(config_ctrl_get_str("opt.false_color.style"), "arri");
        config_ctrl_set_str("opt.false_color.style", longer.c_str());
        EXPECT_EQ(config_ctrl_get_str("opt.false_color.style"), longer);
    }).join();
    EXPECT_STREQ(style, "arri");
    EXPECT_EQ(config_ctrl_get_str("opt.false_color.style"), longer);

    // Missing, of another type, stored empty.
    EXPECT_EQ(config_ctrl_get_str("opt.no_such_key"), nullptr);
    EXPECT_EQ(config_ctrl_get_str("opt.backlight"), nullptr);
    EXPECT_STREQ(config_ctrl_get_str("look.screen.path"), "");
}

TEST_F(config_ctrl_test, OldTableRowsAreChecked)
{
    const config_v1_item_t no_name[] = {{nullptr, 0, nullptr, CONFIG_V1_INT}};
    const config_v1_item_t bad_type[] = {{"a", 0, nullptr, 7}};
    const config_v1_item_t no_string[] = {{"a", 0, nullptr, CONFIG_V1_STR}};
    EXPECT_EQ(config_v1_init(no_name, 1), -1);
    EXPECT_TRUE(log_.has("config-v1: item 0 does not have a name\n"));
    EXPECT_EQ(config_v1_init(bad_type, 1), -1);
    EXPECT_TRUE(log_.has("config-v1: item 0 has an unsupported item type\n"));
    EXPECT_EQ(config_v1_init(no_string, 1), -1);
    EXPECT_TRUE(log_.has("config-v1: item 0 does not have a default string\n"));
    EXPECT_EQ(config_v1_get_int(0), -1);
    EXPECT_TRUE(log_.has("config-v1: not initialized\n"));

    ASSERT_EQ(config_v1_init(kOldItems, 2), 0);
    EXPECT_EQ(config_v1_get_int(0), 100);
    EXPECT_STREQ(config_v1_get_str(1), "arri");
    EXPECT_EQ(config_v1_get_str(0), nullptr);
    EXPECT_TRUE(log_.has("config-v1: incorrect item type\n"));
    EXPECT_EQ(config_v1_get_int(2), -1);
    EXPECT_TRUE(log_.has("config-v1: invalid item index\n"));
    EXPECT_EQ(config_v1_load_from_str("backlight: \"12345678901\"\n", 25), 0);
    EXPECT_TRUE(log_.has("config-v1: load: non integer value: 12345678901\n"));
    EXPECT_EQ(config_v1_get_int(0), 100);
    config_v1_uninit();
}

TEST(config_strlist_test, Contains)
{
    struct {
        const char *list, *item;
        int expected;
    } cases[] = {
        {"a;b;c", "b", 1}, {"a;b;c", "c", 1}, {"a;bc", "b", 0},  {"a;;b", "", 0},   {"", "", 0},
        {"abc", "abc", 1}, {";x;", "x", 1},   {nullptr, "a", 0}, {"a", nullptr, 0},
    };
    for (auto &c : cases) {
        EXPECT_EQ(config_strlist_contains(c.list, c.item), c.expected)
            << (c.list ? c.list : "NULL") << " / " << (c.item ? c.item : "NULL");
    }
}

// A process killed at any moment of a save leaves the old or the new file,
// never a mix or a cut one.
TEST_F(config_ctrl_test, KilledWhileSavingLeavesOldOrNewFile)
{
    setup();
    const std::string long_path(3000, 'p');
    config_ctrl_set_str("look.screen.path", ("a/" + long_path).c_str());
    ASSERT_EQ(config_ctrl_save(kPath), 0);
    const std::string text_a = read_unit_file(kPath);
    config_ctrl_set_str("look.screen.path", ("b/" + long_path).c_str());
    ASSERT_EQ(config_ctrl_save(kPath), 0);
    const std::string text_b = read_unit_file(kPath);
    ASSERT_NE(text_a, text_b);

    std::mt19937 random(12345);
    for (int round = 0; round < 40; ++round) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int i = 0;; ++i) {
                config_ctrl_set_str("look.screen.path", ((i % 2 ? "b/" : "a/") + long_path).c_str());
                config_ctrl_save(kPath);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        const std::string now = read_unit_file(kPath);
        ASSERT_TRUE(now == text_a || now == text_b) << "round " << round << ": " << now.size() << " bytes";
    }
}

} // namespace
