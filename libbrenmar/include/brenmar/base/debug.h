// Crash handler: SIGSEGV, SIGBUS and SIGABRT print the signal's name and a
// backtrace on standard error and end the process with status 1.
#pragma once

void install_crash_handlers(void);
void crash_signal_handler(int sig);
// Writes the current call stack to standard error.
void dump_backtrace(void);
// Installs `handler` (or SIG_DFL) for each signal of `signals` (ended by
// 0), with `flags` (SA_RESETHAND, SA_RESTART) and no signal blocked.
void set_signal_handler(const int *signals, void (*handler)(int), int flags);
