// The FPGA's configuration flash, a serial NOR flash reached through the
// FPGA's I2C-to-SPI bridge: each SPI command is one combined I2C transfer
// of the opcode (with a 24-bit address) and its data.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/base/unique_fd.h"
#include "brenmar/devices/fpga.h"
#include "brenmar/devices/i2c.h"

namespace
{

constexpr int kAdapter = 1;
constexpr int kBridgeAddress = 0x60;

constexpr unsigned char CMD_READ = 0x03;
constexpr unsigned char CMD_PAGE_PROGRAM = 0x02;
constexpr unsigned char CMD_READ_STATUS = 0x05;
constexpr unsigned char CMD_WRITE_ENABLE = 0x06;
constexpr unsigned char CMD_SECTOR_ERASE = 0xD8;

// Bit 0 of the flash status register stays set while a program or erase is running.
constexpr int kStatusWriteInProgress = 0x01;
constexpr int kProgramPolls = 10;
// Status polls allowed after an erase, against 10 after a page program. With delay_us of 1000, an
// erase may wait about 5 s plus transfer time.
constexpr int kErasePolls = 5000;
constexpr int kFileBlock = 1024;
// 24-bit flash addresses.
constexpr long kAddressSpace = 0x1000000;

// The bytes written at FPGA_FLASH_JUMP_ADDR by fpga_flash_write_jump, and compared against before
// any write.
const unsigned char jump_data[FPGA_FLASH_JUMP_SIZE] = {
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xbd,
    0xb3, 0xc4, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xfe, 0x00, 0x00, 0x00, 0x03, 0x2e, 0x00, 0x00,
};

// The flasher and the application's fixer thread never run the bridge at
// the same time, but the handle is opened by whichever comes first.
std::atomic<struct i2c_handle *> bridge{nullptr};

struct i2c_handle *bridge_handle()
{
    // The bridge is opened on first use. If two threads race, the one whose compare-exchange loses
    // closes its own handle and uses the stored one, so only one handle stays open.
    struct i2c_handle *h = bridge.load();
    if (h)
        return h;
    h = i2c_init(kAdapter, kBridgeAddress, 0);
    if (!h)
        return nullptr;
    struct i2c_handle *expected = nullptr;
    if (!bridge.compare_exchange_strong(expected, h)) {
        i2c_uninit(h);
        return expected;
    }
    return h;
}

void sleep_us(int delay_us)
{
    // Zero or negative delays return at once. 1,500,000 us becomes 1 s and 500,000,000 ns.
    if (delay_us <= 0)
        return;
    struct timespec ts;
    ts.tv_sec = delay_us / 1000000;
    ts.tv_nsec = static_cast<long>(delay_us % 1000000) * 1000;
    plat_nanosleep(&ts);
}

int perform_command(unsigned char cmd, int addr, bool read, unsigned char *buf, int nbytes, int wait_count,
                    int delay_us);

int read_status(unsigned char *status)
{
    // Sends the opcode alone (address -1), then reads one byte from the status register.
    int rc = perform_command(CMD_READ_STATUS, -1, true, status, 1, 0, 0);
    if (rc < 0) {
        int err = errno;
        LOGMSG(LOG_err, "fpga-flash: error reading status register: [%d] %s\n", err, strerror(err));
    }
    return rc;
}

int wait_write_done(int wait_count, int delay_us)
{
    // The sleep comes before each poll, including the first. The loop returns 0 as soon as the
    // in-progress bit clears. Running out of polls leaves errno at ETIMEDOUT, while a failed read
    // leaves that read's errno.
    for (int i = 0; i < wait_count; ++i) {
        sleep_us(delay_us);
        unsigned char status = 0;
        if (read_status(&status) < 0)
            break;
        if (!(status & kStatusWriteInProgress))
            return 0;
        errno = ETIMEDOUT;
    }
    int err = errno;
    LOGMSG(LOG_err, "fpga_flash: wait done failed: [%d] %s\n", err, strerror(err));
    return -1;
}

// One SPI command: the opcode and address, then `nbytes` read into or
// written from `buf`, in one combined transfer; then, for commands that
// program or erase, up to `wait_count` status polls `delay_us` apart.
int perform_command(unsigned char cmd, int addr, bool read, unsigned char *buf, int nbytes, int wait_count,
                    int delay_us)
{
    struct i2c_handle *h = bridge_handle();
    if (!h)
        return -1;
    unsigned char head[4] = {cmd, 0, 0, 0};
    struct i2c_msg msgs[2];
    msgs[0].addr = static_cast<__u16>(kBridgeAddress);
    msgs[0].flags = 0;
    msgs[0].len = 1;
    msgs[0].buf = head;
    // A negative addr sends the opcode alone. Otherwise three address bytes follow, highest first,
    // so 0x012345 goes as 0x01, 0x23, 0x45.
    if (addr >= 0) {
        head[1] = static_cast<unsigned char>((addr >> 16) & 0xff);
        head[2] = static_cast<unsigned char>((addr >> 8) & 0xff);
        head[3] = static_cast<unsigned char>(addr & 0xff);
        msgs[0].len = 4;
    }
    int count = 1;
    // The data phase is a second message in the same transfer, read or written according to the
    // `read` flag. A null buffer or a zero count sends the header only.
    if (buf && nbytes > 0) {
        msgs[1].addr = static_cast<__u16>(kBridgeAddress);
        msgs[1].flags = read ? I2C_M_RD : 0;
        msgs[1].len = static_cast<__u16>(nbytes);
        msgs[1].buf = buf;
        count = 2;
    }
    int rc = i2c_transfer(h, msgs, count);
    if (rc < 0) {
        int err = errno;
        LOGMSG(LOG_err, "fpga_flash: I2C rd/wr failed: [%d] %s\n", err, strerror(err));
        return -1;
    }
    // Without polls the transfer's own result is returned; with polls the result is 0 or -1 from
    // the wait.
    if (wait_count < 1)
        return rc;
    return wait_write_done(wait_count, delay_us);
}

int write_enable() { return perform_command(CMD_WRITE_ENABLE, -1, false, nullptr, 0, 0, 0); }

// Each erase and each program is preceded by its own write enable, since an SPI NOR flash clears
// its write-enable latch after every program or erase.
int erase_sector(int addr, int delay_us)
{
    if (write_enable() < 0)
        return -1;
    return perform_command(CMD_SECTOR_ERASE, addr, false, nullptr, 0, kErasePolls, delay_us);
}

int program_page(int addr, const unsigned char *data, int nbytes, int delay_us)
{
    if (write_enable() < 0)
        return -1;
    return perform_command(CMD_PAGE_PROGRAM, addr, false, const_cast<unsigned char *>(data), nbytes, kProgramPolls,
                           delay_us);
}

// The longest piece from `addr` that stays inside its page: a program
// command that reached past the page end would wrap to the page start.
int page_piece(int addr, int remaining)
{
    // For example, an address 16 bytes short of a page end with 100 bytes left gives 16, and the
    // next piece starts on the page boundary.
    return std::min(FPGA_FLASH_PAGE_SIZE - addr % FPGA_FLASH_PAGE_SIZE, remaining);
}

bool range_valid(int addr, int nbytes)
{
    // The sum is done in long so that a large addr plus nbytes cannot overflow int. The range may
    // end exactly at 0x1000000.
    return addr >= 0 && nbytes >= 0 && static_cast<long>(addr) + nbytes <= kAddressSpace;
}

bool sector_aligned(int value) { return value % FPGA_FLASH_SECTOR_SIZE == 0; }

} // namespace

int fpga_has_new_programming_mechanism(void)
{
    unsigned char status = 0;
    // Probes with one status read, so any transfer failure reports 0. The bridge handle opened
    // here stays open until fpga_flash_close.
    const bool works = perform_command(CMD_READ_STATUS, -1, true, &status, 1, 0, 0) >= 0;
    LOGMSG(LOG_info, "fpga-flash: new fpga programming mechanism %ssupported\n", works ? "" : "not ");
    return works ? 1 : 0;
}

void fpga_flash_close(void)
{
    // Clears the shared handle before closing it; a later command opens a fresh one through
    // bridge_handle.
    struct i2c_handle *h = bridge.exchange(nullptr);
    if (h)
        i2c_uninit(h);
}

int fpga_flash_read(int addr, unsigned char *data, int nbytes)
{
    // Zero or negative counts return 0 before the buffer or range is checked.
    if (nbytes <= 0)
        return 0;
    if (!data || !range_valid(addr, nbytes))
        return -1;
    int rc = 0;
    for (int done = 0; done < nbytes;) {
        if (done > 0)
            plat_sleep_ms(1);
        // Reads at most one page per command, with a 1 ms pause between commands. The return value
        // is the last transfer's result.
        int n = std::min(FPGA_FLASH_PAGE_SIZE, nbytes - done);
        rc = perform_command(CMD_READ, addr + done, true, data + done, n, 0, 0);
        if (rc < 0)
            return rc;
        done += n;
    }
    return rc;
}

int fpga_flash_read_to_file(int addr, int nbytes, const char *fname)
{
    // The output file is created or truncated before anything is read, so a failed or zero-length
    // read leaves a partial or empty file.
    unique_fd fd(plat_open(fname, O_WRONLY | O_CREAT | O_TRUNC, 0666));
    if (!fd) {
        int err = errno;
        LOGMSG(LOG_err, "fpga-flash: error opening flash reading output file: [%d] %s\n", err, strerror(err));
        return -1;
    }
    int rc = 0;
    unsigned char block[kFileBlock];
    for (int done = 0; done < nbytes;) {
        int n = std::min(kFileBlock, nbytes - done);
        rc = fpga_flash_read(addr + done, block, n);
        if (rc < 0)
            break;
        if (plat_write(fd.get(), block, static_cast<size_t>(n)) != n) {
            int err = errno;
            LOGMSG(LOG_err, "fpga-flash: error writing flash reading output file: [%d] %s\n", err, strerror(err));
            rc = -1;
            break;
        }
        done += n;
    }
    return rc;
}

int fpga_flash_erase(int addr, int nbytes, int delay_us)
{
    // Both the start and the length must be whole sectors, and a zero length passes and erases
    // nothing. A failure stops the loop, and sectors already erased stay erased.
    if (!range_valid(addr, nbytes) || !sector_aligned(addr) || !sector_aligned(nbytes)) {
        LOGMSG(LOG_err, "fpga-flash: erase of 0x%x bytes at 0x%x is not on sector boundaries\n", nbytes, addr);
        return -1;
    }
    for (int sector = addr; sector < addr + nbytes; sector += FPGA_FLASH_SECTOR_SIZE)
        if (erase_sector(sector, delay_us) < 0)
            return -1;
    return 0;
}

int fpga_flash_write(int addr, const unsigned char *data, int nbytes, int do_erase, int delay_us)
{
    if (nbytes > 0 && !data)
        return -1;
    if (!range_valid(addr, nbytes) || (do_erase && !sector_aligned(addr))) {
        LOGMSG(LOG_err, "fpga-flash: write of 0x%x bytes at 0x%x refused\n", nbytes, addr);
        return -1;
    }
    int rc = 0;
    for (int done = 0; done < nbytes;) {
        // Erasing is interleaved with programming: whenever a piece starts on a sector boundary,
        // that whole sector is erased first. Writing 1.5 sectors from a sector start therefore
        // erases two sectors, including the unwritten second half.
        const int at = addr + done;
        // Programming can only clear bits: a sector that was not erased
        // would end up holding a mix of old and new data.
        if (do_erase && sector_aligned(at) && erase_sector(at, delay_us) < 0)
            return -1;
        // Pieces never cross a page end, so each program command stays within one page.
        const int n = page_piece(at, nbytes - done);
        rc = program_page(at, data + done, n, delay_us);
        if (rc < 0)
            return rc;
        done += n;
    }
    return rc;
}

int fpga_flash_write_from_file(int addr, int nbytes, const char *fname, int do_erase, int delay_us)
{
    unique_fd fd(plat_open(fname, O_RDONLY));
    if (!fd) {
        int err = errno;
        LOGMSG(LOG_err, "fpga-flash: error opening flash writing input file: [%d] %s\n", err, strerror(err));
        return -1;
    }
    struct stat st;
    if (plat_fstat(fd.get(), &st) != 0) {
        int err = errno;
        LOGMSG(LOG_err, "fpga-flash: error reading flash writing input file: [%d] %s\n", err, strerror(err));
        return -1;
    }
    // With no length given, the file size is used. A file larger than the address space is given a
    // length one byte past it, so range_valid refuses it.
    if (nbytes <= 0)
        nbytes = st.st_size > kAddressSpace ? static_cast<int>(kAddressSpace) + 1 : static_cast<int>(st.st_size);
    // The region ends where the next image begins: a longer file would
    // overwrite it.
    if (st.st_size > nbytes || !range_valid(addr, nbytes) || (do_erase && !sector_aligned(addr))) {
        LOGMSG(LOG_err, "fpga-flash: file of %lld bytes does not fit 0x%x bytes at 0x%x\n",
               static_cast<long long>(st.st_size), nbytes, addr);
        return -1;
    }
    int rc = 0;
    if (do_erase) {
        // Every sector touched by [addr, addr + nbytes) is erased before any programming,
        // including the sector holding a partial tail.
        for (int sector = addr; sector < addr + nbytes; sector += FPGA_FLASH_SECTOR_SIZE) {
            rc = erase_sector(sector, delay_us);
            if (rc < 0)
                return -1;
        }
    }
    unsigned char page[FPGA_FLASH_PAGE_SIZE];
    for (int at = addr; at < addr + nbytes;) {
        // Each read asks for at most the rest of the current page. A short read programs only the
        // bytes read, and the next read resumes from there. End of file stops the loop with the
        // last program result, which is 0 when the file is empty.
        ssize_t n = plat_read(fd.get(), page, static_cast<size_t>(page_piece(at, addr + nbytes - at)));
        if (n < 0) {
            int err = errno;
            LOGMSG(LOG_err, "fpga-flash: error reading flash writing input file: [%d] %s\n", err, strerror(err));
            rc = -1;
            break;
        }
        if (n == 0)
            break;
        rc = program_page(at, page, static_cast<int>(n), delay_us);
        if (rc < 0)
            break;
        at += static_cast<int>(n);
    }
    return rc;
}

int fpga_flash_write_jump(int delay_us)
{
    unsigned char current[FPGA_FLASH_JUMP_SIZE];
    // Reading first lets an unchanged table skip the erase entirely.
    if (fpga_flash_read(FPGA_FLASH_JUMP_ADDR, current, FPGA_FLASH_JUMP_SIZE) < 0)
        return -1;
    if (memcmp(current, jump_data, FPGA_FLASH_JUMP_SIZE) == 0) {
        LOGMSG(LOG_info, "fpga-flash: skip jump table write\n");
        return 0;
    }
    // Rounds the jump address down to the start of its sector. That whole sector is erased, so
    // anything else stored in it is gone before the table is programmed with a single page
    // command.
    const int sector = FPGA_FLASH_JUMP_ADDR - FPGA_FLASH_JUMP_ADDR % FPGA_FLASH_SECTOR_SIZE;
    if (erase_sector(sector, delay_us) < 0)
        return -1;
    return program_page(FPGA_FLASH_JUMP_ADDR, jump_data, FPGA_FLASH_JUMP_SIZE, delay_us);
}
