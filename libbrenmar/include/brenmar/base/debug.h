// Crash handler. A fault of the program (SIGSEGV, SIGBUS, SIGABRT, SIGFPE,
// SIGILL, SIGTRAP, SIGSYS) and SIGQUIT (Ctrl-\ on the console, asked of a
// program that no longer answers) print the signal's name and a backtrace
// on standard error, give the console its line editing back and end the
// process with status 1. Every other signal that ends a process (a hang-up,
// SIGINT or SIGTERM where the program does not ask for them, a broken pipe,
// a user or real-time signal) gives the console back and then ends it as
// it would have (the same status for the shell). A signal ignored when
// the program started (nohup, a background job of a script) stays ignored,
// but for the faults.
#pragma once

void install_crash_handlers(void);
void crash_signal_handler(int sig);
// Writes the current call stack to standard error.
void dump_backtrace(void);
// "SIGSEGV", "SIGHUP"... for the signals the programs handle, else "???".
// Safe in a signal handler.
const char *signal_name(int sig);
