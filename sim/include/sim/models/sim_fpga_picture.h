// What the simulated FPGA draws into the camera picture on its way to the
// capture port, from its registers alone (it knows nothing of the
// application): the scaler's geometry, the picture modes, the exposure and
// focus tools, the guides, the hardware scopes and the audio meters.
//
// The stages, in the order a frame passes them on its way to the capture
// port (sim_fpga::video_path):
//   1. flip (0x04, as last latched): turns the picture for a panel that
//      hangs upside down, or as the user asks;
//   2. scaler (sim_fpga_geometry): pixel zoom, or DSLR scaling and then the
//      anamorphic de-squeeze (the zoom fields and the de-squeeze as of the
//      last scaler update, 0x59 bit 5); a zoom region is the picture's own
//      corner, whichever way the flip turned it. The picture leaving it is
//      what the tools and scopes measure: the camera's, with no panel's
//      correction and no look in it;
//   3. picture modes (sim_fpga_tools): blue only, monochrome;
//   4. tools (sim_fpga_tools): peaking, false colour, focus assist, zebra 1,
//      zebra 2;
//   5. guides (sim_fpga_guides): aspect, safe area, crosshatch, crosshair,
//      custom rectangle;
//   6. scopes (sim_fpga_scopes): histogram, vectorscope, RGB parade,
//      waveform, then the audio meters.
// Stages 3 to 6 paint one row at a time, each over what the earlier ones
// left, in the picture's own orientation (as it arrived, before the flip):
// they turn with the picture, so that a panel that hangs upside down shows
// them upright, as it shows the on-screen display. The screen path (screen
// matrix, screen LUT, bypass mask: sim_fpga_screen) is not among them: it
// lies on the way to the panel, where it colours the picture and what these
// stages drew on it alike.
//
// Immutable once built: any thread may apply one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

// The state the stages read: the register file, with the scaler's fields as
// the last scaler update took them, and the audio meter bytes.
struct sim_fpga_video_regs {
    std::array<uint8_t, 256> regs{};
    uint8_t scaler_squeeze = 0; // 0x05 bits 4-5 at the last scaler update
    uint8_t scaler_zoom = 0;    // 0x59 bits 0-4 at the last scaler update
    std::array<uint8_t, 64> meters{};
};

struct sim_fpga_stages;

// The flip stage: a packed UYVY frame of w x h pixels turned in place, bit 0
// of `flip` horizontally (pairs and the lumas within them reversed), bit 1
// vertically.
void sim_fpga_flip(uint8_t *frame, int w, int h, size_t stride, int flip);

class sim_fpga_picture
{
public:
    // Power-on: nothing is drawn.
    sim_fpga_picture();
    explicit sim_fpga_picture(const sim_fpga_video_regs &regs);
    ~sim_fpga_picture();
    sim_fpga_picture(const sim_fpga_picture &) = delete;
    sim_fpga_picture &operator=(const sim_fpga_picture &) = delete;

    // No stage changes the picture: the frame passes untouched.
    bool passes_unchanged() const;
    // Stages 3 to 6 have something to draw.
    bool draws() const;

    // The scaler has something to do.
    bool scales() const;
    // The scaler, on a packed UYVY frame of w x h pixels in place.
    // `input_width`: the width of the signal the frame was scaled from,
    // which sets how far the 1:1 pixel zoom enlarges; `flip`: how the flip
    // stage turned the frame (bit 0 horizontally, bit 1 vertically).
    void scale(uint8_t *frame, int w, int h, size_t stride, int input_width, int flip = 0) const;
    // Stages 3 to 6. `frame_number` moves the zebra
    // stripes on; `flip` is how the flip stage turned the frame (bit 0
    // horizontally, bit 1 vertically): the stages draw on the picture in its
    // own orientation.
    void draw(uint8_t *frame, int w, int h, size_t stride, uint64_t frame_number, int flip = 0) const;

private:
    std::unique_ptr<const sim_fpga_stages> stages_;
};
