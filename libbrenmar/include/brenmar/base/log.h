// Logging: one call for every message of the system, filtered by a
// process-wide level mask and written to the console, to syslog, to both or
// nowhere. Safe to call from any thread.
#pragma once

#ifdef __cplusplus
#include <cstdarg>
#else
#include <stdarg.h>
#endif

enum log_level {
    LOG_info = 1,
    LOG_dbg = 2,
    LOG_warn = 4,
    LOG_err = 8,
    LOG_fatal = 16,
};

// Written text is the formatted message alone, cut to 1022 characters.
void logmsg(int level, const char *file, const char *function, int line, const char *format, ...)
    __attribute__((format(printf, 5, 6)));

void log_level_enable(unsigned level_mask);
void log_level_disable(unsigned level_mask);
unsigned log_level_get_mask(void);
void log_enable_console(int enable);
// Non-zero opens syslog under `name`; zero closes it.
void log_enable_syslog(const char *name, int enable);

// Restores the start-up state: mask 29, console and syslog off.
void log_reset(void);

// Test and simulator hook: sees every message that passes the mask, with
// its level, whether or not an output is switched on. NULL removes it.
// Once it returns, no thread is still inside the observer it replaced.
typedef void (*log_observer_fn)(void *user, int level, const char *text);
void log_set_observer(log_observer_fn fn, void *user);

#ifdef __cplusplus
#include <cstddef>
#include <string>
// Outside text as a message may show it: bytes that are not printable ASCII
// (and the backslash) appear as \xNN, so that binary input can neither
// garble the console or syslog nor vanish from the line.
std::string log_printable(const char *text, size_t len);
inline std::string log_printable(const std::string &text) { return log_printable(text.data(), text.size()); }
#endif

#define LOGMSG(level, ...) logmsg((level), __FILE__, __func__, __LINE__, __VA_ARGS__)
