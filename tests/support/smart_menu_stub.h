// What menu tests put in place of the smart-key menu when the menus must
// reach it without its module: a controller "smart" that opens, shows
// nothing and takes every input, and the key a button stands for.
#pragma once

#include "app/menu/menu.h"
#include "brenmar/unit/event.h"

extern menu_controller_t smart_menu_stub;

// Buttons 1 to 8 (press or release) stand for keys 0 to 7; -1 for any
// other event.
int smart_menu_stub_key(const struct event *e);
