/*
 * Exercises the flash partition helpers and the upgrade flag against simulated MTD partitions from
 * the sim_test fixture, which the platform open, read, seek and ioctl calls reach. Each test takes
 * a simulated partition by number through mtd(), drives the library calls on its /dev/mtdN path,
 * then checks the model's contents, its recorded erases and the captured log. Switches on the
 * model, such as failing reads, a missing device or short transfers, show where each call returns
 * -1 and where it still completes.
 */
#include <cerrno>
#include <fcntl.h>
#include <linux/ioctl.h>
#include <mtd/mtd-user.h>

#include "brenmar/base/platform.h"
#include "brenmar/devices/mtd_access.h"
#include "brenmar/devices/upgrade_flag.h"
#include "sim/models/sim_mtd.h"
#include "sim_fixture.h"

namespace
{

class mtd_access_test : public sim_test
{
protected:
    // Returns the simulated partition behind /dev/mtdN, so a test can inspect its bytes and erases
    // or switch on its failure modes.
    std::shared_ptr<sim_mtd> mtd(int n) { return sim_mtd_get(sim(), n); }
};

TEST_F(mtd_access_test, UpgradeFlagRoundTripOnNorFlash)
{
    // Partition 3 holds the flag, and a fresh simulated partition reads as no request.
    auto flag = mtd(3);
    ASSERT_TRUE(flag);
    EXPECT_EQ(upgrade_flag_check(), 0);

    // Setting writes eight bytes and returns that count; the ninth byte staying at the erased 0xff
    // shows nothing more was written.
    EXPECT_EQ(upgrade_flag_set(), 8);
    EXPECT_EQ(flag->contents(0, 9), (std::vector<uint8_t>{0x75, 0x70, 0x67, 0x72, 0x61, 0x64, 0x65, 0x0a, 0xff}));
    EXPECT_TRUE(flag->erases().empty()) << "setting the flag must not erase";
    EXPECT_EQ(upgrade_flag_check(), 1);

    // Clearing a set flag erases the block at offset 0, after which the first eight bytes read
    // back as 0xff.
    EXPECT_EQ(upgrade_flag_clear(), 0);
    EXPECT_EQ(flag->erases(), std::vector<uint32_t>{0});
    EXPECT_EQ(upgrade_flag_check(), 0);
    EXPECT_EQ(flag->contents(0, 8), std::vector<uint8_t>(8, 0xff));

    // A second clear finds the flag already erased, returns 0 and records no second erase.
    EXPECT_EQ(upgrade_flag_clear(), 0);
    EXPECT_EQ(flag->erases().size(), 1u) << "an erased flag costs no erase";
}

TEST_F(mtd_access_test, AnyNonErasedFirstByteIsARequest)
{
    // A first byte of 0, written directly rather than through upgrade_flag_set, is enough for the
    // check to report a request.
    char zero = 0;
    ASSERT_EQ(mtd_write("/dev/mtd3", 0, &zero, 1), 1);
    EXPECT_EQ(upgrade_flag_check(), 1);
}

TEST_F(mtd_access_test, UnreadableFlagPartition)
{
    // With reads failing, the check cannot tell and returns -1.
    mtd(3)->set_fail_reads(true);
    EXPECT_EQ(upgrade_flag_check(), -1);
    // An unreadable flag is erased, as it may hold a request.
    EXPECT_EQ(upgrade_flag_clear(), 0);
    EXPECT_EQ(mtd(3)->erases().size(), 1u);

    // With the device gone, all three flag calls return -1 and the open failure is logged.
    mtd(3)->set_present(false);
    EXPECT_EQ(upgrade_flag_check(), -1);
    EXPECT_EQ(upgrade_flag_set(), -1);
    EXPECT_EQ(upgrade_flag_clear(), -1);
    EXPECT_TRUE(log_.has("mtd-access: failed to open serial flash /dev/mtd3\n"));
}

TEST_F(mtd_access_test, LongAndShortTransfersMoveEveryByte)
{
    std::vector<char> data(70000);
    // i*7 repeats every 256 bytes while i/256 changes per run, so a chunk moved by 256 or more
    // bytes would fail the comparison.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7 + i / 256);
    // Offset 100 keeps the transfer off a block boundary.
    ASSERT_EQ(mtd_write("/dev/mtd2", 100, data.data(), 70000), 70000);

    std::vector<char> back(70000);
    EXPECT_EQ(mtd_read("/dev/mtd2", 100, back.data(), 70000), 70000);
    EXPECT_EQ(back, data);

    // A device that moves fewer bytes than asked leaves no hole.
    mtd(2)->set_max_transfer(1000);
    // Zeroing the buffer first means the comparison below can only pass on bytes from this read.
    std::fill(back.begin(), back.end(), 0);
    EXPECT_EQ(mtd_read("/dev/mtd2", 100, back.data(), 70000), 70000);
    EXPECT_EQ(back, data);

    // A zero-length read returns 0; it runs before reads are made to fail.
    EXPECT_EQ(mtd_read("/dev/mtd2", 0, back.data(), 0), 0);
    mtd(2)->set_fail_reads(true);
    EXPECT_EQ(mtd_read("/dev/mtd2", 0, back.data(), 10), -1);
}

TEST_F(mtd_access_test, SeekOutsideThePartitionFails)
{
    char byte = 0;
    // Partition 3 is 128 KiB, so 131073 is one byte past its end; the log records the offset as
    // given.
    EXPECT_EQ(mtd_read("/dev/mtd3", 128 * 1024 + 1, &byte, 1), -1);
    EXPECT_TRUE(log_.has("mtd_read: error seeking flash /dev/mtd3 to 131073\n"));
    // A negative offset is passed through unchanged and fails at the seek as well.
    EXPECT_EQ(mtd_write("/dev/mtd3", -5, &byte, 1), -1);
    EXPECT_TRUE(log_.has("mtd_write: error seeking flash /dev/mtd3 to -5\n"));
}

TEST_F(mtd_access_test, EraseOneBlockAndWritesOnlyClearBits)
{
    // Flash writes can only clear bits: 0x0f then 0xf1 leaves 0x0f & 0xf1 = 0x01, and 0x3c then
    // 0xff stays 0x3c.
    const char first[] = {0x0f, 0x3c};
    const char second[] = {static_cast<char>(0xf1), static_cast<char>(0xff)};
    const uint32_t block = mtd(1)->erase_size();
    ASSERT_EQ(mtd_write("/dev/mtd1", static_cast<int>(block), first, 2), 2);
    ASSERT_EQ(mtd_write("/dev/mtd1", static_cast<int>(block), second, 2), 2);
    EXPECT_EQ(mtd(1)->contents(block, 2), (std::vector<uint8_t>{0x01, 0x3c}));

    // mtd_erase takes a block index, so 1 erases the block starting at erase_size.
    EXPECT_EQ(mtd_erase("/dev/mtd1", 1), 0);
    EXPECT_EQ(mtd(1)->erases(), std::vector<uint32_t>{block});
    EXPECT_EQ(mtd(1)->contents(block, 2), (std::vector<uint8_t>{0xff, 0xff}));

    EXPECT_EQ(mtd_erase("/dev/mtd1", 8), -1) << "past the end of the partition";
    EXPECT_TRUE(log_.has("MEMERASE: [22] Invalid argument\n"));
}

TEST_F(mtd_access_test, SimulatedPartitionFollowsTheKernelContract)
{
    // Queries the simulated device directly through the plat_* calls, checking that it answers as
    // the kernel would.
    int fd = plat_open("/dev/mtd3", O_RDONLY);
    ASSERT_GE(fd, 0);
    mtd_info_user info{};
    ASSERT_EQ(plat_ioctl(fd, MEMGETINFO, &info), 0);
    EXPECT_EQ(info.type, MTD_NORFLASH);
    EXPECT_EQ(info.size, 128u * 1024);
    EXPECT_EQ(info.erasesize, 64u * 1024);
    erase_info_user erase{0, info.erasesize};
    // A descriptor opened read-only gets EBADF from MEMERASE.
    EXPECT_EQ(plat_ioctl(fd, MEMERASE, &erase), -1) << "erasing needs write access";
    EXPECT_EQ(errno, EBADF);
    // Seeking to the end gives the size, and a read there returns 0 for end of file.
    EXPECT_EQ(plat_lseek(fd, 0, SEEK_END), 128 * 1024);
    char byte;
    EXPECT_EQ(plat_read(fd, &byte, 1), 0);
    plat_close(fd);

    fd = plat_open("/dev/mtd3", O_RDWR);
    // A start of 100 is not a multiple of the 64 KiB erase size, so MEMERASE fails with EINVAL.
    erase = {100, info.erasesize};
    EXPECT_EQ(plat_ioctl(fd, MEMERASE, &erase), -1) << "unaligned";
    EXPECT_EQ(errno, EINVAL);
    plat_close(fd);
}

TEST_F(mtd_access_test, RebootAtEndFlag)
{
    // set_do_reboot_at_end returns the earlier value, which the test keeps and restores at the
    // end.
    int previous = set_do_reboot_at_end(0);
    EXPECT_EQ(set_do_reboot_at_end(1), 0);
    EXPECT_EQ(check_do_reboot_at_end(), 1);
    EXPECT_EQ(set_do_reboot_at_end(1), 1);
    set_do_reboot_at_end(previous);
}

} // namespace
