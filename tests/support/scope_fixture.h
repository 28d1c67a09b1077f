// The software scopes on their own: UYVY frames built by the test, plane
// buffers of exactly the scope's size with guard bytes around them, and the
// application directory as the working directory, so that the scopes find
// "../graphics" (generated into every simulator root, or written by the
// test in place of a generated one).
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/scopes/overlays.h"
#include "app/scopes/overlays_lumahistogram.h"
#include "app/scopes/overlays_waveform.h"
#include "app/scopes/overlays_ycbcrparade.h"
#include "app/scopes/overlays_ycbcrvectorscope.h"
#include "brenmar/base/platform.h"
#include "sim_fixture.h"

// One pixel as the scopes see it: its luma and the chroma of its word.
struct yuv {
    int y, u, v;
};

// A w x h UYVY frame; each word takes U and V from its even pixel.
inline std::vector<uint8_t> uyvy_frame(int w, int h, const std::function<yuv(int x, int y)> &pixel)
{
    std::vector<uint8_t> f(static_cast<size_t>(w) * h * 2);
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; x += 2) {
            yuv a = pixel(x, r), b = pixel(x + 1, r);
            uint8_t *word = &f[(static_cast<size_t>(r) * w + x) * 2];
            word[0] = static_cast<uint8_t>(a.u);
            word[1] = static_cast<uint8_t>(a.y);
            word[2] = static_cast<uint8_t>(a.v);
            word[3] = static_cast<uint8_t>(b.y);
        }
    return f;
}

inline std::vector<uint8_t> flat_frame(int w, int h, int y, int u = 128, int v = 128)
{
    return uyvy_frame(w, h, [=](int, int) { return yuv{y, u, v}; });
}

// A plane of w x h UYVY pixels between two guards; everything starts as
// `fill` (a UYVY word).
class plane_buffer
{
public:
    static constexpr size_t kGuard = 64;
    static constexpr uint8_t kGuardByte = 0xa5;

    plane_buffer(int w, int h, uint32_t fill = 0x00800080u)
        : w_(w), h_(h), bytes_(kGuard + static_cast<size_t>(w) * h * 2 + kGuard, kGuardByte)
    {
        for (size_t i = 0; i < static_cast<size_t>(w) * h / 2; ++i)
            std::memcpy(data() + 4 * i, &fill, 4);
    }
    uint8_t *data() { return bytes_.data() + kGuard; }
    int w() const { return w_; }
    int h() const { return h_; }
    // Luma and chroma byte of pixel (x, y); the chroma is U for even x, V
    // for odd.
    int y(int x, int row) const { return unit(x, row)[1]; }
    int chroma(int x, int row) const { return unit(x, row)[0]; }
    // The UYVY word holding pixel (x, y), as (U, Y0, V, Y1) in one value.
    uint32_t word(int x, int row) const
    {
        uint32_t w;
        std::memcpy(&w, unit(x & ~1, row), 4);
        return w;
    }
    bool guards_intact() const
    {
        for (size_t i = 0; i < kGuard; ++i)
            if (bytes_[i] != kGuardByte || bytes_[bytes_.size() - 1 - i] != kGuardByte)
                return false;
        return true;
    }

private:
    const uint8_t *unit(int x, int row) const
    {
        return bytes_.data() + kGuard + (static_cast<size_t>(row) * w_ + x) * 2;
    }
    int w_, h_;
    std::vector<uint8_t> bytes_;
};

constexpr uint32_t uyvy_word(int u, int y0, int v, int y1)
{
    return static_cast<uint32_t>(u) | static_cast<uint32_t>(y0) << 8 | static_cast<uint32_t>(v) << 16 |
           static_cast<uint32_t>(y1) << 24;
}

// Two black pixels: what a scope's plane shows where nothing is traced.
constexpr uint32_t kUyvyBlack = uyvy_word(128, 16, 128, 16);

// What a scope's `dimensions` gives for its configured size.
struct scope_dims {
    int w = 0, h = 0, zoom = 0, expand = 0;
    bool operator==(const scope_dims &) const = default;
};
inline scope_dims dimensions_of(const overlay_scope_t &scope)
{
    rect_size_t d{0, 0};
    scope_dims out;
    scope.dimensions(&d, &out.zoom, &out.expand);
    out.w = d.w;
    out.h = d.h;
    return out;
}
inline std::ostream &operator<<(std::ostream &o, const scope_dims &d)
{
    return o << d.w << "x" << d.h << " zoom " << d.zoom << " expand " << d.expand;
}

class scope_test : public sim_test
{
protected:
    explicit scope_test(sim_clock::mode clock = sim_clock::mode::auto_advance) : sim_test(clock)
    {
        plat_chdir("/kt9/app");
    }

    // A background file of w x h pixels in place of the generated one.
    void write_background(const std::string &name, int w, int h, const std::function<yuv(int x, int y)> &pixel)
    {
        std::vector<uint8_t> f = uyvy_frame(w, h, pixel);
        write_unit_file("/kt9/graphics/" + name, std::string(f.begin(), f.end()));
    }
    void remove_background(const std::string &name) { plat_unlink(("/kt9/graphics/" + name).c_str()); }

    // Configures `scope` and draws `frame` into a plane of the size it asks
    // for; the plane starts as the framebuffer's black (Y 0).
    plane_buffer draw(const overlay_scope_t &scope, int size, rect_size_t video, const std::vector<uint8_t> &frame,
                      int markings = 0, int param = 0, int hflip = 0, int vflip = 0, int intensity = 100)
    {
        EXPECT_EQ(scope.configure(size, video, markings, param, hflip, vflip, intensity), 0);
        return draw_configured(scope, frame);
    }
    plane_buffer draw_configured(const overlay_scope_t &scope, const std::vector<uint8_t> &frame)
    {
        const scope_dims d = dimensions_of(scope);
        plane_buffer plane(d.w, d.h);
        scope.compute(frame.data(), plane.data());
        EXPECT_TRUE(plane.guards_intact());
        return plane;
    }
};

// The four software scopes set up for each test.
class all_scopes_test : public scope_test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(waveform_init(), 0);
        ASSERT_EQ(lumahistogram_init(), 0);
        ASSERT_EQ(ycbcrparade_init(), 0);
        ASSERT_EQ(ycbcrvectorscope_init(), 0);
    }
    void TearDown() override
    {
        waveform_uninit();
        lumahistogram_uninit();
        ycbcrparade_uninit();
        ycbcrvectorscope_uninit();
    }
};
