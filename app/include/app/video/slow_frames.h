// The video transfer's warning about frames that took too long, told
// without flooding the log: under load every frame can be slow, and a
// line per frame buries everything else.
#pragma once

#include <cstdint>

// Loop times above this many microseconds are slow frames.
constexpr unsigned kSlowFrameUs = 25000;
// Slow frames after the first one of a burst are counted and told as one
// line at most this often.
constexpr uint32_t kSlowFrameReportMs = 10000;

class slow_frames
{
public:
    // One pass of the transfer loop that took `loop_us`, at `now_ms` of the
    // monotonic clock. The first slow frame of a burst logs
    // "video: slow frame: %uus"; those that follow within the report period
    // are counted, and logged as one line once the period is over.
    void pass(unsigned loop_us, uint32_t now_ms);

private:
    bool open_ = false;
    uint32_t since_ms_ = 0;
    unsigned count_ = 0;
    unsigned longest_us_ = 0;
};
