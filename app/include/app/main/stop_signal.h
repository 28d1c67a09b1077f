// SIGINT, SIGTERM and SIGHUP (Ctrl-C on the console, a service manager's
// stop, the terminal closed) end the program as the exit event does: the
// main loop returns and the shutdown runs, which stores a pending change
// of the settings and removes the pipes, the lock and the console's changed
// mode. A second signal while the first waits ends the program at once,
// with the console put back. A signal the program was started with ignored
// (SIGHUP under nohup, SIGINT for a background job of a script) stays
// ignored.
#pragma once

void stop_signal_install(void);
// What the signals did before the install again; a pending request is
// forgotten.
void stop_signal_uninstall(void);
// The signal that asked the program to end, or 0.
int stop_signal_pending(void);
