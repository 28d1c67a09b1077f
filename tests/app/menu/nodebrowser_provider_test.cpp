// The node providers: a directory tree of the unit (filter, order, display
// names, the kept listings, folder creation) and a look store (one folder
// deep, following the store's changes).
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "app/base/sdcard.h"
#include "app/looks/lookstore_ctrl.h"
#include "app/menu/nodebrowser_provider_fs.h"
#include "app/menu/nodebrowser_provider_lookstore.h"
#include "flash_fixture.h"
#include "sim/models/sim_sdcard.h"
#include "sim_fixture.h"

namespace
{

// "A9/" for a folder, "b.cube=b" for an item shown as "b"; "(null)" for
// no list.
std::vector<std::string> listing(nodebrowser_provider_t *p, const char *path)
{
    // get_nodes hands back a list the caller owns, so it is freed below once it has been copied
    // into strings. A null return is kept apart from an empty list because the provider uses null
    // for "not a folder".
    linked_list_t *nodes = p->get_nodes(p, path);
    if (!nodes)
        return {"(null)"};
    std::vector<std::string> out;
    for (linked_node_t *n = nodes->head; n; n = n->next) {
        auto *node = static_cast<nodebrowser_node_t *>(n->data);
        // Items carry both the stored name and the label, so one string checks the filter and the
        // display name together. For example "b.cube=b" means the file b.cube is shown as b.
        out.push_back(node->container ? std::string(node->name) + "/"
                                      : std::string(node->name) + "=" + nodebrowser_node_label(node));
    }
    nodebrowser_nodes_free(nodes);
    return out;
}

using names = std::vector<std::string>;

class fs_provider_test : public sim_test
{
protected:
    fs_provider_test()
    {
        // Each entry probes one rule: wrong extension, no dot at all ("cube"), upper-case
        // extension ("c.CUBE"), hidden file, nested files, and Look2/Look10 for numeric ordering.
        for (const char *f : {"b.cube", "notes.txt", "cube", "c.CUBE", ".hidden.cube", "A9/inner.cube", "A10/x.txt",
                              "v1.2/Look10.cube", "v1.2/Look2.cube"})
            write_unit_file(std::string(kRoot) + "/" + f, "x");
        // The hidden folder has no files in it, so it is made directly on the host rather than
        // through write_unit_file.
        std::filesystem::create_directories(host(std::string(kRoot) + "/.hidden_dir"));
        // The link target is relative, so it resolves to b.cube in the same folder.
        std::filesystem::create_symlink("b.cube", host(std::string(kRoot) + "/link.cube"));
    }
    ~fs_provider_test() override
    {
        nodebrowser_provider_fs_free(cube_);
        nodebrowser_provider_fs_free(all_);
    }
    static constexpr const char *kRoot = "/media/sdcard/tree";
    // Members are initialized in declaration order, so kCube is set before cube_ reads it. The
    // trailing nullptr ends the extension list, while all_ passes no list at all and so gets no
    // filter.
    const char *const kCube[2] = {"cube", nullptr};
    nodebrowser_provider_t *cube_ = nodebrowser_provider_fs_new("SD Card", "sdcard", kRoot, kCube);
    nodebrowser_provider_t *all_ = nodebrowser_provider_fs_new("SD Card", "sdcard", kRoot, nullptr);
};

TEST_F(fs_provider_test, FoldersFirstThenFilesInNaturalOrderAndTheFilterIsExact)
{
    ASSERT_NE(cube_, nullptr);
    EXPECT_STREQ(cube_->label, "SD Card");
    EXPECT_STREQ(cube_->name, "sdcard");
    // Hidden entries, files of other extensions, "c.CUBE" (case) and "cube"
    // (no dot) are left out; directories keep their dotted part off the
    // display name too; the link counts as a file.
    EXPECT_EQ(listing(cube_, ""), (names{"A9/", "A10/", "v1.2/", "b.cube=b", "link.cube=link"}));
    // A9 comes before A10 because digit runs compare by value, and every folder comes before every
    // file.
    EXPECT_EQ(listing(all_, "/"), (names{"A9/", "A10/", "v1.2/", "b.cube=b", "c.CUBE=c", "cube=cube", "link.cube=link",
                                         "notes.txt=notes"}));
    EXPECT_EQ(listing(cube_, "/v1.2"), (names{"Look2.cube=Look2", "Look10.cube=Look10"}));
    linked_list_t *nodes = all_->get_nodes(all_, "");
    // Index 2 is v1.2, after A9 and A10. Its stored name keeps ".2", but its display name cuts at
    // the last dot.
    auto *v12 = static_cast<nodebrowser_node_t *>(linked_list_node_at_index(nodes, 2)->data);
    EXPECT_STREQ(v12->display_name, "v1");
    nodebrowser_nodes_free(nodes);
}

TEST_F(fs_provider_test, PathsThatNameNoFolderGiveNoList)
{
    // ".." is refused even where it would stay inside the tree, as in "A9/../A10", and a file path
    // gives null, just as a missing one does.
    for (const char *path : {"Missing", "A9/Missing", "b.cube", "../tree", "A9/../A10"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(listing(cube_, path), names{"(null)"});
    }
    // A trailing slash is accepted for listing, although create_container refuses it.
    EXPECT_EQ(listing(cube_, "A9/"), names{"inner.cube=inner"});
    // A10 holds only x.txt, which the filter drops, so the result is an empty list rather than
    // null.
    EXPECT_EQ(listing(cube_, "A10"), names{});
}

TEST_F(fs_provider_test, ListingsAreKeptUntilAFolderIsMadeThroughTheProvider)
{
    EXPECT_EQ(listing(cube_, "A9"), names{"inner.cube=inner"});
    // This file is written behind the provider's back, so the kept listing does not change.
    write_unit_file(std::string(kRoot) + "/A9/later.cube", "x");
    EXPECT_EQ(listing(cube_, "A9"), names{"inner.cube=inner"});
    int error = -1;
    // Making a folder through the provider drops the kept listing of A9, so the next read picks up
    // both New and later.cube.
    ASSERT_EQ(cube_->create_container(cube_, "A9/New", &error), 0);
    EXPECT_EQ(listing(cube_, "A9"), (names{"New/", "inner.cube=inner", "later.cube=later"}));
    struct stat st {
    };
    ASSERT_EQ(stat(host(std::string(kRoot) + "/A9/New").c_str(), &st), 0);
    EXPECT_TRUE(sim().durable(std::string(kRoot) + "/A9/New")) << "a power cut keeps it";
    // umask has no read-only form, so it is set and then put back. With a mask of 022, for
    // example, the expected mode is 0775 & ~022 = 0755.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0775u & ~mask);
}

TEST_F(fs_provider_test, AFolderThatCannotBeReadIsReadAgainNextTime)
{
    nodebrowser_provider_t *p = nodebrowser_provider_fs_new("Later", "later", "/media/sdcard/later", nullptr);
    // A failed open is not kept, which is why the same path lists normally once the folder exists.
    EXPECT_EQ(listing(p, ""), names{"(null)"});
    EXPECT_TRUE(
        log_.has("fs-nodebrowser-provider: unable to open '/media/sdcard/later': [2] No such file or directory\n"));
    write_unit_file("/media/sdcard/later/now.txt", "x");
    EXPECT_EQ(listing(p, ""), names{"now.txt=now"});
    nodebrowser_provider_fs_free(p);
}

TEST_F(fs_provider_test, FoldersAreMadeOnlyWhereTheBrowserShowsThem)
{
    struct {
        const char *path;
        int error;
    } cases[] = {
        {"A9", EEXIST}, {"Missing/New", ENOENT}, {"", EINVAL},      {"/", EINVAL},      {".", EINVAL},
        {"..", EINVAL}, {"../Out", EINVAL},      {"A9//x", EINVAL}, {"A9/./x", EINVAL}, {"A9/x/", EINVAL},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.path);
        log_.clear();
        int error = 0;
        EXPECT_EQ(cube_->create_container(cube_, c.path, &error), -1);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(log_.lines().size(), 1u);
    }
    // The logged path is the root joined to the request as given, trailing slash included.
    EXPECT_TRUE(log_.has("failed to create directory '/media/sdcard/tree/A9/x/': [22] Invalid argument\n"));
    // The refused "../Out" must leave nothing outside the root.
    EXPECT_FALSE(std::filesystem::exists(host("/media/sdcard/Out")));
    const std::string long_name(4096, 'n');
    int error = 0;
    EXPECT_EQ(cube_->create_container(cube_, long_name.c_str(), &error), -1);
    EXPECT_EQ(error, ENAMETOOLONG);
    // A leading slash is taken relative to the root, so "/Top" lands in tree/Top.
    EXPECT_EQ(cube_->create_container(cube_, "/Top", &error), 0);
    EXPECT_TRUE(std::filesystem::is_directory(host("/media/sdcard/tree/Top")));
}

class lookstore_provider_test : public flash_fixture
{
protected:
    lookstore_provider_test()
    {
        // The store controller must be up before any look-store provider is made, and it is taken
        // down in the destructor after each test has freed its providers.
        EXPECT_EQ(lookstore_ctrl_init(), 0);
        // Night/Deep/x.cube lies two levels down, deeper than this provider lists.
        for (const char *f : {"a.cube", "Night/Cold.cube", "Night/Deep/x.cube", "Day/Warm.cube"})
            write_unit_file(std::string("/media/flash/looks/created/") + f, "x");
    }
    ~lookstore_provider_test() override { lookstore_ctrl_uninit(); }
};

TEST_F(lookstore_provider_test, OneFolderDeepWithTheStoresNamesAndLabels)
{
    nodebrowser_provider_t *p = nodebrowser_provider_lookstore_new("internal_created");
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->name, "internal_created");
    EXPECT_STREQ(p->label, "Created on KT9");
    // A writable store offers create_container; the factory store below leaves it null.
    EXPECT_NE(p->create_container, nullptr);
    EXPECT_EQ(listing(p, ""), (names{"Day/", "Night/", "a.cube=a"}));
    EXPECT_EQ(listing(p, "/Night"), (names{"Deep/", "Cold.cube=Cold"}));
    // Two elements, or a folder the store does not have: an empty list.
    EXPECT_EQ(listing(p, "Night/Deep"), names{});
    EXPECT_EQ(listing(p, "Evening"), names{});
    nodebrowser_provider_lookstore_set_label(p, "On KT9");
    EXPECT_STREQ(p->label, "On KT9");
    // Passing nullptr restores the store's own label.
    nodebrowser_provider_lookstore_set_label(p, nullptr);
    EXPECT_STREQ(p->label, "Created on KT9");
    nodebrowser_provider_lookstore_free(p);

    nodebrowser_provider_t *factory = nodebrowser_provider_lookstore_new("default_log_correction");
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->create_container, nullptr);
    nodebrowser_provider_lookstore_free(factory);
    EXPECT_EQ(nodebrowser_provider_lookstore_new("no_such_store"), nullptr);
}

TEST_F(lookstore_provider_test, FollowsTheStoreAfterAnyProviderOfItIsFreed)
{
    nodebrowser_provider_t *first = nodebrowser_provider_lookstore_new("internal_created");
    nodebrowser_provider_t *second = nodebrowser_provider_lookstore_new("internal_created");
    nodebrowser_provider_t *card = nodebrowser_provider_lookstore_new("sdcard");
    int error = 0;
    // The folder made through one provider shows up in the other's listing at once.
    ASSERT_EQ(first->create_container(first, "Dusk", &error), 0);
    EXPECT_EQ(listing(second, ""), (names{"Day/", "Dusk/", "Night/", "a.cube=a"}));
    // Freeing the first must leave the second listening.
    nodebrowser_provider_lookstore_free(first);
    // This is made through the controller directly, so only the remaining listener can report it
    // to the second provider.
    ASSERT_EQ(lookstore_ctrl_create_container("internal_created/Dusk/Late", &error), 0);
    EXPECT_EQ(listing(second, "Dusk"), names{"Late/"});
    // A change in another store leaves this one's tree alone, and the
    // card's provider hears only of its own store.
    ASSERT_TRUE(sim_sdcard_insert(sim()));
    ASSERT_EQ(mount_sdcard(), 0);
    EXPECT_EQ(listing(card, ""), names{});
    ASSERT_EQ(lookstore_ctrl_create_container("sdcard/Reel", &error), 0);
    EXPECT_EQ(listing(card, ""), names{"Reel/"});
    EXPECT_EQ(unmount_sdcard(), 0);
    nodebrowser_provider_lookstore_free(second);
    nodebrowser_provider_lookstore_free(card);
    // Nobody is left to be told.
    EXPECT_EQ(lookstore_ctrl_create_container("internal_created/After", &error), 0);
}

TEST_F(lookstore_provider_test, RefusedFoldersComeBackWithAReason)
{
    nodebrowser_provider_t *p = nodebrowser_provider_lookstore_new("internal_created");
    // The cases are an existing folder, a dotted element and an empty element; each must fail with
    // a nonzero error.
    for (const char *path : {"Day", "../x", "a//b"}) {
        SCOPED_TRACE(path);
        int error = 0;
        EXPECT_EQ(p->create_container(p, path, &error), -1);
        EXPECT_NE(error, 0);
    }
    nodebrowser_provider_lookstore_free(p);
}

} // namespace
