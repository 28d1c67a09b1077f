// Video-input routing: MSP430 IO registers, FPGA input and output modes and
// the no-signal picture of each input.
#include "app/video/video_io.h"

#include <initializer_list>

#include "app/video/video.h"
#include "brenmar/base/log.h"
#include "brenmar/devices/fpga.h"
#include "brenmar/devices/msp430.h"

namespace
{

// One row per input number, read by indexing kInputs with the input, so row order follows those
// numbers. The wireless picture appears twice, once behind the HDMI and once behind the SDI FPGA
// input.
struct input_row {
    int fpga_input;
    nosync_image image; // kept alive for the video path, which holds it by pointer
};

const input_row kInputs[] = {
    {FPGA_VIDEO_SDI, {"../graphics/nosync_sdi.uyvy", 768, 124}},
    {FPGA_VIDEO_SDI2, {"../graphics/nosync_sdi2.uyvy", 824, 124}},
    {FPGA_VIDEO_HDMI, {"../graphics/nosync_hdmi.uyvy", 816, 124}},
    {FPGA_VIDEO_CVBS, {"../graphics/nosync_composite.uyvy", 1018, 124}},
    {FPGA_VIDEO_HDMI, {"../graphics/nosync_wireless.uyvy", 950, 124}},
    {FPGA_VIDEO_SDI, {"../graphics/nosync_wireless.uyvy", 950, 124}},
};

// The routing chosen so far. Each setter changes one field and rewrites only the registers and
// modes that depend on it.
struct routing {
    bool started = false;
    // The defaults after init: HDMI input, every output off.
    int input = VIDEO_IO_INPUT_HDMI;
    bool hdmi_out = false;
    bool wireless_out = false;
    bool sdi_out = false;
};

routing _r;

bool valid_input(int input) { return input >= VIDEO_IO_INPUT_SDI && input <= VIDEO_IO_INPUT_SDI_WIRELESS; }

bool sdi_family(int input)
{
    return input == VIDEO_IO_INPUT_SDI || input == VIDEO_IO_INPUT_SDI2 || input == VIDEO_IO_INPUT_SDI_WIRELESS;
}

// Every write is made even when one before it failed; the result says
// whether all of them went through.
int all(std::initializer_list<int> results)
{
    int rc = 0;
    for (int r : results)
        if (r != 0)
            rc = -1;
    return rc;
}

int update_signal_path()
{
    int io1 = 0x18, io2 = 0x41;
    // An HDMI or wireless output decides IO1 and IO2 before the input does. With both outputs off,
    // only the wireless and HDMI inputs change the default values.
    if (_r.hdmi_out || _r.wireless_out) {
        io1 = 0x01;
        if (_r.input == VIDEO_IO_INPUT_WIRELESS)
            io2 = _r.wireless_out ? 0xA1 : 0x91;
        else
            io2 = _r.wireless_out ? 0xE1 : 0xD1;
    } else if (_r.input == VIDEO_IO_INPUT_WIRELESS) {
        io1 = 0x01;
        io2 = 0x91;
    } else if (_r.input == VIDEO_IO_INPUT_HDMI) {
        io1 = 0x01;
        io2 = 0xD1;
    }
    int io3 = _r.sdi_out ? 0x04 : 0x00;
    // The SDI-plus-wireless input has its own pair of IO3 values; every other input uses the
    // sdi_out pair.
    if (_r.input == VIDEO_IO_INPUT_SDI_WIRELESS)
        io3 = _r.sdi_out ? 0x06 : 0x02;
    return all({msp430_io_ctrl_reg_set(MSP430_IO_CTRL_REG_IO1, io1),
                msp430_io_ctrl_reg_set(MSP430_IO_CTRL_REG_IO2, io2),
                msp430_io_ctrl_reg_set(MSP430_IO_CTRL_REG_IO3, io3)});
}

int set_sdi_mode()
{
    int mode = FPGA_OUTPUT_OFF;
    if (_r.sdi_out)
        mode = (_r.input == VIDEO_IO_INPUT_HDMI || _r.input == VIDEO_IO_INPUT_WIRELESS) ? FPGA_OUTPUT_CONVERT
                                                                                        : FPGA_OUTPUT_PASS;
    return fpga_sdi_output(mode);
}

int set_hdmi_mode()
{
    int mode = FPGA_OUTPUT_OFF;
    // An SDI-family input sets conversion even when neither HDMI nor wireless output is on.
    if (sdi_family(_r.input))
        mode = FPGA_OUTPUT_CONVERT;
    else if (_r.hdmi_out || _r.wireless_out)
        mode = FPGA_OUTPUT_PASS;
    return fpga_hdmi_output(mode);
}

} // namespace

int video_io_init(void)
{
    // Resets the routing to its defaults; no register is written until a setter is called.
    _r = routing{};
    _r.started = true;
    return 0;
}

void video_io_uninit(void) { _r.started = false; }

int video_io_select_input(int input)
{
    if (!valid_input(input)) {
        LOGMSG(LOG_err, "video-io: no input %d\n", input);
        return -1;
    }
    // The no-signal picture is set before the routing changes, and a forced no-signal state is
    // lifted, so live video from the new input shows once it has signal.
    video_set_nosync_image(&kInputs[input].image);
    video_force_nosync(0);
    return video_io_set_input(input);
}

int video_io_set_input(int input)
{
    if (!valid_input(input)) {
        LOGMSG(LOG_err, "video-io: no input %d\n", input);
        return -1;
    }
    _r.input = input;
    // The input is stored first because every write below reads it, and all four writes are made
    // even when one fails.
    return all({update_signal_path(), fpga_input(kInputs[input].fpga_input), set_sdi_mode(), set_hdmi_mode()});
}

int video_io_hdmi_output(int on)
{
    _r.hdmi_out = on != 0;
    return all({update_signal_path(), set_hdmi_mode()});
}

int video_io_wireless_output(int on)
{
    _r.wireless_out = on != 0;
    return all({update_signal_path(), set_hdmi_mode()});
}

int video_io_sdi_output(int on)
{
    _r.sdi_out = on != 0;
    return all({update_signal_path(), set_sdi_mode()});
}

int video_io_hdmi_output_get(void) { return _r.hdmi_out ? 1 : 0; }

int video_io_wireless_output_get(void) { return _r.wireless_out ? 1 : 0; }
