// The firmware-update action: finds the one update bundle on a USB stick
// or the SD card, reads its release version, refuses upgrade paths that
// are not allowed, asks the user, and requests the upgrade (the flag for
// the boot environment, the terminal message, the reboot). Main thread
// only.
#pragma once

// The result of presenting the dialog that answers.
int upgrade_ui_launch(void);
// The confirm dialog's answer: 1 "Upgrade", 0 "Cancel".
void upgrade_ui_confirm_result(int selected);
// The first decimal digit of `text` as the major number and the next
// digit after it as the minor ("10.2" gives 1 and 0); -1 where there is
// none.
void upgrade_ui_parse_version(const char *text, int *major, int *minor);
