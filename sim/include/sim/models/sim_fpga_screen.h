// What the simulated FPGA does to the picture on its screen path, from what
// it was sent: the screen colour matrix turns the camera's studio-range
// (Y, Cb, Cr) into (R, G, B), the screen primary LUT (9 x 9 x 9
// points, trilinear) colours it except where the LUT-bypass mask in use
// marks the pixel, and the result goes back to BT.709 studio range for the
// capture port. Before a matrix has been loaded the FPGA converts with
// BT.709 itself; without a complete LUT there is no LUT stage. The way back
// undoes that built-in conversion, so what the LUT leaves alone (a bypassed
// region, or an identity LUT within the RGB gamut) comes back as it went in.
//
// The mask is a run-length raster over the 1280 x 800 screen; the picture is
// placed on it as the panel shows it (scaled to the screen's width, centred
// vertically: 720p at lines 40 to 759).
//
// Immutable once built: any thread may apply one.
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

    // One pixel, 8-bit studio (Y, Cb, Cr) in and out; `bypassed` skips the
    // LUT.
    void map(int y, int cb, int cr, bool bypassed, int out[3]) const;
    // Whether the LUT is bypassed at a screen position.
    bool bypassed_at(int x, int y) const;
    // A packed UYVY frame of w x h pixels in place (a pixel pair shares the
    // mean of its two chroma results).
    void apply(uint8_t *frame, int w, int h, size_t stride) const;

private:
    static std::atomic<uint64_t> next_serial_;
    const uint64_t serial_ = next_serial_++;
    bool has_matrix_ = false;
    bool has_lut_ = false;
    // Gains in 1/2048, offsets in 1/2048 code value.
    int32_t gain_[3][3] = {};
    int32_t offset_[3] = {};
    // The way back: the built-in conversion undone (2^-32 code value).
    int64_t back_[3][3] = {};
    int32_t back_offset_[3] = {};
    // Lattice point p = i0 + 9 i1 + 81 i2, component 0 blue, in 1/2048 code
    // value with the fields' bias of half a code value.
    std::vector<std::array<int32_t, 3>> lattice_;
    // One flag per screen pixel, empty when the bypass is off.
    std::vector<uint8_t> bypass_;
};
