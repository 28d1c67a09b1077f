/*
 * Tests sim_root_prepare_for, which builds a simulated root for a program from the files found
 * around it. For an installed tree and a build tree, each case places graphics, resources, a flash
 * look and a version file where that layout keeps them relative to the program, and checks that
 * they appear at fixed paths under the root. A program with nothing beside it still gets the
 * folders and a boot sound, but no graphic or version file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "sim/sim_platform.h"
#include "sim_fixture.h"

namespace
{

namespace fs = std::filesystem;

// Creates the missing parent folders, then writes the content as bytes.
void put(const fs::path &file, const std::string &content)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

// Reads the whole file as bytes.
std::string take(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// One layout: a name for the test, and every path relative to the temporary directory.
struct layout_case {
    const char *name;
    const char *program;
    // Where each generated file lies, relative to the temporary directory.
    const char *graphics, *resources, *flash, *version;
};

// An installed file system has the program in "/kt9/app"; the build tree
// has every program one folder below the build directory.
const layout_case kLayouts[] = {
    {"Installed", "stage/kt9/app/kt9_app", "stage/kt9/graphics/toggle_on.tga",
     "stage/kt9/resources/confirm_negative.png", "stage/media/flash/looks/default/a.lut", "stage/etc/kt9-version"},
    {"BuildTree", "build/kt9-updater/kt9-updater", "build/graphics/toggle_on.tga",
     "build/kt9-resources/confirm_negative.png", "build/flash/looks/default/a.lut", "build/etc/kt9-version"},
};

class sim_root_layout_test : public ::testing::TestWithParam<layout_case>
{
};

TEST_P(sim_root_layout_test, TheRootGetsTheFilesBesideTheProgram)
{
    temp_dir dir;
    const fs::path base = dir.path();
    const layout_case &c = GetParam();
    put(base / c.program, "program");
    put(base / c.graphics, "graphic");
    put(base / c.resources, "resource");
    put(base / c.flash, "look");
    put(base / c.version, "9.9|staged\n");
    const fs::path root = base / "root";

    // Only the program's path is given; the other files must be found from it.
    ASSERT_TRUE(sim_root_prepare_for(root.string(), base / c.program));

    EXPECT_EQ(take(root / "kt9/graphics/toggle_on.tga"), "graphic");
    EXPECT_EQ(take(root / "kt9/resources/confirm_negative.png"), "resource");
    EXPECT_EQ(take(root / "media/flash/looks/default/a.lut"), "look");
    EXPECT_EQ(take(root / "etc/kt9-version"), "9.9|staged\n");
}

// Each case's name becomes the suffix of its test name.
INSTANTIATE_TEST_SUITE_P(layouts, sim_root_layout_test, ::testing::ValuesIn(kLayouts),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(sim_root_test, AProgramWithNothingBesideItStillGetsARoot)
{
    temp_dir dir;
    const fs::path root = fs::path(dir.path()) / "root";
    // The program's folders do not exist, so nothing can be found beside it.
    ASSERT_TRUE(sim_root_prepare_for(root.string(), fs::path(dir.path()) / "elsewhere/bin/tool"));
    EXPECT_TRUE(fs::is_directory(root / "kt9/graphics"));
    EXPECT_FALSE(fs::exists(root / "kt9/graphics/toggle_on.tga"));
    EXPECT_FALSE(fs::exists(root / "etc/kt9-version"));
    EXPECT_TRUE(fs::exists(root / "kt9/sounds/boot-sound"));
}

} // namespace
