/*
 * Collects integer samples into fixed-width buckets, keeping a count, a minimum and a maximum, and
 * prints them all on one line. The struct and its bucket array come from calloc and are released
 * only by timing_hist_free. timeval_diff_us turns two timevals into the microsecond gaps such a
 * histogram is fed.
 */
#include "app/video/timing_hist.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

timing_hist *timing_hist_new(const char *name, int width, int count)
{
    if (width <= 0 || count <= 0)
        return nullptr;
    auto *h = static_cast<timing_hist *>(calloc(1, sizeof(timing_hist)));
    if (!h)
        return nullptr;
    h->name = strdup(name ? name : "");
    h->buckets = static_cast<timing_hist_bucket *>(calloc(static_cast<size_t>(count), sizeof(timing_hist_bucket)));
    // A half-built histogram is released through timing_hist_free, where free of a null name or
    // bucket array does nothing.
    if (!h->name || !h->buckets) {
        timing_hist_free(h);
        return nullptr;
    }
    h->bucket_width = width;
    h->nbuckets = count;
    return h;
}

int timing_hist_add(timing_hist *h, int value)
{
    if (!h)
        return -1;
    // The first sample after creation or a reset seeds both extremes, since count is zero then.
    if (h->count == 0) {
        h->min = h->max = value;
    } else {
        if (value < h->min)
            h->min = value;
        if (value > h->max)
            h->max = value;
    }
    ++h->count;
    // Values are rounded down to a multiple of the width: with width 50, the value 137 goes under
    // key 100.
    int key = value - value % h->bucket_width;
    for (int i = 0; i < h->nbuckets; ++i) {
        if (h->buckets[i].count > 0 && h->buckets[i].value == key) {
            ++h->buckets[i].count;
            return 0;
        }
    }
    // A new key takes the first empty slot. When every slot holds another key, the sample is
    // dropped with -1, though count, min and max already include it.
    for (int i = 0; i < h->nbuckets; ++i) {
        if (h->buckets[i].count == 0) {
            h->buckets[i] = {key, 1};
            return 0;
        }
    }
    return -1;
}

void timing_hist_reset(timing_hist *h)
{
    if (!h)
        return;
    memset(h->buckets, 0, static_cast<size_t>(h->nbuckets) * sizeof(timing_hist_bucket));
    h->count = 0;
}

void timing_hist_print(const timing_hist *h)
{
    if (!h)
        return;
    printf("%s count %d min %d max %d ---", h->name, h->count, h->min, h->max);
    for (int i = 0; i < h->nbuckets; ++i)
        if (h->buckets[i].count > 0)
            printf(" %d:%d", h->buckets[i].value, h->buckets[i].count);
    printf("\n");
}

void timing_hist_free(timing_hist *h)
{
    if (!h)
        return;
    free(h->name);
    free(h->buckets);
    free(h);
}

int64_t timeval_diff_us(const struct timeval *a, const struct timeval *b)
{
    return (static_cast<int64_t>(b->tv_sec) - a->tv_sec) * 1000000 + (static_cast<int64_t>(b->tv_usec) - a->tv_usec);
}
