// The update sequencer. Everything a bundle holds is checked before the
// first erase: a bundle that would fail half-way (a broken MSP430 text, a
// boot loader too big for its partition) would otherwise leave the unit
// with new u-boot and Linux, an old rest and the upgrade flag set, failing
// the same way at every boot.
#include "updater/engine/update.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <sys/wait.h>
#include <vector>
#include <zlib.h>

#include "brenmar/base/fdt_tiny.h"
#include "brenmar/base/platform.h"
#include "brenmar/base/regular_file.h"
#include "brenmar/base/unique_fd.h"
#include "brenmar/devices/msp430.h"
#include "brenmar/devices/upgrade_flag.h"
#include "brenmar/update/msp_txt_loader.h"
#include "updater/engine/update_data.h"
#include "updater/engine/update_fpga.h"
#include "updater/engine/update_msp.h"
#include "updater/engine/update_mtd.h"

namespace
{

// The script run_install_script hands to "sh -c" once every image is written and before the
// upgrade flag is cleared; if it fails, the update fails.
const char kInstallScript[] = "/kt9/install-extras.sh";

// The state of one update: the caller's callbacks, the last percentage reported, and where each
// subfile lies inside file_data. A subfile_info with length 0 means the subfile is absent, and
// check_bundle, fits_partition and update_MSPs test for absence that way.
struct update_context {
    update_progress_fn progress = nullptr;
    update_complete_fn complete = nullptr;
    int percent = 0;
    subfile_info linux_info{};
    subfile_info fpga_info{};
    subfile_info msp_info{};
    subfile_info msp_oled_info{};
    subfile_info uboot_info{};
    subfile_info version_info{};
};

// One context for the whole process: init_update_from_file fills it, and check_bundle and
// run_sequence read it.
update_context context;
// Nonzero when only u-boot, Linux and the FPGA are written. check_bundle then requires u-boot and
// Linux, skips both MSP430 texts and gives the FPGA the progress range up to 99.
int DM_installation = 0;
// Owns the whole bundle file. Every subfile pointer in context points into it, so it must outlive
// the sequence. Only init_update_from_file replaces or empties it.
std::unique_ptr<unsigned char[]> file_data;
// Set by the first update_progress call, so the runtime printed is counted from the first report.
uint32_t update_start_time = 0;
bool clock_started = false;

// The MSP430 images as they are sent: image[0x4400, end).
std::vector<unsigned char> msp_image, msp_oled_image;

// Reports only a change: calling it again with the last percentage prints nothing and skips the
// callback. After init_update_from_file resets context.percent to 0, the 0 sent by update_setup is
// not reported, but it does start the clock.
void update_progress(int percent)
{
    if (!clock_started) {
        update_start_time = plat_monotonic_ms();
        clock_started = true;
    }
    if (percent == context.percent)
        return;
    printf("Updated %d %%, runtime %d seconds\n", percent,
           static_cast<int>((plat_monotonic_ms() - update_start_time) / 1000));
    context.percent = percent;
    if (context.progress)
        context.progress(percent);
}

// The caller's callback runs before the banner is printed. A result of 0 means success; any other
// value means failure.
void update_complete(int result)
{
    if (context.complete)
        context.complete(result);
    printf(result == 0 ? "\n\n\n\n\nUpdate complete.\n\n\n" : "\n\n\n\n\nUpdate failed.\n\n\n");
}

// Points info at the "data" property of node `name`, searched only within the bundle's bytes. A
// missing node, a missing property or a length of 0 leaves info empty. The pointer is valid only
// while file_data owns the bundle.
void get_fdt_subfile(unsigned char *bundle, int bundle_len, const char *name, subfile_info *info)
{
    int offset = 0, length = 0;
    *info = {};
    if (fdt_find_node_property(bundle, static_cast<size_t>(bundle_len), name, "data", &offset, &length) == 0 &&
        length > 0) {
        printf("subfile %s from %d, len %d\n", name, offset, length);
        info->data = bundle + offset;
        info->length = static_cast<unsigned>(length);
    } else {
        printf("subfile %s not found\n", name);
    }
}

// The bytes of a TI-TXT subfile that go to the micro, from the start of its
// program flash to the end of the image.
bool update_translate_msp_buffer(const subfile_info &subfile, std::vector<unsigned char> *out)
{
    // The loader keeps the image it builds in its own buffer, and msp_data_end tells how far that
    // image reaches.
    const int rc = msp_load_txt_from_buf(subfile.data, static_cast<int>(subfile.length), 0xFF);
    const int end = msp_data_end();
    // An end at or below the flash start means the text holds nothing to send to the micro.
    if (rc < 0 || end <= MSP_FLASH_START) {
        puts("Failed to translate MSP buffer");
        return false;
    }
    // Copied out because check_bundle runs two texts in a row through the same loader, and both
    // images are needed later by update_MSPs.
    const unsigned char *from = msp_data_get_buf(MSP_FLASH_START, end - MSP_FLASH_START);
    // assign can throw; catching bad_alloc turns an image too large for memory into a failed check
    // instead of an exit.
    try {
        out->assign(from, from + (end - MSP_FLASH_START));
    } catch (const std::bad_alloc &) {
        puts("Failed to allocate translated MSP buffer");
        return false;
    }
    return true;
}

// An absent subfile always fits. A partition whose size cannot be read fails the check. For
// example, 600000 bytes against a partition of 524288 bytes is refused.
bool fits_partition(const char *name, const subfile_info &subfile, const char *partition)
{
    if (!subfile.length)
        return true;
    const int size = mtd_updater_size(partition);
    if (size < 0)
        return false;
    if (subfile.length > static_cast<unsigned>(size)) {
        printf("subfile %s of %u bytes does not fit %s (%d bytes)\n", name, subfile.length, partition, size);
        return false;
    }
    return true;
}

// Step 1 and the checks before anything is written. `fpga_end` gets where
// the FPGA's progress range ends.
bool check_bundle(int *fpga_end)
{
    // Missing u-boot and missing Linux are both reported. The FPGA is checked only when both are
    // present.
    if (DM_installation) {
        bool ok = true;
        if (!context.uboot_info.length) {
            puts("u-boot subfile missing");
            ok = false;
        }
        if (!context.linux_info.length) {
            puts("Linux subfile missing");
            ok = false;
        }
        if (ok && !context.fpga_info.length) {
            puts("FPGA subfile missing");
            ok = false;
        }
        if (!ok)
            return false;
        *fpga_end = 99;
    } else {
        // A full install needs Linux, the FPGA and the main MSP430 text; u-boot and the OLED text
        // are optional. With u-boot present, progress runs u-boot 0-10, Linux 10-50, FPGA 50-80
        // and MSP430s 80-99.
        if (!context.linux_info.length || !context.fpga_info.length || !context.msp_info.length) {
            puts("At least one subfile missing");
            return false;
        }
        *fpga_end = 80;
    }

    // A longer bitstream is cut to the region, a shorter one padded.
    if (update_data_from_buffer(context.fpga_info.data, static_cast<int>(context.fpga_info.length), FPGA_IMAGE_SIZE) <
        0) {
        puts("Failed to translate FPGA buffer");
        return false;
    }
    // This padded image stays in update_data's buffer until run_sequence writes it and closes the
    // buffer.
    unsigned char *image = update_data_get_buf(0, FPGA_IMAGE_SIZE);
    printf("translated fpga image at %p, len %d, crc %x\n", static_cast<void *>(image), FPGA_IMAGE_SIZE,
           static_cast<unsigned>(crc32(0L, image, FPGA_IMAGE_SIZE)));

    // Cleared so that a DM installation, or a bundle without an OLED text, leaves nothing from an
    // earlier run to be sent.
    msp_image.clear();
    msp_oled_image.clear();
    if (!DM_installation) {
        if (!update_translate_msp_buffer(context.msp_info, &msp_image))
            return false;
        if (context.msp_oled_info.length && !update_translate_msp_buffer(context.msp_oled_info, &msp_oled_image))
            return false;
    }
    // These are the partitions that uboot_updater and linux_updater write.
    return fits_partition("uboot", context.uboot_info, "/dev/mtd1") &&
           fits_partition("linux", context.linux_info, "/dev/mtd2");
}

// A view of the vector's bytes, valid only while the vector is left unchanged.
subfile_info as_subfile(std::vector<unsigned char> &bytes)
{
    return {bytes.data(), static_cast<unsigned>(bytes.size())};
}

// With an OLED panel, the OLED micro takes 80-90 and the main micro 90-99. Without an OLED text,
// the OLED step is skipped and progress jumps from 80 to 90. Any other panel gives the main micro
// 80-99 on its own.
bool update_MSPs()
{
    subfile_info main_image = as_subfile(msp_image);
    if (msp430_display_panel_type_get() == MSP430_DISPLAY_PANEL_TYPE_OLED) {
        subfile_info oled_image = as_subfile(msp_oled_image);
        if (oled_image.length && update_from_mem(&oled_image, 80, 90, msp_oled_updater) != 0)
            return false;
        return update_from_mem(&main_image, 90, 99, msp_updater) == 0;
    }
    return update_from_mem(&main_image, 80, 99, msp_updater) == 0;
}

// The install script through the shell, as system() would run it.
bool run_install_script()
{
    // Writable arrays because the argv array holds char pointers, which string literals cannot
    // become; script.data() is non-const for the same reason.
    char sh[] = "sh", c[] = "-c";
    std::string script = kInstallScript;
    char *const argv[] = {sh, c, script.data(), nullptr};
    pid_t pid = plat_spawn("/bin/sh", argv);
    int status = 0;
    if (pid < 0) {
        printf("Could not run %s: %s\n", kInstallScript, strerror(errno));
        return false;
    }
    // Waiting resumes after EINTR, so a signal arriving while the script runs does not count as a
    // failure.
    while (plat_waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            printf("Could not run %s: %s\n", kInstallScript, strerror(errno));
            return false;
        }
    }
    // A script killed by a signal is reported with status -1.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        printf("%s failed with status %d\n", kInstallScript, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        return false;
    }
    return true;
}

// The order is: all checks, u-boot, Linux, FPGA, MSP430s, script, flag. The first failure stops
// the sequence, so later steps do not run and the upgrade flag stays set.
bool run_sequence()
{
    int fpga_end = 80;
    if (!check_bundle(&fpga_end))
        return false;

    int linux_start = 0;
    // Without u-boot, Linux takes the range 0-50.
    if (context.uboot_info.length) {
        if (update_from_mem(&context.uboot_info, 0, 10, uboot_updater) != 0)
            return false;
        linux_start = 10;
    }
    if (update_from_mem(&context.linux_info, linux_start, 50, linux_updater) != 0)
        return false;

    // The padded image of FPGA_IMAGE_SIZE bytes built by check_bundle, not the raw subfile.
    subfile_info fpga_image = {update_data_get_buf(0, FPGA_IMAGE_SIZE), FPGA_IMAGE_SIZE};
    const bool fpga_ok = update_from_mem(&fpga_image, 50, fpga_end, fpga_updater) == 0;
    // Closed whether or not the FPGA write succeeded.
    update_data_close();
    if (!fpga_ok)
        return false;

    if (!DM_installation && !update_MSPs())
        return false;
    if (!run_install_script())
        return false;
    // A flag left set brings the unit back into the updater at every boot:
    // the update is not complete until it is cleared.
    if (upgrade_flag_clear() != 0) {
        puts("Failed to clear the upgrade flag");
        return false;
    }
    return true;
}

} // namespace

// Any nonzero value is stored as 1.
void update_dm_installation(int val) { DM_installation = val ? 1 : 0; }

int is_dm_installation(void) { return DM_installation; }

// Always returns 0. The update_progress(0) call starts the runtime clock.
int update_setup(update_progress_fn progress, update_complete_fn complete)
{
    context.progress = progress;
    context.complete = complete;
    update_progress(0);
    return 0;
}

// Returns 0 when a bundle with a valid inner tree was found and -1 otherwise. On -1, file_data is
// empty and context holds only the callbacks.
int init_update_from_file(const char *fname, update_progress_fn progress, update_complete_fn complete)
{
    // Everything from an earlier bundle is dropped first, so none of its subfiles can survive into
    // this one.
    context = update_context{};
    clock_started = false;
    update_start_time = 0;
    file_data.reset();
    context.progress = progress;
    context.complete = complete;

    // The stick may hold anything under the name: only an ordinary file is
    // read, never through a link and never waiting on a FIFO.
    unique_fd fd = regular_file_open(fname);
    if (!fd) {
        printf("Could not open bundle file %s\n", fname);
        return -1;
    }
    // The size is found by seeking to the end. Sizes past INT_MAX are refused because every length
    // from here on is an int.
    const off_t end = plat_lseek(fd.get(), 0, SEEK_END);
    if (end < 0 || end > INT_MAX || plat_lseek(fd.get(), 0, SEEK_SET) != 0) {
        puts("File read failed");
        return -1;
    }
    const int size = static_cast<int>(end);
    printf("Whole file is %d bytes\n", size);
    // An empty file still gets a 1-byte allocation, so new[] is never asked for zero bytes.
    std::unique_ptr<unsigned char[]> data(new (std::nothrow) unsigned char[size > 0 ? size : 1]);
    const ssize_t got = data ? plat_read_full(fd.get(), data.get(), static_cast<size_t>(size)) : -1;
    if (!data || got != size) {
        puts("File read failed");
        return -1;
    }

    int offset = 0, length = 0;
    // The whole file must be a valid device tree before it is searched.
    if (fdt_check(data.get(), static_cast<size_t>(size)) != 0) {
        printf("%s is not a whole device tree\n", fname);
        puts("Could not find bundle in FIT image");
        return -1;
    }
    // The bundle is the "data" property of the outer "update_bundle" node, and is itself a device
    // tree.
    if (fdt_find_node_property(data.get(), static_cast<size_t>(size), "update_bundle", "data", &offset, &length) != 0 ||
        length <= 0) {
        puts("Could not find bundle in FIT image");
        return -1;
    }
    // Subfiles are found inside the bundle's bounds only: one that reached
    // past them would be taken from bytes that are not the bundle's.
    unsigned char *bundle = data.get() + offset;
    if (fdt_check(bundle, static_cast<size_t>(length)) != 0) {
        puts("Bundle in FIT image is damaged");
        return -1;
    }
    // The file is kept only once every check has passed.
    file_data = std::move(data);

    puts("Looking for subfiles");
    get_fdt_subfile(bundle, length, "linux", &context.linux_info);
    get_fdt_subfile(bundle, length, "msp430", &context.msp_info);
    get_fdt_subfile(bundle, length, "msp430_oled", &context.msp_oled_info);
    get_fdt_subfile(bundle, length, "fpga", &context.fpga_info);
    get_fdt_subfile(bundle, length, "uboot", &context.uboot_info);
    get_fdt_subfile(bundle, length, "version_blob", &context.version_info);
    return update_setup(progress, complete);
}

// Drives a writer through START (given the total length, it answers with a chunk size), then DATA
// for each chunk with its offset, then END with len 0. A failure before END still sends END, with
// len -1. Returns 0 or -1.
int update_from_mem(const struct subfile_info *subfile, int start_percent, int end_percent, updater_fn writer)
{
    const unsigned length = subfile ? subfile->length : 0;
    printf("update_from_mem() length %u buffer %p, percent %d:%d\n", length,
           subfile ? static_cast<void *>(subfile->data) : nullptr, start_percent, end_percent);
    // These cases fail before the writer is called or any progress is reported.
    if (!length || !subfile->data || length > INT_MAX || !writer)
        return -1;
    update_progress(start_percent);

    int chunk = 0, unused = 0;
    std::unique_ptr<unsigned char[]> buffer;
    bool ok = writer(UPDATE_OP_START, 0, static_cast<int>(length), nullptr, &chunk) >= 0;
    // A chunk size below 1 would never move the loop on.
    if (ok && chunk <= 0) {
        printf("Bad chunk size %d\n", chunk);
        ok = false;
    }
    if (ok) {
        printf("Buffer created for size %d\n", chunk);
        buffer.reset(new (std::nothrow) unsigned char[chunk]);
        ok = buffer != nullptr;
    }
    for (unsigned pos = 0; ok && pos < length;) {
        // For example, a length of 2500 with a chunk of 1024 gives chunks of 1024, 1024 and 452.
        const unsigned n = std::min(static_cast<unsigned>(chunk), length - pos);
        // Copied into a buffer of its own because the writer takes a non-const pointer.
        memcpy(buffer.get(), subfile->data + pos, n);
        unsigned char head[4] = {};
        memcpy(head, buffer.get(), std::min(n, 4u));
        printf("updating pos = %u, n = %u, data %02X %02X %02X %02X...\n", pos, n, head[0], head[1], head[2], head[3]);
        ok = writer(UPDATE_OP_DATA, static_cast<int>(pos), static_cast<int>(n), buffer.get(), &unused) >= 0;
        pos += n;
        // Whole numbers all the way: the last chunk reports exactly the end.
        if (ok)
            update_progress(start_percent +
                            static_cast<int>(static_cast<int64_t>(end_percent - start_percent) * pos / length));
    }
    if (ok && writer(UPDATE_OP_END, 0, 0, nullptr, &unused) >= 0)
        return 0;
    if (ok)
        return -1; // the end step itself failed: it has run
    // Reached when START failed, a DATA step failed, the chunk size was bad or the buffer could
    // not be allocated.
    writer(UPDATE_OP_END, 0, -1, nullptr, &unused);
    return -1;
}

// The complete callback gets 0 on success and 1 on any failure.
void update_do(void) { update_complete(run_sequence() ? 0 : 1); }
