/*
 * Tests the simulated SD card slot: inserting and removing a card through the control channel, the
 * block nodes and sysfs entries a card brings, the kernel uevents a netlink listener receives, a
 * card that stays in the slot for a new platform on the same root, which sockets the platform
 * grants, and a read-only mount. The fixture's listen opens a nonblocking uevent socket and drain
 * reads every message queued on it, so a listener must be opened before a change to see that
 * change's events.
 */
#include "sim/models/sim_sdcard.h"

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <linux/netlink.h>
#include <sys/mount.h>
#include <sys/socket.h>

#include "brenmar/base/platform.h"
#include "sim/sim_control.h"
#include "sim_fixture.h"

namespace
{

class sim_sdcard_test : public sim_test
{
protected:
    // Binds a nonblocking uevent socket to port 777 in group 1; OtherSocketsAreRefused relies on
    // this port then being taken.
    int listen()
    {
        int fd = plat_socket(AF_NETLINK, SOCK_DGRAM | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT);
        sockaddr_nl addr{};
        addr.nl_family = AF_NETLINK;
        addr.nl_pid = 777;
        addr.nl_groups = 1;
        EXPECT_EQ(plat_bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
        return fd;
    }
    // The headers of the pending messages, and their senders.
    std::vector<std::string> drain(int fd)
    {
        std::vector<std::string> out;
        char buf[512];
        sockaddr_nl from{};
        unsigned len = sizeof(from);
        ssize_t n;
        // The loop ends when recvfrom returns 0 or -1; on this nonblocking socket an empty queue
        // gives -1 with EAGAIN, which the check below expects, so any other error fails the test.
        while ((n = plat_recvfrom(fd, buf, sizeof(buf), 0, reinterpret_cast<sockaddr *>(&from), &len)) > 0) {
            // Keeps only the text up to the first NUL of each message, its "action@path" header,
            // and adds the sender's port; the expected lists show port 0 for every event the card
            // sends.
            out.push_back(std::string(buf, strnlen(buf, static_cast<size_t>(n))) + " from " +
                          std::to_string(from.nl_pid));
        }
        EXPECT_EQ(errno, EAGAIN);
        return out;
    }
};

TEST_F(sim_sdcard_test, ControlChannelInsertsAndRemovesWithTheKernelsEvents)
{
    int fd = listen();
    // "raw" gives a card with no partition: only /dev/mmcblk0 exists, not /dev/mmcblk0p1.
    EXPECT_EQ(sim_control_execute(sim(), "sdcard insert raw fs=ext4"), "ok\n");
    EXPECT_EQ(sim_control_execute(sim(), "sdcard insert"), "error: a card is inserted already\n");
    struct stat st {
    };
    ASSERT_EQ(plat_stat("/dev/mmcblk0", &st), 0);
    EXPECT_TRUE(S_ISBLK(st.st_mode));
    EXPECT_EQ(plat_stat("/dev/mmcblk0p1", &st), -1);
    EXPECT_EQ(plat_stat("/sys/block/mmcblk0", &st), 0);
    const std::string host = "/devices/platform/davinci_mmc.0/mmc_host/mmc0/mmc0:e624";
    // The three add events come in this order: the card on its host, the bdi entry for 179:0, then
    // the block device below the card.
    EXPECT_EQ(drain(fd), (std::vector<std::string>{"add@" + host + " from 0", "add@/devices/virtual/bdi/179:0 from 0",
                                                   "add@" + host + "/block/mmcblk0 from 0"}));
    // The card was inserted with fs=ext4, so mounting it as vfat fails with EINVAL.
    EXPECT_EQ(plat_mount("/dev/mmcblk0", "/media/sdcard", "vfat", 0, nullptr), -1);
    EXPECT_EQ(errno, EINVAL) << "an ext4 card is not FAT";

    EXPECT_EQ(sim_control_execute(sim(), "sdcard remove"), "ok\n");
    EXPECT_EQ(sim_control_execute(sim(), "sdcard remove"), "error: no card inserted\n");
    EXPECT_EQ(plat_stat("/dev/mmcblk0", &st), -1);
    EXPECT_EQ(plat_stat("/sys/block/mmcblk0", &st), -1);
    // Removing sends three events as well; only their number is checked here.
    EXPECT_EQ(drain(fd).size(), 3u);
    plat_close(fd);
}

TEST_F(sim_sdcard_test, CardStaysInTheSlotForTheNextRun)
{
    sim_sdcard_insert(sim());
    {
        // A new platform on the same root sees the card, with its first partition by default; the
        // scope ends it before the remove below.
        sim_platform next(sim().root());
        EXPECT_TRUE(sim_sdcard_inserted(next));
        EXPECT_NE(next.find_device("/dev/mmcblk0p1"), nullptr);
    }
    sim_sdcard_remove(sim());
    sim_platform after(sim().root());
    EXPECT_FALSE(sim_sdcard_inserted(after));
}

TEST_F(sim_sdcard_test, OtherSocketsAreRefused)
{
    // Only AF_NETLINK sockets of NETLINK_KOBJECT_UEVENT are granted.
    EXPECT_EQ(plat_socket(AF_INET, SOCK_STREAM, 0), -1);
    EXPECT_EQ(plat_socket(AF_NETLINK, SOCK_DGRAM, NETLINK_ROUTE), -1);
    int a = listen();
    int b = plat_socket(AF_NETLINK, SOCK_DGRAM, NETLINK_KOBJECT_UEVENT);
    sockaddr_nl addr{};
    addr.nl_family = AF_NETLINK;
    addr.nl_pid = 777;
    // Port 777 is already bound by listen, so a second bind to it fails with EADDRINUSE.
    EXPECT_EQ(plat_bind(b, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), -1);
    EXPECT_EQ(errno, EADDRINUSE);
    plat_close(a);
    plat_close(b);
}

// A card mounted read-only, as the kernel leaves one it found damaged:
// its files read, and every change is refused with EROFS.
TEST_F(sim_sdcard_test, AReadOnlyCardRefusesEveryChange)
{
    ASSERT_TRUE(sim_sdcard_insert(sim()));
    ASSERT_EQ(plat_mount("/dev/mmcblk0p1", "/media/sdcard", "vfat", MS_RDONLY, nullptr), 0);
    EXPECT_NE(read_unit_file("/proc/mounts").find("/dev/mmcblk0p1 /media/sdcard vfat ro"), std::string::npos);
    write_unit_file("/media/sdcard/pre.txt", "x");
    const int reader = plat_open("/media/sdcard/pre.txt", O_RDONLY, 0);
    EXPECT_GE(reader, 0);
    plat_close(reader);

    struct change {
        const char *what;
        std::function<int()> call;
    };
    // Opening an existing file for writing counts as a change, as does creating one.
    const change changes[] = {
        {"create", [] { return plat_open("/media/sdcard/new.txt", O_WRONLY | O_CREAT, 0644); }},
        {"write", [] { return plat_open("/media/sdcard/pre.txt", O_WRONLY, 0); }},
        {"mkdir", [] { return plat_mkdir("/media/sdcard/dir", 0755); }},
        {"unlink", [] { return plat_unlink("/media/sdcard/pre.txt"); }},
        {"rename", [] { return plat_rename("/media/sdcard/pre.txt", "/media/sdcard/moved.txt"); }},
    };
    for (const change &c : changes) {
        // Reset so that an EROFS left by an earlier call cannot pass the check for this one.
        errno = 0;
        EXPECT_EQ(c.call(), -1) << c.what;
        EXPECT_EQ(errno, EROFS) << c.what;
    }
    EXPECT_EQ(plat_fopen("/media/sdcard/new.txt", "w"), nullptr);
    EXPECT_EQ(errno, EROFS);

    // Mounted again writable, the card takes changes.
    ASSERT_EQ(plat_umount("/media/sdcard"), 0);
    // Without MS_RDONLY the same partition mounts writable at the same point.
    ASSERT_EQ(plat_mount("/dev/mmcblk0p1", "/media/sdcard", "vfat", 0, nullptr), 0);
    EXPECT_EQ(plat_mkdir("/media/sdcard/dir", 0755), 0);
}

} // namespace
