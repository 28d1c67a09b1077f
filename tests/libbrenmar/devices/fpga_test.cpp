/*
 * Tests the FPGA register driver against a simulated FPGA on the simulated I2C bus. Each test
 * calls public driver functions, then reads back the chip model: its registers, LUT and matrix
 * ports, latch and scaler-update counters, and the bus traffic log. The fixture (fpga_sim_test,
 * here fpga_test) provides fpga_ (the chip model), bus_ (the adapter with its fault switches),
 * log_ (captured driver messages) and traffic(). Fault switches such as fail_reads_of and
 * fail_stream_write are set before the call they target. Later tests reset the FPGA through the
 * MSP430 and read its state over the simulator's control channel.
 */
#include <cstring>
#include <functional>
#include <zlib.h>

#include "brenmar/devices/fpga.h"
#include "brenmar/devices/i2c.h"
#include "brenmar/display/cmat.h"
#include "fpga_fixture.h"
#include "sim/models/sim_fpga.h"
#include "sim/sim_control.h"
#include "sim_fixture.h"

namespace
{

using fpga_test = fpga_sim_test;

// One table row: the setter to run, the register it touches, a value planted there first, and the
// value expected afterwards. A nonzero plant shows which bits outside the setter's field must
// survive the read-modify-write.
struct setter_case {
    const char *what;
    std::function<int()> call;
    uint8_t reg;
    uint8_t before;
    uint8_t after;
};

TEST_F(fpga_test, SettersChangeTheirFieldAndKeepTheOtherBits)
{
    // Worked example: "brightness 100 keeps hue bits" plants 0x02 in 0x56 and expects (31 << 2) |
    // 2 = 0x7e, so the brightness field sits above bit 1 and the low two bits stay. "zebra below
    // range clamps" plants 0x77 so that the expected 0 proves a write happened. Several registers
    // (0x4b, 0x56, 0x41, 0x72) appear in more than one row with different plants.
    const setter_case cases[] = {
        {"zebra -7", [] { return fpga_zebra1_upper(-7); }, 0x4b, 0x00, 1},
        {"zebra 0", [] { return fpga_zebra1_lower(0); }, 0x4c, 0x00, 16},
        {"zebra 100", [] { return fpga_zebra2_upper(100); }, 0x50, 0x00, 235},
        {"zebra 109", [] { return fpga_zebra2_lower(109); }, 0x51, 0x00, 255},
        {"zebra below range clamps", [] { return fpga_zebra1_upper(-8); }, 0x4b, 0x77, 0},
        {"zebra above range clamps", [] { return fpga_zebra1_upper(120); }, 0x4b, 0x00, 255},
        {"hue 0 low byte", [] { return fpga_hue(0); }, 0x57, 0x55, 0x00},
        {"hue 0 high bits", [] { return fpga_hue(0); }, 0x56, 0xfc, 0xfe},
        {"hue 100 low byte", [] { return fpga_hue(100); }, 0x57, 0x00, 0xff},
        {"hue 100 high bits", [] { return fpga_hue(100); }, 0x56, 0xa8, 0xa9},
        {"hue 50 is -1 in single precision", [] { return fpga_hue(50); }, 0x57, 0x00, 0xff},
        {"hue 50 high bits", [] { return fpga_hue(50); }, 0x56, 0x00, 0x03},
        {"brightness 100 keeps hue bits", [] { return fpga_brightness(100); }, 0x56, 0x02, (31 << 2) | 2},
        {"brightness 0", [] { return fpga_brightness(0); }, 0x56, 0x01, (0x20 << 2) | 1},
        {"contrast 50", [] { return fpga_contrast(50); }, 0x55, 0x00, 128},
        {"contrast 90", [] { return fpga_contrast(90); }, 0x55, 0x00, 230},
        {"contrast clamps", [] { return fpga_contrast(150); }, 0x55, 0x00, 255},
        {"saturation 50", [] { return fpga_saturation(50); }, 0x58, 0x00, 128},
        {"custom guide on", [] { return fpga_enable_custom_guide(1); }, 0x72, 0x7e, 0x7f},
        {"custom guide colour", [] { return fpga_custom_guide_color(FPGA_MAGENTA); }, 0x72, 0x63, 0x77},
        {"custom guide opacity", [] { return fpga_custom_guide_opacity(2); }, 0x72, 0xff, 0xdf},
        {"custom guide column high", [] { return fpga_custom_guide_upperleft_col(0x5a3); }, 0x73, 0xff, 0x05},
        {"custom guide column low", [] { return fpga_custom_guide_upperleft_col(0x5a3); }, 0x74, 0x00, 0xa3},
        {"custom guide row high", [] { return fpga_custom_guide_lowerright_row(0x5a3); }, 0x79, 0x00, 0x01},
        {"custom guide row low", [] { return fpga_custom_guide_lowerright_row(0x5a3); }, 0x7a, 0x00, 0xa3},
        {"flip horizontal with latch", [] { return fpga_image_flip(1, 0); }, 0x04, 0x32, 0xb1},
        {"flip vertical with latch", [] { return fpga_image_flip(0, 1); }, 0x04, 0xb1, 0xb2},
        {"scopes family bit on", [] { return fpga_waveform(1); }, 0x41, 0x03, 0xa3},
        {"scopes family bit stays for another scope", [] { return fpga_waveform(0); }, 0x41, 0xe3, 0xc3},
        {"scopes family bit off with the last scope", [] { return fpga_histogram(0); }, 0x41, 0xc3, 0x03},
        {"vectorscope", [] { return fpga_vectorscope(1); }, 0x41, 0x00, 0x88},
        {"peaking on", [] { return fpga_enable_peaking(1); }, 0x09, 0x0c, 0x8c},
        {"custom threshold takes peaking off", [] { return fpga_focus_assist_custom_threshold(40); }, 0x09, 0x8c, 0x0c},
        {"custom threshold value", [] { return fpga_focus_assist_custom_threshold2(40); }, 0x1a, 0x00, 40},
        {"peaking scale keeps 4 bits", [] { return fpga_peaking_scale_factor(0x3c); }, 0x7b, 0xff, 0x0c},
        {"HDMI output", [] { return fpga_hdmi_output(FPGA_OUTPUT_CONVERT); }, 0x01, 0xff, 0xef},
        {"aspect colour", [] { return fpga_aspect_color(FPGA_BLACK); }, 0x42, 0x00, 0x38},
        {"safe area", [] { return fpga_safe_setting(FPGA_SAFE_SETTING_80); }, 0x43, 0xf8, 0xfe},
        {"crosshatch opacity", [] { return fpga_crosshatch_opacity(FPGA_GUIDE_OPACITY_25); }, 0x46, 0x15, 0xd5},
        {"focus assist", [] { return fpga_focus_assist(1); }, 0x40, 0x01, 0x81},
        {"input", [] { return fpga_input(FPGA_VIDEO_HDMI); }, 0x00, 0x80, 0x10},
        {"low latency", [] { return fpga_low_latency_mode_enable(); }, 0x13, 0x04, 0x84},
        {"parade size", [] { return fpga_rgb_parade_size(FPGA_SCOPE_SIZE_SMALL); }, 0x5f, 0x0f, 0x2f},
        {"anamorphic with scaler update", [] { return fpga_anamorphic(FPGA_ANAMORPHIC_OPTION_2_0); }, 0x05, 0x41, 0x71},
        {"zoom region", [] { return fpga_pixel_zoom_region(FPGA_PZ_LOWER_RIGHT); }, 0x59, 0x03, 0x33},
    };
    // Each row plants its own starting value, so a row does not depend on what earlier rows left
    // in the register.
    for (const auto &c : cases) {
        fpga_->set_reg(c.reg, c.before);
        EXPECT_EQ(c.call(), 0) << c.what;
        EXPECT_EQ(fpga_->reg(c.reg), c.after) << c.what;
    }
}

TEST_F(fpga_test, LatchesGoDownThenUpAfterTheChange)
{
    // Count latch cycles around the call: a flip that changes both directions must still cost
    // exactly one cycle.
    const int flips = fpga_->flip_latches();
    ASSERT_EQ(fpga_image_flip(1, 1), 0);
    EXPECT_EQ(fpga_->flip_latches(), flips + 1);
    // Writes only (the reads in between are filtered out).
    std::vector<std::string> writes;
    // "W 50: 04" is 8 characters, so the size test also drops the register-select writes that come
    // before reads and keeps only writes that carry a value.
    for (auto &line : traffic())
        if (line.size() > 8 && line[0] == 'W')
            writes.push_back(line);
    // Register 0x04 is written four times, and bit 7 is set only in the last write. The latch
    // therefore rises only after the flip bits are in place.
    EXPECT_EQ(writes, (std::vector<std::string>{"W 50: 04 01", "W 50: 04 03", "W 50: 04 03", "W 50: 04 83"}));

    bus_->clear_log();
    const int updates = fpga_->scaler_updates();
    // Planting 0x20 and expecting 0x22 shows the zoom value lands in the low bits while the upper
    // nibble is kept.
    fpga_->set_reg(0x59, 0x20);
    ASSERT_EQ(fpga_pixel_zoom(2), 0);
    EXPECT_EQ(fpga_->reg(0x59), 0x22);
    EXPECT_EQ(fpga_->scaler_updates(), updates + 1);
}

TEST_F(fpga_test, FailedReadsLeaveTheRegisterAlone)
{
    fpga_->set_reg(0x40, 0x00);
    // Reads of register 0x40 on device 0x50 now fail. The setter must return -1, leave the
    // register at its planted 0x00, and send no write of 0x40.
    bus_->fail_reads_of(0x50, 0x40);
    EXPECT_EQ(fpga_enable_aspect(1), -1);
    EXPECT_EQ(fpga_->reg(0x40), 0x00);
    EXPECT_TRUE(log_.has("fpga: I2C read message failed\n"));
    for (auto &line : traffic())
        EXPECT_NE(line.substr(0, 9), "W 50: 40 ") << "a write went out: " << line;

    // Latched setters stop at the failed step: no scaler update.
    bus_->fail_reads_of(0x50, 0x05);
    const int updates = fpga_->scaler_updates();
    // With the read of 0x05 failing, the anamorphic setter returns before the scaler-update step,
    // so the counter stays unchanged.
    EXPECT_EQ(fpga_anamorphic(FPGA_ANAMORPHIC_OPTION_1_5), -1);
    EXPECT_EQ(fpga_->scaler_updates(), updates);

    // Other compound setters do every step and still report the failure.
    bus_->fail_reads_of(0x50, 0x09);
    // Even though the read of 0x09 fails, the threshold still reaches register 0x18, and -1 is
    // returned.
    EXPECT_EQ(fpga_focus_assist_custom_threshold(77), -1);
    EXPECT_EQ(fpga_->reg(0x18), 77);
}

TEST_F(fpga_test, LutArrivesInChunksAfterTheSelect)
{
    // 3281 = 3 × 1024 + 209, so the load needs three full chunks and one partial chunk. The fill i
    // * 7 varies byte to byte, so chunks landing out of order or at the wrong offset would break
    // the final comparison.
    std::vector<unsigned char> lut(3281);
    for (size_t i = 0; i < lut.size(); ++i)
        lut[i] = static_cast<unsigned char>(i * 7);
    ASSERT_EQ(fpga_set_clut(FPGA_LUT_SCREEN_SECONDARY, lut.data(), static_cast<int>(lut.size())), 0);

    auto log = bus_->log();
    // One select write (0x70 = 01 for the secondary screen LUT) plus four data writes. Each data
    // write is its chunk plus the leading 0x71 port byte, hence chunks[i] + 1.
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0].text(), "W 50: 70 01");
    const size_t chunks[] = {1024, 1024, 1024, 209};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(log[i + 1].data[0], 0x71);
        EXPECT_EQ(log[i + 1].data.size(), chunks[i] + 1);
    }
    EXPECT_EQ(fpga_->lut(FPGA_LUT_SCREEN_SECONDARY), std::vector<uint8_t>(lut.begin(), lut.end()));

    // A failed chunk ends the load.
    fpga_->fail_stream_write(0x71, 1);
    EXPECT_EQ(fpga_set_clut(FPGA_LUT_OUTPUT_PRIMARY, lut.data(), static_cast<int>(lut.size())), -1);
    EXPECT_EQ(fpga_->lut(FPGA_LUT_OUTPUT_PRIMARY).size(), 1024u);
}

TEST_F(fpga_test, MatrixAndBypassMaskLandInTheirPorts)
{
    // cmat_send's single write must equal the 24 bytes cmat_pack produces for the same matrix.
    ASSERT_EQ(cmat_send(&CMAT_YCBCR709_TO_RGB), 0);
    unsigned char packed[CMAT_PACKED_SIZE];
    cmat_pack(&CMAT_YCBCR709_TO_RGB, packed);
    EXPECT_EQ(fpga_->matrix(FPGA_CMAT_SCREEN), std::vector<uint8_t>(packed, packed + CMAT_PACKED_SIZE));
    EXPECT_EQ(traffic().size(), 1u); // the 24 bytes in one write

    std::vector<unsigned char> mask(4608);
    for (size_t i = 0; i < mask.size(); ++i)
        mask[i] = static_cast<unsigned char>(i);
    // Worked example: arguments (1, 0, 1) give 0x03 and (1, 1, 0) give 0x05. The first argument is
    // bit 0, the third is bit 1 and the second is bit 2.
    ASSERT_EQ(fpga_select_lut_bypass(1, 0, 1), 0);
    EXPECT_EQ(fpga_->reg(0xd9), 0x03);
    // 4608 = 4 × 1024 + 512, which gives the five chunk writes counted below.
    ASSERT_EQ(fpga_load_lut_bypass(mask.data(), static_cast<int>(mask.size())), 0);
    EXPECT_EQ(fpga_->bypass_mask(1), std::vector<uint8_t>(mask.begin(), mask.end()));
    EXPECT_EQ(traffic().size(), 2u + 5u); // select, matrix, 4 x 1024 + 512
    ASSERT_EQ(fpga_select_lut_bypass(1, 1, 0), 0);
    EXPECT_EQ(fpga_->reg(0xd9), 0x05);
    // A null buffer returns 0 without sending anything, and the mask already stored in slot 1
    // stays as it was.
    EXPECT_EQ(fpga_load_lut_bypass(nullptr, 10), 0);
    EXPECT_EQ(fpga_->bypass_mask(1).size(), 4608u) << "the slot in use stays";

    fpga_->fail_stream_write(0xd8, 0);
    // After the second select, the load goes to slot 0. That slot stays empty when the first 0xd8
    // write fails.
    EXPECT_EQ(fpga_load_lut_bypass(mask.data(), static_cast<int>(mask.size())), -1);
    EXPECT_TRUE(fpga_->bypass_mask(0).empty());
    fpga_->fail_stream_write(0x6f, 0);
    // The output matrix uses port 0x6f; a failed write there is reported as -1.
    EXPECT_EQ(fpga_set_matrix(FPGA_CMAT_OUTPUT, packed, CMAT_PACKED_SIZE), -1);
}

TEST_F(fpga_test, InitIsRefusedTwiceAndFailsWithoutTheChip)
{
    // The fixture has already initialized the driver, so a second init is refused and logged.
    EXPECT_EQ(fpga_init(), -1);
    EXPECT_TRUE(log_.has("FPGA already initialized\n"));
    EXPECT_EQ(fpga_read_register(0x00), 0); // the open handle is untouched

    // A repeated uninit is harmless. After uninit, register reads return -1 because no handle is
    // open.
    fpga_uninit();
    fpga_uninit();
    EXPECT_EQ(fpga_read_register(0x00), -1);
    // With the chip absent, init fails with the read-message error, so init's first bus access is
    // a read.
    bus_->set_absent(0x50, true);
    EXPECT_EQ(fpga_init(), -1);
    EXPECT_TRUE(log_.has("fpga: I2C read message failed\n"));
    bus_->set_absent(0x50, false);
    EXPECT_EQ(fpga_init(), 0);
}

TEST_F(fpga_test, RevisionCrcAndAudio)
{
    sim_fpga_config config;
    config.major = 3;
    config.minor = 7;
    config.build = 42;
    config.golden = true;
    // The reported major is 0x83: the golden flag shows up as bit 7 above the configured major 3.
    fpga_->set_config(config);
    int major = -1, minor = -1, build = -1;
    ASSERT_EQ(fpga_revision(&major, &minor, nullptr), 0);
    EXPECT_EQ(major, 0x83);
    EXPECT_EQ(minor, 7);
    // With register 0x35 unreadable, the call returns -1 and leaves build at its -1 starting
    // value.
    bus_->fail_reads_of(0x50, 0x35);
    EXPECT_EQ(fpga_revision(&major, &minor, &build), -1);
    EXPECT_EQ(build, -1);
    bus_->clear_faults();

    // The CRC comes from the image in the configuration flash; a zero byte
    // in it is a CRC like any other.
    std::vector<uint8_t> image(kSimFpgaImageSize, 0xff);
    for (uint32_t i = 0; i < 5000; ++i)
        image[i] = static_cast<uint8_t>(i % 251);
    fpga_->flash()->store(kSimFpgaGoldenImage, image);
    unsigned int crc = 0;
    ASSERT_EQ(fpga_crc(1, &crc), 0);
    EXPECT_EQ(crc, crc32(0L, image.data(), static_cast<uInt>(image.size())));
    // An image whose CRC has a zero byte: its first four bytes chosen so.
    const uLong tail = crc32(0L, image.data() + 4, static_cast<uInt>(image.size() - 4));
    uint32_t prefix = 0;
    for (;; ++prefix) {
        const uLong head = crc32(0L, reinterpret_cast<const Bytef *>(&prefix), 4);
        const uLong whole = crc32_combine(head, tail, static_cast<z_off_t>(image.size() - 4));
        if ((whole & 0xff) == 0 || (whole & 0xff00) == 0)
            break;
    }
    memcpy(image.data(), &prefix, 4);
    // Stored as the main image, this CRC with a zero byte must still come back through fpga_crc(0)
    // unchanged.
    fpga_->flash()->store(kSimFpgaMainImage, image);
    ASSERT_EQ(fpga_crc(0, &crc), 0);
    EXPECT_EQ(crc, crc32(0L, image.data(), static_cast<uInt>(image.size())));

    bus_->fail_reads_of(0x50, 0x64);
    EXPECT_EQ(fpga_crc(0, &crc), -1);
    bus_->clear_faults();

    // The meters are 16 channels of 4 bytes. Channels 2 and 15 must read back as 1, not the stored
    // 9 or 1 value, and channel 5 must read 0 because only its fourth byte is set.
    std::vector<uint8_t> meters(64, 0);
    meters[4 * 2 + 1] = 9;  // channel 2
    meters[4 * 5 + 3] = 9;  // channel 5's fourth byte does not count
    meters[4 * 15 + 2] = 1; // channel 15
    fpga_->set_audio_meters(meters);
    unsigned int entries[16];
    // The 0xaa fill reveals entries the driver did not write. On the failed read below, entry 0
    // keeps 0xaaaaaaaa.
    memset(entries, 0xaa, sizeof(entries));
    ASSERT_EQ(fpga_audio_get_meters(entries), 0);
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_EQ(entries[i], (i == 2 || i == 15) ? 1u : 0u) << i;
    bus_->fail_reads_of(0x50, 0xa3);
    memset(entries, 0xaa, sizeof(entries));
    EXPECT_EQ(fpga_audio_get_meters(entries), -1);
    EXPECT_EQ(entries[0], 0xaaaaaaaau);

    // The 44.1 kHz clock selection writes three bytes to the audio clock. A clock value outside
    // the enum is rejected with a log line.
    ASSERT_EQ(fpga_audio_set_clock(FPGA_AUD_CLK_44K1), 0);
    EXPECT_EQ(fpga_->audio_clock(), (std::array<uint8_t, 3>{0xf1, 0x68, 0x01}));
    EXPECT_EQ(fpga_audio_set_clock(static_cast<fpga_audio_clk>(7)), -1);
    EXPECT_TRUE(log_.has("fpga: unknown audio clock 7\n"));
}

} // namespace

namespace
{

// Register 0x40 is planted with 0xff so that reading 0 afterwards proves the model was reset. The
// reset comes from a plain write to the MSP430 at 0x12, not from the FPGA driver.
TEST_F(fpga_test, TheMsp430ResetRestoresThePowerOnState)
{
    fpga_->set_reg(0x40, 0xff);
    struct i2c_handle *msp430 = i2c_init(1, 0x12, 0);
    ASSERT_NE(msp430, nullptr);
    ASSERT_EQ(i2c_smbus_write_byte_data(msp430, 0x0a, 0x10), 0); // ENABLE2 bit 4: FPGA reset
    i2c_uninit(msp430);
    EXPECT_EQ(fpga_->reg(0x40), 0x00);
    // The FPGA driver's handle is still usable after the reset, so this read goes straight to the
    // reset model.
    EXPECT_EQ(fpga_read_register(0x15), 2); // revision as configured
}

} // namespace

namespace
{

TEST_F(fpga_test, TheControlChannelShowsTheState)
{
    std::vector<unsigned char> lut(3281, 1);
    ASSERT_EQ(fpga_set_clut(FPGA_LUT_OUTPUT_PRIMARY, lut.data(), 3281), 0);
    // The control channel returns a text dump. It must list the loaded primary output LUT as lut
    // 2, with its length and a zlib CRC32 formatted as in the snprintf below.
    std::string state = sim_control_execute(sim(), "fpga");
    EXPECT_NE(state.find("fpga: revision 2.10.1\n"), std::string::npos) << state;
    char line[64];
    snprintf(line, sizeof(line), "fpga: lut 2: 3281 bytes, crc32 0x%08lx\n", crc32(0L, lut.data(), 3281));
    EXPECT_NE(state.find(line), std::string::npos) << state;
}

} // namespace
