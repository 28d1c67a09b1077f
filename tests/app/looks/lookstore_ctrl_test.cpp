// The look-store registry over the four stores in a temporary root: look
// paths, the flash limit, listeners, loading and the display texts.
#include "app/looks/lookstore_ctrl.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/base/sdcard.h"
#include "app/base/uevent.h"
#include "brenmar/base/platform.h"
#include "flash_fixture.h"
#include "look_files.h"
#include "sim/models/sim_sdcard.h"
#include "sim_fixture.h"

namespace
{

// Each row feeds a type, collection and LUT reference to lookstore_lutstore_path_conv and gives
// the look path expected back. The local log_correction reference maps into default_log_correction
// whether or not it already starts with the collection folder. For a local_stored reference, the
// part after the first colon goes under internal_copied, so "a:b:c.cube" keeps "b:c.cube". An
// external reference is prefixed with "sdcard/". A factory collection, a network type, a stored
// reference with no colon, or a null LUT is refused.
TEST(lookstore_ctrl_test, LutReferencesBecomeLookPaths)
{
    struct {
        const char *type, *collection, *lut;
        // A null path means the call must return -1 and log the conversion failure instead of
        // writing a path.
        const char *path; // nullptr: no conversion
    } cases[] = {
        {"local", "log_correction", "log_correction/S-Log2.lut", "default_log_correction/S-Log2.lut"},
        {"local", "log_correction", "LogC.lut", "default_log_correction/LogC.lut"},
        {"local", "factory", "LogC.lut", nullptr},
        {"local_stored", "stored", "stored:Day/Warm.cube", "internal_copied/Day/Warm.cube"},
        {"local_stored", "stored", "a:b:c.cube", "internal_copied/b:c.cube"},
        {"local_stored", "stored", "no-colon.cube", nullptr},
        {"external", "sd", "luts/Night.cube", "sdcard/luts/Night.cube"},
        {"network", "x", "a.cube", nullptr},
        {"external", "sd", nullptr, nullptr},
    };
    for (auto &c : cases) {
        // SCOPED_TRACE cannot stream a null pointer, so the null-LUT row is labelled "NULL".
        SCOPED_TRACE(c.lut ? c.lut : "NULL");
        log_capture log;
        char buffer[4096];
        // The buffer is filled with 'z' first, so a result written without its terminator would
        // show up as trailing characters in EXPECT_STREQ.
        std::memset(buffer, 'z', sizeof(buffer));
        int rc = lookstore_lutstore_path_conv(c.type, c.collection, c.lut, buffer, sizeof(buffer));
        if (c.path) {
            EXPECT_EQ(rc, 0);
            EXPECT_STREQ(buffer, c.path);
        } else {
            EXPECT_EQ(rc, -1);
            EXPECT_TRUE(log.has("lookstore-ctrl: couldn't convert lut details to look path\n"));
        }
    }
}

// The size limit counts the terminator, and an over-long result is refused rather than cut. The
// 22-character path succeeds with 23 bytes and fails with 22. The real buffer is 64 bytes, so only
// the size argument limits the call.
TEST(lookstore_ctrl_test, PathThatDoesNotFitIsRefusedWhole)
{
    const std::string path = "sdcard/luts/Night.cube";
    char buffer[64];
    EXPECT_EQ(lookstore_lutstore_path_conv("external", "sd", "luts/Night.cube", buffer, path.size() + 1), 0);
    EXPECT_EQ(buffer, path);
    EXPECT_EQ(lookstore_lutstore_path_conv("external", "sd", "luts/Night.cube", buffer, path.size()), -1);
}

// Records listener calls in the order they happen. It is global because listeners are plain
// function pointers. The fixture constructor empties it, so each test starts with no calls.
std::vector<std::string> told;
void tell_copied(void *) { told.push_back("internal_copied"); }
void tell_sdcard(void *) { told.push_back("sdcard"); }
// Pushes its user data as the label, so one callback can be registered under different names
// ("all", "created").
void tell_all(void *user) { told.push_back(static_cast<const char *>(user)); }

// Each test gets a fresh registry over the flash fixture. The constructor clears the record, SetUp
// initialises the registry, and the destructor uninitialises it.
class lookstore_registry_test : public flash_fixture
{
protected:
    lookstore_registry_test() { told.clear(); }
    // Uninitialising in the destructor means it still runs when an ASSERT in SetUp or in the test
    // body returns early.
    ~lookstore_registry_test() override { lookstore_ctrl_uninit(); }
    void SetUp() override { ASSERT_EQ(lookstore_ctrl_init(), 0); }
    // Builds a look with one enabled grade node that has a fresh payload. The caller owns the look
    // and must pass it to look_destroy.
    static look_t *grade_look()
    {
        look_t *look = look_new();
        look_node_t *node = look_node_new(LOOK_NODE_GRADE);
        node->payload = look_gradenode_new();
        node->enabled = 1;
        linked_list_append(look->nodes, node);
        return look;
    }
};

TEST_F(lookstore_registry_test, InitMakesTheFlashFolders)
{
    // Initialisation must create all three flash folders and make them durable in the simulation.
    for (const char *d : {"/media/flash/looks", "/media/flash/looks/created", "/media/flash/looks/copied"}) {
        SCOPED_TRACE(d);
        EXPECT_TRUE(std::filesystem::is_directory(host(d)));
        EXPECT_TRUE(sim().durable(d)) << "a power cut keeps it";
    }
    // A store's bare uid counts as an existing path once its folder is there.
    EXPECT_EQ(lookstore_ctrl_path_exists("internal_created"), 1);
    EXPECT_EQ(lookstore_ctrl_path_exists("default_log_correction"), 1);
}

// For each flash-writing operation, usable space exactly at the threshold is refused with
// LOOK_ERR_NO_SPACE and leaves no file, and one byte more succeeds. For copy_from_fs_path the
// threshold is the source file's own size rather than the fixed limit.
TEST_F(lookstore_registry_test, InternalStoresNeedMoreThanTenMegabytesOfUsableFlash)
{
    // 10 × 1024 × 1024 bytes.
    const int64_t limit = 10485760;
    look_t *look = grade_look();
    write_unit_file("/media/sdcard/a.cube", cube_text());
    const int64_t cube_size = static_cast<int64_t>(cube_text().size());
    struct {
        const char *what;
        int64_t usable;
        std::function<int()> op;
        const char *file; // written on success
    } cases[] = {
        {"save at the limit", limit, [&] { return lookstore_ctrl_save_look(look, "internal_created/x.brm"); },
         "/media/flash/looks/created/x.brm"},
        {"save as LUT at the limit", limit,
         [&] { return lookstore_ctrl_save_look_as_lut(look, "internal_copied/x.cube", 1); },
         "/media/flash/looks/copied/x.cube"},
        {"copy at the limit", limit, [] { return lookstore_ctrl_copy_node("sdcard/a.cube", "internal_copied/a.cube"); },
         "/media/flash/looks/copied/a.cube"},
        {"copy of a file as large as the usable space", cube_size,
         [] { return lookstore_ctrl_copy_from_fs_path("/media/sdcard/a.cube", "internal_copied/b.cube"); },
         "/media/flash/looks/copied/b.cube"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        log_capture log;
        // Sets the free space the simulated flash reports for the next call.
        set_usable(c.usable);
        EXPECT_EQ(c.op(), LOOK_ERR_NO_SPACE);
        EXPECT_TRUE(log.has("lookstore-ctrl: user space full\n"));
        // A refused write leaves no partial or temporary file at the target.
        EXPECT_FALSE(exists(c.file));
        // Each case writes to a different file, so this second, successful call never collides
        // with an earlier case's file.
        set_usable(c.usable + 1);
        EXPECT_EQ(c.op(), 0);
        EXPECT_TRUE(exists(c.file));
    }
    // The card is not the flash.
    set_usable(0);
    ASSERT_TRUE(sim_sdcard_insert(sim()));
    ASSERT_EQ(mount_sdcard(), 0);
    EXPECT_EQ(lookstore_ctrl_save_look(look, "sdcard/x.brm"), 0);
    EXPECT_EQ(unmount_sdcard(), 0);
    look_destroy(look);
}

// Without a card its mount point is a folder of the unit's: a save there
// would be reported as done and the file be out of the user's reach.
TEST_F(lookstore_registry_test, WritesToTheCardNeedTheCard)
{
    look_t *look = grade_look();
    // The listener is registered before the refused writes so the test can check that they notify
    // nobody.
    lookstore_ctrl_add_listener("sdcard", tell_sdcard, nullptr);
    struct {
        const char *what;
        std::function<int()> op;
        std::string name; // in the card's folder
    } cases[] = {
        {"save", [&] { return lookstore_ctrl_save_look(look, "sdcard/x.brm"); }, "x.brm"},
        {"export", [&] { return lookstore_ctrl_save_look_as_lut(look, "sdcard/x.cube", 1); }, "x.cube"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        log_capture log;
        // With no card mounted, both writes fail with LOOK_ERR_FILE, create nothing in the
        // mount-point folder and log the file name.
        EXPECT_EQ(c.op(), LOOK_ERR_FILE);
        EXPECT_FALSE(exists("/media/sdcard/" + c.name));
        EXPECT_TRUE(log.has("lookstore-ctrl: no card for '" + c.name + "'\n"));
    }
    int err = 0;
    // Container creation reports the missing card through the out parameter as ENODEV and returns
    // -1.
    EXPECT_EQ(lookstore_ctrl_create_container("sdcard/Day", &err), -1);
    EXPECT_EQ(err, ENODEV);
    EXPECT_FALSE(exists("/media/sdcard/Day"));
    EXPECT_TRUE(told.empty()) << "nothing changed on a card";

    // The card is mounted directly, without uevents, so the same calls can be checked to succeed.
    ASSERT_TRUE(sim_sdcard_insert(sim()));
    ASSERT_EQ(mount_sdcard(), 0);
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.op(), 0);
        EXPECT_TRUE(exists("/media/sdcard/" + c.name));
    }
    EXPECT_EQ(lookstore_ctrl_create_container("sdcard/Day", &err), 0);
    EXPECT_TRUE(exists("/media/sdcard/Day"));
    EXPECT_EQ(unmount_sdcard(), 0);
    look_destroy(look);
}

// Every entry point must refuse a path that climbs out of its store or is malformed. That covers
// dot components, empty components (a double or trailing slash), embedded CR or LF, and a path
// longer than the buffers. Getters return null or 0, writes return -1, loads set LOOK_ERR_UNKNOWN,
// and the display texts read "unknown".
TEST_F(lookstore_registry_test, PathsThatLeaveTheirStoreAreRefusedEverywhere)
{
    write_unit_file("/media/flash/looks/secret.brm", "keep");
    write_unit_file("/media/flash/kt9.cnf", "keep");
    write_unit_file("/media/sdcard/a.cube", cube_text());
    look_t *look = grade_look();
    // 4096 'a's after the store prefix, longer than the 4096-byte buffers used elsewhere for
    // paths.
    const std::string too_long = "internal_created/" + std::string(4096, 'a');
    const std::string bad[] = {
        "internal_created/../secret.brm",
        "internal_created/./x.brm",
        "internal_created//x.brm",
        "internal_created/Day/",
        "internal_created/Day/../../secret.brm",
        "default_log_correction/../../kt9.cnf",
        "internal_created/a\nb.brm",
        "internal_created/a\rb.brm",
        too_long,
    };
    for (const std::string &p : bad) {
        SCOPED_TRACE(p);
        const char *path = p.c_str();
        log_capture log;
        char text[64];
        int result = 0;
        look_type type = LOOK_TYPE_LOOK;
        EXPECT_EQ(lookstore_ctrl_get_nodes(path), nullptr);
        EXPECT_EQ(lookstore_ctrl_find_node(path), nullptr);
        EXPECT_EQ(lookstore_ctrl_path_exists(path), 0);
        EXPECT_EQ(lookstore_ctrl_path_valid(path), 0);
        EXPECT_EQ(lookstore_ctrl_load_look(path, &type, &result), nullptr);
        // A refused path gives LOOK_ERR_UNKNOWN, while an unknown store gives -1 (see
        // UnknownStoreIsWarnedAbout).
        EXPECT_EQ(result, LOOK_ERR_UNKNOWN);
        EXPECT_EQ(lookstore_ctrl_load_lut(path, &result), nullptr);
        EXPECT_EQ(lookstore_ctrl_get_look_version(path, &result), -1);
        EXPECT_EQ(lookstore_ctrl_save_look(look, path), -1);
        EXPECT_EQ(lookstore_ctrl_save_look_as_lut(look, path, 1), -1);
        EXPECT_EQ(lookstore_ctrl_copy_node(path, "internal_copied/x.cube"), -1);
        // The path is tried as the copy destination too, with a valid card source.
        EXPECT_EQ(lookstore_ctrl_copy_node("sdcard/a.cube", path), -1);
        EXPECT_EQ(lookstore_ctrl_copy_from_fs_path("/media/sdcard/a.cube", path), -1);
        EXPECT_EQ(lookstore_ctrl_create_container(path, nullptr), -1);
        EXPECT_EQ(lookstore_ctrl_delete_node(path), -1);
        lookstore_ctrl_get_display_path(path, 1, text, sizeof(text));
        EXPECT_STREQ(text, "unknown");
        lookstore_ctrl_get_display_name(path, 0, text, sizeof(text));
        EXPECT_STREQ(text, "unknown");
        // Long lines are cut by the log.
        std::string line = "lookstore-ctrl: refused look path '" + p + "'\n";
        // The log cuts long lines. For the over-long path, the first captured line only has to be
        // a prefix of the expected one. The `||` means lines().at(0) is read only when the full
        // line was not found.
        EXPECT_TRUE(log.has(line) || log.lines().at(0) == line.substr(0, log.lines().at(0).size()));
    }
    // The planted flash files survive every attempt unchanged, and no copy reached the copied
    // folder.
    EXPECT_EQ(read_unit_file("/media/flash/looks/secret.brm"), "keep");
    EXPECT_EQ(read_unit_file("/media/flash/kt9.cnf"), "keep");
    EXPECT_FALSE(exists("/media/flash/looks/copied/x.cube"));
    // Positive controls: a nested look path and a bare store uid are both valid.
    EXPECT_EQ(lookstore_ctrl_path_valid("internal_created/Day/Warm.brm"), 1);
    EXPECT_EQ(lookstore_ctrl_path_valid("internal_created"), 1);
    look_destroy(look);
}

TEST_F(lookstore_registry_test, ListenersHearOfTheirStoreOnly)
{
    // A listener registered with a uid hears only that store. One registered with nullptr hears
    // every store, and matching listeners run in registration order.
    lookstore_ctrl_add_listener("internal_copied", tell_copied, nullptr);
    lookstore_ctrl_add_listener("sdcard", tell_sdcard, nullptr);
    lookstore_ctrl_add_listener(nullptr, tell_all, const_cast<char *>("all"));
    write_unit_file("/media/sdcard/a.cube", cube_text());

    EXPECT_EQ(lookstore_ctrl_copy_node("sdcard/a.cube", "internal_copied/a.cube"), 0);
    EXPECT_EQ(told, (std::vector<std::string>{"internal_copied", "all"}));
    EXPECT_EQ(read_unit_file("/media/flash/looks/copied/a.cube"), cube_text());

    told.clear();
    // Failed operations notify nobody, neither the store's listeners nor the catch-all.
    EXPECT_EQ(lookstore_ctrl_copy_node("sdcard/missing.cube", "internal_copied/b.cube"), -1);
    EXPECT_EQ(lookstore_ctrl_delete_node("internal_created/missing.brm"), -1);
    EXPECT_TRUE(told.empty()) << "failures tell nobody";

    // A card that comes or goes changes what the SD-card store lists.
    ASSERT_EQ(uevent_init(), 0);
    // The registry is initialised again once the card module is running. Uninit drops the earlier
    // listeners, as the catch-all is not heard after this point, so the two store listeners are
    // registered again.
    ASSERT_EQ(sdcard_init(), 0);
    lookstore_ctrl_uninit();
    ASSERT_EQ(lookstore_ctrl_init(), 0);
    lookstore_ctrl_add_listener("internal_copied", tell_copied, nullptr);
    lookstore_ctrl_add_listener("sdcard", tell_sdcard, nullptr);
    ASSERT_TRUE(sim_sdcard_insert(sim()));
    // Each processed uevent, card insert and card removal, notifies the sdcard listener once and
    // the internal_copied listener not at all.
    ASSERT_EQ(uevent_process(), 0);
    ASSERT_TRUE(sim_sdcard_remove(sim()));
    ASSERT_EQ(uevent_process(), 0);
    EXPECT_EQ(told, (std::vector<std::string>{"sdcard", "sdcard"}));

    told.clear();
    // Listeners are removed by function pointer. Afterwards, notifying sdcard calls nobody, while
    // internal_copied still reaches its listener.
    lookstore_ctrl_remove_listener(tell_sdcard);
    lookstore_ctrl_notify("sdcard");
    lookstore_ctrl_notify("internal_copied");
    EXPECT_EQ(told, std::vector<std::string>{"internal_copied"});
    // Tears down in the reverse order of init.
    sdcard_uninit();
    uevent_uninit();
}

// A card written by another computer may hold links (the unit's own card is
// vfat, which has none, but any other medium can): a save never writes
// through one planted at its temporary name, which would put the look into
// the flash or over the configuration.
TEST_F(lookstore_registry_test, SavesNeverWriteThroughALinkAtTheirTemporaryName)
{
    ASSERT_TRUE(sim_sdcard_insert(sim()));
    ASSERT_EQ(mount_sdcard(), 0);
    look_t *look = grade_look();
    // The victim lives in the flash. A save that followed a link at its temporary name would
    // overwrite it.
    const std::string victim = "/media/flash/looks/created/victim.brm";
    struct {
        const char *what;
        std::function<int()> op;
        std::string file;
    } cases[] = {
        {"look save", [&] { return lookstore_ctrl_save_look(look, "sdcard/Warm.brm"); }, "/media/sdcard/Warm.brm"},
        {"LUT export", [&] { return lookstore_ctrl_save_look_as_lut(look, "sdcard/Warm.cube", 1); },
         "/media/sdcard/Warm.cube"},
        {"look save on the flash", [&] { return lookstore_ctrl_save_look(look, "internal_copied/Warm.brm"); },
         "/media/flash/looks/copied/Warm.brm"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The victim is rewritten each round so every case starts from "keep".
        write_unit_file(victim, "keep");
        // The save's temporary name is the target plus ".tmp". The test plants a symlink there to
        // the victim before saving.
        const std::string tmp = host(c.file + ".tmp");
        ASSERT_EQ(::symlink(host(victim).c_str(), tmp.c_str()), 0);
        // The save still succeeds. Afterwards the victim is unchanged, the target is a non-empty
        // regular file, and the planted link is gone, so the save never wrote through it.
        EXPECT_EQ(c.op(), 0);
        EXPECT_EQ(read_unit_file(victim), "keep");
        // symlink_status is used so that a link left at the final name would not pass as a regular
        // file.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(host(c.file))));
        EXPECT_GT(std::filesystem::file_size(host(c.file)), 0u);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(tmp)));
    }
    look_destroy(look);
    EXPECT_EQ(unmount_sdcard(), 0);
}

// Loads and copies from the card take its own files only: not a link to a
// file elsewhere (here a LUT of the flash, which would load), and not a
// FIFO, whose open would wait for a writer for ever.
TEST_F(lookstore_registry_test, LoadsTakeOnlyTheCardsOwnFiles)
{
    ASSERT_TRUE(sim_sdcard_insert(sim()));
    ASSERT_EQ(mount_sdcard(), 0);
    write_unit_file("/media/flash/looks/created/Secret.cube", cube_text());
    write_unit_file("/media/sdcard/Own.cube", cube_text());
    // Link.cube points at a valid LUT in the flash, so following it would succeed. That makes the
    // refusal below meaningful.
    ASSERT_EQ(
        ::symlink(host("/media/flash/looks/created/Secret.cube").c_str(), host("/media/sdcard/Link.cube").c_str()), 0);
    ASSERT_EQ(::mkfifo(host("/media/sdcard/Pipe.cube").c_str(), 0644), 0);

    int result = 0;
    look_type type = LOOK_TYPE_UNKNOWN;
    // Control case: a plain file on the card loads.
    look_t *own = lookstore_ctrl_load_look("sdcard/Own.cube", &type, &result);
    EXPECT_NE(own, nullptr) << "the card's own file loads";
    look_destroy(own);
    for (const char *name : {"Link.cube", "Pipe.cube"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string("sdcard/") + name;
        EXPECT_EQ(lookstore_ctrl_load_look(path.c_str(), &type, &result), nullptr);
        EXPECT_EQ(lookstore_ctrl_load_lut(path.c_str(), &result), nullptr);
        // Copies from either entry must fail (any negative result) and leave nothing in the copied
        // folder.
        EXPECT_LT(lookstore_ctrl_copy_node(path.c_str(), (std::string("internal_copied/") + name).c_str()), 0);
        EXPECT_FALSE(exists(std::string("/media/flash/looks/copied/") + name));
    }
    EXPECT_EQ(unmount_sdcard(), 0);
}

// A listener that lets another go while it is told (a menu closing its
// sibling view) must not see that one called afterwards: its user data may
// be gone.
void drop_sdcard_listener(void *) { lookstore_ctrl_remove_listener(tell_sdcard); }

// drop_sdcard_listener runs first and removes tell_sdcard during the notification. tell_sdcard is
// never called even though it was registered, and the catch-all still runs. The remaining
// listeners are removed so the next notification in this test cannot reach them.
TEST_F(lookstore_registry_test, AListenerRemovedDuringANotificationIsNotCalled)
{
    lookstore_ctrl_add_listener("sdcard", drop_sdcard_listener, nullptr);
    lookstore_ctrl_add_listener("sdcard", tell_sdcard, nullptr);
    lookstore_ctrl_add_listener(nullptr, tell_all, const_cast<char *>("all"));
    lookstore_ctrl_notify("sdcard");
    EXPECT_EQ(told, std::vector<std::string>{"all"});
    told.clear();
    lookstore_ctrl_remove_listener(drop_sdcard_listener);
    lookstore_ctrl_remove_listener(tell_all);
}

// The card's store is always registered, but its folder is there only
// while a card is mounted; the flash stores' folders always are.
TEST_F(lookstore_registry_test, TheCardsFolderIsThereWhileACardIsMounted)
{
    ASSERT_EQ(uevent_init(), 0);
    ASSERT_EQ(sdcard_init(), 0);
    // The sdcard store's root exists only between a processed insert and a processed removal.
    EXPECT_EQ(lookstore_ctrl_path_exists("sdcard"), 0);
    ASSERT_TRUE(sim_sdcard_insert(sim()));
    ASSERT_EQ(uevent_process(), 0);
    EXPECT_EQ(lookstore_ctrl_path_exists("sdcard"), 1);
    ASSERT_TRUE(sim_sdcard_remove(sim()));
    ASSERT_EQ(uevent_process(), 0);
    EXPECT_EQ(lookstore_ctrl_path_exists("sdcard"), 0);
    // All four stores stay known whether or not a card is mounted. Only the flash stores' roots
    // must exist here.
    for (const char *uid : {"sdcard", "internal_created", "internal_copied", "default_log_correction"}) {
        SCOPED_TRACE(uid);
        EXPECT_EQ(lookstore_ctrl_store_known(uid), 1);
        if (std::strcmp(uid, "sdcard") != 0) {
            EXPECT_EQ(lookstore_ctrl_path_exists(uid), 1);
        }
    }
    EXPECT_EQ(lookstore_ctrl_store_known("elsewhere"), 0);
    // store_known takes a bare uid only. A path under a store, an unknown name or null gives 0.
    EXPECT_EQ(lookstore_ctrl_store_known("sdcard/a"), 0);
    EXPECT_EQ(lookstore_ctrl_store_known(nullptr), 0);
    sdcard_uninit();
    uevent_uninit();
}

TEST_F(lookstore_registry_test, OperationsAStoreLacksAreRefused)
{
    look_t *look = grade_look();
    write_unit_file("/media/sdcard/a.cube", cube_text());
    log_capture log;
    // Each refused capability is logged with the store and operation and changes nothing on disk.
    EXPECT_EQ(lookstore_ctrl_delete_node("sdcard/a.cube"), -1);
    EXPECT_TRUE(log.has("lookstore-ctrl: store 'sdcard' doesn't support deleting\n"));
    EXPECT_EQ(read_unit_file("/media/sdcard/a.cube"), cube_text());
    EXPECT_EQ(lookstore_ctrl_save_look(look, "default_log_correction/x.brm"), -1);
    EXPECT_TRUE(log.has("lookstore-ctrl: store 'default_log_correction' doesn't support saving\n"));
    EXPECT_EQ(lookstore_ctrl_save_look_as_lut(look, "default_log_correction/x.cube", 1), -1);
    EXPECT_TRUE(log.has("lookstore-ctrl: store 'default_log_correction' doesn't support saving as lut\n"));
    EXPECT_EQ(lookstore_ctrl_copy_node("sdcard/a.cube", "internal_created/a.cube"), -1);
    EXPECT_TRUE(log.has("lookstore-ctrl: store 'internal_created' doesn't support copying\n"));
    log.clear();
    EXPECT_EQ(lookstore_ctrl_create_container("default_log_correction/Day", nullptr), -1);
    // Refusing to create a folder in a store without folders is the one refusal that logs nothing.
    EXPECT_TRUE(log.lines().empty()) << "a store without folders refuses silently";

    struct {
        const char *uid;
        int copy, del, mkdir;
    } caps[] = {
        {"default_log_correction", 0, 0, 0},
        {"internal_created", 0, 1, 1},
        {"internal_copied", 1, 1, 1},
        {"sdcard", 0, 0, 1},
        {"nowhere", 0, 0, 0},
    };
    // The capability queries match the refusals above, and an unknown uid reports 0 for all three.
    for (auto &c : caps) {
        SCOPED_TRACE(c.uid);
        EXPECT_EQ(lookstore_ctrl_store_can_copy(c.uid), c.copy);
        EXPECT_EQ(lookstore_ctrl_store_can_delete(c.uid), c.del);
        EXPECT_EQ(lookstore_ctrl_store_can_create_container(c.uid), c.mkdir);
    }
    look_destroy(look);
}

// Short names drop the extension and long names keep it. A store root shows the store's short or
// long name. Display paths join the store name and components with " / ", keeping the last
// extension only in the long form. A file without an extension is unchanged, and an unknown store
// or empty path reads "unknown".
TEST_F(lookstore_registry_test, DisplayTexts)
{
    struct {
        const char *path;
        const char *name_short, *name_long, *path_short, *path_long;
    } cases[] = {
        {"internal_created/Day/Warm.brm", "Warm", "Warm.brm", "KT9 / Day / Warm", "Created on KT9 / Day / Warm.brm"},
        {"internal_created", "KT9", "Created on KT9", "KT9", "Created on KT9"},
        {"sdcard/Night.cube", "Night", "Night.cube", "SD Card / Night", "On SD Card / Night.cube"},
        {"default_log_correction/S-Log2.lut", "S-Log2", "S-Log2.lut", "Log Correction / S-Log2",
         "Log Correction / S-Log2.lut"},
        {"internal_copied/README", "README", "README", "Stored from SD / README", "Stored from SD / README"},
        {"elsewhere/x.brm", "unknown", "unknown", "unknown", "unknown"},
        {"", "unknown", "unknown", "unknown", "unknown"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.path);
        char buf[128];
        lookstore_ctrl_get_display_name(c.path, 0, buf, sizeof(buf));
        EXPECT_STREQ(buf, c.name_short);
        lookstore_ctrl_get_display_name(c.path, 1, buf, sizeof(buf));
        EXPECT_STREQ(buf, c.name_long);
        lookstore_ctrl_get_display_path(c.path, 0, buf, sizeof(buf));
        EXPECT_STREQ(buf, c.path_short);
        lookstore_ctrl_get_display_path(c.path, 1, buf, sizeof(buf));
        EXPECT_STREQ(buf, c.path_long);
    }
    // Whole components only, within the buffer.
    char small[16];
    // The full short path is 16 characters and needs 17 bytes. With 16 bytes the last component is
    // dropped whole rather than cut.
    lookstore_ctrl_get_display_path("internal_created/Day/Warm.brm", 0, small, sizeof(small));
    EXPECT_STREQ(small, "KT9 / Day");
    // The long name needs 9 bytes. With 5, the name without its extension is written, which fits
    // exactly.
    lookstore_ctrl_get_display_name("internal_created/Day/Warm.brm", 1, small, 5);
    EXPECT_STREQ(small, "Warm");
    log_capture log;
    // A null path also yields "unknown".
    lookstore_ctrl_get_display_name(nullptr, 1, small, sizeof(small));
    EXPECT_STREQ(small, "unknown");
}

TEST_F(lookstore_registry_test, UnknownStoreIsWarnedAbout)
{
    log_capture log;
    int result = 0;
    // Each of these four lookups logs the unknown-store warning once, so the count is exactly 4.
    // load_look accepts a null type pointer.
    EXPECT_EQ(lookstore_ctrl_get_nodes("elsewhere/x"), nullptr);
    EXPECT_EQ(lookstore_ctrl_load_look("elsewhere/x.brm", nullptr, &result), nullptr);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(lookstore_ctrl_get_look_version("elsewhere/x.brm", &result), -1);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(lookstore_ctrl_path_exists("elsewhere"), 0);
    EXPECT_EQ(log.count("lookstore-ctrl: attempted to find unknown store 'elsewhere'\n"), 4);
    char uid[32];
    lookstore_ctrl_path_store_uid("internal_created/Day/Warm.brm", uid, sizeof(uid));
    EXPECT_STREQ(uid, "internal_created");
    // "internal_created" needs 17 bytes. With 8 the uid is left empty rather than cut to a prefix.
    lookstore_ctrl_path_store_uid("internal_created/Day/Warm.brm", uid, 8);
    EXPECT_STREQ(uid, "") << "a cut uid would name another store";
}

TEST_F(lookstore_registry_test, LoadsTextLutsAsOneNodeLooksAndNativeLooksAsTheyAre)
{
    // The card holds a size-9 cube, and the flash holds a native look with an unrecognised node
    // plus a file that is no look at all.
    write_unit_file("/media/sdcard/Day/a.cube", cube_text(9, 0.5));
    write_unit_file("/media/flash/looks/created/odd.brm", look_file_with_unknown_node("Odd"));
    write_unit_file("/media/flash/looks/created/junk.brm", "not a look");

    look_type type = LOOK_TYPE_UNKNOWN;
    // The result starts at -9 to show that a successful load overwrites it with 0.
    int result = -9;
    // A text LUT loads as an unnamed look with one enabled LOOK node. That node's payload carries
    // the look path and a size-9 LUT that only the look references.
    look_t *look = lookstore_ctrl_load_look("sdcard/Day/a.cube", &type, &result);
    ASSERT_NE(look, nullptr);
    EXPECT_EQ(type, LOOK_TYPE_LUT);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(look->name, nullptr);
    ASSERT_EQ(linked_list_size(look->nodes), 1);
    auto *node = static_cast<look_node_t *>(look->nodes->head->data);
    EXPECT_EQ(node->type, LOOK_NODE_LOOK);
    EXPECT_EQ(node->enabled, 1);
    auto *payload = static_cast<look_looknode_t *>(node->payload);
    EXPECT_STREQ(payload->path, "sdcard/Day/a.cube");
    EXPECT_EQ(payload->name, nullptr);
    ASSERT_NE(payload->lut, nullptr);
    EXPECT_EQ(payload->lut->size, 9);
    EXPECT_EQ(payload->lut->refs, 1) << "the look holds the only reference";
    look_destroy(look);

    look = lookstore_ctrl_load_look("internal_created/odd.brm", &type, &result);
    ASSERT_NE(look, nullptr);
    EXPECT_EQ(type, LOOK_TYPE_LOOK);
    // A native look with an unrecognised node loads with LOOK_SUCCESS_PARTIAL and keeps its name.
    EXPECT_EQ(result, LOOK_SUCCESS_PARTIAL);
    EXPECT_STREQ(look->name, "Odd");
    EXPECT_EQ(linked_list_size(look->nodes), 1);
    look_destroy(look);

    log_capture log;
    // A failed load returns null with a negative result and logs the path with look_result_text of
    // that result.
    EXPECT_EQ(lookstore_ctrl_load_look("internal_created/junk.brm", &type, &result), nullptr);
    EXPECT_LT(result, 0);
    EXPECT_TRUE(log.has(std::string("lookstore-ctrl: failed to load 'internal_created/junk.brm': ") +
                        look_result_text(result) + "\n"));

    // As one LUT: a text LUT as it is, a native look sampled at 33 points.
    lut_t *lut = lookstore_ctrl_load_lut("sdcard/Day/a.cube", &result);
    ASSERT_NE(lut, nullptr);
    EXPECT_EQ(lut->size, 9);
    lut_unref(lut);
    // A native look is sampled to size 33, and the result is 0 even though load_look reported
    // partial success.
    lut = lookstore_ctrl_load_lut("internal_created/odd.brm", &result);
    ASSERT_NE(lut, nullptr);
    EXPECT_EQ(lut->size, 33);
    EXPECT_EQ(result, 0);
    lut_unref(lut);
    EXPECT_EQ(lookstore_ctrl_load_lut("internal_created/junk.brm", &result), nullptr);
    // A native file that fails as a LUT is logged with the numeric result.
    EXPECT_TRUE(log.has("lookstore-ctrl: couldn't load lut treating file as a look: " + std::to_string(result) + "\n"));
}

// A failed load says what was wrong with the file: one reader is chosen by
// what the file holds, so a malformed LUT is not reported as a native look
// that could not be read.
TEST_F(lookstore_registry_test, AFailedLoadNamesWhatWasWrongWithTheFile)
{
    const std::string good = cube_text(9, 0.5);
    std::string nan_cube = good;
    // rfind starts before the trailing newline, so it finds the newline ending the second-to-last
    // line. From one past it, the last data line is replaced with "nan 0 0\n".
    nan_cube.replace(nan_cube.rfind('\n', nan_cube.size() - 2) + 1, std::string::npos, "nan 0 0\n");
    write_unit_file("/media/sdcard/empty.cube", "");
    // The first half of a valid cube, cut mid-table.
    write_unit_file("/media/sdcard/cut.cube", good.substr(0, good.size() / 2));
    write_unit_file("/media/sdcard/nan.cube", nan_cube);
    write_unit_file("/media/sdcard/text.brm", good);
    // The first 20 bytes of a native look file.
    write_unit_file("/media/flash/looks/created/cut.brm", look_file_with_unknown_node("Odd").substr(0, 20));
    // A folder named like a LUT has to fail as a file error, not as bad content.
    std::filesystem::create_directories(host("/media/sdcard/folder.cube"));

    const struct {
        const char *path;
        int result;
        look_type type;
    } cases[] = {
        {"sdcard/empty.cube", LOOK_ERR_INVALID, LOOK_TYPE_UNKNOWN},
        {"sdcard/cut.cube", LOOK_ERR_INVALID, LOOK_TYPE_UNKNOWN},
        {"sdcard/nan.cube", LOOK_ERR_INVALID, LOOK_TYPE_UNKNOWN},
        {"sdcard/missing.cube", LOOK_ERR_FILE, LOOK_TYPE_UNKNOWN},
        {"sdcard/folder.cube", LOOK_ERR_FILE, LOOK_TYPE_UNKNOWN},
        {"internal_created/missing.brm", LOOK_ERR_FILE, LOOK_TYPE_UNKNOWN},
        {"internal_created/cut.brm", LOOK_ERR_FILE, LOOK_TYPE_UNKNOWN},
        // The content decides, not the name.
        {"sdcard/text.brm", LOOK_SUCCESS, LOOK_TYPE_LUT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        log_capture log;
        // The type starts as LOOK_TYPE_LOOK, but every failed case expects LOOK_TYPE_UNKNOWN, so a
        // failed load resets the type too.
        look_type type = LOOK_TYPE_LOOK;
        int result = -9;
        look_t *look = lookstore_ctrl_load_look(c.path, &type, &result);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(type, c.type);
        // A look is returned exactly when the result is LOOK_SUCCESS, and every failure is logged.
        EXPECT_EQ(look != nullptr, c.result == LOOK_SUCCESS);
        if (!look) {
            EXPECT_TRUE(log.has(std::string("lookstore-ctrl: failed to load '") + c.path +
                                "': " + look_result_text(c.result) + "\n"));
        }
        look_destroy(look);
    }
}

TEST_F(lookstore_registry_test, FindsNodesByTheirLastComponent)
{
    write_unit_file("/media/flash/looks/created/Day/Warm.brm", "x");
    // A file is an item of type LOOK whose short label drops the extension, and a folder is a
    // non-item node. Each found node is freed with lookstore_ctrl_node_free.
    lookstore_node_t *n = lookstore_ctrl_find_node("internal_created/Day/Warm.brm");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->is_item, 1);
    EXPECT_EQ(n->type, LOOK_TYPE_LOOK);
    EXPECT_STREQ(n->short_label, "Warm");
    lookstore_ctrl_node_free(n);
    n = lookstore_ctrl_find_node("internal_created/Day");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->is_item, 0);
    lookstore_ctrl_node_free(n);
    // A store root yields no node, although path_exists accepts it.
    EXPECT_EQ(lookstore_ctrl_find_node("internal_created"), nullptr) << "a store's root is no node";
    EXPECT_EQ(lookstore_ctrl_node_exists("internal_created/Day/Cold.brm"), 0);
    EXPECT_EQ(lookstore_ctrl_path_exists("internal_created/Day/Warm.brm"), 1);
    // For the default store, only its listed items exist, so an unlisted name gives 0.
    EXPECT_EQ(lookstore_ctrl_path_exists("default_log_correction/LogC.lut"), 1);
    EXPECT_EQ(lookstore_ctrl_path_exists("default_log_correction/Other.lut"), 0);
}

TEST_F(lookstore_registry_test, FactoryResetDeletesTheFilesOfAStore)
{
    write_unit_file("/media/flash/looks/created/a.brm", "x");
    write_unit_file("/media/flash/looks/created/b.cube", "x");
    write_unit_file("/media/flash/looks/created/Day/c.brm", "x");
    lookstore_ctrl_add_listener("internal_created", tell_all, const_cast<char *>("created"));
    log_capture log;
    // Clearing deletes the files at the store's root. It logs a failure for the folder "Day" and
    // leaves that folder's contents in place, then notifies the store's listener exactly once.
    lookstore_ctrl_clear_data("internal_created");
    EXPECT_FALSE(exists("/media/flash/looks/created/a.brm"));
    EXPECT_FALSE(exists("/media/flash/looks/created/b.cube"));
    EXPECT_TRUE(exists("/media/flash/looks/created/Day/c.brm")) << "folders are not emptied";
    EXPECT_TRUE(log.has("lookstore-ctrl: store 'internal_created' failed to delete 'Day'\n"));
    EXPECT_EQ(told, std::vector<std::string>{"created"});

    // A store that cannot delete, and an unknown store, are only logged.
    lookstore_ctrl_clear_data("sdcard");
    EXPECT_TRUE(log.has("lookstore-ctrl: store 'sdcard' doesn't support deleting\n"));
    lookstore_ctrl_clear_data("elsewhere");
    EXPECT_TRUE(log.has("lookstore-ctrl: unknown store\n"));
}

} // namespace
