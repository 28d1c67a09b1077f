// Directory stores, used through their record of operations in a temporary
// root.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "app/looks/lookstore_fs.h"
#include "brenmar/base/platform.h"
#include "look_files.h"
#include "sim_fixture.h"

namespace
{

// Each test gets a new store rooted at the copied looks folder, with saving, folder making,
// deleting and copying in all enabled. The destructor frees the store through its own free entry
// point.
class lookstore_fs_test : public sim_test
{
protected:
    lookstore_fs_test()
    {
        // This creates the root folder before the store is made. Every files_in listing therefore
        // starts with .keep.
        write_unit_file("/media/flash/looks/copied/.keep", "");
        // The third argument is the short name. It is null here, so short_name falls back to the
        // name, as the flags test checks.
        store_ = fs_lookstore_new("internal_copied", "Stored from SD", nullptr, "/media/flash/looks/copied",
                                  FS_LOOKSTORE_SAVE | FS_LOOKSTORE_MKDIR | FS_LOOKSTORE_DELETE | FS_LOOKSTORE_COPY_IN);
    }
    ~lookstore_fs_test() override { store_->free(store_); }
    // Reads the host folder that backs a unit path, hidden entries included, and sorts the names
    // so comparisons do not depend on directory order.
    std::vector<std::string> files_in(const std::string &unit_dir)
    {
        std::vector<std::string> out;
        for (auto &e : std::filesystem::directory_iterator(host(unit_dir)))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    lookstore_t *store_;
};

TEST_F(lookstore_fs_test, ListsFoldersThenLookFilesByLabelIgnoringCase)
{
    for (const char *f : {"b.cube", "a.brm", ".hidden.lut", "notes.doc", "Z.3dl", "m.TXT", "x.dat"})
        write_unit_file(std::string("/media/flash/looks/copied/") + f, "x");
    for (const char *d : {"c", "A", ".git"})
        ASSERT_EQ(plat_mkdir((std::string("/media/flash/looks/copied/") + d).c_str(), 0755), 0);
    std::filesystem::create_symlink(host("/media/flash/looks/copied/b.cube"),
                                    host("/media/flash/looks/copied/link.lut"));

    // In each expected node the last field is the name without its extension: b.cube gives b.
    std::vector<listed_node> expected = {
        {0, LOOK_TYPE_UNKNOWN, "A", "A", "A"},
        {0, LOOK_TYPE_UNKNOWN, "c", "c", "c"},
        {1, LOOK_TYPE_LOOK, "a.brm", "a.brm", "a"},
        {1, LOOK_TYPE_LUT, "b.cube", "b.cube", "b"},
        {1, LOOK_TYPE_LUT, "link.lut", "link.lut", "link"},
        {1, LOOK_TYPE_LUT, "x.dat", "x.dat", "x"},
        {1, LOOK_TYPE_LUT, "Z.3dl", "Z.3dl", "Z"},
    };
    EXPECT_EQ(take_nodes(store_->get_nodes(store_, "")), expected)
        << "extensions are case-sensitive: m.TXT is not listed";
    // An empty subfolder gives an empty list and no error.
    EXPECT_TRUE(take_nodes(store_->get_nodes(store_, "c")).empty());

    log_capture log;
    // A folder that does not exist also gives an empty list, and its failed open is logged exactly
    // once with errno 2.
    EXPECT_TRUE(take_nodes(store_->get_nodes(store_, "missing")).empty());
    EXPECT_EQ(log.count("lookstore-fs: unable to open '/media/flash/looks/copied/missing': [2] No such file or "
                        "directory\n"),
              1);
}

TEST_F(lookstore_fs_test, MakesFoldersAndDeletesFiles)
{
    int error = 0;
    // The folder name is relative to the store root, and success returns 0.
    EXPECT_EQ(store_->create_container(store_, "Day", &error), 0);
    struct stat st {
    };
    ASSERT_EQ(plat_stat("/media/flash/looks/copied/Day", &st), 0);
    EXPECT_TRUE(sim().durable("/media/flash/looks/copied/Day")) << "a power cut keeps it";
    // umask can only be read by setting it, so it is set to 0 and put back at once. The folder
    // mode is 0775 less the mask: a mask of 022 gives 0755.
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0775u & ~mask);

    log_capture log;
    // Creating the same folder again returns -1. It reports EEXIST both through the error
    // out-parameter and in the log.
    EXPECT_EQ(store_->create_container(store_, "Day", &error), -1);
    EXPECT_EQ(error, EEXIST);
    EXPECT_TRUE(
        log.has("lookstore-fs: failed to create directory '/media/flash/looks/copied/Day': [17] File exists\n"));

    write_unit_file("/media/flash/looks/copied/Day/Warm.cube", "x");
    EXPECT_EQ(store_->delete_node(store_, "Day/Warm.cube"), 0);
    // The second delete finds no file, returns -1 and logs errno 2.
    EXPECT_EQ(store_->delete_node(store_, "Day/Warm.cube"), -1);
    EXPECT_TRUE(log.has("lookstore-fs: failed to delete '/media/flash/looks/copied/Day/Warm.cube': [2] No such file "
                        "or directory\n"));
}

TEST_F(lookstore_fs_test, CopyInReplacesAnExistingFileWholeAndLeavesNoTemporaryFile)
{
    write_unit_file("/media/sdcard/a.cube", cube_text(9, 0.5));
    write_unit_file("/media/flash/looks/copied/a.cube", "old");
    // Copying in overwrites the old content completely. The listing after it shows no temporary
    // file left beside a.cube.
    EXPECT_EQ(store_->save_from_fs_path(store_, "/media/sdcard/a.cube", "a.cube"), 0);
    EXPECT_EQ(read_unit_file("/media/flash/looks/copied/a.cube"), cube_text(9, 0.5));
    EXPECT_EQ(files_in("/media/flash/looks/copied"), (std::vector<std::string>{".keep", "a.cube"}));
}

TEST_F(lookstore_fs_test, FailedCopyInKeepsTheOldFileAndRemovesItsTemporaryFile)
{
    write_unit_file("/media/flash/looks/copied/a.cube", "old");
    log_capture log;
    // A source that cannot be opened returns -1 and leaves the existing a.cube as it was.
    EXPECT_EQ(store_->save_from_fs_path(store_, "/media/sdcard/missing.cube", "a.cube"), -1);
    EXPECT_TRUE(log.has("lookstore-fs: failed to open '/media/sdcard/missing.cube': [2] No such file or directory\n"));
    EXPECT_EQ(read_unit_file("/media/flash/looks/copied/a.cube"), "old");
    EXPECT_EQ(files_in("/media/flash/looks/copied"), (std::vector<std::string>{".keep", "a.cube"}));

    // A folder cannot be read as a file.
    ASSERT_EQ(plat_mkdir("/media/sdcard/folder.cube", 0755), 0);
    EXPECT_EQ(store_->save_from_fs_path(store_, "/media/sdcard/folder.cube", "a.cube"), -1);
    EXPECT_TRUE(log.has("lookstore-fs: failed to open '/media/sdcard/folder.cube': [21] Is a directory\n"));
    EXPECT_EQ(files_in("/media/flash/looks/copied"), (std::vector<std::string>{".keep", "a.cube"}));

    // No temporary file can be made in a folder that does not exist.
    write_unit_file("/media/sdcard/b.cube", "new");
    // Here the source opens but the folder Night does not exist under the root. The temporary file
    // cannot be created, and the result is LOOK_ERR_FILE rather than the -1 of a failed source
    // open.
    EXPECT_EQ(store_->save_from_fs_path(store_, "/media/sdcard/b.cube", "Night/b.cube"), LOOK_ERR_FILE);
    EXPECT_TRUE(log.has("lookstore-fs: failed to open temp write out file: [2] No such file or directory\n"));

    // The copy cannot take the place of a folder of the same name: the
    // failed step is the rename, and the message says so.
    ASSERT_EQ(plat_mkdir("/media/flash/looks/copied/c.cube", 0755), 0);
    write_unit_file("/media/flash/looks/copied/c.cube/inside", "x");
    // The rename onto a non-empty folder of the same name fails, and the folder's contents stay
    // untouched.
    EXPECT_EQ(store_->save_from_fs_path(store_, "/media/sdcard/b.cube", "c.cube"), LOOK_ERR_FILE);
    EXPECT_TRUE(log.has("lookstore-fs: failed to rename temp file to '/media/flash/looks/copied/c.cube': [21] Is a "
                        "directory\n"));
    EXPECT_EQ(read_unit_file("/media/flash/looks/copied/c.cube/inside"), "x");
    EXPECT_EQ(files_in("/media/flash/looks/copied"), (std::vector<std::string>{".keep", "a.cube", "c.cube"}));
}

TEST_F(lookstore_fs_test, StoreOffersOnlyTheOperationsOfItsFlags)
{
    // Only SAVE and MKDIR are given. The save and create entry points are set, while delete and
    // copy-in stay null, so callers must check a pointer before calling it.
    lookstore_t *sd =
        fs_lookstore_new("sdcard", "On SD Card", "SD Card", "/media/sdcard", FS_LOOKSTORE_SAVE | FS_LOOKSTORE_MKDIR);
    EXPECT_STREQ(sd->short_name, "SD Card");
    EXPECT_NE(sd->save_look, nullptr);
    EXPECT_NE(sd->save_look_as_lut, nullptr);
    EXPECT_NE(sd->create_container, nullptr);
    EXPECT_EQ(sd->delete_node, nullptr);
    EXPECT_EQ(sd->save_from_fs_path, nullptr);
    sd->free(sd);
    EXPECT_STREQ(store_->short_name, "Stored from SD") << "no short name: the name";
}

TEST_F(lookstore_fs_test, PathThatDoesNotFitIsRefusedNotCut)
{
    // The root is 26 characters long, so the name is 4096 - 26 - 4 = 4066 characters. With ".lu"
    // the full path is 4095 characters and fits the 4096-byte buffer with its terminator. With
    // ".lut" it would need 4097 bytes, so it is refused rather than cut short.
    std::string name(4096 - strlen("/media/flash/looks/copied/") - 4, 'n');
    char buf[4096];
    log_capture log;
    EXPECT_EQ(store_->get_fs_path(store_, (name + ".lu").c_str(), buf, sizeof(buf)), 0);
    EXPECT_EQ(store_->get_fs_path(store_, (name + ".lut").c_str(), buf, sizeof(buf)), -1);
    EXPECT_EQ(store_->delete_node(store_, (name + ".lut").c_str()), -1);
    // Exactly two lines are logged: one for the refused get_fs_path and one for the refused
    // delete. The delete's line names the relative path, which begins with the n characters.
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[1].rfind("lookstore-fs: path too long: 'nnn", 0), 0u);
}

} // namespace
