/*
 * Table-driven test of slow_frames::pass: each case feeds loop times in microseconds with a
 * millisecond clock, one per pass, and compares every captured log line. A frame over 25000 us is
 * slow. The first of a burst is logged at once; later ones are summed into one line per 10 s
 * period; a period without them ends the burst.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "app/video/slow_frames.h"
#include "sim_fixture.h"

namespace
{

struct slow_pass {
    unsigned loop_us;
    uint32_t now_ms;
};

// In AFloodIsToldOnceThenCountedPerPeriod the summary comes at 11000, 10 s after the first slow
// frame at 1000, not at 10999. In TheCountIsToldWhenTheClockWraps, 0xFFFFF000 to 0x2000 spans
// 0x3000 ms, 12288 ms, reported as 12 s.
struct slow_case {
    const char *name;
    std::vector<slow_pass> passes;
    std::vector<std::string> logged;
};

// A frame is slow above 25 ms; after the first of a burst the rest are
// told as one line per 10 s, and a quiet period ends the burst.
const slow_case kSlowCases[] = {
    {"OnTimeFramesLogNothing", {{16667, 0}, {25000, 20}, {24999, 40}}, {}},
    {"OneSlowFrameIsToldAtOnce", {{16667, 0}, {25001, 20}, {16667, 40}}, {"video: slow frame: 25001us\n"}},
    {"AFloodIsToldOnceThenCountedPerPeriod",
     {{30000, 1000}, {40000, 2000}, {31000, 5000}, {26000, 10999}, {16667, 11000}, {35000, 12000}, {16667, 21000}},
     {"video: slow frame: 30000us\n", "video: 3 more slow frames in 10 s, the longest 40000us\n",
      "video: 1 more slow frames in 10 s, the longest 35000us\n"}},
    {"AQuietPeriodEndsTheBurst",
     {{30000, 0}, {16667, 10000}, {16667, 15000}, {27000, 15100}},
     {"video: slow frame: 30000us\n", "video: slow frame: 27000us\n"}},
    {"TheCountIsToldWhenTheClockWraps",
     {{30000, 0xFFFFF000u}, {33000, 0xFFFFF100u}, {16667, 0x00002000u}},
     {"video: slow frame: 30000us\n", "video: 1 more slow frames in 12 s, the longest 33000us\n"}},
};

class slow_frames_test : public ::testing::TestWithParam<slow_case>
{
};

TEST_P(slow_frames_test, LogsWhatTheUserNeeds)
{
    log_capture log;
    slow_frames slow;
    for (const slow_pass &p : GetParam().passes)
        slow.pass(p.loop_us, p.now_ms);
    EXPECT_EQ(log.lines(), GetParam().logged);
}

// Names each instance after its case, so failures show which case broke.
INSTANTIATE_TEST_SUITE_P(cases, slow_frames_test, ::testing::ValuesIn(kSlowCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
