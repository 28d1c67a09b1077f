#include "app/video/slow_frames.h"

#include <algorithm>

#include "brenmar/base/log.h"

void slow_frames::pass(unsigned loop_us, uint32_t now_ms)
{
    // The count is told even when the burst has ended, so that a user who
    // saw one slow frame learns whether more followed.
    if (open_ && now_ms - since_ms_ >= kSlowFrameReportMs) {
        if (count_ > 0) {
            LOGMSG(LOG_warn, "video: %u more slow frames in %u s, the longest %uus\n", count_,
                   static_cast<unsigned>((now_ms - since_ms_) / 1000), longest_us_);
            since_ms_ = now_ms;
            count_ = 0;
            longest_us_ = 0;
        } else {
            open_ = false;
        }
    }
    if (loop_us <= kSlowFrameUs)
        return;
    if (!open_) {
        LOGMSG(LOG_warn, "video: slow frame: %uus\n", loop_us);
        open_ = true;
        since_ms_ = now_ms;
        return;
    }
    ++count_;
    longest_us_ = std::max(longest_us_, loop_us);
}
