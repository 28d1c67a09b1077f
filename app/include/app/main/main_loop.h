// The cooperative loop of the main thread; returns 0 when a reboot was
// requested or an exit event arrived.
#pragma once

int main_loop(void);
