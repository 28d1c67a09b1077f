// The menus' one on/off toggle.
#include "app/menus/menus_toggle.h"

#include "app/features/compctrl.h"
#include "app/menu/menu.h"
#include "brenmar/base/log.h"

// Flips a function from its current on/off state; returns -1 on a null function or a failed read
// or write, otherwise 0.
int menus_toggle_func(const comp_func_t *func, const char *prefix)
{
    if (!func) {
        LOGMSG(LOG_err, "%s: failed to get function\n", prefix);
        return -1;
    }
    comp_func_state state{};
    if (compctrl_get_func_onoff_state(func, &state) != 0) {
        LOGMSG(LOG_err, "%s: failed to get function state\n", prefix);
        return -1;
    }
    const menu_config_func_t *row = menu_config_find_func(func->name);
    // A row forbidding toggle-off keeps an on function on, and still returns 0.
    if (state == COMP_FUNC_ON && row && row->toggle_off_disabled) {
        LOGMSG(LOG_dbg, "%s: function toggle off disabled\n", prefix);
        return 0;
    }
    // Any state but COMP_FUNC_ON counts as off and is switched on.
    if (compctrl_set_func_onoff(func, state == COMP_FUNC_ON ? 0 : 1) < 0) {
        LOGMSG(LOG_err, "%s: failed to set function on/off\n", prefix);
        return -1;
    }
    return 0;
}
