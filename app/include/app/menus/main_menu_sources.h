// The main menu's source providers. "tree" turns the rows of a tree
// section into options for functions (switched in place or edited in the
// edit menu), containers (edited in the edit menu) and menu points (opened);
// "looks" lists the look folders of the stores for the screen or the output
// look and opens the look load menu on one. Both follow changes of what
// they show through listeners.
//
// Main thread only.
#pragma once

#include "app/menus/main_menu.h"

// Register the providers with the main menu: 0 or -1. `dev_mode` shows the
// development rows.
int tree_provider_register(int dev_mode);
int looks_provider_register(void);

// 1 when the look at `look_path` lies directly in `folder` (the folder, a
// '/', and a name without a further '/').
int looks_folder_holds(const char *look_path, const char *folder);
