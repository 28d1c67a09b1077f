// Crash handler: SIGSEGV, SIGBUS and SIGABRT print the signal's name and a
// backtrace on standard error and end the process with status 1.
#pragma once

void install_crash_handlers(void);
void crash_signal_handler(int sig);
// Writes the current call stack to standard error.
void dump_backtrace(void);
