// What the simulated FPGA does to the picture on its way to the panel (the
// screen path), from what it was sent: the screen colour matrix turns the
// video planes' studio-range (Y, Cb, Cr) into the panel's (R, G, B), and the
// screen primary LUT (9 x 9 x 9 points, trilinear) colours that except where
// the LUT-bypass mask in use marks the screen pixel. Before a matrix has
// been loaded the FPGA converts with BT.709 itself; without a complete LUT
// there is no LUT stage. Nothing of it reaches the capture port: the
// picture the application captures, and what the FPGA's tools and scopes
// measure, is the camera's.
//
// The mask is a run-length raster over the 1280 x 800 screen, in the
// display controller's coordinates (the OSD's): the panel composer looks up
// each pixel of a video window at the screen position it is shown at.
//
// Immutable once built: any thread may use one.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class sim_fpga_screen
{
public:
    static constexpr int kScreenW = 1280;
    static constexpr int kScreenH = 800;
    static constexpr size_t kMatrixBytes = 24;
    static constexpr size_t kLutBytes = 3281;
    static constexpr size_t kMaskBytes = 4608;

    // The power-on state: the picture passes unchanged.
    sim_fpga_screen() = default;
    // `matrix`: the packed screen matrix (another size: the built-in BT.709
    // conversion); `lut`: the packed screen primary LUT (another size: no
    // LUT); `mask`: the mask slot in use, used when `bypass` is on.
    sim_fpga_screen(const std::vector<uint8_t> &matrix, const std::vector<uint8_t> &lut, bool bypass,
                    const std::vector<uint8_t> &mask);

    // Nothing to do: no matrix and no LUT loaded.
    bool passes_unchanged() const { return !has_matrix_ && !has_lut_; }
    // Every pixel pair is mapped alike wherever it lies (no bypass mask in
    // use): a row may be coloured once and shown anywhere.
    bool same_everywhere() const { return bypass_.empty(); }

    // Which screen path this is: a new one for every change of what the
    // FPGA was sent, so that results may be kept under it.
    uint64_t serial() const { return serial_; }

    // One pixel, 8-bit studio (Y, Cb, Cr) in, 0x00RRGGBB out; `bypassed`
    // skips the LUT.
    uint32_t rgb(int y, int cb, int cr, bool bypassed) const;
    // Whether the LUT is bypassed at a screen position.
    bool bypassed_at(int x, int y) const;
    // The mask's row `y` of the screen, one flag per pixel; nullptr where
    // the row bypasses nothing.
    const uint8_t *bypass_row(int y) const;
    // A line of packed UYVY (`bytes` long) as `w` pixels of 0x00RRGGBB, each
    // pixel with its pair's chroma; pixels past the bytes are black.
    void line_rgb(const uint8_t *uyvy, size_t bytes, int w, bool bypassed, uint32_t *out) const;

private:
    static std::atomic<uint64_t> next_serial_;
    const uint64_t serial_ = next_serial_++;
    bool has_matrix_ = false;
    bool has_lut_ = false;
    // Gains in 1/2048, offsets in 1/2048 code value.
    int32_t gain_[3][3] = {};
    int32_t offset_[3] = {};
    // Lattice point p = i0 + 9 i1 + 81 i2, component 0 blue, in 1/2048 code
    // value with the fields' bias of half a code value.
    std::vector<std::array<int32_t, 3>> lattice_;
    // One flag per screen pixel, empty when the bypass is off; per row,
    // whether it holds any.
    std::vector<uint8_t> bypass_;
    std::vector<uint8_t> row_bypasses_;
};
