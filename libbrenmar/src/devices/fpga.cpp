/*
 * Drives the FPGA over I2C. Every operation is a byte read, a byte write or a multi-byte register
 * write through one shared handle that fpga_init opens and fpga_uninit closes. Most settings are
 * bit fields inside shared registers, so they go through a read-modify-write that leaves
 * neighbouring bits untouched and writes nothing when the read fails. Some settings take effect
 * only after a 0-then-1 pulse on an update or latch bit, and the scope register keeps a summary
 * bit in step with its scope bits. The upload functions form a polled handshake: start writes the
 * type when the idle bit is set, send pushes chunks while the mechanism shows busy, and end waits
 * for the idle bit again.
 */
#include "brenmar/devices/fpga.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/devices/i2c.h"
#include "brenmar/display/color_map.h"

namespace
{

constexpr int kAdapter = 1;
constexpr int kAddress = 0x50;

// Registers.
constexpr unsigned char REG_INPUT = 0x00;
constexpr unsigned char REG_OUTPUT = 0x01;
constexpr unsigned char REG_FLIP = 0x04;
constexpr unsigned char REG_SCALE = 0x05;
constexpr unsigned char REG_OVERLAY = 0x09;
constexpr unsigned char REG_AUDIO = 0x13;
constexpr unsigned char REG_REV_MINOR = 0x14;
constexpr unsigned char REG_REV_MAJOR = 0x15;
constexpr unsigned char REG_FA_THRESHOLD = 0x18;
constexpr unsigned char REG_AUDIO_LEVEL = 0x19;
constexpr unsigned char REG_FA_THRESHOLD2 = 0x1a;
constexpr unsigned char REG_FA_COLOR2 = 0x1b;
constexpr unsigned char REG_REV_BUILD = 0x35;
constexpr unsigned char REG_GUIDES = 0x40;
constexpr unsigned char REG_SCOPES = 0x41;
constexpr unsigned char REG_ASPECT = 0x42;
constexpr unsigned char REG_SAFE = 0x43;
constexpr unsigned char REG_CROSSHAIR = 0x44;
constexpr unsigned char REG_CROSSHATCH = 0x45;
constexpr unsigned char REG_GUIDE_OPACITY = 0x46;
constexpr unsigned char REG_ZEBRA1_UPPER = 0x4b;
constexpr unsigned char REG_ZEBRA1_LOWER = 0x4c;
constexpr unsigned char REG_ZEBRA2_UPPER = 0x50;
constexpr unsigned char REG_ZEBRA2_LOWER = 0x51;
constexpr unsigned char REG_CONTRAST = 0x55;
constexpr unsigned char REG_HUE_HIGH_BRIGHTNESS = 0x56;
constexpr unsigned char REG_HUE_LOW = 0x57;
constexpr unsigned char REG_SATURATION = 0x58;
constexpr unsigned char REG_ZOOM = 0x59;
constexpr unsigned char REG_WAVEFORM = 0x5a;
constexpr unsigned char REG_FA_COLOR = 0x5b;
constexpr unsigned char REG_FA_MONO = 0x5e;
constexpr unsigned char REG_SCOPE_LAYOUT = 0x5f;
constexpr unsigned char REG_UPLOAD = 0x60;
constexpr unsigned char REG_UPLOAD_DATA = 0x61;
constexpr unsigned char REG_CRC_MAIN = 0x62;
constexpr unsigned char REG_CRC_GOLDEN = 0x66;
constexpr unsigned char REG_MATRIX_SCREEN = 0x6e;
constexpr unsigned char REG_MATRIX_OUTPUT = 0x6f;
constexpr unsigned char REG_LUT_SELECT = 0x70;
constexpr unsigned char REG_LUT_DATA = 0x71;
constexpr unsigned char REG_CUSTOM_GUIDE = 0x72;
constexpr unsigned char REG_GUIDE_UL_COL = 0x73;
constexpr unsigned char REG_GUIDE_UL_ROW = 0x75;
constexpr unsigned char REG_GUIDE_LR_COL = 0x77;
constexpr unsigned char REG_GUIDE_LR_ROW = 0x79;
constexpr unsigned char REG_PEAKING_SCALE = 0x7b;
constexpr unsigned char REG_AUDIO_CLOCK = 0xa1;
constexpr unsigned char REG_AUDIO_METERS = 0xa3;
constexpr unsigned char REG_BYPASS_DATA = 0xd8;
constexpr unsigned char REG_BYPASS_CONTROL = 0xd9;

// Bits of the scope register; bit 7 tells the FPGA that any scope is on.
constexpr int kScopeFamilyBit = 7;
constexpr int kVectorscopeBit = 3;
constexpr int kRgbParadeBit = 4;
constexpr int kWaveformBit = 5;
constexpr int kHistogramBit = 6;
// Covers bits 3 to 6, the four scope bits. The zebra bits 0 and 1 and the summary bit 7 lie
// outside it.
constexpr int kScopeBitsMask = 0x78;

constexpr int kFlipLatchBit = 7;
constexpr int kScalerUpdateBit = 5;
constexpr int kPeakingBit = 7;

// Largest single I2C write used for LUT and bypass data; longer buffers are split into pieces of
// this size.
constexpr int kMaxStreamChunk = 1024;
// The meter read returns four bytes for each of 16 channels.
constexpr int kMeterBytes = 64;
constexpr int kMeterChannels = 16;

// Upload register as the upload protocol reads it.
constexpr int kUploadIdle = 0x02;
constexpr int kUploadReady = 0x40;
constexpr int kUploadMaxWrite = 32;
constexpr int kUploadPollMs = 100;
// The first read comes at once and a 100 ms pause precedes each later one, so a wait gives up
// after 1000 reads and 999 pauses, about 99.9 s.
constexpr int kUploadMaxReads = 1000;

// The colour-LUT thread uses the handle beside the main thread.
std::atomic<struct i2c_handle *> fpga_handle{nullptr};

// Returns the register value 0..255, or the negative result of the SMBus call, which callers treat
// as failure.
int fpga_read_byte(unsigned char reg)
{
    int value = i2c_smbus_read_byte_data(fpga_handle.load(), reg);
    if (value < 0)
        LOGMSG(LOG_err, "fpga: I2C read message failed\n");
    return value;
}

// Collapses any negative bus result to -1, so callers can compare against 0.
int fpga_write_byte(unsigned char reg, unsigned char value)
{
    int rc = i2c_smbus_write_byte_data(fpga_handle.load(), reg, value);
    if (rc < 0) {
        LOGMSG(LOG_err, "fpga: I2C write message failed %d\n", rc);
        return -1;
    }
    return 0;
}

// Sends `buf` to a stream register in writes of at most `chunk` bytes,
// stopping at the first failure.
int fpga_write_stream(unsigned char reg, const unsigned char *buf, int len, int chunk)
{
    // For example, 2500 bytes with a chunk of 1024 go out as 1024, 1024 and 452 bytes, each as its
    // own write to the same register. Chunks already sent stay written when a later one fails.
    for (int done = 0; done < len;) {
        int n = std::min(chunk, len - done);
        int rc = i2c_write_to_reg(fpga_handle.load(), reg, reinterpret_cast<const char *>(buf + done), n);
        if (rc < 0) {
            LOGMSG(LOG_err, "fpga: I2C write message failed %d\n", rc);
            return -1;
        }
        done += n;
    }
    return 0;
}

// A read-modify-write of one register field against the chip. When the
// read fails nothing is written: an invented old value would switch on
// every other bit of the register.
int fpga_set_field(unsigned char reg, int shift, int width, int value)
{
    logmsg(LOG_dbg, __FILE__, "fpga_mod_field", __LINE__,
           "fpga: mod_field(%02x shift %d width %d and_val %02x or_val %02x\n", reg, shift, width, 0, value & 0xff);
    int old = fpga_read_byte(reg);
    if (old < 0)
        return -1;
    logmsg(LOG_dbg, __FILE__, "fpga_mod_field", __LINE__, "  read %02x gives: %02x\n", reg, old);
    // With shift 4 and width 2 the mask is 0x30; an old value of 0xff and a value of 1 give 0xcf |
    // 0x10 = 0xdf. Value bits beyond the width are dropped by the mask.
    const int mask = ((1 << width) - 1) << shift;
    const int updated = (old & ~mask) | (((value & 0xff) << shift) & mask);
    logmsg(LOG_dbg, __FILE__, "fpga_mod_field", __LINE__, "  writing %02x with: %02x\n", reg, updated & 0xff);
    return fpga_write_byte(reg, static_cast<unsigned char>(updated & 0xff));
}

// Only bit 0 of value counts, so an enable of 2 clears the bit.
int set_bit(unsigned char reg, int bit, int value) { return fpga_set_field(reg, bit, 1, value); }

// Sets one scope's bit, then bit 7 of the register to whether any scope is
// on now.
int fpga_waveform_family_enable(int bitpos, int enable)
{
    int rc = set_bit(REG_SCOPES, bitpos, enable);
    // If this re-read fails, the summary bit is written as off and -1 is returned. A failure of
    // the first write does not stop the summary update.
    int now = fpga_read_byte(REG_SCOPES);
    if (now < 0)
        rc = -1;
    int any = now >= 0 && (now & kScopeBitsMask) != 0;
    if (set_bit(REG_SCOPES, kScopeFamilyBit, any) != 0)
        rc = -1;
    return rc;
}

// Both setters of a custom threshold take peaking off first.
int set_custom_threshold(unsigned char reg, int threshold)
{
    // Peaking is cleared even when the threshold write then fails, and either failure gives -1.
    // Only the low 8 bits of the threshold are written.
    int rc = set_bit(REG_OVERLAY, kPeakingBit, 0);
    if (fpga_write_byte(reg, static_cast<unsigned char>(threshold)) != 0)
        rc = -1;
    return rc;
}

int set_color_ycbcr(unsigned char first_reg, int r, int g, int b)
{
    int rc = 0;
    // Converts RGB to Y, Cb and Cr and writes them to three consecutive registers starting at
    // first_reg. All three writes are attempted even after a failure.
    const int values[3] = {rgb_to_y(r, g, b), rgb_to_cb(r, g, b), rgb_to_cr(r, g, b)};
    for (int i = 0; i < 3; ++i)
        if (fpga_write_byte(static_cast<unsigned char>(first_reg + i), static_cast<unsigned char>(values[i])) != 0)
            rc = -1;
    return rc;
}

int zebra_level(unsigned char reg, int val)
{
    // val 0 gives 16 and val 100 gives (21900 + 1650) / 100 = 235. Values from 109 up clamp to
    // 255, and values of -8 and below reach 0 because the division truncates toward zero.
    int level = std::clamp((val * 219 + 1650) / 100, 0, 255);
    return fpga_write_byte(reg, static_cast<unsigned char>(level));
}

// Scaled in single precision as the picture controls always were: the
// 0.5 rounding then lands exactly where the users have seen it land.
int scaled(int val, float factor) { return static_cast<int>(static_cast<float>(val) * factor + 0.5f); }

int custom_guide_position(unsigned char high_reg, unsigned high_mask, unsigned val)
{
    // The register pair holds the high bits, masked by high_mask, followed by the low byte. Column
    // 1919 (0x77f) with mask 7 writes 0x07 and then 0x7f; bits above the mask are dropped.
    int rc = fpga_write_byte(high_reg, static_cast<unsigned char>((val >> 8) & high_mask));
    if (fpga_write_byte(static_cast<unsigned char>(high_reg + 1), static_cast<unsigned char>(val & 0xff)) != 0)
        rc = -1;
    return rc;
}

// The scaler takes a new zoom or de-squeeze setting when its update bit
// goes from 0 to 1.
int with_scaler_update(unsigned char reg, int shift, int width, int value)
{
    // If clearing the update bit fails, nothing is changed. If the field write fails, the update
    // bit is left at 0 and the 0-to-1 step never happens.
    if (set_bit(REG_ZOOM, kScalerUpdateBit, 0) != 0)
        return -1;
    if (fpga_set_field(reg, shift, width, value) != 0)
        return -1;
    return set_bit(REG_ZOOM, kScalerUpdateBit, 1);
}

int upload_register_read()
{
    int value = fpga_read_byte(REG_UPLOAD);
    if (value < 0)
        LOGMSG(LOG_err, "fpga: upload regsiter read failed\n");
    return value;
}

// Polls the upload register until `bit` is set: 1 when seen, 0 after the
// last read, -1 when a read fails.
int upload_wait_for(int bit)
{
    // The first read happens at once; the pause comes only before each later read.
    for (int reads = 0; reads < kUploadMaxReads; ++reads) {
        if (reads > 0)
            plat_sleep_ms(kUploadPollMs);
        int value = upload_register_read();
        if (value < 0)
            return -1;
        if (value & bit)
            return 1;
    }
    return 0;
}

} // namespace

int fpga_init(void)
{
    // A second init without fpga_uninit is refused, and the existing handle stays in place.
    if (fpga_handle.load()) {
        LOGMSG(LOG_err, "FPGA already initialized\n");
        return -1;
    }
    struct i2c_handle *handle = i2c_init(kAdapter, kAddress, 0);
    if (!handle) {
        LOGMSG(LOG_err, "FPGA I2C initialization failed\n");
        return -1;
    }
    LOGMSG(LOG_dbg, "fpga: i2c initialised with adapter:%d address:0x%02x\n", kAdapter, kAddress);
    // The handle is published before the probe because fpga_read_byte reads it from the shared
    // atomic.
    fpga_handle.store(handle);
    // Reading the input register checks that the device answers. On failure the shared handle is
    // cleared first and then closed, which leaves the module uninitialised.
    if (fpga_read_byte(REG_INPUT) < 0) {
        fpga_handle.store(nullptr);
        i2c_uninit(handle);
        return -1;
    }
    return 0;
}

void fpga_uninit(void)
{
    // exchange takes the handle and clears it in one step, so two calls cannot both close it.
    struct i2c_handle *handle = fpga_handle.exchange(nullptr);
    if (handle)
        i2c_uninit(handle);
}

int fpga_read_register(unsigned char addr) { return fpga_read_byte(addr); }

int fpga_write_register(unsigned char addr, unsigned char val) { return fpga_write_byte(addr, val); }

int fpga_print_registers(void)
{
    // Dumps registers 0x00 to 0x7f. A failed read is printed as its negative result, and the
    // function returns 0 regardless.
    for (int reg = 0x00; reg <= 0x7f; ++reg)
        printf("reg 0x%02x, value is 0x%02x\n", reg, fpga_read_byte(static_cast<unsigned char>(reg)));
    return 0;
}

int fpga_revision(int *major, int *minor, int *build)
{
    int mi = fpga_read_byte(REG_REV_MINOR);
    if (mi < 0)
        return -1;
    int ma = fpga_read_byte(REG_REV_MAJOR);
    if (ma < 0)
        return -1;
    int bu = fpga_read_byte(REG_REV_BUILD);
    if (bu < 0)
        return -1;
    // The outputs are written only after all three reads succeed, and any of them may be null.
    if (major)
        *major = ma;
    if (minor)
        *minor = mi;
    if (build)
        *build = bu;
    return 0;
}

// A zero byte is an ordinary part of a CRC; only a failed read means that
// none is available.
int fpga_crc(int gold, unsigned int *crc)
{
    const unsigned char first = gold ? REG_CRC_GOLDEN : REG_CRC_MAIN;
    unsigned int value = 0;
    for (int i = 0; i < 4; ++i) {
        int byte = fpga_read_byte(static_cast<unsigned char>(first + i));
        if (byte < 0)
            return -1;
        // The first register holds the lowest byte, so reads of 0x12, 0x34, 0x56 and 0x78 give
        // 0x78563412.
        value |= static_cast<unsigned int>(byte) << (8 * i);
    }
    if (crc)
        *crc = value;
    return 0;
}

int fpga_get_audio_level(void) { return fpga_read_byte(REG_AUDIO_LEVEL); }

int fpga_audio_get_meters(unsigned int *meter_data)
{
    char bytes[kMeterBytes];
    // This is one 64-byte read, treated as successful only when i2c_read_from_reg returns 0.
    if (i2c_read_from_reg(fpga_handle.load(), REG_AUDIO_METERS, bytes, kMeterBytes) != 0) {
        LOGMSG(LOG_err, "fpga: I2C read message failed\n");
        return -1;
    }
    // meter_data must hold 16 entries. A channel reads 1 when any of its first three bytes is
    // nonzero; its fourth byte is not examined.
    for (int i = 0; i < kMeterChannels; ++i)
        meter_data[i] = (bytes[4 * i] || bytes[4 * i + 1] || bytes[4 * i + 2]) ? 1 : 0;
    return 0;
}

int fpga_audio_set_clock(enum fpga_audio_clk clk)
{
    static const unsigned char settings[][3] = {{0x05, 0x91, 0x00}, {0xf1, 0x68, 0x01}, {0xae, 0x60, 0x00}};
    // Clocks outside FPGA_AUD_CLK_32K..FPGA_AUD_CLK_48K are refused before indexing. The row used
    // is the clock's offset from FPGA_AUD_CLK_32K.
    if (clk < FPGA_AUD_CLK_32K || clk > FPGA_AUD_CLK_48K) {
        LOGMSG(LOG_err, "fpga: unknown audio clock %d\n", static_cast<int>(clk));
        return -1;
    }
    // A chunk equal to the length sends all three bytes in one write.
    return fpga_write_stream(REG_AUDIO_CLOCK, settings[clk - FPGA_AUD_CLK_32K], 3, 3);
}

// Each setter below rewrites only its own bits of a shared register, so settings that share a
// register can be changed in any order.
int fpga_input(int input) { return fpga_set_field(REG_INPUT, 0, 8, input); }
int fpga_sdi_output(int mode) { return fpga_set_field(REG_OUTPUT, 0, 2, mode); }
int fpga_hdmi_output(int mode) { return fpga_set_field(REG_OUTPUT, 4, 2, mode); }
int fpga_dslrscale_enable(int enable) { return set_bit(REG_SCALE, 6, enable); }
int fpga_gbr_parade(int enable) { return set_bit(REG_OVERLAY, 2, enable); }
int fpga_enable_false_color_brenmar(int enable) { return set_bit(REG_OVERLAY, 3, enable); }
int fpga_enable_peaking(int enable) { return set_bit(REG_OVERLAY, kPeakingBit, enable); }
int fpga_audio_meter(int enable) { return set_bit(REG_AUDIO, 2, enable); }
int fpga_enable_aspect(int enable) { return set_bit(REG_GUIDES, 0, enable); }
int fpga_enable_safe(int enable) { return set_bit(REG_GUIDES, 1, enable); }
int fpga_enable_crosshair(int enable) { return set_bit(REG_GUIDES, 2, enable); }
int fpga_enable_crosshatch(int enable) { return set_bit(REG_GUIDES, 3, enable); }
int fpga_enable_monochome(int enable) { return set_bit(REG_GUIDES, 4, enable); }
int fpga_enable_false_color_arri(int enable) { return set_bit(REG_GUIDES, 5, enable); }
int fpga_enable_blue_only(int enable) { return set_bit(REG_GUIDES, 6, enable); }
int fpga_focus_assist(int enable) { return set_bit(REG_GUIDES, 7, enable); }
int fpga_zebra1(int enable) { return set_bit(REG_SCOPES, 0, enable); }
int fpga_zebra2(int enable) { return set_bit(REG_SCOPES, 1, enable); }
int fpga_aspect_ratio(int ratio) { return fpga_set_field(REG_ASPECT, 0, 2, ratio); }
int fpga_aspect_style(int style) { return fpga_set_field(REG_ASPECT, 2, 1, style); }
int fpga_aspect_color(int color) { return fpga_set_field(REG_ASPECT, 3, 3, color); }
int fpga_safe_setting(int setting) { return fpga_set_field(REG_SAFE, 0, 3, setting); }
int fpga_safe_color(int color) { return fpga_set_field(REG_SAFE, 3, 3, color); }
int fpga_crosshair_size(int size) { return fpga_set_field(REG_CROSSHAIR, 0, 1, size); }
int fpga_crosshair_color(int color) { return fpga_set_field(REG_CROSSHAIR, 1, 3, color); }
int fpga_crosshatch_style(int style) { return fpga_set_field(REG_CROSSHATCH, 0, 1, style); }
int fpga_crosshatch_color(int color) { return fpga_set_field(REG_CROSSHATCH, 1, 3, color); }
int fpga_aspect_opacity(int opacity) { return fpga_set_field(REG_GUIDE_OPACITY, 0, 2, opacity); }
int fpga_safe_opacity(int opacity) { return fpga_set_field(REG_GUIDE_OPACITY, 2, 2, opacity); }
int fpga_crosshair_opacity(int opacity) { return fpga_set_field(REG_GUIDE_OPACITY, 4, 2, opacity); }
int fpga_crosshatch_opacity(int opacity) { return fpga_set_field(REG_GUIDE_OPACITY, 6, 2, opacity); }
int fpga_waveform_mode(int mode) { return fpga_set_field(REG_WAVEFORM, 0, 2, mode); }
int fpga_waveform_opacity(int opacity) { return fpga_set_field(REG_WAVEFORM, 2, 2, opacity); }
int fpga_rgb_parade_opacity(int opacity) { return fpga_set_field(REG_WAVEFORM, 4, 2, opacity); }
int fpga_vectorscope_opacity(int opacity) { return fpga_set_field(REG_WAVEFORM, 6, 2, opacity); }
int fpga_focus_assist_bg_mono(int enable) { return set_bit(REG_FA_MONO, 0, enable); }
int fpga_waveform_size(int size) { return fpga_set_field(REG_SCOPE_LAYOUT, 0, 2, size); }
int fpga_waveform_location(int location) { return fpga_set_field(REG_SCOPE_LAYOUT, 2, 2, location); }
int fpga_rgb_parade_size(int size) { return fpga_set_field(REG_SCOPE_LAYOUT, 4, 2, size); }
int fpga_enable_custom_guide(int enable) { return set_bit(REG_CUSTOM_GUIDE, 0, enable); }
int fpga_custom_guide_style(int style) { return fpga_set_field(REG_CUSTOM_GUIDE, 1, 1, style); }
int fpga_custom_guide_color(int color) { return fpga_set_field(REG_CUSTOM_GUIDE, 2, 3, color); }
int fpga_custom_guide_opacity(int opacity) { return fpga_set_field(REG_CUSTOM_GUIDE, 5, 2, opacity); }
// Only sets the bit; nothing here clears it again.
int fpga_low_latency_mode_enable(void) { return set_bit(REG_AUDIO, 7, 1); }

int fpga_image_flip(int flip_h, int flip_v)
{
    int rc = 0;
    if (set_bit(REG_FLIP, 0, flip_h) != 0)
        rc = -1;
    if (set_bit(REG_FLIP, 1, flip_v) != 0)
        rc = -1;
    // All four writes are attempted even after a failure. The latch bit is pulsed 0 then 1 only
    // after both flip bits have been written.
    if (set_bit(REG_FLIP, kFlipLatchBit, 0) != 0)
        rc = -1;
    if (set_bit(REG_FLIP, kFlipLatchBit, 1) != 0)
        rc = -1;
    return rc;
}

// Each goes through with_scaler_update, so the new value is bracketed by a 0-then-1 pulse of the
// update bit.
int fpga_anamorphic(int option) { return with_scaler_update(REG_SCALE, 4, 2, option); }
int fpga_pixel_zoom(int level) { return with_scaler_update(REG_ZOOM, 0, 2, level); }
int fpga_pixel_zoom_region(int region) { return with_scaler_update(REG_ZOOM, 2, 3, region); }

int fpga_focus_assist_custom_threshold(int threshold) { return set_custom_threshold(REG_FA_THRESHOLD, threshold); }
int fpga_focus_assist_custom_threshold2(int threshold) { return set_custom_threshold(REG_FA_THRESHOLD2, threshold); }
int fpga_focus_assist_color(int r, int g, int b) { return set_color_ycbcr(REG_FA_COLOR, r, g, b); }
int fpga_focus_assist_color2(int r, int g, int b) { return set_color_ycbcr(REG_FA_COLOR2, r, g, b); }

int fpga_zebra1_upper(int val) { return zebra_level(REG_ZEBRA1_UPPER, val); }
int fpga_zebra1_lower(int val) { return zebra_level(REG_ZEBRA1_LOWER, val); }
int fpga_zebra2_upper(int val) { return zebra_level(REG_ZEBRA2_UPPER, val); }
int fpga_zebra2_lower(int val) { return zebra_level(REG_ZEBRA2_LOWER, val); }

int fpga_hue(int val)
{
    // val 50 gives 50 * 10.23 + 0.5 = 512, which becomes 0; val 0 gives -512 and val 100 gives
    // 511. The 10-bit signed result is split: the low byte goes to REG_HUE_LOW and bits 8 and 9 go
    // into the low two bits of the shared register, so -512 writes 0x00 and 2.
    const int setting = std::clamp(scaled(val, 10.23f) - 512, -512, 511);
    int rc = fpga_write_byte(REG_HUE_LOW, static_cast<unsigned char>(setting & 0xff));
    if (fpga_set_field(REG_HUE_HIGH_BRIGHTNESS, 0, 2, (setting >> 8) & 0x3) != 0)
        rc = -1;
    return rc;
}

int fpga_brightness(int val)
{
    // val 50 gives 32 - 32 = 0, val 0 gives -32 and val 100 gives 31. The 6-bit two's-complement
    // form sits in bits 2 to 7, so -32 is written as 0x20 in the field.
    const int setting = std::clamp(scaled(val, 0.63f) - 32, -32, 31);
    return fpga_set_field(REG_HUE_HIGH_BRIGHTNESS, 2, 6, setting & 0x3f);
}

int fpga_contrast(int val)
{
    // val 100 gives 255.5, truncated to 255. The clamp keeps out-of-range values inside a byte.
    return fpga_write_byte(REG_CONTRAST, static_cast<unsigned char>(std::clamp(scaled(val, 2.55f), 0, 255)));
}

int fpga_saturation(int val)
{
    return fpga_write_byte(REG_SATURATION, static_cast<unsigned char>(std::clamp(scaled(val, 2.55f), 0, 255)));
}

int fpga_custom_guide_upperleft_col(unsigned val) { return custom_guide_position(REG_GUIDE_UL_COL, 7, val); }
int fpga_custom_guide_upperleft_row(unsigned val) { return custom_guide_position(REG_GUIDE_UL_ROW, 3, val); }
int fpga_custom_guide_lowerright_col(unsigned val) { return custom_guide_position(REG_GUIDE_LR_COL, 7, val); }
int fpga_custom_guide_lowerright_row(unsigned val) { return custom_guide_position(REG_GUIDE_LR_ROW, 3, val); }

int fpga_peaking_scale_factor(int factor)
{
    // Only the low four bits are sent; higher bits of factor are dropped.
    return fpga_write_byte(REG_PEAKING_SCALE, static_cast<unsigned char>(factor & 0x0f));
}

int fpga_vectorscope(int enable) { return fpga_waveform_family_enable(kVectorscopeBit, enable); }
int fpga_rgb_parade(int enable) { return fpga_waveform_family_enable(kRgbParadeBit, enable); }
int fpga_waveform(int enable) { return fpga_waveform_family_enable(kWaveformBit, enable); }
int fpga_histogram(int enable) { return fpga_waveform_family_enable(kHistogramBit, enable); }

int fpga_set_clut(enum fpga_lut_sel lutsel, const unsigned char *buf, int len)
{
    // The LUT is selected even when no data follows; a null or empty buffer returns 0 after the
    // select.
    if (fpga_write_byte(REG_LUT_SELECT, static_cast<unsigned char>(lutsel)) != 0)
        return -1;
    if (!buf || len <= 0)
        return 0;
    return fpga_write_stream(REG_LUT_DATA, buf, len, kMaxStreamChunk);
}

int fpga_load_lut_bypass(const unsigned char *buf, int len)
{
    // A null or empty buffer writes nothing and returns 0.
    if (!buf || len <= 0)
        return 0;
    return fpga_write_stream(REG_BYPASS_DATA, buf, len, kMaxStreamChunk);
}

int fpga_select_lut_bypass(int enable, int use_sel, int load_sel)
{
    // Bit 0 is enable, bit 1 is load_sel and bit 2 is use_sel, so setting enable and use_sel gives
    // 5.
    return fpga_write_byte(REG_BYPASS_CONTROL,
                           static_cast<unsigned char>((enable ? 1 : 0) + (load_sel ? 2 : 0) + (use_sel ? 4 : 0)));
}

int fpga_set_matrix(enum fpga_cmat_sel cmatsel, const unsigned char *src, int len)
{
    const unsigned char reg = cmatsel == FPGA_CMAT_SCREEN ? REG_MATRIX_SCREEN : REG_MATRIX_OUTPUT;
    if (!src || len < 0)
        return -1;
    // Any selector other than FPGA_CMAT_SCREEN goes to the output matrix register. The matrix is
    // sent as one write with no chunking, and a zero length is allowed.
    int rc = i2c_write_to_reg(fpga_handle.load(), reg, reinterpret_cast<const char *>(src), len);
    LOGMSG(LOG_dbg, "fpga_set_matrix: write %d bytes to %x, returns %d\n", len, reg, rc);
    return rc < 0 ? -1 : 0;
}

int cmat_send(const cmat_t *m)
{
    unsigned char bytes[CMAT_PACKED_SIZE];
    // The matrix is packed into its CMAT_PACKED_SIZE-byte form and always goes to the screen
    // matrix.
    cmat_pack(m, bytes);
    return fpga_set_matrix(FPGA_CMAT_SCREEN, bytes, CMAT_PACKED_SIZE);
}

int fpga_upload_start(enum fpga_prog_type type)
{
    int value = upload_register_read();
    // Busy means the idle bit is clear, and that case returns -16, distinct from the -1 of a
    // failed write. A failed read is not taken as busy, and the type is written anyway.
    if (value >= 0 && !(value & kUploadIdle)) {
        printf("Upload mechanism is busy\n");
        return -16;
    }
    printf("Set UPLOAD to 0x%02x\n", static_cast<unsigned>(type));
    return fpga_write_byte(REG_UPLOAD, static_cast<unsigned char>(type));
}

int fpga_upload_send_data(const unsigned char *buf, int len, int write_size)
{
    // A zero or negative len sends nothing and returns 0. Only a positive len needs a buffer and a
    // positive write size.
    if (len > 0 && (!buf || write_size <= 0)) {
        LOGMSG(LOG_err, "fpga: upload: invalid data or write size %d\n", write_size);
        return -1;
    }
    for (int done = 0; done < len;) {
        // An older FPGA may never raise the ready bit; the data goes out all
        // the same once the wait has ended.
        if (upload_wait_for(kUploadReady) == 0)
            LOGMSG(LOG_warn, "fpga: upload: no ready bit at byte %d\n", done);
        // A register that cannot be read cannot show the mechanism busy.
        int value = upload_register_read();
        // A failed read during the wait is not acted on there. This read must succeed and must
        // show the idle bit clear before any data goes out.
        if (value < 0 || (value & kUploadIdle)) {
            printf("Upload mechanism should be busy but is not\n");
            return -1;
        }
        // For example, write_size 64 and len 70 send 32, 32 and 6 bytes, each chunk first waiting
        // for the ready bit.
        int n = std::min({write_size, kUploadMaxWrite, len - done});
        if (fpga_write_stream(REG_UPLOAD_DATA, buf + done, n, n) != 0)
            return -1;
        done += n;
    }
    return 0;
}

int fpga_upload_end(void)
{
    // Waits up to about 99.9 s for the idle bit. Both a timeout and a failed read give -1.
    int seen = upload_wait_for(kUploadIdle);
    if (seen < 0)
        return -1;
    if (seen == 0) {
        LOGMSG(LOG_err, "fpga: upload: no end of programming seen\n");
        return -1;
    }
    return 0;
}
