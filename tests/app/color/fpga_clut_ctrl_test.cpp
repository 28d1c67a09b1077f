// The colour-LUT controller against the simulated FPGA: what reaches the
// FPGA's LUT, matrix and mask ports after each kind of request. Every test
// waits for the controller to be idle, never for time.
#include "app/color/fpga_clut_ctrl.h"

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "brenmar/devices/fpga.h"
#include "fpga_fixture.h"

namespace
{

constexpr int kMask = FPGA_CLUT_BYPASS_MASK_BYTES;

struct fields {
    unsigned f0, f1, f2;
    bool operator==(const fields &) const = default;
};

std::ostream &operator<<(std::ostream &os, const fields &f)
{
    return os << "(" << f.f0 << ", " << f.f1 << ", " << f.f2 << ")";
}

// The 12-bit fields of lattice point (i0, i1, i2) of a loaded 9-point LUT
// (little-endian bit stream, 36 bits per point, component 0 first).
fields point(const std::vector<uint8_t> &lut, int i0, int i1, int i2)
{
    const size_t p = static_cast<size_t>(i0 + 9 * i1 + 81 * i2);
    unsigned f[3];
    for (size_t c = 0; c < 3; ++c) {
        const size_t bit = p * 36 + c * 12;
        unsigned v = lut[bit / 8] | (bit / 8 + 1 < lut.size() ? lut[bit / 8 + 1] << 8 : 0);
        f[c] = (v >> (bit % 8)) & 0xfff;
    }
    return {f[0], f[1], f[2]};
}

// The field of a value in 8-bit code values: 1/8 code plus a bias of 4.
unsigned field(double value) { return static_cast<unsigned>(value * 8 + 4); }

// Every lattice point of `lut` is `expected` of its three lattice values
// (0, 32 ... 256 per axis).
void expect_lattice(const std::vector<uint8_t> &lut, const std::function<fields(int, int, int)> &expected)
{
    ASSERT_EQ(lut.size(), 3281u);
    for (int i2 = 0; i2 < 9; ++i2)
        for (int i1 = 0; i1 < 9; ++i1)
            for (int i0 = 0; i0 < 9; ++i0)
                ASSERT_EQ(point(lut, i0, i1, i2), expected(32 * i0, 32 * i1, 32 * i2))
                    << "point " << i0 << "," << i1 << "," << i2;
}

// The all-zero matrix as packed: an offset of 0 is 2 sixteenths with the
// half-code bias of the FPGA's offset stage.
const std::vector<int16_t> kBlackMatrix = {0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 2};

fields identity(int v0, int v1, int v2) { return {field(v0), field(v1), field(v2)}; }

// A look of one grade node with every parameter 0: grey stays, the top of
// the lattice (256.0) becomes 255.0.
look_t *neutral_grade_look()
{
    look_t *look = look_new();
    look_node_t *node = look_node_new(LOOK_NODE_GRADE);
    node->payload = look_gradenode_new();
    node->enabled = 1;
    linked_list_append(look->nodes, node);
    return look;
}

std::vector<uint8_t> mask_of(uint8_t fill)
{
    std::vector<uint8_t> m(kMask, fill);
    m[0] = static_cast<uint8_t>(fill ^ 0x80);
    return m;
}

class fpga_clut_ctrl_test : public fpga_sim_test
{
protected:
    void SetUp() override
    {
        fpga_sim_test::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(fpga_clut_ctrl_init(), 0);
        ASSERT_EQ(fpga_clut_ctrl_wait_idle(), 0);
        bus_->clear_log();
    }
    void TearDown() override
    {
        fpga_clut_ctrl_uninit();
        fpga_sim_test::TearDown();
    }

    void idle() { ASSERT_EQ(fpga_clut_ctrl_wait_idle(), 0); }

    // The LUT selectors written to 0x70 since the last clear, in order.
    std::vector<int> luts_sent() const
    {
        std::vector<int> sels;
        for (const auto &r : bus_->log())
            if (r.addr == 0x50 && !r.is_read() && r.data.size() == 2 && r.data[0] == 0x70)
                sels.push_back(r.data[1]);
        return sels;
    }
    // Writes to the bypass mask port since the last clear.
    int mask_writes() const
    {
        int n = 0;
        for (const auto &r : bus_->log())
            if (r.addr == 0x50 && !r.is_read() && !r.data.empty() && r.data[0] == 0xd8)
                ++n;
        return n;
    }
    std::vector<int16_t> matrix_words() const
    {
        std::vector<uint8_t> bytes = fpga_->matrix(0);
        std::vector<int16_t> words;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            words.push_back(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8));
        return words;
    }
};

TEST_F(fpga_clut_ctrl_test, InitLoadsIdentityScreenLutsAndNothingElse)
{
    for (int sel : {0, 1}) {
        SCOPED_TRACE(sel);
        std::vector<uint8_t> lut = fpga_->lut(sel);
        expect_lattice(lut, identity);
        const uint8_t head[] = {0x04, 0x40, 0x00, 0x04, 0x40, 0x10, 0x04, 0x40, 0x00};
        EXPECT_EQ(0, memcmp(head, lut.data(), sizeof(head)));
    }
    EXPECT_TRUE(fpga_->lut(2).empty());
    EXPECT_TRUE(fpga_->matrix(0).empty());

    // Running already: refused, the running controller untouched.
    EXPECT_EQ(fpga_clut_ctrl_init(), -1);
    EXPECT_TRUE(log_.has("fpga-clut-ctrl: already initialized\n"));
    fpga_clut_set_display_brightness(0);
    idle();
    EXPECT_EQ(point(fpga_->lut(0), 8, 8, 8), (fields{field(128), field(128), field(128)}));
}

TEST_F(fpga_clut_ctrl_test, DisplayBrightnessLiftsOrDarkensBothScreenLuts)
{
    struct {
        int value;
        std::function<double(int)> map;
    } cases[] = {
        {50, [](int v) { return v; }},
        {100, [](int v) { return 128 + v / 2.0; }}, // blacks lifted to 128.0, white stays
        {0, [](int v) { return v / 2.0; }},         // halved
        // Out of range values clamp; 150 and above once divided by zero.
        {150, [](int v) { return 128 + v / 2.0; }},
        {INT_MAX, [](int v) { return 128 + v / 2.0; }},
        {-1, [](int v) { return v / 2.0; }},
        {INT_MIN, [](int v) { return v / 2.0; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        bus_->clear_log();
        fpga_clut_set_display_brightness(c.value);
        idle();
        EXPECT_EQ(luts_sent(), (std::vector<int>{0, 1}));
        for (int sel : {0, 1})
            expect_lattice(fpga_->lut(sel), [&](int v0, int v1, int v2) {
                return fields{field(c.map(v0)), field(c.map(v1)), field(c.map(v2))};
            });
    }
}

TEST_F(fpga_clut_ctrl_test, GainsScaleTheirComponentAndBlueOnlyZeroesTheOthers)
{
    fpga_clut_set_rgb_gains(0, 0, 128); // blue only
    idle();
    expect_lattice(fpga_->lut(0), [](int v0, int, int) { return fields{field(v0), 4, 4}; });
    expect_lattice(fpga_->lut(1), [](int v0, int, int) { return fields{field(v0), 4, 4}; });

    // Clamped to 0..255: red nearly doubled (255/128) up to the top of the
    // correction table, green off, blue as is.
    fpga_clut_set_rgb_gains(INT_MAX, INT_MIN, 128);
    idle();
    std::vector<uint8_t> lut = fpga_->lut(0);
    EXPECT_EQ(point(lut, 4, 4, 2), (fields{field(128), 4, field(127.5)}));
    EXPECT_EQ(point(lut, 8, 8, 8), (fields{field(256), 4, field(256)}));
}

TEST_F(fpga_clut_ctrl_test, OutputLutFollowsTheScreenLookWhileLinked)
{
    look_t *grade = neutral_grade_look();
    fpga_clut_set_rgb_gains(0, 0, 128);
    idle();

    // The source alone rebuilds only the output LUT: no screen look yet.
    bus_->clear_log();
    fpga_clut_set_output_source(FPGA_CLUT_OUTPUT_SCREEN_LOOK);
    idle();
    EXPECT_EQ(luts_sent(), (std::vector<int>{2}));
    expect_lattice(fpga_->lut(2), identity);

    // A screen look now goes to the output too, without gains or correction.
    bus_->clear_log();
    fpga_clut_set_look(FPGA_LUT_SCREEN_PRIMARY, grade);
    idle();
    EXPECT_EQ(luts_sent(), (std::vector<int>{0, 2}));
    EXPECT_EQ(point(fpga_->lut(2), 8, 8, 8), (fields{field(255), field(255), field(255)}));
    EXPECT_EQ(point(fpga_->lut(2), 4, 4, 4), (fields{field(128), field(128), field(128)}));
    EXPECT_EQ(point(fpga_->lut(0), 8, 8, 8), (fields{field(255), 4, 4}));
    EXPECT_EQ(point(fpga_->lut(1), 8, 8, 8), (fields{field(256), 4, 4})); // secondary untouched

    // Unlinked: the output LUT comes from the output look, none here.
    bus_->clear_log();
    fpga_clut_set_output_source(FPGA_CLUT_OUTPUT_OUTPUT_LOOK);
    idle();
    EXPECT_EQ(luts_sent(), (std::vector<int>{2}));
    expect_lattice(fpga_->lut(2), identity);
    fpga_clut_set_look(FPGA_LUT_OUTPUT_PRIMARY, grade);
    idle();
    EXPECT_EQ(point(fpga_->lut(2), 8, 8, 8), (fields{field(255), field(255), field(255)}));

    // The controller keeps copies: the caller's look may go. NULL is no look.
    look_destroy(grade);
    bus_->clear_log();
    fpga_clut_set_look(FPGA_LUT_SCREEN_PRIMARY, nullptr);
    fpga_clut_set_look(FPGA_LUT_OUTPUT_SECONDARY, nullptr); // not a LUT this controller builds
    idle();
    EXPECT_EQ(luts_sent(), (std::vector<int>{0}));
    EXPECT_EQ(point(fpga_->lut(0), 8, 8, 8), (fields{field(256), 4, 4}));
}

// A shared look is held, not copied: one share for each LUT it serves and
// none kept by the passes that built them, each given back when its LUT
// gets another look or the controller ends.
TEST_F(fpga_clut_ctrl_test, ASharedLookIsHeldUntilReplaced)
{
    shared_look grade = look_share(neutral_grade_look());
    fpga_clut_share_look(FPGA_LUT_SCREEN_PRIMARY, grade);
    fpga_clut_share_look(FPGA_LUT_OUTPUT_PRIMARY, grade);
    idle();
    EXPECT_EQ(grade.use_count(), 3);
    EXPECT_EQ(point(fpga_->lut(0), 8, 8, 8), (fields{field(255), field(255), field(255)}));
    EXPECT_EQ(point(fpga_->lut(2), 8, 8, 8), (fields{field(255), field(255), field(255)}));

    fpga_clut_share_look(FPGA_LUT_SCREEN_PRIMARY, nullptr);
    idle();
    EXPECT_EQ(grade.use_count(), 2);
    EXPECT_EQ(point(fpga_->lut(0), 8, 8, 8), (fields{field(256), field(256), field(256)}));
    fpga_clut_ctrl_uninit();
    EXPECT_EQ(grade.use_count(), 1);
}

TEST_F(fpga_clut_ctrl_test, CorrectionTypeSelectsThePanelTable)
{
    fpga_clut_screen_set_correction_type(FPGA_CLUT_CORRECTION_REC709_SB);
    idle();
    // The white corner of table 1.
    EXPECT_EQ(point(fpga_->lut(0), 8, 8, 8), (fields{1512, 1710, 2050}));
    EXPECT_EQ(point(fpga_->lut(1), 0, 0, 0), (fields{4, 4, 4}));

    // Out of range: told, and both LUTs rebuilt with the table the panel
    // had.
    fpga_clut_screen_set_correction_type(FPGA_CLUT_CORRECTION_DCI_P3);
    idle();
    const auto dci_p3 = fpga_->lut(0);
    ASSERT_NE(point(dci_p3, 8, 8, 8), identity(256, 256, 256)) << "not the identity";
    for (int type : {7, -1, INT_MAX}) {
        SCOPED_TRACE(type);
        log_.clear();
        bus_->clear_log();
        fpga_clut_screen_set_correction_type(type);
        idle();
        EXPECT_TRUE(log_.has("fpga-clut-ctrl: unsupported correction type\n"));
        EXPECT_EQ(luts_sent(), (std::vector<int>{0, 1}));
        EXPECT_EQ(fpga_->lut(0), dci_p3);
    }
}

TEST_F(fpga_clut_ctrl_test, PictureAdjustmentsBuildTheScreenMatrix)
{
    // Every adjustment at its initial value: the plain BT.709 conversion.
    fpga_clut_set_brightness(50);
    idle();
    EXPECT_TRUE(luts_sent().empty());
    std::vector<int16_t> words = matrix_words();
    ASSERT_EQ(words.size(), 12u);
    EXPECT_EQ(words[0], 2385);                          // luma gain 1.16438
    EXPECT_EQ(static_cast<uint16_t>(words[3]), 0xF088); // red offset -247.601
    const std::vector<int16_t> bt709 = words;

    struct {
        const char *what;
        std::function<void()> set;
        std::function<void()> same_as;
    } clamps[] = {
        {"contrast above 100", [] { fpga_clut_set_contrast(INT_MAX); }, [] { fpga_clut_set_contrast(100); }},
        {"saturation below 0", [] { fpga_clut_set_saturation(-40); }, [] { fpga_clut_set_saturation(0); }},
        {"brightness above 100", [] { fpga_clut_set_brightness(1000); }, [] { fpga_clut_set_brightness(100); }},
        {"hue below 0", [] { fpga_clut_set_hue(INT_MIN); }, [] { fpga_clut_set_hue(0); }},
    };
    for (const auto &c : clamps) {
        SCOPED_TRACE(c.what);
        c.set();
        idle();
        std::vector<uint8_t> clamped = fpga_->matrix(0);
        c.same_as();
        idle();
        EXPECT_EQ(clamped, fpga_->matrix(0));
        EXPECT_NE(matrix_words(), bt709);
        for (auto reset :
             {fpga_clut_set_contrast, fpga_clut_set_saturation, fpga_clut_set_brightness, fpga_clut_set_hue})
            reset(50);
        idle();
        EXPECT_EQ(matrix_words(), bt709);
    }

    // Contrast 0 makes every entry 0: black.
    fpga_clut_set_contrast(0);
    idle();
    EXPECT_EQ(matrix_words(), kBlackMatrix);
}

TEST_F(fpga_clut_ctrl_test, MasksTakeTurnsInTheTwoSlots)
{
    const std::vector<uint8_t> a = mask_of(0x11), b = mask_of(0x22);

    fpga_clut_set_lut_bypass(1, a.data(), kMask);
    idle();
    EXPECT_EQ(fpga_->bypass_mask(1), a);
    EXPECT_EQ(fpga_->reg(0xd9), 0x05); // enabled, using slot 1

    fpga_clut_set_lut_bypass(1, b.data(), kMask);
    idle();
    EXPECT_EQ(fpga_->bypass_mask(0), b);
    EXPECT_EQ(fpga_->bypass_mask(1), a);
    EXPECT_EQ(fpga_->reg(0xd9), 0x01); // slot 0

    // A again: already in slot 1, switched to without loading.
    bus_->clear_log();
    fpga_clut_set_lut_bypass(1, a.data(), kMask);
    idle();
    EXPECT_EQ(mask_writes(), 0);
    EXPECT_EQ(fpga_->reg(0xd9), 0x05);

    // Off keeps the slot; no mask or a length of 0 or less loads nothing.
    struct {
        int enable;
        const unsigned char *mask;
        int length;
        uint8_t control;
    } no_mask[] = {
        {0, nullptr, kMask, 0x04}, {1, b.data(), 0, 0x05}, {1, b.data(), -5, 0x05}, {0, b.data(), INT_MIN, 0x04}};
    for (const auto &c : no_mask) {
        SCOPED_TRACE(c.length);
        fpga_clut_set_lut_bypass(c.enable, c.mask, c.length);
        idle();
        EXPECT_EQ(mask_writes(), 0);
        EXPECT_EQ(fpga_->reg(0xd9), c.control);
    }

    // A longer buffer is cut to the mask's size.
    std::vector<uint8_t> longer = mask_of(0x33);
    longer.resize(2 * kMask, 0x44);
    fpga_clut_set_lut_bypass(1, longer.data(), static_cast<int>(longer.size()));
    idle();
    EXPECT_EQ(fpga_->bypass_mask(0), mask_of(0x33));

    // Uninit switches the bypass off.
    fpga_clut_ctrl_uninit();
    EXPECT_EQ(fpga_->reg(0xd9), 0x00);
    fpga_clut_ctrl_uninit(); // twice is harmless
}

TEST_F(fpga_clut_ctrl_test, FailedTransfersAreLoggedAndSentAgain)
{
    const std::vector<uint8_t> a = mask_of(0x11), b = mask_of(0x22), c = mask_of(0x33);
    fpga_->fail_stream_write(0xd8, 2); // the third of the mask's five writes
    fpga_clut_set_lut_bypass(1, a.data(), kMask);
    idle();
    EXPECT_EQ(log_.count("fpga-clut-ctrl: failed to load LUT bypass mask in fpga\n"), 1);
    // Loaded again in full into the slot it was meant for, then used (the
    // failed write never reached the bus).
    EXPECT_EQ(fpga_->bypass_mask(1), a);
    EXPECT_EQ(fpga_->reg(0xd9), 0x05);
    EXPECT_EQ(mask_writes(), 2 + 5);

    // Slot 0 holds B, slot 1 A (in use). Loading C into slot 0 fails half
    // way; before the retry B is asked for again: slot 0 no longer holds B,
    // so B is loaded rather than switched to.
    fpga_clut_set_lut_bypass(1, b.data(), kMask);
    idle();
    fpga_clut_set_lut_bypass(1, a.data(), kMask);
    idle();
    ASSERT_EQ(fpga_->reg(0xd9), 0x05);
    sim().clock().set_mode(sim_clock::mode::manual);
    fpga_->fail_stream_write(0xd8, 2);
    fpga_clut_set_lut_bypass(1, c.data(), kMask);
    run_clock_ms(0); // into the pause before the retry
    EXPECT_EQ(fpga_->bypass_mask(0).size(), 2048u);
    fpga_clut_set_lut_bypass(1, b.data(), kMask);
    run_clock_ms(100);
    idle();
    EXPECT_EQ(fpga_->bypass_mask(0), b);
    EXPECT_EQ(fpga_->reg(0xd9), 0x01);
    sim().clock().set_mode(sim_clock::mode::auto_advance);

    struct {
        uint8_t reg;
        std::function<void()> request;
        const char *message;
    } sends[] = {
        {0x71, [] { fpga_clut_set_display_brightness(0); },
         "fpga-clut-ctrl: failed to set screen primary LUT in fpga\n"},
        {0x6e, [] { fpga_clut_set_contrast(0); }, "fpga-clut-ctrl: failed to set matrix in fpga\n"},
    };
    for (const auto &s : sends) {
        SCOPED_TRACE(s.message);
        log_.clear();
        fpga_->fail_stream_write(s.reg, 0);
        s.request();
        idle();
        EXPECT_EQ(log_.count(s.message), 1);
    }
    expect_lattice(fpga_->lut(0), [](int v0, int v1, int v2) {
        return fields{field(v0 / 2.0), field(v1 / 2.0), field(v2 / 2.0)};
    });
    EXPECT_EQ(matrix_words(), kBlackMatrix);
}

TEST_F(fpga_clut_ctrl_test, ValuesSetBeforeInitAndAfterUninit)
{
    fpga_clut_set_rgb_gains(0, 0, 128);
    idle();
    fpga_clut_ctrl_uninit();
    EXPECT_EQ(fpga_clut_ctrl_wait_idle(), -1);

    // A new start begins from the initial values, then takes what was set
    // before it.
    fpga_clut_set_display_brightness(0);
    bus_->clear_log();
    ASSERT_EQ(fpga_clut_ctrl_init(), 0);
    idle();
    EXPECT_EQ(luts_sent(), (std::vector<int>{0, 1}));
    expect_lattice(fpga_->lut(0), [](int v0, int v1, int v2) {
        return fields{field(v0 / 2.0), field(v1 / 2.0), field(v2 / 2.0)};
    });
}

} // namespace
