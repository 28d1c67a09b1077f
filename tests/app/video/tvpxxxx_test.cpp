/*
 * Checks the register writes tvpxxxx_init makes on simulated chips at I2C addresses 0x5c, 0x2e and
 * 0x5d, with and without a TVP5150 patch file and with 0x2e absent.
 */
#include "app/video/tvpxxxx.h"
#include "sim/models/sim_tvp.h"
#include "sim_fixture.h"

namespace
{

using pairs = std::vector<std::pair<uint8_t, uint8_t>>;

class tvpxxxx_test : public sim_test
{
protected:
    std::shared_ptr<sim_tvp> chip(uint16_t addr) { return sim_tvp_get(sim(), addr); }

    // Builds the expected 0x5d writes: a head, then, when a patch is given, set-up writes, one
    // 0x7e write per patch byte and a restore, then a fixed tail. With 6051 bytes that is 2 + 4 +
    // 6051 + 5 + 6 = 6068 pairs, the count logged.
    static pairs tvp5150_expected(const std::string &patch)
    {
        pairs p = {{0x7f, 0x00}, {0x03, 0x69}};
        if (!patch.empty()) {
            p.insert(p.end(), {{0x21, 0x51}, {0x22, 0x50}, {0x23, 0xff}, {0x24, 0x04}});
            for (unsigned char b : patch)
                p.emplace_back(0x7e, b);
            p.insert(p.end(), {{0x7f, 0x00}, {0x21, 0x00}, {0x22, 0x00}, {0x23, 0xff}, {0x24, 0x04}});
        }
        p.insert(p.end(), {{0x03, 0xbf}, {0x04, 0xfc}, {0x07, 0x40}, {0x0d, 0x07}, {0x0f, 0x42}, {0x12, 0x04}});
        return p;
    }
};

TEST_F(tvpxxxx_test, SequencesArriveInOrderWithThePatch)
{
    // Bytes come from the index, so a dropped or reordered byte changes the sequence.
    std::string patch(6051, '\0');
    for (size_t i = 0; i < patch.size(); ++i)
        patch[i] = static_cast<char>((i * 31 + 7) & 0xff);
    write_unit_file(TVP5150_PATCH_PATH, patch);

    EXPECT_EQ(tvpxxxx_init(), 0);
    EXPECT_EQ(chip(0x5c)->writes(), (pairs{{0x17, 0x00}, {0x0d, 0x80}, {0x0f, 0x2e}}));
    EXPECT_EQ(
        chip(0x2e)->writes(),
        (pairs{{0x00, 0x00}, {0x01, 0xd4}, {0x02, 0xd4}, {0x03, 0xd4}, {0x01, 0xd4}, {0x02, 0xd4}, {0x03, 0xd4}}));
    EXPECT_EQ(chip(0x5d)->writes(), tvp5150_expected(patch));
    EXPECT_EQ(chip(0x5d)->patch(), std::vector<uint8_t>(patch.begin(), patch.end()));
    EXPECT_TRUE(log_.has("tvpxxxx: TVP5150: address 0x5d, sending 6068 value pairs\n"));
    EXPECT_TRUE(log_.has("tvpxxxx: TVP7353: address 0x2e, sending 7 value pairs\n"));
    // One write message per pair, each a register and one value.
    for (auto &line : sim_i2c_get_adapter(sim())->log_text(0x2e))
        EXPECT_EQ(line.size(), std::string("W 2e: 01 d4").size()) << line;
}

TEST_F(tvpxxxx_test, WithoutThePatchTheRestIsSent)
{
    EXPECT_EQ(tvpxxxx_init(), 0);
    EXPECT_EQ(chip(0x5d)->writes(), tvp5150_expected(""));
    EXPECT_TRUE(chip(0x5d)->patch().empty());
    EXPECT_TRUE(log_.has("tvpxxxx: TVP5150: no patch file " TVP5150_PATCH_PATH ", patch skipped\n"));
}

TEST_F(tvpxxxx_test, AMissingChipIsReportedAndTheOthersAreStillSent)
{
    // With 0x2e absent, init returns -1 but 0x5c and 0x5d still get their full sequences.
    sim_i2c_get_adapter(sim())->set_absent(0x2e, true);
    EXPECT_EQ(tvpxxxx_init(), -1);
    EXPECT_TRUE(chip(0x2e)->writes().empty());
    EXPECT_EQ(log_.count("tvpxxxx: TVP7353: send failed: sending byte d4 to reg 02\n"), 2);
    int failures = 0;
    for (auto &line : log_.lines())
        failures += line.rfind("tvpxxxx: TVP7353: send failed", 0) == 0;
    // All 7 pairs of the 0x2e sequence fail; the d4-to-02 pair occurs twice among them.
    EXPECT_EQ(failures, 7);
    EXPECT_EQ(chip(0x5c)->writes().size(), 3u);
    EXPECT_EQ(chip(0x5d)->writes(), tvp5150_expected(""));
}

} // namespace
