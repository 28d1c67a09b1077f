// The console's line editing. Console keys arrive one by one only with the
// terminal out of its canonical mode; the mode the program found is put
// back however the program ends (shutdown, a stop signal, a crash), since
// a shell left without line editing is unusable.
//
// The terminal belongs to whoever holds its foreground. A program started
// as a background job (`kt9-updater &` in an interactive shell) leaves it
// alone and reads no keys from it: either would make the kernel stop the
// program ("Stopped (tty output)", "(tty input)") until the user brings it
// to the foreground. Once it is there (`fg`), the program takes the
// terminal for its keys; and since a shell puts its own mode back when it
// stops a job (Ctrl-Z), the program takes it again whenever it finds it so
// while in the foreground. A program that ends in the background puts
// nothing back: the shell's mode is in force.
#pragma once

// Takes the terminal `fd` for console keys: saves its mode and clears
// ICANON (echo and the rest unchanged). 0 when done; 1 when the program
// runs in the background of that terminal, which is left as it is until
// console_mode_follow finds the program in its foreground; -1 when `fd` is
// not a terminal or its mode cannot be set (nothing to put back).
int console_mode_keys(int fd);
// Called before each read of console keys: takes the terminal as above
// when the program has come to its foreground and finds the canonical
// mode in force. false while the program runs in the background (a read
// would stop it), true otherwise (also without a terminal).
bool console_mode_follow(void);
// Puts the saved mode back, once, unless the program runs in the
// background; the terminal is not taken again afterwards. Nothing when
// none was changed. Safe in a signal handler.
void console_mode_restore(void);
