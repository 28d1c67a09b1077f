// The component controller: the run-time side of the feature model. It
// keeps the current value of every property and the user's on/off value of
// every toggleable function, stores each change in the configuration at
// once, applies it through the handler table, keeps functions that exclude
// each other consistent through the function map (fmap.h) and tells the
// registered listeners.
//
// Per toggleable function the on/off *value* (the user's choice, stored)
// and the *state* (on, suppressed, off: the value combined with the function
// map) are separate; handlers and listeners follow the state.
//
// Main thread only, except compctrl_debug_text. Handlers and listeners are
// called synchronously inside the change and may call back into this module
// (read values, switch other functions, set other properties); a listener
// may remove itself or another listener while it is told.
//
// The dump (compctrl_debug_text) is built only when asked, by the thread
// that asks (the simulator's control thread, a test), under a model lock.
// The main thread holds that lock only while it writes a value the dump
// reads (a property's value, an on/off value, a flag of the function map)
// and while init and uninit build or free the records; never around a
// handler, a listener or anything else that may wait. So the asking
// thread never waits for the main thread's work, even when the main
// thread sleeps inside a change on a manual clock that only the control
// channel advances. A change is an outermost entry point of this module
// (nested calls from its handlers and listeners belong to it); its first
// write of each value keeps the value from before it, and while it runs
// the dump shows those: a change is seen whole once it has ended, never
// half.
//
// Results: 0 or -1 unless a comment says otherwise. Calls before
// compctrl_init log "comp: not initialized" and fail.
#pragma once

#include <string>

#include "app/features/comp_types.h"
#include "brenmar/base/linked_list.h"
#include "brenmar/unit/hw_types.h"

// Builds a record for every function and property of `def` (all values 0)
// and adds the toggleable functions of a map category to the function map.
// Both tables are kept by pointer. -1 on a second call or when out of
// memory (nothing is kept then).
int compctrl_init(const compctrl_def_t *def, const compctrl_handlers_t *handlers);
// Frees every record (not the listeners) and the function map. Nothing
// when not initialised.
void compctrl_uninit(void);
// Reads every value from the configuration and applies it: global
// properties and those of functions that cannot be switched, then the
// toggleable functions outside the map (forced through their handler, also
// when off), then the function map. Once at start-up and again after the
// whole configuration was replaced (profile load, factory reset). Values
// outside a range are clamped, bools become 0 or 1, and a location outside
// its storage is replaced by "" (none).
void compctrl_init_components(void);

// Look-ups by name (NULL when not found).
const comp_func_t *compctrl_find_func(const char *name);
const comp_prop_t *compctrl_find_prop(const char *name); // global properties only
// A property item of `func` (NULL func: NULL).
const comp_prop_t *compctrl_find_func_prop(const comp_func_t *func, const char *name);
const comp_action_t *compctrl_find_action(const char *name); // standalone actions only
const comp_info_t *compctrl_find_info(const char *name);
// A global property of that name, else the first function's property of
// that name in catalogue order.
const comp_prop_t *compctrl_find_any_prop(const char *name);

// Copies the value into *out. A string is the controller's own, valid until
// the property changes (do not free it). -1 for a string property that has
// no value (its key was missing) or an unknown property.
int compctrl_get_prop_val(const comp_prop_t *prop, comp_prop_val_t *out);
// The value as the property allows it: a range's value clamped to the
// range, a bool's made 0 or 1; others unchanged.
int compctrl_normalised_int(const comp_prop_t *prop, int value);
// Applies a new value through the handler, then stores it in the
// configuration and tells the listeners. Range values are clamped to the
// range and bools made 0 or 1 first; a location outside its storage, or
// with an empty, "." or ".." component, is refused (-1). A handler result
// of 1 stores nothing and gives 0; a handler failure keeps the old value
// everywhere and gives -1. The string is copied (passing back the pointer
// compctrl_get_prop_val gave is fine).
int compctrl_set_prop_val(const comp_prop_t *prop, const comp_prop_val_t *value);

// The user's stored on/off value, whatever the function map says.
int compctrl_get_func_onoff_value(const comp_func_t *func, int *out);
// Stores the on/off value (and in the configuration when it changed)
// without applying it: no handler, no function map, no listener.
int compctrl_set_func_onoff_value(const comp_func_t *func, int on);
int compctrl_get_func_onoff_state(const comp_func_t *func, comp_func_state *out);
// The user switches a function: the value is stored, the function map (for
// functions of a category) or the function alone is brought in line, and
// the listeners are told. A handler that refuses reverts the value (0 is
// still returned; the state shows what happened).
int compctrl_set_func_onoff(const comp_func_t *func, int on);
// Calls the handlers when the function's state differs from the state last
// applied (or always with `force`): on re-sends every property of the
// function first; the listeners are told.
int compctrl_update_for_func_onoff_state(const comp_func_t *func, int force);

int compctrl_exec_action(const comp_action_t *action);
int compctrl_get_info_content(const comp_info_t *info, void *buffer, int length);

// Listeners are kept by pointer in registration order and never freed.
void compctrl_add_listener(compctrl_listener_t *listener);
void compctrl_remove_listener(compctrl_listener_t *listener);

// A new list of the toggleable functions whose stored value is on
// (suppressed ones included), in catalogue order; the caller frees the
// list with linked_list_destroy (not the records). NULL when it cannot be
// made or before compctrl_init.
linked_list_t *compctrl_get_active_funcs(void);
// 1 for a function that is not toggleable and has exactly one item, a
// range property (shown as one slider); else 0.
int compctrl_func_is_single_range(const comp_func_t *func);
// 1 for a function that is not toggleable and whose first item is an
// action (selecting it runs the action); else 0.
int compctrl_func_is_action(const comp_func_t *func);

// 1 when a select option is shown on `model` (in development mode when
// `dev_mode` is non-zero), by its flags; the controller itself stores any
// key.
int comp_select_option_offered(const comp_select_option_t *option, enum hw_model model, int dev_mode);

// For the simulator's control channel and for tests, from any thread: one
// line per function ("function <name> value <0|1> state <off|on|suppressed>",
// "function <name> -" when it cannot be switched) and per property
// ("property <name> <value>", strings in single quotes, "(none)" without a
// value), in catalogue order, as they stood when the last change on the
// main thread ended (a change still running is not shown). Built for each
// call. Empty before compctrl_init.
std::string compctrl_debug_text(void);
