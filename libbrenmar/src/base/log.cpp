/*
 * Formats each message once, drops it early unless its level bit is enabled, and then hands the
 * text to an observer callback, the console and the system log, each of which is optional. The
 * level mask, the two output switches and the observer are process-wide atomics, so any thread may
 * log while another changes the settings. log_reset restores the default levels and turns both
 * outputs off. log_printable escapes raw bytes so they can be shown.
 */
#include "brenmar/base/log.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <syslog.h>

#include "brenmar/base/platform.h"

namespace
{

constexpr unsigned kDefaultMask = LOG_info | LOG_warn | LOG_err | LOG_fatal;

// Written at start-up and read by every thread; atomics keep the reads
// defined without costing the masked fast path anything.
std::atomic<unsigned> log_level_mask{kDefaultMask};
std::atomic<int> using_console{0};
std::atomic<int> using_syslog{0};
std::atomic<log_observer_fn> observer{nullptr};
std::atomic<void *> observer_user{nullptr};
// Held while the observer is called and while it is replaced, so that once
// log_set_observer returns no thread is still inside the old observer,
// whose owner may be gone the next moment.
std::mutex observer_lock;

int syslog_priority(int level)
{
    switch (level) {
    case LOG_info: return LOG_INFO;
    case LOG_dbg: return LOG_DEBUG;
    case LOG_warn: return LOG_WARNING;
    case LOG_err: return LOG_ERR;
    case LOG_fatal: return LOG_EMERG;
    // A level outside the known ones is sent to the system log at notice priority.
    default: return LOG_NOTICE;
    }
}

} // namespace

void logmsg(int level, const char * /*file*/, const char * /*function*/, int /*line*/, const char *format, ...)
{
    // Levels are single bits, and a message passes only if its bit is in the mask. LOG_dbg is not
    // in the default mask, so debug messages are dropped until they are enabled.
    if ((static_cast<unsigned>(level) & log_level_mask.load(std::memory_order_relaxed)) == 0)
        return;

    char text[1024];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(text, 1023, format, ap);
    va_end(ap);
    if (n <= 0)
        return;
    // vsnprintf reports the full length even when it truncated the text. Capping the length means
    // a message longer than 1022 characters is sent cut at 1022.
    size_t len = static_cast<size_t>(n) < 1022 ? static_cast<size_t>(n) : 1022;
    text[len] = '\0';

    // Checked first without the lock, so logging with no observer never takes the mutex. It is
    // read again under the lock because it may have been replaced in the meantime.
    if (observer.load()) {
        std::lock_guard<std::mutex> g(observer_lock);
        if (log_observer_fn fn = observer.load())
            fn(observer_user.load(), level, text);
    }

    if (using_console.load(std::memory_order_relaxed)) {
        // Errors, fatal messages and unknown levels go to stderr.
        FILE *out = (level == LOG_info || level == LOG_dbg || level == LOG_warn) ? stdout : stderr;
        fwrite(text, 1, len, out);
    }
    if (using_syslog.load(std::memory_order_relaxed))
        plat_syslog(syslog_priority(level), text);
}

void log_level_enable(unsigned level_mask) { log_level_mask |= level_mask; }
void log_level_disable(unsigned level_mask) { log_level_mask &= ~level_mask; }
unsigned log_level_get_mask(void) { return log_level_mask.load(); }
void log_enable_console(int enable) { using_console = enable ? 1 : 0; }

void log_enable_syslog(const char *name, int enable)
{
    if (enable) {
        plat_openlog(name, LOG_PID, LOG_USER);
        using_syslog = 1;
    } else {
        using_syslog = 0;
        plat_closelog();
    }
}

void log_reset(void)
{
    log_level_mask = kDefaultMask;
    using_console = 0;
    // Clears the flag and learns whether it was set in one step, so the system log is closed only
    // if it was open.
    if (using_syslog.exchange(0))
        plat_closelog();
}

void log_set_observer(log_observer_fn fn, void *user)
{
    std::lock_guard<std::mutex> g(observer_lock);
    observer_user = user;
    observer = fn;
}

std::string log_printable(const char *text, size_t len)
{
    std::string out;
    out.reserve(len);
    for (size_t i = 0; i < len; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Bytes outside printable ASCII become \xNN, and so does the backslash itself so that
        // escapes stay unambiguous; for example, a newline turns into \x0a.
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[5];
            snprintf(hex, sizeof(hex), "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}
