// The service programs asked for their usage, or given a command line they
// cannot run: they answer at once and bring nothing of the unit up.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sim_fixture.h"

namespace fs = std::filesystem;

namespace
{

TEST(command_line_process_test, UsageAndBadCommandLinesCreateNoSimulatorRoot)
{
    struct row {
        const char *program;
        std::vector<std::string> args;
        int status;
    };
    const row rows[] = {
        {KT9_KT9_UPDATER_PATH, {"--help"}, 0},
        {KT9_KT9_UPDATER_PATH, {"-d", "-h"}, 0},
        {KT9_KT9_UPDATER_PATH, {"--bogus"}, 1},
        {KT9_KT9_UPDATER_PATH, {"-d", "stray"}, 1},
        {KT9_FLASHTOOL_PATH, {"--help"}, 0},
        {KT9_FLASHTOOL_PATH, {"-x"}, 1},
        {KT9_FLASHTOOL_PATH, {"-f"}, 1},
        // Options but no operation: the usage, nothing touched.
        {KT9_FLASHTOOL_PATH, {"-r", "-v"}, 1},
        {KT9_TREEPROP_PATH, {"-h"}, 1},
        // Its options are short ones alone: a long one is a bad option.
        {KT9_TREEPROP_PATH, {"--help"}, 1},
        {KT9_TREEPROP_PATH, {"-x"}, 1},
        {KT9_TREEPROP_PATH, {"-f", "/tmp/update.bin", "-n", "update_bundle"}, 1},
    };
    for (const row &r : rows) {
        std::vector<std::string> argv = {r.program};
        argv.insert(argv.end(), r.args.begin(), r.args.end());
        SCOPED_TRACE(fs::path(r.program).filename().string() + " " + r.args[0]);
        temp_dir dir;
        const std::string root = dir.path() + "/root";
        process_result p = run_process(argv, {"KT9_SIM_ROOT=" + root, "KT9_SIM_HEADLESS=1"});
        EXPECT_EQ(p.status, r.status) << p.out << p.err;
        EXPECT_FALSE(p.out.empty() && p.err.empty()) << "a usage or a message";
        EXPECT_FALSE(fs::exists(root));
    }
}

} // namespace
