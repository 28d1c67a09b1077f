/*
 * Defines a menu controller whose init succeeds, whose other hooks do nothing or are null, and
 * whose input handler returns 1 for every event, plus a mapping from button events to key numbers.
 */
#include "smart_menu_stub.h"

namespace
{

int stub_init() { return 0; }
void stub_nothing() {}
int stub_handle(const struct event *) { return 1; }

} // namespace

menu_controller_t smart_menu_stub = {"smart",      "Smart Keys", stub_init, stub_nothing, stub_nothing,
                                     stub_nothing, stub_nothing, nullptr,   nullptr,      nullptr,
                                     stub_handle,  nullptr,      nullptr,   nullptr};

int smart_menu_stub_key(const struct event *e)
{
    // Relies on each set of button event types being consecutive: button 3 press gives 2.
    if (e->type >= EVENT_BUTTON_1_PRESS && e->type <= EVENT_BUTTON_8_PRESS)
        return e->type - EVENT_BUTTON_1_PRESS;
    if (e->type >= EVENT_BUTTON_1_RELEASE && e->type <= EVENT_BUTTON_8_RELEASE)
        return e->type - EVENT_BUTTON_1_RELEASE;
    return -1;
}
