// The update engine: reads an update file (a device tree whose node
// "update_bundle" holds, in its "data", the bundle: a second device tree
// with one node per subfile: "uboot", "linux", "fpga", "msp430_oled",
// "msp430", "version_blob") and flashes the subfiles in a fixed order:
// u-boot to "/dev/mtd1", Linux to "/dev/mtd2", the FPGA configuration, the
// OLED panel's MSP430, the main MSP430; then it runs the install script
// "/kt9/install-extras.sh", clears the upgrade flag and reports the outcome.
// kt9-updater drives it behind its views, flashtool -b from the command
// line. Its trace goes to standard output with printf, never to logmsg.
//
// Thread rule: everything runs on the caller's thread. update_do is
// synchronous: it returns when flashing is over, and both callbacks are
// called from inside it, on that thread, so a caller that shows progress
// redraws from its progress callback.
//
// The devices the writers use must be open before update_do: the MSP430
// driver (msp430_init: panel type and boot-loader upload) and, for FPGAs
// without the configuration-flash bridge, the FPGA driver (fpga_init).
// The MTD partitions and the flash bridge are opened by the writers.
#pragma once

// Progress in whole percent, 0-100, called only when the value changes,
// in rising order. After a full run the last report is 99 (100 is never
// reported); the completion follows.
typedef void (*update_progress_fn)(int percent);
// The outcome, exactly once per update_do: 0 success, 1 failure.
typedef void (*update_complete_fn)(int result);

// The writer of one destination, driven start, data..., end:
//  UPDATE_OP_START: `len` is the whole subfile's length; the writer stores
//    its chunk size (> 0) in *requested_size.
//  UPDATE_OP_DATA: one chunk, `len` bytes at `offset` of the subfile, in
//    `buffer`; chunks come in order, each of the chunk size but the last.
//  UPDATE_OP_END: `len` 0 after success, -1 after a failure (the writer
//    closes what it opened either way).
// A result below 0 is a failure.
typedef int (*updater_fn)(int op, int offset, int len, unsigned char *buffer, int *requested_size);
enum {
    UPDATE_OP_START = 0,
    UPDATE_OP_DATA = 1,
    UPDATE_OP_END = 2,
};

// One subfile: bytes inside the loaded file (or inside an image the engine
// made from it); length 0 means absent.
struct subfile_info {
    unsigned char *data;
    unsigned int length;
};

// Installation mode (kt9-updater -i): u-boot, Linux and FPGA are required,
// the FPGA range ends at 99 % and the MSP430s are not programmed. Set it
// before update_do.
void update_dm_installation(int val);
int is_dm_installation(void);

// Loads the whole update file (a path of the unit; the bytes stay in memory
// for the process's life, or until the next call replaces them), finds the
// bundle and its subfiles and installs the callbacks (either may be NULL).
// 0, or -1 when the file cannot be read, is not a whole device tree, has no
// bundle, or its bundle is damaged; then no subfile is set, so a following
// update_do fails without writing anything. Every call starts a new run:
// the last reported percentage goes back to 0.
int init_update_from_file(const char *fname, update_progress_fn progress, update_complete_fn complete);

// Installs the callbacks and reports 0 %, which starts the runtime clock
// (the callback itself is not called for it: 0 is the initial value). 0.
int update_setup(update_progress_fn progress, update_complete_fn complete);

// Runs the whole sequence and ends with exactly one call of the completion
// callback. Before anything is erased or written it checks the bundle as a
// whole: the required subfiles are there, u-boot and Linux fit their
// partitions, the FPGA image can be made and both MSP430 texts parse; a
// bundle that fails writes nothing and leaves the upgrade flag as it was.
// After a failure while writing, part of the flash may hold new and part
// old images and the flag stays set, so the boot environment starts the
// updater again. Flash blocks that already hold the right data are not
// written again.
void update_do(void);

// One subfile through one writer, reporting progress from `start_percent`
// to exactly `end_percent` as the bytes go out. 0, or -1 after a failure
// (an empty subfile, a writer failing, a chunk size below 1).
int update_from_mem(const struct subfile_info *subfile, int start_percent, int end_percent, updater_fn writer);
