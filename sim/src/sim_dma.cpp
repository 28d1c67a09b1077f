/*
 * Copies memory that another thread may be writing at the same time, with one process-wide mutex
 * for callers that serialise such copies. Under the thread sanitizer both copies skip race
 * checking and read byte by byte; otherwise they use memcpy and memcmp.
 */
#include "sim/sim_dma.h"

#include <cstring>

std::mutex &sim_dma_lock()
{
    // A function-local static is built once on first use, and that start-up is thread-safe.
    static std::mutex lock;
    return lock;
}

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KT9_SIM_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(KT9_SIM_TSAN)
// Volatile byte reads keep the compiler from turning the loop into a call
// to memcpy, which the race detector would check all the same.
__attribute__((no_sanitize("thread"))) void sim_dma_scanout(void *dst, const void *src, size_t n)
{
    auto *d = static_cast<unsigned char *>(dst);
    const volatile auto *s = static_cast<const volatile unsigned char *>(src);
    for (size_t i = 0; i < n; ++i)
        d[i] = s[i];
}

__attribute__((no_sanitize("thread"))) bool sim_dma_scanout_changed(void *copy, const void *src, size_t n)
{
    auto *d = static_cast<unsigned char *>(copy);
    const volatile auto *s = static_cast<const volatile unsigned char *>(src);
    bool changed = false;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = s[i];
        // Every byte is still copied after the first difference, so `copy` always ends equal to
        // `src`.
        changed |= d[i] != c;
        d[i] = c;
    }
    return changed;
}
#else
void sim_dma_scanout(void *dst, const void *src, size_t n) { std::memcpy(dst, src, n); }

bool sim_dma_scanout_changed(void *copy, const void *src, size_t n)
{
    // Equal buffers leave `copy` untouched and skip the copy.
    if (std::memcmp(copy, src, n) == 0)
        return false;
    std::memcpy(copy, src, n);
    return true;
}
#endif
