// Where the updater looks for its update file.
#include "updater/kt9-updater/file_select.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sim_fixture.h"

namespace
{

// Every test that uses this fixture gets a fresh choice: the destructor drops the cached
// selection, so the next test does not inherit a path found here.
class file_select_test : public sim_test
{
protected:
    ~file_select_test() override { get_selected_file_forget(); }
    std::string selected()
    {
        // Forgetting first makes each call search the directories again instead of returning the
        // kept result. A null path becomes "(none)" so that EXPECT_EQ compares plain strings.
        get_selected_file_forget();
        const char *path = get_selected_file();
        return path ? path : "(none)";
    }
};

// Expected paths join the directory, a slash and the file name, hence the double slash. When
// nothing is found, the source still reads "SD card", as the table shows. Two matches in one
// directory count as none there, and the search moves on. The long name is 11 + 80 + 4 = 95
// characters, so "/var/tmp/usb//" plus it makes 109, over the limit.
TEST_F(file_select_test, OneMatchPerDirectoryInTheTablesOrder)
{
    const std::string long_name = "kt9-update-" + std::string(80, 'x') + ".bin";
    const struct {
        const char *name;
        std::vector<std::string> files;
        const char *path;
        const char *source;
    } cases[] = {
        {"nothing anywhere", {}, "(none)", "SD card"},
        {"the stick", {"/var/tmp/usb/kt9-update-2.3.bin"}, "/var/tmp/usb//kt9-update-2.3.bin", "USB stick"},
        {"the stick before the card",
         {"/media/sd/kt9_update.bin", "/var/tmp/usb/kt9_update.bin"},
         "/var/tmp/usb//kt9_update.bin",
         "USB stick"},
        {"two on the stick: the card",
         {"/var/tmp/usb/kt9-update-a.bin", "/var/tmp/usb/kt9-update-b.bin", "/media/sd/kt9-update.bin"},
         "/media/sd//kt9-update.bin",
         "SD card"},
        {"two on the stick and none elsewhere",
         {"/var/tmp/usb/kt9-update-a.bin", "/var/tmp/usb/kt9-update-b.bin"},
         "(none)",
         "SD card"},
        {"letters of any case", {"/var/tmp/usb/KT9-Update.BIN"}, "/var/tmp/usb//KT9-Update.BIN", "USB stick"},
        {"the installer only in the card's boot folder",
         {"/var/tmp/usb/kt9-installer.bin", "/media/sd/kt9-installer.bin", "/media/sd/boot/kt9-installer-1.bin"},
         "/media/sd/boot//kt9-installer-1.bin",
         "SD card"},
        {"names that do not match",
         {"/var/tmp/usb/update.bin", "/var/tmp/usb/kt9-update.bin.txt", "/media/sd/kt9.bin"},
         "(none)",
         "SD card"},
        {"a path over 99 characters counts as none",
         {"/var/tmp/usb/" + long_name, "/media/sd/kt9-update.bin"},
         "/media/sd//kt9-update.bin",
         "SD card"},
    };
    // Both directories are emptied through host() before each case, so files left by the previous
    // case cannot decide this one.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const char *dir : {"/var/tmp/usb", "/media/sd"})
            std::filesystem::remove_all(host(dir));
        for (const auto &f : c.files)
            write_unit_file(f, "x");
        EXPECT_EQ(selected(), c.path);
        EXPECT_STREQ(get_selected_file_source(), c.source);
    }
}

// Here the second call goes without get_selected_file_forget(), so it returns the cached path even
// though a stick file now exists.
TEST_F(file_select_test, TheFileFoundIsKept)
{
    write_unit_file("/media/sd/kt9-update.bin", "x");
    EXPECT_EQ(selected(), "/media/sd//kt9-update.bin");
    // A stick put in later changes nothing for this run.
    write_unit_file("/var/tmp/usb/kt9-update.bin", "x");
    EXPECT_STREQ(get_selected_file(), "/media/sd//kt9-update.bin");
    EXPECT_STREQ(get_selected_file_source(), "SD card");
}

} // namespace
