// The updater's six views, in the controller's order: "none", "startup"
// (finds and loads the update file, then applies the version gate),
// "intro" (refuses an update from a too old system), "canceled", "update"
// (runs the update engine while it shows progress), "complete" (the
// outcome) and "error".
#pragma once

#include "updater/kt9-updater/ui_ctrl.h"

extern const struct ui_ctrl_view ui_ctrl_view_table[UI_CTRL_VIEW_COUNT];

// The outcome of the update: 0 success, 1 failure (also before any run).
int ui_views_update_result(void);
// Back to the state before any view ran (result, start-up state).
void ui_views_reset(void);
