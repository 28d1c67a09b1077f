// Bucketed histograms of durations (microseconds) that the video transfer
// thread collects while frame debugging is on.
#pragma once

#include <cstdint>
#include <sys/time.h>

struct timing_hist_bucket {
    int value; // the bucket's key: the lowest value it holds
    int count; // 0 while unused
};

struct timing_hist {
    char *name;
    int bucket_width;
    timing_hist_bucket *buckets;
    int nbuckets;
    int min;
    int max;
    int count;
};

// A histogram of `count` buckets `width` wide; NULL when the width or the
// count is 0 or less. Freed with timing_hist_free.
timing_hist *timing_hist_new(const char *name, int width, int count);
// Counts `value` into its bucket: 0, or -1 when its bucket is new and none
// is free (it still counts toward minimum, maximum and count).
int timing_hist_add(timing_hist *h, int value);
void timing_hist_reset(timing_hist *h);
// One line on standard output: name, count, minimum, maximum, buckets.
void timing_hist_print(const timing_hist *h);
void timing_hist_free(timing_hist *h);

// b - a in microseconds, in 64 bits: on the unit `long` holds only 35
// minutes of them.
int64_t timeval_diff_us(const struct timeval *a, const struct timeval *b);
