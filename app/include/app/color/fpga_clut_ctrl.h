// The FPGA colour-LUT controller: keeps everything that decides how the
// FPGA colours the picture and rebuilds the FPGA's tables on a worker thread
// whenever something changes.
//
//   - three 3D LUTs of 9 x 9 x 9 points: screen primary (the screen look,
//     colour-balance gains, display brightness and the panel correction),
//     screen secondary (the same chain with the secondary look) and output
//     primary (the output look alone, or the screen look while linked);
//   - the screen colour matrix from brightness, contrast, saturation and hue;
//   - the LUT-bypass enable and mask, double-buffered in the FPGA's two mask
//     slots so that the picture never shows a half-loaded mask.
//
// Thread rule: the setters may be called from any thread (the main thread in
// the unit: property handlers, look control); each stores its value, raises
// a request and returns at once. The arithmetic runs on the controller's
// thread under its request lock, the I2C transfers after that lock is
// released, so a setter may wait for a pass's arithmetic but never for the
// FPGA. Requests raised while a pass runs collapse into the next pass.
//
// Values: every setter clamps its input to the documented range, so no
// configuration value can make the arithmetic divide by zero or overflow.
// Values and looks may be set before init; they are used by the first pass.
//
// Failures: a LUT, matrix or mask transfer that fails is logged and its
// request stays raised, so it is sent again (after a short pause that grows
// while the FPGA keeps failing, up to 10 s) with whatever is current then.
#pragma once

#include "app/looks/look.h"
#include "brenmar/devices/fpga.h"

// Bytes of a LUT-bypass mask (3072 run codes of 12 bits).
#define FPGA_CLUT_BYPASS_MASK_BYTES 4608

// What the output LUT is built from (fpga_clut_set_output_source); any
// other value gives the identity.
enum fpga_clut_output_source {
    FPGA_CLUT_OUTPUT_SCREEN_LOOK = 1, // follows the screen primary look (looks linked)
    FPGA_CLUT_OUTPUT_OUTPUT_LOOK = 2, // the output look (the initial source)
};

// Panel correction types (fpga_clut_screen_set_correction_type): 0 native
// (identity); 1, 2 and 3 Rec.709 for the hardware models SB, HB and OLED
// (pass the hw_model); 4 Rec.601 NTSC; 5 DCI-P3.
enum fpga_clut_correction_type {
    FPGA_CLUT_CORRECTION_NATIVE = 0,
    FPGA_CLUT_CORRECTION_REC709_SB = 1,
    FPGA_CLUT_CORRECTION_REC709_HB = 2,
    FPGA_CLUT_CORRECTION_REC709_OLED = 3,
    FPGA_CLUT_CORRECTION_REC601_NTSC = 4,
    FPGA_CLUT_CORRECTION_DCI_P3 = 5,
};

// Starts the controller's thread and requests both screen LUTs (the first
// pass loads identity LUTs unless values were set before). 0, or -1 when it
// runs already ("fpga-clut-ctrl: already initialized") or the thread cannot
// be created. Main thread; the FPGA driver is open or fails each transfer.
int fpga_clut_ctrl_init(void);
// Ends the thread (a pass under way finishes first), switches the LUT
// bypass off in the FPGA and forgets the looks and values, so that a later
// init starts from the initial state. Nothing when not initialised.
void fpga_clut_ctrl_uninit(void);

// Panel correction table for the screen LUTs (see fpga_clut_correction_type).
// A type out of range is logged ("fpga-clut-ctrl: unsupported correction
// type") and the table in use stays. Rebuilds both screen LUTs.
void fpga_clut_screen_set_correction_type(int type);
// Display brightness 0..100 (clamped): 50 leaves the picture as it is, above
// 50 lifts blacks toward white (100: black shows as half level, white stays),
// below 50 darkens (0: everything halved). Rebuilds both screen LUTs.
void fpga_clut_set_display_brightness(int value);
// Colour-balance gains 0..255 each (clamped), 128 = 1.0. The blue-only view
// passes (0, 0, 128). Rebuilds both screen LUTs.
void fpga_clut_set_rgb_gains(int red, int green, int blue);
// Picture adjustments 0..100 (clamped), 50 neutral for brightness and hue,
// 50 = 1.0 for contrast and saturation. Rebuild the screen colour matrix.
void fpga_clut_set_brightness(int value);
void fpga_clut_set_contrast(int value);
void fpga_clut_set_saturation(int value);
void fpga_clut_set_hue(int value);
// What the output LUT is built from (fpga_clut_output_source). Rebuilds the
// output LUT.
void fpga_clut_set_output_source(int source);
// Keeps a deep copy of `look` for the LUT `sel` (screen primary, screen
// secondary or output primary; another selector does nothing) and rebuilds
// that LUT. NULL means no look (identity). The caller keeps its look and
// may change it at once.
void fpga_clut_set_look(enum fpga_lut_sel sel, const look_t *look);
// The same without a copy: the controller holds a share of `look` until
// the next look of that LUT or the uninit (empty: no look).
void fpga_clut_share_look(enum fpga_lut_sel sel, shared_look look);
// LUT bypass on or off, and a new mask when `mask` is not NULL and `length`
// is above 0 (the first FPGA_CLUT_BYPASS_MASK_BYTES bytes are used; a shorter
// mask is padded with zero bytes). A mask equal to one the FPGA holds is not
// sent again.
void fpga_clut_set_lut_bypass(int enable, const unsigned char *mask, int length);

// For tests and tools: waits until every request raised so far has been
// served (built and sent successfully) and no pass runs. -1 at once when
// the controller is not initialised, else 0. Never call it while holding a
// lock a setter needs.
int fpga_clut_ctrl_wait_idle(void);
