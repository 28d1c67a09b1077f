#include "app/devices/fpga_fixer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sched.h>
#include <zlib.h>

#include "app/base/atomic_file.h"
#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/base/unique_fd.h"
#include "brenmar/base/worker.h"
#include "brenmar/devices/fpga.h"

namespace
{

constexpr int kBlock = 0x10000;
constexpr int kImageBlocks = FPGA_FIXER_IMAGE_SIZE / kBlock;
constexpr int kFirstBlock = 0;
constexpr unsigned kStartDelayMs = 20000;
// Keeps the slow flash reads from crowding out the main thread's I2C use.
constexpr unsigned kChunkPauseMs = 50;
constexpr int kFlashDelayUs = 5000;

worker_thread fixer;

std::unique_ptr<unsigned char[]> alloc_block() { return std::make_unique_for_overwrite<unsigned char[]>(kBlock); }

bool already_fixed()
{
    uint32_t expected = 0;
    uint32_t copied = 0;
    return get_crc_from_file(FPGA_FIXER_EXPECTED_CRC_FILE, &expected) == 0 &&
           get_crc_from_file(FPGA_FIXER_COPIED_CRC_FILE, &copied) == 0 && expected == copied;
}

// The unused first block of the flash must be erased; anything else there
// means the layout is not the one this fixer knows, so it must not write.
bool first_block_empty()
{
    auto block = alloc_block();
    if (fpga_flash_read(kFirstBlock, block.get(), kBlock) < 0 || fixer.stopping())
        return false;
    const unsigned char *begin = block.get();
    const unsigned char *end = begin + kBlock;
    const unsigned char *other = std::find_if(begin, end, [](unsigned char b) { return b != 0xff; });
    if (other != end) {
        LOGMSG(LOG_info, "fpga-fixer: fpga data at 0x%08x not 0xff\n", kFirstBlock + static_cast<int>(other - begin));
        return false;
    }
    return true;
}

// Records the confirmed CRC so that later starts skip the check. A record
// half written by a power cut would read as another version and only cost
// one more check, but a durable one spares the flash that check at every
// later start.
void record_crc(uint32_t crc)
{
    atomic_file file;
    if (!file.create(FPGA_FIXER_COPIED_CRC_FILE, 0666)) {
        int err = errno;
        LOGMSG(LOG_info, "fpga-fixer: could not write %s: [%d] %s\n", FPGA_FIXER_COPIED_CRC_FILE, err, strerror(err));
        return;
    }
    char text[16];
    const int len = snprintf(text, sizeof(text), "%x", crc);
    file.write(text, static_cast<size_t>(len));
    if (int err = file.commit())
        LOGMSG(LOG_info, "fpga-fixer: could not write %s: [%d] %s\n", FPGA_FIXER_COPIED_CRC_FILE, err, strerror(err));
}

// The check and repair; true when both images are known good.
bool fix_images()
{
    LOGMSG(LOG_info, "fpga-fixer: sleeping for 20 seconds\n");
    if (!fixer.sleep_ms(kStartDelayMs))
        return false;
    LOGMSG(LOG_info, "fpga-fixer: starting...\n");

    if (already_fixed()) {
        LOGMSG(LOG_info, "fpga-fixer: already fixed\n");
        return false;
    }
    uint32_t expected = 0;
    if (get_crc_from_file(FPGA_FIXER_EXPECTED_CRC_FILE, &expected) != 0) {
        LOGMSG(LOG_info, "fpga-fixer: could not get expected fpga crc\n");
        return false;
    }
    if (!first_block_empty()) {
        LOGMSG(LOG_info, "fpga-fixer: first block fails empty test\n");
        return false;
    }

    const bool main_ok = check_image_ok(FPGA_FIXER_MAIN_IMAGE, expected);
    const bool golden_ok = check_image_ok(FPGA_FIXER_GOLDEN_IMAGE, expected);
    // A stopped check says nothing about the images: decide nothing on it.
    if (fixer.stopping())
        return false;

    bool fixed = false;
    if (main_ok && golden_ok) {
        LOGMSG(LOG_info, "fpga-fixer: both fpga main and golden ok, no copy needed\n");
        fixed = true;
    } else if (main_ok) {
        LOGMSG(LOG_info, "fpga-fixer: copy fpga main to golden\n");
        copy_fpga(FPGA_FIXER_GOLDEN_IMAGE, FPGA_FIXER_MAIN_IMAGE);
        fixed = check_image_ok(FPGA_FIXER_GOLDEN_IMAGE, expected);
    } else if (golden_ok) {
        LOGMSG(LOG_info, "fpga-fixer: copy fpga golden to main\n");
        copy_fpga(FPGA_FIXER_MAIN_IMAGE, FPGA_FIXER_GOLDEN_IMAGE);
        fixed = check_image_ok(FPGA_FIXER_MAIN_IMAGE, expected);
    } else {
        LOGMSG(LOG_info, "fpga-fixer: both fpga and golden broken, no copy attempted\n");
    }
    if (!fixed)
        return false;

    // Without a valid jump table the FPGA may not boot the checked images:
    // leave the check to run again at the next start.
    if (fpga_flash_write_jump(kFlashDelayUs) < 0) {
        LOGMSG(LOG_info, "fpga-fixer: jump table write failed\n");
        return false;
    }
    record_crc(expected);
    return true;
}

void fpga_fixer_task()
{
    if (!fpga_has_new_programming_mechanism())
        LOGMSG(LOG_info, "fpga-fixer: fixer not supported by this fpga\n");
    else
        fix_images();
    LOGMSG(LOG_info, "fpga_fixer: done\n");
}

} // namespace

int fpga_fixer_start(void)
{
    if (fixer.running())
        return 0;
    if (fixer.start("fpga_fixer", fpga_fixer_task, {SCHED_IDLE, sched_get_priority_min(SCHED_IDLE)}) != 0) {
        LOGMSG(LOG_err, "failed to create fpga fixer thread\n\n");
        return -1;
    }
    if (int rc = fixer.scheduling_error())
        LOGMSG(LOG_err, "fpga fixer: failed to set scheduling priority: [%d] %s\n", rc, strerror(rc));
    return 0;
}

void fpga_fixer_stop(void)
{
    if (int err = fixer.stop())
        LOGMSG(LOG_err, "fpga fixer thread join failed: %s\n", strerror(err));
}

namespace
{

// Hexadecimal text as the unit's strtoul reads it, whose unsigned long is
// 32 bits: a value whose magnitude is beyond them reads as 0xffffffff.
// Where unsigned long is wider, only the low bits would be kept, and the
// simulator would pass a checksum file the unit fails.
uint32_t hex_as_unit_reads(const char *text)
{
    const char *p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    const bool negative = *p == '-';
    errno = 0;
    const unsigned long long value = strtoull(text, nullptr, 16);
    const unsigned long long magnitude = negative ? 0ULL - value : value;
    if (errno == ERANGE || magnitude > 0xffffffffULL)
        return 0xffffffffu;
    return static_cast<uint32_t>(value);
}

} // namespace

int get_crc_from_file(const char *path, uint32_t *crc)
{
    FILE *f = plat_fopen(path, "r");
    if (!f)
        return -1;
    char text[100];
    const size_t n = fread(text, 1, sizeof(text) - 1, f);
    fclose(f);
    if (n == 0)
        return -1;
    text[n] = '\0';
    *crc = hex_as_unit_reads(text);
    LOGMSG(LOG_info, "fpga-fixer: crc is %08x\n", *crc);
    return 0;
}

int fpga_fixer_image_crc(int addr, uint32_t *crc)
{
    auto chunk = alloc_block();
    uLong sum = crc32(0L, Z_NULL, 0);
    for (int offset = 0; offset < FPGA_FIXER_IMAGE_SIZE; offset += kBlock) {
        if (!fixer.sleep_ms(kChunkPauseMs) || fpga_flash_read(addr + offset, chunk.get(), kBlock) < 0)
            return -1;
        sum = crc32(sum, chunk.get(), kBlock);
    }
    *crc = static_cast<uint32_t>(sum);
    return 0;
}

bool check_image_ok(int addr, uint32_t expected)
{
    uint32_t crc = 0;
    if (fpga_fixer_image_crc(addr, &crc) != 0) {
        LOGMSG(LOG_info, "fpga-fixer: image at %08x not checked\n", addr);
        return false;
    }
    if (crc == expected) {
        LOGMSG(LOG_info, "fpga-fixer: good crc at %08x, crc is %08x\n", addr, crc);
        return true;
    }
    LOGMSG(LOG_info, "fpga-fixer: image at %08x has crc %08x, expected %08x\n", addr, crc, expected);
    return false;
}

int copy_fpga(int dst, int src)
{
    auto from = alloc_block();
    auto to = alloc_block();
    for (int block = 0; block < kImageBlocks; ++block, src += kBlock, dst += kBlock) {
        if (fixer.stopping())
            return -1;
        // A source block that could not be read must never be written.
        if (fpga_flash_read(src, from.get(), kBlock) < 0) {
            LOGMSG(LOG_info, "fpga-fixer: could not read block %08x, copy stopped\n", src);
            return -1;
        }
        // A destination block that cannot be read is rewritten.
        if (fpga_flash_read(dst, to.get(), kBlock) >= 0 && memcmp(from.get(), to.get(), kBlock) == 0) {
            LOGMSG(LOG_info, "fpga-fixer: blocks %08x and %08x match\n", src, dst);
            continue;
        }
        LOGMSG(LOG_info, "fpga-fixer: copy block %08x to %08x\n", src, dst);
        if (fpga_flash_write(dst, from.get(), kBlock, 1, kFlashDelayUs) < 0) {
            LOGMSG(LOG_info, "fpga-fixer: writing block %08x failed, copy stopped\n", dst);
            return -1;
        }
    }
    return 0;
}
