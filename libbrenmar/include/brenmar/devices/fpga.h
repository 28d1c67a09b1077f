// The FPGA driver: the video path's 8-bit registers at I2C bus 1, slave
// 0x50. One function per register field (a read-modify-write against the
// chip every time; there is no shadow copy), the bulk loads of the colour
// pipeline, revision, CRC and audio reads, the register upload of
// configuration images and the configuration flash behind the FPGA's
// I2C-to-SPI bridge at 0x60.
//
// Results: 0 on success, -1 on failure, unless a comment says otherwise.
// Nothing checks that the FPGA is open; with a closed FPGA every access
// fails in the I2C layer. Field writes of one register belong to one thread
// (two read-modify-writes would lose an update); the colour-LUT thread only
// uses the stream registers (LUT, matrices, bypass mask).
#pragma once

#include "brenmar/display/cmat.h"

enum fpga_video_type {
    FPGA_VIDEO_NONE = 0,
    FPGA_VIDEO_SDI = 1,
    FPGA_VIDEO_SDI2 = 2,
    FPGA_VIDEO_HDMI = 16,
    FPGA_VIDEO_CVBS = 128,
};

enum fpga_output_type {
    FPGA_OUTPUT_OFF = 0,
    FPGA_OUTPUT_PASS = 1,
    FPGA_OUTPUT_CONVERT = 2,
};

enum fpga_color_type {
    FPGA_RED = 0,
    FPGA_ORANGE = 1,
    FPGA_YELLOW = 2,
    FPGA_GREEN = 3,
    FPGA_BLUE = 4,
    FPGA_MAGENTA = 5,
    FPGA_GRAY = 6,
    FPGA_BLACK = 7,
};

enum fpga_guide_opacity_type {
    FPGA_GUIDE_OPACITY_100 = 0,
    FPGA_GUIDE_OPACITY_75 = 1,
    FPGA_GUIDE_OPACITY_50 = 2,
    FPGA_GUIDE_OPACITY_25 = 3,
};

enum fpga_crosshatch_style_type {
    FPGA_CROSSHATCH_COARSE = 0,
    FPGA_CROSSHATCH_FINE = 1,
};

enum fpga_safe_setting_type {
    FPGA_SAFE_SETTING_100 = 1,
    FPGA_SAFE_SETTING_93 = 2,
    FPGA_SAFE_SETTING_90 = 3,
    FPGA_SAFE_SETTING_88 = 4,
    FPGA_SAFE_SETTING_85 = 5,
    FPGA_SAFE_SETTING_80 = 6,
};

enum fpga_crosshair_size_type {
    FPGA_CROSSHAIR_LARGE = 0,
    FPGA_CROSSHAIR_SMALL = 1,
};

enum fpga_guide_style_type {
    FPGA_GUIDE_STYLE_MATTE = 0,
    FPGA_GUIDE_STYLE_LINE = 1,
};

enum fpga_aspect_ratio_type {
    FPGA_ASPECT_RATIO_16_9 = 0,
    FPGA_ASPECT_RATIO_2_35_1 = 1,
    FPGA_ASPECT_RATIO_1_85_1 = 2,
    FPGA_ASPECT_RATIO_4_3 = 3,
};

enum fpga_scope_size {
    FPGA_SCOPE_SIZE_FULL_WIDTH = 0,
    FPGA_SCOPE_SIZE_FULL_SCREEN = 1,
    FPGA_SCOPE_SIZE_SMALL = 2,
};

enum fpga_scope_location {
    FPGA_SCOPE_LOCATION_LOWER_LEFT = 0,
    FPGA_SCOPE_LOCATION_LOWER_RIGHT = 1,
    FPGA_SCOPE_LOCATION_UPPER_LEFT = 2,
    FPGA_SCOPE_LOCATION_UPPER_RIGHT = 3,
};

enum fpga_waveform_mode_type {
    FPGA_WAVEFORM_MODE_LUMINANCE = 0,
    FPGA_WAVEFORM_MODE_BLUE = 1,
    FPGA_WAVEFORM_MODE_RED = 2,
};

enum fpga_pixel_zoom_region_type {
    FPGA_PZ_CENTER = 0,
    FPGA_PZ_UPPER_LEFT = 1,
    FPGA_PZ_UPPER_RIGHT = 2,
    FPGA_PZ_LOWER_LEFT = 3,
    FPGA_PZ_LOWER_RIGHT = 4,
};

enum fpga_anamorphic_option {
    FPGA_ANAMORPHIC_OPTION_OFF = 0,
    FPGA_ANAMORPHIC_OPTION_1_3 = 1,
    FPGA_ANAMORPHIC_OPTION_1_5 = 2,
    FPGA_ANAMORPHIC_OPTION_2_0 = 3,
};

enum fpga_lut_sel {
    FPGA_LUT_SCREEN_PRIMARY = 0,
    FPGA_LUT_SCREEN_SECONDARY = 1,
    FPGA_LUT_OUTPUT_PRIMARY = 2,
    FPGA_LUT_OUTPUT_SECONDARY = 3,
};

enum fpga_cmat_sel {
    FPGA_CMAT_SCREEN = 0,
    FPGA_CMAT_OUTPUT = 1,
};

// Of fixed type int, so that any int a caller passes is a value of the type
// (out of the enumerators' range it would be undefined), which the
// functions taking it refuse when it names nothing.
enum fpga_audio_clk : int {
    FPGA_AUD_CLK_32K = 1,
    FPGA_AUD_CLK_44K1 = 2,
    FPGA_AUD_CLK_48K = 3,
};

// Values written to the upload register to start a register upload.
enum fpga_prog_type {
    FPGA_TYPE_GOLDEN = 5,
    FPGA_TYPE_MAIN = 9,
    FPGA_TYPE_JUMP = 13,
};

// Lifecycle and raw access.
int fpga_init(void);                        // opens 0x50 and probes register 0x00
void fpga_uninit(void);                     // safe when not open
int fpga_read_register(unsigned char addr); // 0-255 or -1
int fpga_write_register(unsigned char addr, unsigned char val);
int fpga_print_registers(void); // 0x00-0x7f on standard output; 0
// Stores each value whose pointer is not NULL; stores nothing on failure.
int fpga_revision(int *major, int *minor, int *build);
// The CRC of the golden (gold != 0) or the main image. -1 when a register
// cannot be read or all four bytes are 0 (no CRC available).
int fpga_crc(int gold, unsigned int *crc);
int fpga_get_audio_level(void); // 0-255 or -1
// 16 entries: 1 where the channel's three level bytes are not all zero.
// -1 after a failed read, the entries untouched.
int fpga_audio_get_meters(unsigned int *meter_data);
int fpga_audio_set_clock(enum fpga_audio_clk clk);

// One-field setters (the argument's low bits go into the field).
int fpga_input(int input);
int fpga_sdi_output(int mode);
int fpga_hdmi_output(int mode);
int fpga_dslrscale_enable(int enable);
int fpga_gbr_parade(int enable);
int fpga_enable_false_color_brenmar(int enable);
int fpga_enable_peaking(int enable);
int fpga_audio_meter(int enable);
int fpga_enable_aspect(int enable);
int fpga_enable_safe(int enable);
int fpga_enable_crosshair(int enable);
int fpga_enable_crosshatch(int enable);
int fpga_enable_monochome(int enable);
int fpga_enable_false_color_arri(int enable);
int fpga_enable_blue_only(int enable);
int fpga_focus_assist(int enable);
int fpga_zebra1(int enable);
int fpga_zebra2(int enable);
int fpga_aspect_ratio(int ratio);
int fpga_aspect_style(int style);
int fpga_aspect_color(int color);
int fpga_safe_setting(int setting);
int fpga_safe_color(int color);
int fpga_crosshair_size(int size);
int fpga_crosshair_color(int color);
int fpga_crosshatch_style(int style);
int fpga_crosshatch_color(int color);
int fpga_aspect_opacity(int opacity);
int fpga_safe_opacity(int opacity);
int fpga_crosshair_opacity(int opacity);
int fpga_crosshatch_opacity(int opacity);
int fpga_waveform_mode(int mode);
int fpga_waveform_opacity(int opacity);
int fpga_rgb_parade_opacity(int opacity);
int fpga_vectorscope_opacity(int opacity);
int fpga_focus_assist_bg_mono(int enable);
int fpga_waveform_size(int size);
int fpga_waveform_location(int location);
int fpga_rgb_parade_size(int size);
int fpga_enable_custom_guide(int enable);
int fpga_custom_guide_style(int style);
int fpga_custom_guide_color(int color);
int fpga_custom_guide_opacity(int opacity);
int fpga_low_latency_mode_enable(void);

// Compound setters. Those with the scaler latch (anamorphic, pixel zoom)
// stop at the first failing step; the others do every step and give -1
// when any failed.
int fpga_image_flip(int flip_h, int flip_v);
int fpga_anamorphic(int option);
int fpga_pixel_zoom(int level);
int fpga_pixel_zoom_region(int region);
int fpga_focus_assist_custom_threshold(int threshold);
int fpga_focus_assist_custom_threshold2(int threshold);
int fpga_focus_assist_color(int r, int g, int b);
int fpga_focus_assist_color2(int r, int g, int b);
// Percentage levels (-7..109) as 8-bit video levels (0 -> 16, 100 -> 235).
int fpga_zebra1_upper(int val);
int fpga_zebra1_lower(int val);
int fpga_zebra2_upper(int val);
int fpga_zebra2_lower(int val);
// Picture adjustments from 0..100.
int fpga_hue(int val);
int fpga_brightness(int val);
int fpga_contrast(int val);
int fpga_saturation(int val);
int fpga_custom_guide_upperleft_col(unsigned val);
int fpga_custom_guide_upperleft_row(unsigned val);
int fpga_custom_guide_lowerright_col(unsigned val);
int fpga_custom_guide_lowerright_row(unsigned val);
int fpga_peaking_scale_factor(int factor);
// Scope overlays; bit 7 of their register follows "any scope on".
int fpga_vectorscope(int enable);
int fpga_rgb_parade(int enable);
int fpga_waveform(int enable);
int fpga_histogram(int enable);

// Bulk loads (colour-LUT thread). Each sends its data in writes of at most
// 1024 bytes and stops with -1 at the first failed write.
int fpga_set_clut(enum fpga_lut_sel lutsel, const unsigned char *buf, int len);
int fpga_load_lut_bypass(const unsigned char *buf, int len); // 0 at once for no data
int fpga_select_lut_bypass(int enable, int use_sel, int load_sel);
int fpga_set_matrix(enum fpga_cmat_sel cmatsel, const unsigned char *src, int len);
// Packs `m` (cmat_pack) and loads it as the screen matrix; the write's result.
int cmat_send(const cmat_t *m);

// Register upload of a configuration image (older FPGAs): start, data,
// end. The FPGA programs its flash itself.
// -16 when the upload mechanism is busy.
int fpga_upload_start(enum fpga_prog_type type);
// At most 32 bytes per write, fewer when `write_size` is smaller.
int fpga_upload_send_data(const unsigned char *buf, int len, int write_size);
// Waits up to about 100 s for the FPGA to finish; -1 on a time-out too.
int fpga_upload_end(void);

// The configuration flash through the I2C-to-SPI bridge (newer FPGAs). The
// bridge is opened on first use and stays open. `delay_us` paces the status
// polls of programs (10 polls) and erases (5000 polls).
int fpga_has_new_programming_mechanism(void); // 1 or 0
// Closes the bridge; the next command opens it again. For programs and
// tests that end the simulated or real bus they used.
void fpga_flash_close(void);
int fpga_flash_read(int addr, unsigned char *data, int nbytes);
int fpga_flash_read_to_file(int addr, int nbytes, const char *fname);
// `addr` and `nbytes` multiples of 64 KiB.
int fpga_flash_erase(int addr, int nbytes, int delay_us);
// With `do_erase`, `addr` must be 64 KiB-aligned; each sector is erased
// before its first page is programmed. Programs never cross a 256-byte page.
int fpga_flash_write(int addr, const unsigned char *data, int nbytes, int do_erase, int delay_us);
// `nbytes` <= 0 means the file's size; a longer file is refused before
// anything is erased.
int fpga_flash_write_from_file(int addr, int nbytes, const char *fname, int do_erase, int delay_us);
// Makes sure the jump table is in place, rewriting its sector only when it
// differs.
int fpga_flash_write_jump(int delay_us);

// Flash layout constants the flash writers share.
#define FPGA_FLASH_PAGE_SIZE 256
#define FPGA_FLASH_SECTOR_SIZE 0x10000
#define FPGA_FLASH_JUMP_ADDR 0x7FFF00
#define FPGA_FLASH_JUMP_SIZE 34
