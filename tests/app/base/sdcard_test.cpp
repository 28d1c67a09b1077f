/*
 * Tests SD card mounting driven by kernel uevent messages in the simulator. Inserting or removing
 * a card sends netlink messages; uevent_process reads them, and sdcard mounts the partition, or
 * else the whole card, as vfat on /media/sdcard. Mount listeners get 0 on a mount and 1 on an
 * unmount. uevent is initialised before sdcard and shut down after it, both in start() and in the
 * fixture's destructor.
 */
#include "app/base/sdcard.h"

#include <filesystem>
#include <fstream>

#include "app/base/system.h"
#include "app/base/uevent.h"
#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "sim/models/sim_sdcard.h"
#include "sim_fixture.h"

namespace
{

// Global because record_mount is a plain function pointer; the fixture clears it before each test.
std::vector<int> told;
void record_mount(int unmounted) { told.push_back(unmounted); }

class sdcard_test : public sim_test
{
protected:
    sdcard_test()
    {
        told.clear();
        // Debug logging is on so the "parition" lines checked below reach the log.
        log_level_enable(LOG_dbg);
    }
    ~sdcard_test() override
    {
        sdcard_uninit();
        uevent_uninit();
    }
    void start()
    {
        ASSERT_EQ(uevent_init(), 0);
        ASSERT_EQ(sdcard_init(), 0);
        sdcard_add_mount_listener(record_mount);
    }
};

TEST_F(sdcard_test, InsertMountsThePartitionOrTheWholeCard)
{
    start();
    ASSERT_TRUE(sim_sdcard_insert(sim()));
    EXPECT_EQ(sdcard_present(), 1);
    // Inserting only queues the kernel's messages; the mount happens when uevent_process reads
    // them.
    EXPECT_EQ(sdcard_mounted(), 0) << "nothing happens before the main loop looks";
    ASSERT_EQ(uevent_process(), 0);
    EXPECT_EQ(sdcard_mounted(), 1);
    EXPECT_EQ(told, std::vector<int>{0});
    EXPECT_TRUE(log_.has("sdcard: parition found\n"));
    EXPECT_TRUE(log_.has("uevent: type: add, devname: 179:0\n"));
    // journal_starting gives the commands run that begin with the given word.
    EXPECT_EQ(journal_starting("mount"), std::vector<std::string>{"mount /dev/mmcblk0p1 /media/sdcard vfat"});

    // The card's files are what the mount point shows.
    std::ofstream(sim_sdcard_dir(sim()) + "/look.cube") << "LUT";
    EXPECT_EQ(read_unit_file("/media/sdcard/look.cube"), "LUT");

    ASSERT_TRUE(sim_sdcard_remove(sim()));
    ASSERT_EQ(uevent_process(), 0);
    EXPECT_EQ(sdcard_mounted(), 0);
    EXPECT_EQ(told, (std::vector<int>{0, 1}));
    // After the unmount, the mount point no longer shows the card's file, so reading it gives
    // nothing.
    EXPECT_EQ(read_unit_file("/media/sdcard/look.cube"), "");

    // Without a partition table, the raw device /dev/mmcblk0 is mounted instead.
    ASSERT_TRUE(sim_sdcard_insert(sim(), {.partitioned = false}));
    ASSERT_EQ(uevent_process(), 0);
    EXPECT_TRUE(log_.has("sdcard: parition not found, trying raw device\n"));
    EXPECT_EQ(journal_starting("mount").back(), "mount /dev/mmcblk0 /media/sdcard vfat");
    EXPECT_EQ(told, (std::vector<int>{0, 1, 0}));
}

TEST_F(sdcard_test, CardWithoutFatIsNotMounted)
{
    start();
    sim_sdcard_insert(sim(), {.fstype = "ext4"});
    uevent_process();
    // The ext4 mount fails with EINVAL (22), so listeners are not told.
    EXPECT_TRUE(log_.has("sdcard: failed to mount (/dev/mmcblk0p1 /media/sdcard):: [22] Invalid argument\n"));
    EXPECT_EQ(sdcard_mounted(), 0);
    EXPECT_TRUE(told.empty());

    // Removing the card then finds nothing mounted, logs "not mounted", and again tells no one.
    sim_sdcard_remove(sim());
    uevent_process();
    EXPECT_TRUE(log_.has("sdcard: unmount: not mounted\n"));
    EXPECT_TRUE(told.empty());
}

TEST_F(sdcard_test, OnlyTheKernelsMessagesCount)
{
    start();
    // A card is in the slot, but a local process sends the add.
    sim_sdcard_insert(sim());
    // The new socket misses the insertion's messages, so the mount below comes from sdcard_init
    // finding the card already present.
    uevent_uninit(); // drops the kernel's messages with the socket
    ASSERT_EQ(uevent_init(), 0);
    sdcard_init();
    EXPECT_EQ(sdcard_mounted(), 1) << "present at start: mounted at once";
    ASSERT_EQ(unmount_sdcard(), 0);

    // Uevent fields are separated by NUL bytes: the action@devpath header, then key=value pairs.
    std::string forged = std::string("add@/devices/virtual/bdi/179:0") + '\0' + "ACTION=add" + '\0';
    // Both messages from sender 4242 are ignored, whatever the last argument, so the card stays
    // unmounted.
    sim().send_netlink(forged, 4242, 0);
    sim().send_netlink(forged, 4242, 1);
    ASSERT_EQ(uevent_process(), 0);
    EXPECT_EQ(sdcard_mounted(), 0);

    // The same bytes sent with the default sender are accepted and mount the card.
    sim().send_netlink(forged);
    ASSERT_EQ(uevent_process(), 0);
    EXPECT_EQ(sdcard_mounted(), 1);
}

TEST_F(sdcard_test, UnsupportedEventsAreLoggedAndIgnored)
{
    // Before uevent_init, processing fails with -1 and logs that it is not initialised.
    EXPECT_EQ(uevent_process(), -1);
    EXPECT_TRUE(log_.has("uevent: not initialized\n"));
    start();
    struct {
        std::string message, log;
    } cases[] = {
        {"change@/devices/virtual/bdi/179:0", "uevent: unsupported event type: change\n"},
        {"move@/devices/virtual/bdi/179:0", "uevent: unsupported event type: move\n"},
        {"libudev", "uevent: unsupported event\n"},
        {"add@179:0", "uevent: unsupported event devpath\n"},
    };
    for (auto &c : cases) {
        sim().send_netlink(c.message + '\0' + "ACTION=x");
        // Each unsupported message is logged and skipped, but processing still returns 0; none of
        // them leads to a mount.
        ASSERT_EQ(uevent_process(), 0);
        EXPECT_TRUE(log_.has(c.log)) << c.message;
    }
    EXPECT_TRUE(journal_starting("mount").empty());

    // A watcher that matches is called once per message, in order.
    static std::vector<int> actions;
    actions.clear();
    // The lambda is captureless, so it logs into a static vector. The watcher takes adds and
    // removes on names matching "mmcblk*"; here an insertion and a removal each give two matching
    // messages.
    uevent_watcher_t disks = {UEVENT_ACTION_ADD | UEVENT_ACTION_REMOVE, "mmcblk*",
                              [](int action, void *) { actions.push_back(action); }, nullptr};
    uevent_add_watcher(&disks);
    sim_sdcard_insert(sim());
    sim_sdcard_remove(sim());
    uevent_process();
    uevent_remove_watcher(&disks);
    EXPECT_EQ(actions,
              (std::vector<int>{UEVENT_ACTION_ADD, UEVENT_ACTION_ADD, UEVENT_ACTION_REMOVE, UEVENT_ACTION_REMOVE}));
}

TEST_F(sdcard_test, RemovalStopsSyslogOnTheCardAndDetachesABusyCard)
{
    start();
    sim_sdcard_insert(sim());
    uevent_process();
    std::filesystem::create_directories(sim_sdcard_dir(sim()) + "/kt9logs");
    ASSERT_EQ(syslog_start("/media/sdcard/kt9logs/syslog"), 0);
    // syslogd writing to a file on the card makes a plain umount fail with EBUSY.
    EXPECT_EQ(plat_umount("/media/sdcard"), -1) << "syslogd keeps the card busy";
    EXPECT_EQ(errno, EBUSY);

    sim_sdcard_remove(sim());
    uevent_process();
    // Removing the card stops syslogd first, so the plain umount succeeds.
    EXPECT_EQ(process_find("/sbin/syslogd"), -1);
    EXPECT_EQ(journal_starting("umount"), std::vector<std::string>{"umount /media/sdcard"});
    EXPECT_EQ(told, (std::vector<int>{0, 1}));

    // A file held open by something else: detached, so the next card mounts.
    sim_sdcard_insert(sim());
    uevent_process();
    char *argv[] = {const_cast<char *>("syslogd"), const_cast<char *>("-O"),
                    const_cast<char *>("/media/sdcard/other.log"), nullptr};
    // A syslogd started directly, not through syslog_start, is not stopped on removal and keeps a
    // file open on the card.
    ASSERT_GT(plat_spawn("syslogd", argv), 0);
    sim_sdcard_remove(sim());
    uevent_process();
    // The busy card is lazily detached with "umount -l", which frees the mount point for the next
    // card.
    EXPECT_EQ(journal_starting("umount").back(), "umount -l /media/sdcard");
    sim_sdcard_insert(sim());
    uevent_process();
    EXPECT_EQ(sdcard_mounted(), 1);
    EXPECT_EQ(told, (std::vector<int>{0, 1, 0, 1, 0}));
}

TEST_F(sdcard_test, CardPresentAtStartIsMountedBeforeListenersAndUnmountedAtTheEnd)
{
    sim_sdcard_insert(sim());
    uevent_init();
    sdcard_init();
    sdcard_add_mount_listener(record_mount);
    EXPECT_EQ(sdcard_mounted(), 1);
    // A card found at init is mounted before any listener is added, so no one is told.
    EXPECT_TRUE(told.empty());
    // The insertion's own messages came before the socket existed.
    uevent_process();
    // The insertion's messages came before the socket existed, so processing tells nothing new.
    EXPECT_TRUE(told.empty());

    sdcard_uninit();
    EXPECT_EQ(sdcard_mounted(), 0);
    // sdcard_uninit unmounts and tells listeners 1; the repeated uninit calls below, and those in
    // the fixture's destructor, are accepted.
    EXPECT_EQ(told, std::vector<int>{1});
    sdcard_uninit();
    uevent_uninit();
    uevent_uninit();
}

} // namespace
