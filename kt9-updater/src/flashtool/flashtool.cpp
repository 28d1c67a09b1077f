// The flasher. Each option that takes a file keeps its own name, so that
// "-f fpga.bit -m fw.txt" can never send the TI-TXT text to the FPGA. Of
// several operations on one command line only the first of this order runs:
// whole FPGA file, FPGA dump, MSP430 dump, jump table, FPGA image, MSP430
// image, bundle, FPGA hammer, MSP430 hammer. Every image is checked against
// its region before the first erase.
#include "updater/flashtool/flashtool.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <getopt.h>
#include <sys/stat.h>

#include "brenmar/base/platform.h"
#include "brenmar/devices/fpga.h"
#include "brenmar/devices/msp430.h"
#include "brenmar/update/msp_txt_loader.h"
#include "updater/engine/update.h"
#include "updater/engine/update_data.h"
#include "updater/engine/update_fpga.h"

namespace
{

constexpr int kChunk = 1024;
constexpr int kJumpDelay = 20;
constexpr int kHammerCycles = 10000000;

const char *const kUsage[] = {
    "operations",
    "  -b  update from a bundle file (Not currently working)",
    " FPGA",
    "  -f  file-name: Flash main FPGA bitstream",
    "  -g  file-name: Flash golden FPGA bitstream",
    "  -a  file-name: Set up whole SPI flash with bitfile",
    "  -j  rewrite FPGA flash jump table",
    "  -d  dump out FPGA registers.",
    "  -h  hammer fpga test. Does nothing except exercise the I2C interface",
    " MSP430",
    "  -m  file-name: program main MSP430 image",
    "  -n  file-name: program golden MSP430 image",
    "  -o  dump out MSP430 registers",
    "  -q  hammer msp430 test. Does nothing except exercise the I2C interface",
    "options",
    "  -r  reverse FPGA bits",
    "  -s  upload one byte at a time",
    "  -v  Verbose",
};

void print_usage(const char *program)
{
    printf("usage: %s operation [options]\n", program);
    for (const char *line : kUsage)
        puts(line);
}

int bad_usage(const char *program, const char *reason)
{
    printf("bad usage: %s\n", reason);
    print_usage(program);
    return 1;
}

// A bitstream longer than its region would run into the next image (or
// the jump table), and an empty one would leave the region erased and
// nothing in it: both are refused before anything is erased or sent.
bool bitstream_fits(const char *file)
{
    struct stat st;
    if (plat_stat(file, &st) != 0) {
        printf("Cannot open %s: %s\n", file, strerror(errno));
        puts("Bad data file... aborting");
        return false;
    }
    if (!S_ISREG(st.st_mode) || st.st_size == 0) {
        printf("%s %s\n", file, S_ISREG(st.st_mode) ? "is empty" : "is not a file");
        puts("Bad data file... aborting");
        return false;
    }
    if (st.st_size > FPGA_IMAGE_SIZE) {
        printf("Length is %lld but was supposed to be %d\n", static_cast<long long>(st.st_size), FPGA_IMAGE_SIZE);
        puts("Bad data file... aborting");
        return false;
    }
    return true;
}

// Sends an image from *pos up to `end` in chunks of at most 1 KiB; *pos
// ends where the sending stopped. False when a chunk could not be had or
// sent.
bool send_image(int *pos, int end, unsigned char *(*get)(int, int), int (*send)(const unsigned char *, int, int),
                int write_size, const char *send_failed)
{
    while (*pos < end) {
        const int n = std::min(kChunk, end - *pos);
        printf("Send %d bytes from position %d\n", n, *pos);
        const unsigned char *chunk = get(*pos, n);
        if (!chunk) {
            printf("Failed to get bitstream buffer at %d size %d\n", *pos, n);
            return false;
        }
        if (send(chunk, n, write_size) < 0) {
            puts(send_failed);
            return false;
        }
        *pos += n;
    }
    return true;
}

int old_program_fpga(const char *file, enum fpga_prog_type type, int write_size)
{
    const bool jump = type == FPGA_TYPE_JUMP;
    if (!jump && !bitstream_fits(file))
        return -1;
    if (!jump && update_data_open(file, FPGA_IMAGE_SIZE) < 0) {
        puts("Bad data file... aborting");
        return -1;
    }
    if (fpga_upload_start(type) < 0) {
        puts("Starting FPGA update failed");
        update_data_close();
        return -1;
    }
    puts("FPGA start done");
    const int len = jump ? 0 : FPGA_IMAGE_SIZE;
    printf("pos is %d, len is %d\n", 0, len);
    int pos = 0;
    bool ok =
        send_image(&pos, len, update_data_get_buf, fpga_upload_send_data, write_size, "Sending data to FPGA failed");
    printf("Sent %d bytes of bitstream data\n", pos);
    // Anything but 0 is an upload the FPGA did not finish.
    if (fpga_upload_end() != 0) {
        puts("Finalising FPGA update failed");
        ok = false;
    }
    update_data_close();
    return ok ? 0 : -1;
}

int program_fpga(const char *file, enum fpga_prog_type type, int write_size)
{
    // Once: a second initialisation of an open driver fails. The flash path
    // does not need the register interface, the direct upload does.
    const bool connected = fpga_init() == 0;
    int rc;
    if (fpga_has_new_programming_mechanism()) {
        if (type == FPGA_TYPE_JUMP) {
            rc = fpga_flash_write_jump(kJumpDelay);
        } else if (!bitstream_fits(file)) {
            rc = -1;
        } else {
            const int address = type == FPGA_TYPE_GOLDEN ? FPGA_GOLDEN_IMAGE : FPGA_MAIN_IMAGE;
            rc = fpga_flash_write_from_file(address, FPGA_IMAGE_SIZE, file, 1, 0);
            if (rc < 0)
                printf("Writing %s to the FPGA flash failed\n", file);
        }
    } else if (!connected) {
        puts("Failed to connect to FPGA... aborting");
        rc = -1;
    } else {
        rc = old_program_fpga(file, type, write_size);
    }
    fpga_uninit();
    return rc;
}

int new_program_whole_fpga(const char *file)
{
    if (!fpga_has_new_programming_mechanism()) {
        puts("This function only supported with new programming mechanism.");
        return -1;
    }
    if (!bitstream_fits(file))
        return -1;
    puts("Erase block 0");
    if (fpga_flash_erase(0, FPGA_MAIN_IMAGE, 0) < 0) {
        puts("Erasing block 0 failed... aborting");
        return -1;
    }
    puts("Program main image");
    if (fpga_flash_write_from_file(FPGA_MAIN_IMAGE, FPGA_IMAGE_SIZE, file, 1, 0) < 0) {
        puts("Writing main FPGA region failed... aborting");
        return -1;
    }
    puts("Program Golden image");
    if (fpga_flash_write_from_file(FPGA_GOLDEN_IMAGE, FPGA_IMAGE_SIZE, file, 1, 0) < 0) {
        puts("Writing main Golden region failed... aborting");
        return -1;
    }
    if (fpga_flash_write_jump(kJumpDelay) < 0) {
        puts("Writing jump vector failed... aborting");
        return -1;
    }
    return 0;
}

int send_msp430_image(const char *file, enum msp430_prog_type type)
{
    if (msp_load_txt_from_file(file, 0xFF) < 0) {
        printf("Failed to load MSP txt file %s\n", file);
        return -1;
    }
    // Starting the upload erases the micro's flash: an image with nothing
    // to send would leave it blank.
    const int end = msp_data_end();
    if (end <= MSP_FLASH_START) {
        printf("No program data from 0x%x on in %s\n", MSP_FLASH_START, file);
        return -1;
    }
    if (msp430_upload_start(0, type) < 0) {
        puts("Starting MSP430 update failed");
        return -1;
    }
    puts("MSP430 start done");
    printf("pos is %d, len is %d\n", MSP_FLASH_START, end);
    int pos = MSP_FLASH_START;
    bool ok = send_image(&pos, end, msp_data_get_buf, msp430_upload_send_data, 1, "Sending data to MSP430 failed");
    printf("Sent %d bytes of flash data\n", pos);
    if (msp430_upload_end() < 0) {
        puts("finalising MSP430 update failed");
        ok = false;
    }
    return ok ? 0 : -1;
}

int program_msp430(const char *file, enum msp430_prog_type type)
{
    if (msp430_init() != 0) {
        puts("Failed to connect to MSP430... aborting");
        return -1;
    }
    int rc = send_msp430_image(file, type);
    msp430_uninit();
    return rc;
}

// One chip's driver as the register dumps use it.
struct chip {
    int (*init)();
    void (*uninit)();
    int (*print_registers)();
    const char *no_connection;
    const char *connected;
};
const chip fpga_chip = {fpga_init, fpga_uninit, fpga_print_registers, "Failed to connect to FPGA... aborting",
                        "Connected to FPGA. Scanning registers"};
const chip msp430_chip = {msp430_init, msp430_uninit, msp430_print_registers, "Failed to connect to MSP430.. aborting",
                          "Connected to MSP430. Scanning registers"};

int dump_registers(const chip &c)
{
    if (c.init() != 0) {
        puts(c.no_connection);
        return -1;
    }
    puts(c.connected);
    int rc = c.print_registers();
    printf("Done. Returning %d\n", rc);
    c.uninit();
    return rc;
}

// Reads two registers over and over and prints every change.
void hammer(int (*read)(unsigned char), unsigned char first, unsigned char second, int cycles)
{
    const unsigned char regs[2] = {first, second};
    int last[2];
    for (int i = 0; i < 2; ++i) {
        last[i] = read(regs[i]);
        printf("Register 0x%02x starts with value %02x\n", regs[i], last[i]);
    }
    int changes = 0;
    for (int cycle = 0; cycle <= cycles; ++cycle) {
        if (cycle % 10000 == 0)
            printf("Cycle count %d, changes %d\n", cycle, changes);
        for (int i = 0; i < 2; ++i) {
            const int value = read(regs[i]);
            if (value != last[i]) {
                printf("After %d cycles register 0x%02x changed value from %02x to %02x\n", cycle, regs[i], last[i],
                       value);
                ++changes;
                last[i] = value;
            }
        }
    }
}

// The command line as flashtool_parse_args read it; the file names point
// into argv.
struct options {
    const char *whole_file = nullptr, *bundle_file = nullptr;
    const char *fpga_file[2] = {nullptr, nullptr}; // -f, -g
    const char *msp_file[2] = {nullptr, nullptr};  // -m, -n
    int fpga_op = -1, msp_op = -1;                 // the last of -f/-g, of -m/-n
    bool jump = false, dump_f = false, dump_m = false, hammer_f = false, hammer_m = false;
    int write_size = kChunk;

    bool any_operation() const
    {
        return whole_file || bundle_file || fpga_op >= 0 || msp_op >= 0 || jump || dump_f || dump_m || hammer_f ||
               hammer_m;
    }
};
options opts;

int bundle_result = 1;

void bundle_progress(int percent) { printf("progress %d\n", percent); }

void bundle_complete(int result)
{
    printf("Completed with result %d\n", result);
    bundle_result = result;
}

int update_from_bundle(const char *file)
{
    if (init_update_from_file(file, bundle_progress, bundle_complete) != 0)
        return -1;
    // The writers need the MSP430 (panel type, boot loader) and, on FPGAs
    // without the flash bridge, the FPGA's registers.
    if (msp430_init() != 0) {
        puts("Failed to connect to MSP430... aborting");
        return -1;
    }
    if (fpga_init() != 0 && !fpga_has_new_programming_mechanism()) {
        puts("Failed to connect to FPGA... aborting");
        msp430_uninit();
        return -1;
    }
    bundle_result = 1;
    update_do();
    fpga_uninit();
    msp430_uninit();
    return bundle_result == 0 ? 0 : -1;
}

} // namespace

int flashtool_hammer_fpga(int cycles)
{
    int rc = fpga_init();
    if (rc != 0)
        return rc;
    hammer(fpga_read_register, 0x60, 0x11, cycles);
    fpga_uninit();
    return 0;
}

int flashtool_hammer_msp430(int cycles)
{
    int rc = msp430_init();
    if (rc != 0)
        return rc;
    hammer(msp430_read_register, 0x60, 0x01, cycles);
    msp430_uninit();
    return rc;
}

int flashtool_parse_args(int argc, char **argv)
{
    const char *program = argc > 0 ? argv[0] : "flashtool";
    opts = options{};

    // -h is taken (FPGA hammer test); someone asking for help the usual way
    // gets the usage, not a complaint.
    if (argc == 2 && strcmp(argv[1], "--help") == 0) {
        print_usage(program);
        return 0;
    }
    optind = 0;
    for (int c; (c = getopt(argc, argv, "a:b:f:g:jdhm:n:oqrsv")) != -1;) {
        switch (c) {
        case 'a': opts.whole_file = optarg; break;
        case 'b': opts.bundle_file = optarg; break;
        case 'f':
        case 'g':
            opts.fpga_op = c == 'f' ? 0 : 1;
            opts.fpga_file[opts.fpga_op] = optarg;
            break;
        case 'm':
        case 'n':
            opts.msp_op = c == 'm' ? 0 : 1;
            opts.msp_file[opts.msp_op] = optarg;
            break;
        case 'j': opts.jump = true; break;
        case 'd': opts.dump_f = true; break;
        case 'h': opts.hammer_f = true; break;
        case 'o': opts.dump_m = true; break;
        case 'q': opts.hammer_m = true; break;
        case 's': opts.write_size = 1; break;
        case 'r':
        case 'v': break; // accepted; nothing uses them
        default: return bad_usage(program, "bad option");
        }
    }
    if (!opts.any_operation())
        return bad_usage(program, "no operation specified");
    return -1;
}

int flashtool_run(void)
{
    int rc;
    if (opts.whole_file)
        rc = new_program_whole_fpga(opts.whole_file);
    else if (opts.dump_f)
        rc = dump_registers(fpga_chip);
    else if (opts.dump_m)
        rc = dump_registers(msp430_chip);
    else if (opts.jump)
        rc = program_fpga(nullptr, FPGA_TYPE_JUMP, opts.write_size);
    else if (opts.fpga_op >= 0)
        rc = program_fpga(opts.fpga_file[opts.fpga_op], opts.fpga_op == 0 ? FPGA_TYPE_MAIN : FPGA_TYPE_GOLDEN,
                          opts.write_size);
    else if (opts.msp_op >= 0)
        rc = program_msp430(opts.msp_file[opts.msp_op], opts.msp_op == 0 ? MSP430_TYPE_MAIN : MSP430_TYPE_IV);
    else if (opts.bundle_file)
        // A failed bundle update exits 1, as every other operation's
        // failure does: a script that updates units must not take it for
        // a good one.
        rc = update_from_bundle(opts.bundle_file);
    else if (opts.hammer_f)
        rc = flashtool_hammer_fpga(kHammerCycles);
    else // -q: the command line named an operation
        rc = flashtool_hammer_msp430(kHammerCycles);
    fpga_flash_close();
    fflush(stdout);
    return rc < 0 ? 1 : 0;
}

int flashtool_main(int argc, char **argv)
{
    int status = flashtool_parse_args(argc, argv);
    return status >= 0 ? status : flashtool_run();
}
