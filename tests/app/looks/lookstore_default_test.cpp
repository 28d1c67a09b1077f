// The factory log-correction store and its six LUT files, as the unit's
// flash file system is installed with them.
#include "app/looks/lookstore_default.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/looks/lut.h"
#include "app/looks/lut_reader.h"
#include "look_files.h"
#include "sim_fixture.h"

namespace
{

class default_store_test : public sim_test
{
protected:
    // The store is built from the log-correction definition and released through its own free
    // function.
    default_store_test() : store_(default_lookstore_new(&default_lookstore_log_correction)) {}
    ~default_store_test() override { store_->free(store_); }
    lookstore_t *store_;
};

TEST_F(default_store_test, ListsTheSixFactoryLutsAndNothingBelowThem)
{
    EXPECT_STREQ(store_->uid, "default_log_correction");
    EXPECT_STREQ(store_->name, "Log Correction");
    EXPECT_STREQ(store_->short_name, "Log Correction");
    // All write operations are null, so the store is read-only.
    EXPECT_EQ(store_->save_look, nullptr);
    EXPECT_EQ(store_->save_look_as_lut, nullptr);
    EXPECT_EQ(store_->create_container, nullptr);
    EXPECT_EQ(store_->delete_node, nullptr);
    EXPECT_EQ(store_->save_from_fs_path, nullptr);

    std::vector<listed_node> expected = {
        {1, LOOK_TYPE_LUT, "Cinestyle.lut", "Cinestyle", "Cinestyle"},
        {1, LOOK_TYPE_LUT, "C-Log.lut", "C-Log", "C-Log"},
        {1, LOOK_TYPE_LUT, "LogC.lut", "Log C", "Log C"},
        {1, LOOK_TYPE_LUT, "RedGamma3.lut", "Red Gamma 3", "Red Gamma 3"},
        {1, LOOK_TYPE_LUT, "S-Log1.lut", "S-Log 1", "S-Log 1"},
        {1, LOOK_TYPE_LUT, "S-Log2.lut", "S-Log 2", "S-Log 2"},
    };
    // Only the root lists, giving six LUT items in this order with their display labels. A listed
    // item, a path under an item, a missing name or the collection's name all list nothing.
    EXPECT_EQ(take_nodes(store_->get_nodes(store_, "")), expected);
    for (const char *p : {"S-Log2.lut", "LogC.lut/x", "missing", "log_correction"}) {
        SCOPED_TRACE(p);
        EXPECT_TRUE(take_nodes(store_->get_nodes(store_, p)).empty());
    }
}

TEST_F(default_store_test, ResolvesOnlyItsOwnItems)
{
    char buf[4096];
    // A listed item resolves to its file in the flash's default log_correction folder.
    ASSERT_EQ(store_->get_fs_path(store_, "S-Log2.lut", buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "/media/flash/looks/default/log_correction/S-Log2.lut");
    // Lookup is exact and case-sensitive. Traversal, unlisted names, paths under an item and a
    // different case are all refused.
    for (const char *p : {"../../kt9.cnf", "Other.lut", "S-Log2.lut/x", "s-log2.lut"}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(store_->get_fs_path(store_, p, buf, sizeof(buf)), -1);
    }
    // With a 20-byte buffer the path does not fit, and -1 is returned rather than a shortened
    // path.
    EXPECT_EQ(store_->get_fs_path(store_, "S-Log2.lut", buf, 20), -1) << "a cut path names another file";
}

// The published decodings, from the signal in the LUT's scale (0..1 for the
// 10-bit codes 64..940) to scene reflectance, and the BT.709 encoding of
// the display picture.
double code(double v) { return 64 + 876 * v; }
double slog1(double v) { return 0.9 * (std::pow(10, (v - 0.616596 - 0.03) / 0.432699) - 0.037584); }
double slog2(double v)
{
    // Below the break point the decoding is linear. Above it, the same log form as slog1 is used,
    // scaled by 219/155.
    if (v < 0.030001222851889303)
        return 0.9 * (v - 0.030001222851889303) / 3.53881278538813;
    return 0.9 * 219 * (std::pow(10, (v - 0.616596 - 0.03) / 0.432699) - 0.037584) / 155;
}
double clog(double v)
{
    if (v < 0.0730597)
        return -0.9 * (std::pow(10, (0.0730597 - v) / 0.529136) - 1) / 10.1596;
    return 0.9 * (std::pow(10, (v - 0.0730597) / 0.529136) - 1) / 10.1596;
}
double logc(double v)
{
    // Unlike the other decodings, this one works on the code over the full 10-bit range rather
    // than on the 64..940 signal.
    double t = code(v) / 1023;
    if (t <= 5.367655 * 0.010591 + 0.092809)
        return (t - 0.092809) / 5.367655;
    return (std::pow(10, (t - 0.385537) / 0.247190) - 0.052272) / 5.555556;
}
double cineon(double v)
{
    double black = std::pow(10, (95 - 685) * 0.002 / 0.6);
    // Normalised so code 95 decodes to 0 and code 685 to 1, as
    // DecodingsMeetTheMakersPublishedGreyPoints checks.
    return (std::pow(10, (code(v) - 685) * 0.002 / 0.6) - black) / (1 - black);
}
double rec709(double l)
{
    // Negative reflectances from the decodings encode as 0, and values above 1 as 1.
    l = std::clamp(l, 0.0, 1.0);
    return l < 0.018 ? 4.5 * l : 1.099 * std::pow(l, 0.45) - 0.099;
}
// The signal value of a 10-bit code.
double signal(double code10) { return (code10 - 64) / 876; }

// These checks pin the reference functions to the grey and white points before the LUT test uses
// them as expected values.
TEST(factory_curves_test, DecodingsMeetTheMakersPublishedGreyPoints)
{
    // 18% grey sits at these codes in the makers' documents; their white
    // points as given there.
    EXPECT_NEAR(slog1(signal(394)), 0.18, 0.002);
    EXPECT_NEAR(slog2(signal(347)), 0.18, 0.002);
    EXPECT_NEAR(clog(signal(351)), 0.18, 0.002);
    EXPECT_NEAR(logc(signal(1023 * 0.391007)), 0.18, 0.0005) << "Log C at EI 800: 0.18 encodes as 0.391007";
    EXPECT_NEAR(cineon(signal(685)), 1.0, 1e-9);
    EXPECT_NEAR(cineon(signal(95)), 0.0, 1e-9);
    EXPECT_NEAR(rec709(0.18), 0.409, 0.001);
}

class factory_lut_test : public sim_test
{
protected:
    // Each LUT entry's red, green and blue as values of 0..1.
    static double at(const lut_t *lut, int r, int g, int b, int c)
    {
        int n = lut->size;
        // Red is the outermost index and blue the innermost, with three samples per entry. For n =
        // 17 at (1,0,0) channel 2, the index is ((17)·17)·3 + 2 = 869.
        return lut->samples[((r * n + g) * n + b) * 3 + c] / 1073741824.0;
    }
};

TEST_F(factory_lut_test, EveryFactoryLutLoadsRisesAndFollowsItsPublishedCurve)
{
    struct {
        const char *file;
        std::function<double(double)> reflectance;
    } luts[] = {
        {"Cinestyle.lut", cineon}, {"C-Log.lut", clog},   {"LogC.lut", logc},
        {"RedGamma3.lut", cineon}, {"S-Log1.lut", slog1}, {"S-Log2.lut", slog2},
    };
    for (auto &l : luts) {
        SCOPED_TRACE(l.file);
        lut_t *lut = lut_new();
        // lut_load_file returns 1 on success. Each factory LUT must be a plain 17-point cube with
        // no axis positions.
        ASSERT_EQ(lut_load_file((std::string("/media/flash/looks/default/log_correction/") + l.file).c_str(), lut), 1);
        ASSERT_EQ(lut->size, 17);
        EXPECT_EQ(lut->bits, 0);
        EXPECT_EQ(lut->axis_positions, nullptr);
        const int n = lut->size;
        for (int i = 0; i < n; ++i) {
            // Each channel follows its own input only (blue is c0, red c2).
            EXPECT_EQ(at(lut, i, 3, 11, 2), at(lut, i, 0, 0, 2));
            EXPECT_EQ(at(lut, 5, i, 9, 1), at(lut, 0, i, 0, 1));
            EXPECT_EQ(at(lut, 2, 7, i, 0), at(lut, 0, 0, i, 0));
            // On the grey diagonal, blue and red agree, so every channel carries the same curve.
            EXPECT_EQ(at(lut, i, i, i, 0), at(lut, i, i, i, 2));
            if (i > 0) {
                // The red curve never falls from one node to the next.
                EXPECT_GE(at(lut, i, 0, 0, 2), at(lut, i - 1, 0, 0, 2)) << "node " << i;
            }
        }
        EXPECT_LT(at(lut, 0, 0, 0, 2), 0.05) << "black stays near black";
        EXPECT_GT(at(lut, n - 1, 0, 0, 2), 0.7) << "the top of the signal is bright";
        for (int i : {0, 2, 5, 8, 11, 16}) {
            // Node i samples signal i/16. For example, node 8 is 0.5, which must encode to rec709
            // of the decoded reflectance within 2e-6.
            double v = static_cast<double>(i) / (n - 1);
            EXPECT_NEAR(at(lut, i, 0, 0, 2), rec709(l.reflectance(v)), 2e-6) << "node " << i;
        }
        lut_unref(lut);
    }
}

} // namespace
