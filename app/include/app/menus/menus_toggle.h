// Switching a function on or off from a menu: off when it is on, on
// otherwise, except that a function whose menu row forbids switching it off
// stays on. Messages carry the caller's prefix ("menu-tree", "menu-edit").
//
// Main thread only.
#pragma once

#include "app/features/comp_types.h"

// 0 when switched or deliberately left alone, -1 for no function or when
// the state could not be read or set (logged).
int menus_toggle_func(const comp_func_t *func, const char *prefix);
