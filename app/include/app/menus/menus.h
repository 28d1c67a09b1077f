// The menus of the application: creates every menu screen at start-up and
// takes them down at shutdown, and holds the static data that decides what
// the menus show (the main-menu tree, the menu configuration tables, the
// functions the active-features menu never lists) together with the small
// predicates and hooks those tables point to.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "app/menu/menu.h"
#include "app/menus/menu_tree.h"
#include "brenmar/gui/widgets.h"

// Loads the menus' fonts, starts the menu framework with the tables and
// registers every menu screen in order, the main menu last (the smart keys
// follow at their own start-up step). 0, or -1 at the first screen that
// fails (logged; the screens made so far stay registered). `dev_mode`: the program's development
// option, which shows the development rows and options.
int menus_init(int dev_mode);
// Unregisters the screens and ends the framework. Safe without init.
void menus_uninit(void);

// The creation step that carries the tables: 0 or -1. The smart-key menu,
// which also reads them, is created by the smart keys' own start-up step.
int configure_main_menu(int dev_mode);

// The wireless link came or went: a transmitter that is gone switches the
// wireless output off; the main menu and the smart keys show the change.
int menus_wireless_changed(void);

// "x.xx:1" of the custom guide's frame from its two margins; the text
// stays valid until the next call.
const char *custom_guide_ratio_text(void);

// The menus' fonts by point size (10, 16, 18, 20, 22, 24, 26, 28, 50), or
// NULL for another size or one that did not load.
font_t *menus_font(int size);

// The configuration keys of the functions and properties whose rows the
// main menu leaves out on `model` (none on HW_MODEL_UNKNOWN): the settings
// this unit offers no control for. Needs the feature model started.
std::vector<std::string> menus_unoffered_keys(enum hw_model model);
// The functions whose every row the main menu leaves out on `model` (none
// on HW_MODEL_UNKNOWN): those this unit does not have.
std::vector<std::string> menus_unoffered_funcs(enum hw_model model);
// Hands those keys to the configuration controller, whose loads then leave
// them at their defaults, and those functions to the smart keys, which
// leave a key bound to one empty (before the configuration is first
// loaded and the keys bound). 0 or -1.
int menus_register_unoffered_settings(enum hw_model model);

// The tables.
extern const main_menu_entry_t main_menu_tree[];
extern const int main_menu_tree_count;
extern const menu_config_t menus_config;
extern const char *const active_features_exclusions[]; // NULL-terminated

// The predicates and hooks of the tables.
int output_sdi_enabled(const menu_config_func_t *row);
int output_needs_no_composite(const menu_config_func_t *row);
int input_wireless_available(const menu_config_func_t *row);
int output_wireless_available(const menu_config_func_t *row);
int input_selection_set_hook(const comp_prop_val_t *value);
int waveform_full_screen_shown(const menu_config_prop_t *row);
int waveform_opacity_shown(const menu_config_prop_t *row);
int waveform_location_shown(const menu_config_prop_t *row);
int vectorscope_location_shown(const menu_config_prop_t *row);
int histogram_location_shown(const menu_config_prop_t *row);
int overlay_location_shown(const menu_config_prop_t *row);
