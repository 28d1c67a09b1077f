// SIGINT and SIGTERM (Ctrl-C on the console, a service manager's stop)
// end the program as the exit event does: the main loop returns and the
// shutdown runs, which removes the pipes, the lock and the console's
// changed mode. A second signal while the first waits ends the program at
// once, with the console put back.
#pragma once

void stop_signal_install(void);
// The default actions again; a pending request is forgotten.
void stop_signal_uninstall(void);
// The signal that asked the program to end, or 0.
int stop_signal_pending(void);
