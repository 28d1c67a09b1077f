// The menus' creation and their static data.
#include "app/menus/menus.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/bindings/smart_keys.h"
#include "app/config/config_ctrl.h"
#include "app/devices/wireless.h"
#include "app/features/compctrl.h"
#include "app/menu/keyboard_menu.h"
#include "app/menu/nodebrowse_menu.h"
#include "app/menu/save_menu.h"
#include "app/menus/activefunc.h"
#include "app/menus/edit_menu.h"
#include "app/menus/main_menu.h"
#include "app/menus/main_menu_sources.h"
#include "app/menus/menu_gradeedit.h"
#include "app/menus/menu_lookedit.h"
#include "app/menus/menu_lookload.h"
#include "app/ui/display_text.h"
#include "app/ui/ui_resources.h"
#include "brenmar/base/log.h"

namespace
{

// ---------------------------------------------------------------------------
// The main-menu tree.

constexpr tree_component_ref_t func_ref(const char *name) { return {TREE_COMPONENT_FUNC, name}; }
// These helpers tag a name with its component kind, as func_ref above does. add_component_keys
// relies on that tag. Prop references are looked up with compctrl_find_prop and give their config
// key. Func references are looked up with compctrl_find_func. Action references match neither
// lookup, so they add no keys or function names to the unoffered lists.
constexpr tree_component_ref_t prop_ref(const char *name) { return {TREE_COMPONENT_PROP, name}; }
constexpr tree_component_ref_t action_ref(const char *name) { return {TREE_COMPONENT_ACTION, name}; }

// The row keeps only the address of `name`, so the reference must outlive every table that holds
// the row; each one here is a namespace-scope constant. FUNC is used for action and prop
// references as well as functions, so it simply means a component row.
#define FUNC(name, flags)                                                                                              \
    {                                                                                                                  \
        TREE_ROW_COMPONENT, &name, nullptr, flags                                                                      \
    }
// The container's address becomes the row's target. tree_row_container casts it back only when the
// row's kind is TREE_ROW_CONTAINER, so a container must always go through this macro and never
// through FUNC.
#define CONTAINER(name, flags)                                                                                         \
    {                                                                                                                  \
        TREE_ROW_CONTAINER, &name, nullptr, flags                                                                      \
    }

// Input.
constexpr tree_component_ref_t r_input_sdi = func_ref("input_sdi");
constexpr tree_component_ref_t r_input_sdi2 = func_ref("input_sdi2");
constexpr tree_component_ref_t r_input_hdmi = func_ref("input_hdmi");
constexpr tree_component_ref_t r_input_composite = func_ref("input_composite");
constexpr tree_component_ref_t r_input_wireless = func_ref("input_wireless");
constexpr tree_component_ref_t r_input_sdi_wireless = func_ref("input_sdi_wireless");
constexpr tree_component_ref_t r_output_wireless = func_ref("output_wireless");
constexpr tree_component_ref_t r_output_sdi = func_ref("output_sdi");
constexpr tree_component_ref_t r_output_hdmi = func_ref("output_hdmi");
// Only TREE_ROW_DEV and the SB, HB and OLED bits are read by tree_row_offered.
// TREE_ROW_NEXT_COLUMN never hides a row. For example, on HW_MODEL_SB the input_sdi2 row has model
// bits HB|OLED, its test bit is SB, and the result is 0, so its keys land in the left-out lists.
// input_sdi_wireless appears only when the menu runs in development mode.
const tree_row_t kInputRows[] = {
    FUNC(r_input_sdi, 0),
    FUNC(r_input_sdi2, TREE_ROW_HB | TREE_ROW_OLED),
    FUNC(r_input_hdmi, 0),
    FUNC(r_input_composite, 0),
    FUNC(r_input_wireless, 0),
    FUNC(r_input_sdi_wireless, TREE_ROW_DEV),
    FUNC(r_output_wireless, TREE_ROW_NEXT_COLUMN),
    FUNC(r_output_sdi, TREE_ROW_NEXT_COLUMN),
    FUNC(r_output_hdmi, 0),
};
// The last two fields are label image paths. Among the tree sources here, this is the only one
// that sets them; every other tree source passes nullptr for both.
const tree_source_def_t kInput = {"Input",
                                  "input",
                                  kInputRows,
                                  int(std::size(kInputRows)),
                                  "../graphics/main_menu_input_label_top.tga",
                                  "../graphics/main_menu_input_label_bottom.tga"};

// Scopes.
constexpr tree_component_ref_t r_waveform = func_ref("waveform");
constexpr tree_component_ref_t r_vectorscope = func_ref("vectorscope");
constexpr tree_component_ref_t r_ycbcr_parade = func_ref("ycbcr_parade");
constexpr tree_component_ref_t r_rgb_parade = func_ref("rgb_parade");
constexpr tree_component_ref_t r_luma_histogram = func_ref("luma_histogram");
const tree_row_t kScopesRows[] = {FUNC(r_waveform, 0), FUNC(r_vectorscope, 0), FUNC(r_ycbcr_parade, 0),
                                  FUNC(r_rgb_parade, 0), FUNC(r_luma_histogram, 0)};
// Every scope row has flags 0, so tree_row_offered offers all five on every model, whatever the
// development mode.
const tree_source_def_t kScopes = {"Scopes", "scopes", kScopesRows, int(std::size(kScopesRows)), nullptr, nullptr};

// Tools.
constexpr tree_component_ref_t r_focus_assist = func_ref("focus_assist");
constexpr tree_component_ref_t r_peaking = func_ref("peaking");
constexpr tree_component_ref_t r_false_color = func_ref("false_color");
constexpr tree_component_ref_t r_zebra1 = func_ref("zebra1");
constexpr tree_component_ref_t r_zebra2 = func_ref("zebra2");
constexpr tree_component_ref_t r_pixel_zoom = func_ref("pixel_zoom");
constexpr tree_component_ref_t r_anamorphic = func_ref("anamorphic");
constexpr tree_component_ref_t r_dslrscale = func_ref("dslrscale");
constexpr tree_component_ref_t r_image_flip = func_ref("image_flip");
constexpr tree_component_ref_t r_image_capture = func_ref("image_capture");
constexpr tree_component_ref_t r_image_overlay = func_ref("image_overlay");
const tree_row_t kToolsRows[] = {FUNC(r_focus_assist, 0),  FUNC(r_peaking, 0),      FUNC(r_false_color, 0),
                                 FUNC(r_zebra1, 0),        FUNC(r_zebra2, 0),       FUNC(r_pixel_zoom, 0),
                                 FUNC(r_anamorphic, 0),    FUNC(r_dslrscale, 0),    FUNC(r_image_flip, 0),
                                 FUNC(r_image_capture, 0), FUNC(r_image_overlay, 0)};
// All eleven tool rows carry no flags, so none of their keys can ever appear in the unoffered
// lists.
const tree_source_def_t kTools = {"Tools", "tools", kToolsRows, int(std::size(kToolsRows)), nullptr, nullptr};

// Look.
constexpr tree_component_ref_t r_looks_link = func_ref("looks_link");
constexpr tree_component_ref_t r_look_info_display = func_ref("look_info_display");
constexpr tree_component_ref_t r_look_export_fmt = func_ref("look_export_fmt");
constexpr tree_component_ref_t r_look_save_location = func_ref("look_save_location");
const tree_row_t kLookSettingsRows[] = {FUNC(r_looks_link, 0), FUNC(r_look_info_display, 0), FUNC(r_look_export_fmt, 0),
                                        FUNC(r_look_save_location, 0)};
const tree_source_def_t kLookSettings = {"Settings", "settings", kLookSettingsRows, int(std::size(kLookSettingsRows)),
                                         nullptr,    nullptr};
const looks_source_def_t kPrimaryLooks = {nullptr, "primary", 1};
const looks_source_def_t kOutputLooks = {nullptr, "output", 0};
// The two looks sources share the "looks" provider uid and differ only in the data they point at.
// add_entry_keys walks only sources whose provider is "tree", so looks contribute nothing to the
// unoffered lists.
const main_menu_source_def_t kPrimaryLooksSource = {"looks", &kPrimaryLooks};
const main_menu_source_def_t kOutputLooksSource = {"looks", &kOutputLooks};
const main_menu_source_def_t kLookSettingsSource = {"tree", &kLookSettings};
const main_menu_point_def_t kLookEdit = {"Edit", "lookedit_menu"};
// Each entry is a tagged pair whose kind says how its pointer is cast, as add_entry_keys does. A
// menu-point entry such as kLookEdit is passed over by that walk.
const main_menu_entry_t kLookEntries[] = {{MAIN_MENU_ENTRY_SOURCE, &kPrimaryLooksSource},
                                          {MAIN_MENU_ENTRY_POINT, &kLookEdit},
                                          {MAIN_MENU_ENTRY_SOURCE, &kOutputLooksSource},
                                          {MAIN_MENU_ENTRY_SOURCE, &kLookSettingsSource}};
// main_menu_tree lists this group as MAIN_MENU_ENTRY_GROUP. add_entry_keys then recurses into its
// four entries, and the only tree inside is kLookSettings.
const main_menu_group_t kLook = {"Look", "look", kLookEntries, int(std::size(kLookEntries))};

// Guides.
constexpr tree_component_ref_t r_aspect = func_ref("aspect");
constexpr tree_component_ref_t r_custom_guide = func_ref("custom_guide");
constexpr tree_component_ref_t r_safe = func_ref("safe");
constexpr tree_component_ref_t r_crosshatch = func_ref("crosshatch");
constexpr tree_component_ref_t r_crosshair = func_ref("crosshair");
constexpr tree_component_ref_t r_battery_meter = func_ref("battery_meter");
constexpr tree_component_ref_t r_horizon_indicator = func_ref("horizon_indicator");
constexpr tree_component_ref_t r_tally = func_ref("tally");
const tree_row_t kGuidesRows[] = {FUNC(r_aspect, 0),
                                  FUNC(r_custom_guide, 0),
                                  FUNC(r_safe, 0),
                                  FUNC(r_crosshatch, 0),
                                  FUNC(r_crosshair, 0),
                                  FUNC(r_battery_meter, 0),
                                  FUNC(r_horizon_indicator, 0),
                                  FUNC(r_tally, 0)};
const tree_source_def_t kGuides = {"Guides", "guides", kGuidesRows, int(std::size(kGuidesRows)), nullptr, nullptr};

// Color.
constexpr tree_component_ref_t r_load_lut = action_ref("load_lut");
constexpr tree_component_ref_t r_clear_lut = action_ref("clear_lut");
const tree_row_t kSdCardLutsRows[] = {FUNC(r_load_lut, 0), FUNC(r_clear_lut, 0)};
// Both rows in this container are action references, so they add no keys even when the container
// is left out.
const tree_container_t kSdCardLuts = {"SD Card LUTs", "sd_card_luts", kSdCardLutsRows, int(std::size(kSdCardLutsRows))};
constexpr tree_component_ref_t r_colorspace = func_ref("colorspace");
constexpr tree_component_ref_t r_image_brightness = func_ref("image_brightness");
constexpr tree_component_ref_t r_image_contrast = func_ref("image_contrast");
constexpr tree_component_ref_t r_image_hue = func_ref("image_hue");
constexpr tree_component_ref_t r_image_saturation = func_ref("image_saturation");
constexpr tree_component_ref_t r_image_color_balance = func_ref("image_color_balance");
constexpr tree_component_ref_t r_blue_only = func_ref("blue_only");
constexpr tree_component_ref_t r_color_bars = func_ref("color_bars");
constexpr tree_component_ref_t r_monochrome = func_ref("monochrome");
// The SD-card container carries TREE_ROW_DEV, so tree_row_offered hides it, and every row under
// it, when dev_mode is 0. add_row_keys always passes dev_mode 1, so for the unoffered lists this
// flag has no effect.
const tree_row_t kColorRows[] = {CONTAINER(kSdCardLuts, TREE_ROW_DEV),
                                 FUNC(r_colorspace, 0),
                                 FUNC(r_image_brightness, 0),
                                 FUNC(r_image_contrast, 0),
                                 FUNC(r_image_hue, 0),
                                 FUNC(r_image_saturation, 0),
                                 FUNC(r_image_color_balance, 0),
                                 FUNC(r_blue_only, 0),
                                 FUNC(r_color_bars, 0),
                                 FUNC(r_monochrome, 0)};
const tree_source_def_t kColor = {"Color", "color", kColorRows, int(std::size(kColorRows)), nullptr, nullptr};

// Settings.
constexpr tree_component_ref_t r_version_info = action_ref("version_info");
constexpr tree_component_ref_t r_firmware_update_execute = action_ref("firmware_update_execute");
const tree_row_t kUpdateRows[] = {FUNC(r_firmware_update_execute, 0)};
const tree_container_t kUpdate = {"Update", "update", kUpdateRows, int(std::size(kUpdateRows))};
// Firmware holds an action row and a nested Update container. add_row_keys recurses into the
// nested container, passing the parent's offered state down.
const tree_row_t kFirmwareRows[] = {FUNC(r_version_info, 0), CONTAINER(kUpdate, 0)};
const tree_container_t kFirmware = {"Firmware", "firmware", kFirmwareRows, int(std::size(kFirmwareRows))};
constexpr tree_component_ref_t r_config_save_execute = action_ref("config_save_execute");
constexpr tree_component_ref_t r_config_load_execute = action_ref("config_load_execute");
const tree_row_t kSaveRows[] = {FUNC(r_config_save_execute, 0)};
const tree_container_t kSave = {"Save", "save", kSaveRows, int(std::size(kSaveRows))};
const tree_row_t kLoadRows[] = {FUNC(r_config_load_execute, 0)};
const tree_container_t kLoad = {"Load", "load", kLoadRows, int(std::size(kLoadRows))};
// Profiles nests two containers, each holding a single action row, so the tree here is three
// levels deep.
const tree_row_t kProfilesRows[] = {CONTAINER(kSave, 0), CONTAINER(kLoad, 0)};
const tree_container_t kProfiles = {"Profiles", "profiles", kProfilesRows, int(std::size(kProfilesRows))};
constexpr tree_component_ref_t r_factory_reset_execute = action_ref("factory_reset_execute");
const tree_row_t kFactoryResetRows[] = {FUNC(r_factory_reset_execute, 0)};
const tree_container_t kFactoryReset = {"Factory Reset", "factory_reset", kFactoryResetRows,
                                        int(std::size(kFactoryResetRows))};
// These two are prop references. add_component_keys pushes the config_key of each directly, rather
// than walking a function's items.
constexpr tree_component_ref_t r_scope_bg = prop_ref("scope_bg");
constexpr tree_component_ref_t r_horizon_sensitivity = prop_ref("horizon_sensitivity");
constexpr tree_component_ref_t r_fpga_reset = action_ref("fpga_reset");
constexpr tree_component_ref_t r_test_sound = action_ref("test_sound");
constexpr tree_component_ref_t r_logdebug_enable = action_ref("logdebug_enable");
constexpr tree_component_ref_t r_frame_sync_enable = action_ref("frame_sync_enable");
constexpr tree_component_ref_t r_frame_debug_enable = action_ref("frame_debug_enable");
// The whole list sits inside kDevelopment, which carries TREE_ROW_DEV in kSettingsRows. On the
// menu it is therefore shown only in development mode.
const tree_row_t kDevelopmentRows[] = {
    FUNC(r_scope_bg, 0),        FUNC(r_horizon_sensitivity, 0), FUNC(r_fpga_reset, 0),        FUNC(r_test_sound, 0),
    FUNC(r_logdebug_enable, 0), FUNC(r_frame_sync_enable, 0),   FUNC(r_frame_debug_enable, 0)};
const tree_container_t kDevelopment = {"Development", "development", kDevelopmentRows,
                                       int(std::size(kDevelopmentRows))};
constexpr tree_component_ref_t r_sunhood_mode = func_ref("sunhood_mode");
constexpr tree_component_ref_t r_display_brightness = func_ref("display_brightness");
constexpr tree_component_ref_t r_backlight = func_ref("backlight");
constexpr tree_component_ref_t r_prox_sensor = func_ref("prox_sensor");
constexpr tree_component_ref_t r_fan = func_ref("fan");
constexpr tree_component_ref_t r_help_tips = func_ref("help_tips");
constexpr tree_component_ref_t r_smartkeys = func_ref("smartkeys");
// The first row is a menu point whose target is the string "activefunc", read back by
// tree_row_menu_point. add_row_keys skips it because it is neither a component nor a container.
// Worked example: on an OLED model the backlight row has model bits SB|HB and test bit OLED, so it
// is left out. Its function name and keys then go to the left-out lists unless another offered row
// names them.
const tree_row_t kSettingsRows[] = {
    {TREE_ROW_MENUPOINT, "activefunc", nullptr, 0},
    FUNC(r_sunhood_mode, TREE_ROW_OLED),
    FUNC(r_display_brightness, TREE_ROW_OLED),
    FUNC(r_backlight, TREE_ROW_SB | TREE_ROW_HB),
    FUNC(r_prox_sensor, 0),
    FUNC(r_fan, TREE_ROW_HB | TREE_ROW_OLED),
    FUNC(r_help_tips, 0),
    FUNC(r_smartkeys, 0),
    CONTAINER(kFirmware, 0),
    CONTAINER(kProfiles, 0),
    CONTAINER(kFactoryReset, 0),
    CONTAINER(kDevelopment, TREE_ROW_DEV),
};
const tree_source_def_t kSettings = {"Settings", "settings", kSettingsRows, int(std::size(kSettingsRows)),
                                     nullptr,    nullptr};

#undef FUNC
#undef CONTAINER

// Each of these sources uses the provider uid "tree", which is the exact string add_entry_keys
// compares with strcmp before casting `data` to a tree_source_def_t.
const main_menu_source_def_t kInputSource = {"tree", &kInput};
const main_menu_source_def_t kScopesSource = {"tree", &kScopes};
const main_menu_source_def_t kToolsSource = {"tree", &kTools};
const main_menu_source_def_t kGuidesSource = {"tree", &kGuides};
const main_menu_source_def_t kColorSource = {"tree", &kColor};
const main_menu_source_def_t kSettingsSource = {"tree", &kSettings};

// ---------------------------------------------------------------------------
// The menu configuration.

const menu_config_tip_t kTips[] = {
    {1, nullptr, "../graphics/tips-smart-1.tga", 328, 20},
    {1, nullptr, "../graphics/tips-smart-2.tga", 488, 385},
    {1, nullptr, "../graphics/tips-smart-3.tga", 762, 263},
    {1, nullptr, "../graphics/tips-smart-4.tga", 367, 685},
    {3, nullptr, "../graphics/tips-settings1-1.tga", 288, 3},
    {3, "exit", "../graphics/tips-settings1-2.tga", 905, 301},
    {3, "long-press", "../graphics/tips-settings1-3.tga", 924, 428},
    {3, "skassign", "../graphics/tips-settings1-4.tga", 8, 597},
    {3, "look-always1", "../graphics/tips-settings1-lut1.tga", 872, 235},
    {3, "look-longpress", "../graphics/tips-settings1-lut2.tga", 99, 432},
    {3, "look-always2", "../graphics/tips-settings1-lut3.tga", 856, 602},
    {4, nullptr, "../graphics/tips-settings2-1.tga", 310, 56},
    {4, nullptr, "../graphics/tips-settings2-2.tga", 379, 153},
    {4, nullptr, "../graphics/tips-settings2-3.tga", 314, 669},
    {5, nullptr, "../graphics/tips-skassign-1.tga", 484, 458},
    {5, nullptr, "../graphics/tips-skassign-2.tga", 315, 82},
    {6, nullptr, "../graphics/tips-settings2-1.tga", 310, 56},
    {6, nullptr, "../graphics/tips-settings2-3.tga", 314, 669},
    {6, nullptr, "../graphics/tips-activefunc-3.tga", 756, 13},
    {8, "select", "../graphics/tips-lutload-1.tga", 367, 114},
    {8, "hold", "../graphics/tips-lutload-2.tga", 133, 252},
    {8, "stored", "../graphics/tips-lutload-3.tga", 210, 371},
    {8, "skassign", "../graphics/tips-lutload-4.tga", 160, 646},
    {8, "preview1", "../graphics/tips-lutload-5.tga", 236, 93},
    {8, "preview2", "../graphics/tips-lutload-6.tga", 836, 83},
    {2, nullptr, "../graphics/tips-skedit-1.tga", 219, 204},
};

// Each watch list ends with nullptr. It names exactly the functions its row's predicate reads
// through func_on: output_needs_no_composite reads input_composite, and output_sdi_enabled reads
// input_sdi2 and input_composite.
const char *const kWatchComposite[] = {"input_composite", nullptr};
const char *const kWatchSdi2Composite[] = {"input_sdi2", "input_composite", nullptr};

// The sixth and eighth fields are callbacks that receive this row, with nullptr where none is set.
// input_wireless_available and output_wireless_available only ask wireless_is_input and
// wireless_is_output.
const menu_config_func_t kFuncRows[] = {
    {"input_sdi", 1, 0, 1, 1, nullptr, nullptr, nullptr},
    {"input_sdi2", 1, 0, 1, 1, nullptr, nullptr, nullptr},
    {"input_hdmi", 1, 0, 1, 1, nullptr, nullptr, nullptr},
    {"input_composite", 1, 0, 1, 1, nullptr, nullptr, nullptr},
    {"input_wireless", 1, 0, 1, 1, nullptr, nullptr, input_wireless_available},
    {"input_sdi_wireless", 1, 0, 1, 1, nullptr, nullptr, nullptr},
    {"output_wireless", 0, 0, 0, 1, output_needs_no_composite, kWatchComposite, output_wireless_available},
    {"output_sdi", 0, 0, 0, 1, output_sdi_enabled, kWatchSdi2Composite, nullptr},
    {"output_hdmi", 0, 0, 0, 1, output_needs_no_composite, kWatchComposite, nullptr},
    {"image_color_balance", 0, 1, 0, 0, nullptr, nullptr, nullptr},
    {"colorspace", 0, 1, 0, 0, nullptr, nullptr, nullptr},
    {"smartkeys", 0, 1, 0, 0, nullptr, nullptr, nullptr},
    {"tally", 0, 1, 0, 0, nullptr, nullptr, nullptr},
};

// input_selection_set_hook ignores the value and returns 1, so this hook returns 1 for every value
// it is given.
int set_hook(const comp_prop_val_t *value) { return input_selection_set_hook(value); }

// Where a row has a visibility callback, its last field names the property that callback reads
// through prop_is. waveform_intensity, for example, pairs waveform_full_screen_shown with
// "waveform_size".
const menu_config_prop_t kPropRows[] = {
    {"input_selection", 0, 0, set_hook, nullptr, nullptr},
    {"focus_assist_threshold", 1, 0, nullptr, nullptr, nullptr},
    {"focus_assist_threshold_2", 1, 0, nullptr, nullptr, nullptr},
    {"peaking_scaling_factor", 1, 0, nullptr, nullptr, nullptr},
    {"waveform_intensity", 10, 1, nullptr, waveform_full_screen_shown, "waveform_size"},
    {"waveform_opacity", 25, 1, nullptr, waveform_opacity_shown, "waveform_size"},
    {"rgb_parade_opacity", 25, 1, nullptr, nullptr, nullptr},
    {"vectorscope_intensity", 10, 1, nullptr, nullptr, nullptr},
    {"ycbcr_parade_intensity", 10, 1, nullptr, nullptr, nullptr},
    {"zebra1_lower_limit", 1, 0, nullptr, nullptr, nullptr},
    {"zebra1_upper_limit", 1, 0, nullptr, nullptr, nullptr},
    {"zebra2_lower_limit", 1, 0, nullptr, nullptr, nullptr},
    {"zebra2_upper_limit", 1, 0, nullptr, nullptr, nullptr},
    {"aspect_opacity", 25, 1, nullptr, nullptr, nullptr},
    {"custom_guide_opacity", 25, 1, nullptr, nullptr, nullptr},
    {"custom_guide_x_margin", 1, 0, nullptr, nullptr, nullptr},
    {"custom_guide_y_margin", 1, 0, nullptr, nullptr, nullptr},
    {"safe_opacity", 25, 1, nullptr, nullptr, nullptr},
    {"crosshair_opacity", 25, 1, nullptr, nullptr, nullptr},
    {"crosshatch_opacity", 25, 1, nullptr, nullptr, nullptr},
    {"horizon_indicator_dampening", 1, 0, nullptr, nullptr, nullptr},
    {"image_brightness", 1, 0, nullptr, nullptr, nullptr},
    {"image_contrast", 1, 0, nullptr, nullptr, nullptr},
    {"image_hue", 1, 0, nullptr, nullptr, nullptr},
    {"image_saturation", 1, 0, nullptr, nullptr, nullptr},
    {"image_color_balance_red", 1, 0, nullptr, nullptr, nullptr},
    {"image_color_balance_green", 1, 0, nullptr, nullptr, nullptr},
    {"image_color_balance_blue", 1, 0, nullptr, nullptr, nullptr},
    {"image_overlay_opacity", 25, 1, nullptr, nullptr, nullptr},
    {"display_brightness", 1, 0, nullptr, nullptr, nullptr},
    {"backlight", 1, 0, nullptr, nullptr, nullptr},
    {"horizon_sensitivity", 1, 0, nullptr, nullptr, nullptr},
    {"audio_volume", 10, 1, nullptr, nullptr, nullptr},
    {"waveform_resolution", 0, 0, nullptr, waveform_full_screen_shown, "waveform_size"},
    {"waveform_scale", 0, 0, nullptr, waveform_full_screen_shown, "waveform_size"},
    {"waveform_location", 0, 0, nullptr, waveform_location_shown, "waveform_size"},
    {"vectorscope_location", 0, 0, nullptr, vectorscope_location_shown, "vectorscope_size"},
    {"luma_histogram_location", 0, 0, nullptr, histogram_location_shown, "luma_histogram_size"},
    {"image_overlay_specified_location", 0, 0, nullptr, overlay_location_shown, "image_overlay_selection"},
};

// FUNC and CONTAINER were undefined above, so these rows are written out in full. The action is
// wrapped in a container, and that container in a single row, so the layout can hold it as one
// extra member.
constexpr tree_component_ref_t r_horizon_setzero = action_ref("horizon_setzero");
const tree_row_t kSetZeroRows[] = {{TREE_ROW_COMPONENT, &r_horizon_setzero, nullptr, 0}};
const tree_container_t kSetZero = {"Set Zero", "set_zero", kSetZeroRows, int(std::size(kSetZeroRows))};
const tree_row_t kSetZeroRow = {TREE_ROW_CONTAINER, &kSetZero, nullptr, 0};
// Three members name properties; the fourth points at kSetZeroRow, which must stay at namespace
// scope because only its address is kept.
const menu_config_layout_member_t kHorizonMembers[] = {
    {MENU_LAYOUT_PROP, "horizon_indicator_location"},
    {MENU_LAYOUT_PROP, "horizon_indicator_direction"},
    {MENU_LAYOUT_PROP, "horizon_indicator_dampening"},
    {MENU_LAYOUT_EXTRA, &kSetZeroRow},
};
// This is the only layout, keyed "horizon_indicator". Its count comes from std::size, so adding a
// member updates it.
const menu_config_layout_t kLayouts[] = {{"horizon_indicator", kHorizonMembers, int(std::size(kHorizonMembers))}};

// ---------------------------------------------------------------------------
// Fonts.

const char kFontFile[] = "../graphics/futura-medium-bt.ttf";
// fonts[i] holds the font for kFontSizes[i]. menus_font finds a size by linear search, so
// menus_font(22) returns fonts[4]. A size missing from this list yields nullptr.
constexpr int kFontSizes[] = {10, 16, 18, 20, 22, 24, 26, 28, 50};
// This namespace-scope array starts all null, and a null slot means that size is not loaded yet.
font_t *fonts[std::size(kFontSizes)];

void load_fonts()
{
    // Slots already filled are kept, so a second menus_init after menus_uninit reloads nothing.
    // Nothing in this file releases these fonts.
    for (size_t i = 0; i < std::size(kFontSizes); ++i)
        if (!fonts[i])
            fonts[i] = font_load(kFontFile, kFontSizes[i]);
}

// Skins live at namespace scope so the pointers handed to menu_init and the register calls point
// at storage that lasts for the whole run.
menu_skin_t framework_skin;

image_t *img(const char *name)
{
    // The path is built from a relative prefix and a fixed extension; for example,
    // img("hold_exit") asks for "../graphics/hold_exit.tga". The string is a temporary, so its
    // c_str() is valid only during the call.
    const std::string path = std::string("../graphics/") + name + ".tga";
    return ui_resources_image(path.c_str());
}

keyboard_menu_skin keyboard_skin;
nodebrowse_menu_skin nodebrowse_skin;
save_menu_skin save_skin;
lookload_skin_t lookload_skin;
lookedit_skin_t lookedit_skin;
gradeedit_skin_t gradeedit_skin;

// Each create_* step fills its skin and then returns the register call's result. menus_init treats
// any value below 0 as a failure and stops there. This step ignores dev_mode.
int create_keyboard(int)
{
    // The keyboard draws with three of the four sizes the tables give it.
    keyboard_skin = {.text_font = menus_font(20), .second_font = menus_font(16), .key_font = menus_font(18)};
    // keyboard_skin must be filled before this call because it is passed by address.
    return keyboard_menu_register(&keyboard_skin);
}

int create_nodebrowser(int)
{
    // Only the size-20 font is used here, so the nodebrowser has one text size.
    nodebrowse_skin = {.text_font = menus_font(20),
                       .back = img("back-clear"),
                       .back_longpress = img("back_fg_longpress"),
                       .container = img("main_menu_option_bg_go"),
                       .pager_focus = img("main_menu_pager_bg"),
                       .pager_forward = img("main_menu_pager_forward"),
                       .pager_back = img("main_menu_pager_back"),
                       .option_selected = img("s2_sel_single_option_bg_on"),
                       .section_separator = img("filebrowser_section_indicator")};
    return nodebrowse_menu_register(&nodebrowse_skin);
}

activefunc_skin_t activefunc_skin;
edit_menu_skin_t edit_skin;
main_menu_skin_t main_skin;

int create_activefunc(int)
{
    // Every font is requested through menus_font, so load_fonts must already have run, or these
    // fields are null.
    activefunc_skin = {.label_font = menus_font(20),
                       .hold_text_font = menus_font(18),
                       .font22 = menus_font(22),
                       .hold_count_font = menus_font(24),
                       .hold_exit = img("hold_exit"),
                       .back_clear = img("back-clear"),
                       .back_held = img("back_fg_longpress"),
                       .exit = img("s2_exit"),
                       .link = img("s2_link"),
                       .entry_off = img("s2_sel_multi_option_bg"),
                       .entry_on = img("s2_sel_multi_option_bg_on")};
    // active_features_exclusions is defined at file scope further down, and its nullptr entry
    // marks the end of the list.
    return activefunc_register(active_features_exclusions, &activefunc_skin);
}

// Of the create_* steps in kCreation, only this one passes dev_mode on to its register call;
// configure_main_menu does the same for the tree provider.
int create_edit_menu(int dev_mode)
{
    edit_skin = {.label_font = menus_font(20),
                 .hold_text_font = menus_font(18),
                 .hold_count_font = menus_font(24),
                 .font22 = menus_font(22),
                 .hold_exit = img("hold_exit"),
                 .back_clear = img("back-clear"),
                 .back_held = img("back_fg_longpress"),
                 .exit = img("s2_exit"),
                 .onoff_on = img("s2_onoff_on"),
                 .onoff_off = img("s2_onoff_off"),
                 .onoff_suppressed = img("s2_onoff_suppressed"),
                 .container_bg = img("l2_container_bg"),
                 .link = img("s2_link"),
                 .value_focus = img("s2_val_std_focus"),
                 .choice_edit = img("s2_sel_single_val_edit"),
                 .option_on = img("s2_sel_single_option_bg_on"),
                 .bool_off = img("s2_sel_multi_option_bg"),
                 .bool_on = img("s2_sel_multi_option_bg_on"),
                 .range_hl = img("s2_range_hl"),
                 .range_pointer = img("range_pointer"),
                 .range_scale = img("range_scale"),
                 .color_pointer = img("s2_color_pointer"),
                 .location_go = img("location_go")};
    return edit_menu_register(&edit_skin, dev_mode);
}

int create_lookload(int)
{
    // This skin uses the sizes 18, 20, 22 and 24, and takes its pager images from the same files
    // as the nodebrowser and main menu.
    lookload_skin = {.label_font = menus_font(20),
                     .hold_small = menus_font(18),
                     .hold_large = menus_font(24),
                     .font22 = menus_font(22),
                     .back = img("back-clear"),
                     .back_longpress = img("back_fg_longpress"),
                     .exit = img("s2_exit"),
                     .lut = img("lut"),
                     .lut_stored = img("lut_stored"),
                     .pager_bg = img("main_menu_pager_bg"),
                     .pager_forward = img("main_menu_pager_forward"),
                     .pager_back = img("main_menu_pager_back"),
                     .link = img("s2_link"),
                     .preview = img("loadlut_menu_preview"),
                     .hold_store = img("hold_store"),
                     .hold_delete = img("hold_delete"),
                     .hold_exit = img("hold_exit")};
    return lookload_menu_register(&lookload_skin);
}

int create_lookedit(int)
{
    // detail_font uses size 10, the smallest in kFontSizes. menus_font(10) returns fonts[0].
    lookedit_skin = {.label_font = menus_font(20),
                     .detail_font = menus_font(10),
                     .back = img("back-clear"),
                     .back_longpress = img("back_fg_longpress"),
                     .addnode = img("lookedit_addnode"),
                     .gradenode = img("lookedit_gradenode"),
                     .looknode = img("lookedit_looknode"),
                     .nodearrow = img("lookedit_nodearrow"),
                     .nodearrow_up = img("lookedit_nodearrow_up"),
                     .nodeenable_on = img("lookedit_nodeenable_on"),
                     .nodeenable_off = img("lookedit_nodeenable_off"),
                     .grade_shadows = img("lookedit_grade_shadows"),
                     .grade_midtones = img("lookedit_grade_midtones"),
                     .grade_highlights = img("lookedit_grade_highlights"),
                     .grade_overall = img("lookedit_grade_overall"),
                     .grade_saturation = img("lookedit_grade_saturation"),
                     .onoff_on = img("s2_onoff_on"),
                     .onoff_off = img("s2_onoff_off"),
                     .split_on = img("lookedit_split_on"),
                     .split_off = img("lookedit_split_off")};
    return lookedit_menu_register(&lookedit_skin);
}

int create_gradeedit(int)
{
    // value_font also uses the size-10 font. Most of the images come from the gradeedit_ files.
    gradeedit_skin = {.label_font = menus_font(20),
                      .value_font = menus_font(10),
                      .curves = img("gradeedit_curves"),
                      .back = img("back-clear"),
                      .back_longpress = img("back_fg_longpress"),
                      .adjust = img("gradeedit_adjust"),
                      .wheel_bg = img("gradeedit_colorwheel_bg"),
                      .hue_guide = img("gradeedit_colorwheel_hue_guide"),
                      .hue_guide_active = img("gradeedit_colorwheel_hue_guide_active"),
                      .strength_guide = img("gradeedit_colorwheel_strength_guide"),
                      .strength_guide_active = img("gradeedit_colorwheel_strength_guide_active"),
                      .wheel_point = img("gradeedit_colorwheel_point"),
                      .range_pointer = img("gradeedit_range_pointer"),
                      .enable_on = img("gradeedit_enable_on"),
                      .enable_off = img("gradeedit_enable_off"),
                      .shadows = img("gradeedit_shadows"),
                      .midtones = img("gradeedit_midtones"),
                      .highlights = img("gradeedit_highlights"),
                      .overall = img("gradeedit_overall")};
    return gradeedit_menu_register(&gradeedit_skin);
}

int create_save(int)
{
    // heading_font asks for 26, which is in kFontSizes, so it is loaded.
    save_skin = {.text_font = menus_font(20),
                 .heading_font = menus_font(26),
                 .back = img("back-clear"),
                 .format_chosen = img("lookedit_nodeenable_on"),
                 .format_unchosen = img("lookedit_nodeenable_off")};
    return save_menu_register(&save_skin);
}
// initialised is set only after menu_init succeeds, and before the creation steps run. If a later
// step fails, it stays true, and another menus_init returns 0 at once. Only menus_uninit clears
// it.
bool initialised;
// This string holds the text custom_guide_ratio_text returns. Each call overwrites it, so a
// pointer from an earlier call must not be kept.
std::string ratio_text;

// One screen's creation: `run` returns 0 or below 0; `failure` is logged at
// error level when it fails.
struct creation_step {
    int (*run)(int dev_mode);
    // configure_main_menu logs its own messages, so its failure text is nullptr, which keeps the
    // error from being logged twice.
    const char *failure;
};

// menus_init runs these steps in order and stops at the first negative result. Later steps never
// run, and screens already registered stay registered until menus_uninit.
const creation_step kCreation[] = {
    {create_keyboard, "menus: failed to init keyboard menu\n"},
    // The smart-key edit and look smart-key edit menus come with the
    // smart-key menu at the smart keys' own start-up step, after this one:
    // they use the menus, not the other way round.
    {create_activefunc, "menus: failed to init activefeatures menu\n"},
    {create_nodebrowser, "menus: failed to init nodebrowser menu\n"},
    {create_save, "menus: failed to init save menu\n"},
    {create_lookload, "menus: failed to init loadlut menu\n"},
    {create_lookedit, "menus: failed to init lookedit menu\n"},
    {create_gradeedit, "menus: failed to init gradeedit menu\n"},
    {create_edit_menu, "menus: failed to init edit menu\n"},
    {configure_main_menu, nullptr},
    // The smart-key menu follows at the smart keys' own start-up step.
};

// The take-down, first to last; menu_uninit ends it.
void (*const kRemoval[])() = {
    save_menu_unregister,
    // (the smart keys go down at their own step, before this one)
    gradeedit_menu_unregister,
    lookload_menu_unregister,
    lookedit_menu_unregister,
    edit_menu_unregister,
    activefunc_unregister,
    main_menu_unregister,
};

// 1 when the string property can be read and equals one of `keys`, 0 when
// it differs, -1 when it cannot be read.
int prop_is(const char *name, std::initializer_list<const char *> keys)
{
    // compctrl_find_any_prop is used here, whereas add_component_keys uses compctrl_find_prop.
    const comp_prop_t *prop = compctrl_find_any_prop(name);
    comp_prop_val_t value{};
    // A missing property, a failed read, a non-string value and a null string all return -1.
    // Callers can then treat "unreadable" apart from "differs". For example, waveform_size read as
    // "small" against {"full_screen"} gives 0.
    if (!prop || compctrl_get_prop_val(prop, &value) != 0 || !value.is_string || !value.string)
        return -1;
    for (const char *key : keys)
        if (std::strcmp(value.string, key) == 0)
            return 1;
    return 0;
}

// 1 on, 0 off or suppressed... as the on/off state reads; -1 unreadable.
int func_on(const char *name)
{
    // A missing function or a failed state read gives -1. Any state other than COMP_FUNC_ON gives
    // 0.
    const comp_func_t *func = compctrl_find_func(name);
    comp_func_state state{};
    if (!func || compctrl_get_func_onoff_state(func, &state) != 0)
        return -1;
    return state == COMP_FUNC_ON ? 1 : 0;
}

int prop_int(const char *name, int fallback)
{
    const comp_prop_t *prop = compctrl_find_any_prop(name);
    comp_prop_val_t value{};
    // A string value also gives the fallback, so only readable integer values pass through.
    if (!prop || compctrl_get_prop_val(prop, &value) != 0 || value.is_string)
        return fallback;
    return value.integer;
}

} // namespace

// The top level has seven entries: six sources and the Look group, shown in this order.
// configure_main_menu hands this array to main_menu_set_tree, and model_rows_of walks the same
// array.
const main_menu_entry_t main_menu_tree[] = {
    {MAIN_MENU_ENTRY_SOURCE, &kInputSource},    {MAIN_MENU_ENTRY_SOURCE, &kScopesSource},
    {MAIN_MENU_ENTRY_SOURCE, &kToolsSource},    {MAIN_MENU_ENTRY_GROUP, &kLook},
    {MAIN_MENU_ENTRY_SOURCE, &kGuidesSource},   {MAIN_MENU_ENTRY_SOURCE, &kColorSource},
    {MAIN_MENU_ENTRY_SOURCE, &kSettingsSource},
};
// std::size keeps the count in step with the array when entries are added.
const int main_menu_tree_count = int(std::size(main_menu_tree));

// The fields come in pairs: each array followed by its count, and every count is taken with
// std::size.
const menu_config_t menus_config = {kTips,     int(std::size(kTips)),     kFuncRows, int(std::size(kFuncRows)),
                                    kPropRows, int(std::size(kPropRows)), kLayouts,  int(std::size(kLayouts))};

// This list ends with nullptr and is handed to activefunc_register in create_activefunc.
const char *const active_features_exclusions[] = {"prox_sensor",
                                                  "input_sdi",
                                                  "input_sdi2",
                                                  "input_hdmi",
                                                  "input_composite",
                                                  "input_wireless",
                                                  "input_sdi_wireless",
                                                  "output_sdi",
                                                  "output_hdmi",
                                                  "luts_output_safety",
                                                  "looks_link",
                                                  "fan",
                                                  nullptr};

// A null row is never offered, and a development row needs dev_mode. A row with no model bits, or
// an unknown model, is offered. Otherwise the model's own bit must be set among the row's bits.
int tree_row_offered(const tree_row_t *row, enum hw_model model, int dev_mode)
{
    if (!row)
        return 0;
    if ((row->flags & TREE_ROW_DEV) && !dev_mode)
        return 0;
    const int model_bits = row->flags & (TREE_ROW_SB | TREE_ROW_HB | TREE_ROW_OLED);
    if (!model_bits || model == HW_MODEL_UNKNOWN)
        return 1;
    // Any model other than SB and HB is tested against the OLED bit.
    const int bit = model == HW_MODEL_SB ? TREE_ROW_SB : model == HW_MODEL_HB ? TREE_ROW_HB : TREE_ROW_OLED;
    return (model_bits & bit) != 0;
}

namespace
{

// What the rows a model shows, and those it leaves out, name: settings by
// their configuration keys, functions by their names.
struct model_rows {
    // keys holds configuration keys, while funcs holds function names, and both may contain
    // duplicates.
    std::vector<std::string> keys;
    std::vector<std::string> funcs;
};
// One walk of the tree fills both halves, so menus_unoffered_keys and menus_unoffered_funcs share
// one pass each.
struct model_keys {
    model_rows offered, left_out;
};

// For a function this pushes its name, its on/off key if set, and the config key of each prop item
// that has one. Action references fall through with func null and add nothing.
void add_component_keys(const tree_component_ref_t *ref, model_rows *rows)
{
    if (ref->type == TREE_COMPONENT_PROP) {
        if (const comp_prop_t *prop = compctrl_find_prop(ref->name))
            rows->keys.push_back(prop->config_key);
        return;
    }
    const comp_func_t *func = ref->type == TREE_COMPONENT_FUNC ? compctrl_find_func(ref->name) : nullptr;
    if (!func)
        return;
    rows->funcs.push_back(func->name);
    if (func->onoff_key)
        rows->keys.push_back(func->onoff_key);
    for (int i = 0; i < func->item_count; ++i)
        if (func->items[i].kind == COMP_ITEM_PROP && func->items[i].prop->config_key)
            rows->keys.push_back(func->items[i].prop->config_key);
}

// Those of `left_out` that `offered` does not name, once each.
std::vector<std::string> only_left_out(const std::vector<std::string> &left_out,
                                       const std::vector<std::string> &offered)
{
    // Order of first appearance is kept. For example, left_out {a, b, a, c} with offered {c} gives
    // {a, b}. Both searches are linear.
    std::vector<std::string> out;
    for (const std::string &name : left_out)
        if (std::find(offered.begin(), offered.end(), name) == offered.end() &&
            std::find(out.begin(), out.end(), name) == out.end())
            out.push_back(name);
    return out;
}

// Below a row the model leaves out, every row is left out with it.
void add_row_keys(const tree_row_t *rows, int count, enum hw_model model, bool parent_offered, model_keys *keys)
{
    // Menu-point rows are neither components nor containers, so they add nothing.
    for (int i = 0; i < count; ++i) {
        const tree_row_t *row = &rows[i];
        // Development rows are there on every unit that starts in
        // development mode: only the model decides here.
        const bool offered = parent_offered && tree_row_offered(row, model, 1);
        // A component's keys go to the offered or left-out half. A container passes its own
        // offered state down, so once a container is left out, every row beneath it is left out
        // too.
        if (const tree_component_ref_t *ref = tree_row_component(row))
            add_component_keys(ref, offered ? &keys->offered : &keys->left_out);
        else if (const tree_container_t *c = tree_row_container(row))
            add_row_keys(c->rows, c->count, model, offered, keys);
    }
}

void add_entry_keys(const main_menu_entry_t *entries, int count, enum hw_model model, model_keys *keys)
{
    // Groups recurse into their entries, sources are used only when their provider is "tree", and
    // menu points are skipped.
    for (int i = 0; i < count; ++i) {
        if (entries[i].kind == MAIN_MENU_ENTRY_GROUP) {
            auto *group = static_cast<const main_menu_group_t *>(entries[i].entry);
            add_entry_keys(group->entries, group->count, model, keys);
        } else if (entries[i].kind == MAIN_MENU_ENTRY_SOURCE) {
            auto *source = static_cast<const main_menu_source_def_t *>(entries[i].entry);
            if (strcmp(source->provider_uid, "tree") == 0) {
                auto *tree = static_cast<const tree_source_def_t *>(source->data);
                add_row_keys(tree->rows, tree->count, model, true, keys);
            }
        }
    }
}

// The whole tree is walked from the top on every call, so each call reflects only the static
// tables, not what the menu currently shows.
model_keys model_rows_of(enum hw_model model)
{
    model_keys keys;
    add_entry_keys(main_menu_tree, main_menu_tree_count, model, &keys);
    return keys;
}

} // namespace

// The function names go to the smart keys and the configuration keys go to config control. The
// return value is config control's result.
int menus_register_unoffered_settings(enum hw_model model)
{
    // unoffered is held in a named local because keys stores pointers into its strings. Those
    // pointers stay valid only until this function returns.
    const std::vector<std::string> unoffered = menus_unoffered_keys(model);
    std::vector<const char *> keys;
    for (const std::string &key : unoffered)
        keys.push_back(key.c_str());
    smart_keys_set_unoffered(menus_unoffered_funcs(model));
    return config_ctrl_set_unoffered(keys.data(), static_cast<int>(keys.size()));
}

// A setting or a function with a row of its own anywhere on this model
// stays offered.
std::vector<std::string> menus_unoffered_keys(enum hw_model model)
{
    const model_keys rows = model_rows_of(model);
    // For example, on an OLED model "backlight" is left out and named by no offered row, so it
    // appears here, and its function name also appears in menus_unoffered_funcs.
    return only_left_out(rows.left_out.keys, rows.offered.keys);
}

std::vector<std::string> menus_unoffered_funcs(enum hw_model model)
{
    const model_keys rows = model_rows_of(model);
    return only_left_out(rows.left_out.funcs, rows.offered.funcs);
}

const tree_container_t *tree_row_container(const tree_row_t *row)
{
    // The cast is made only when the kind matches; a null row or a row of another kind gives
    // nullptr. tree_row_component and tree_row_menu_point below follow the same rule.
    return row && row->kind == TREE_ROW_CONTAINER ? static_cast<const tree_container_t *>(row->target) : nullptr;
}

const tree_component_ref_t *tree_row_component(const tree_row_t *row)
{
    return row && row->kind == TREE_ROW_COMPONENT ? static_cast<const tree_component_ref_t *>(row->target) : nullptr;
}

const char *tree_row_menu_point(const tree_row_t *row)
{
    return row && row->kind == TREE_ROW_MENUPOINT ? static_cast<const char *>(row->target) : nullptr;
}

int output_sdi_enabled(const menu_config_func_t *)
{
    // Both inputs must read exactly 0, so an unreadable function (-1) also disables this output.
    // For example, input_sdi2 off with input_composite on gives 0.
    return func_on("input_sdi2") == 0 && func_on("input_composite") == 0;
}

// This returns 1 only when input_composite reads as not on; unreadable also gives 0.
int output_needs_no_composite(const menu_config_func_t *) { return func_on("input_composite") == 0; }
int input_wireless_available(const menu_config_func_t *) { return wireless_is_input() ? 1 : 0; }
int output_wireless_available(const menu_config_func_t *) { return wireless_is_output() ? 1 : 0; }
// The value is ignored, so every input selection is accepted.
int input_selection_set_hook(const comp_prop_val_t *) { return 1; }

// The result must be exactly 1, so an unreadable waveform_size hides these controls.
int waveform_full_screen_shown(const menu_config_prop_t *) { return prop_is("waveform_size", {"full_screen"}) == 1; }
// Unreadable counts as shown: the opacity is the control a user needs most.
int waveform_opacity_shown(const menu_config_prop_t *) { return prop_is("waveform_size", {"full_screen"}) != 1; }
// The location is shown only when waveform_size reads "small".
int waveform_location_shown(const menu_config_prop_t *) { return prop_is("waveform_size", {"small"}) == 1; }
// It must equal 0, meaning readable and not "full_screen"; an unreadable size hides the location.
int vectorscope_location_shown(const menu_config_prop_t *) { return prop_is("vectorscope_size", {"full_screen"}) == 0; }
int histogram_location_shown(const menu_config_prop_t *)
{
    // The location is hidden for either full-size mode and when the size is unreadable, and shown
    // for any other readable string.
    return prop_is("luma_histogram_size", {"full_screen", "full_width"}) == 0;
}
int overlay_location_shown(const menu_config_prop_t *)
{
    return prop_is("image_overlay_selection", {"specified"}) == 1;
}

const char *custom_guide_ratio_text(void)
{
    char buffer[128];
    // An unreadable margin counts as 0. For example, x 10 and y 5 give the sizes 1244 and 704
    // passed to ratio_to_str.
    const int x = prop_int("custom_guide_x_margin", 0), y = prop_int("custom_guide_y_margin", 0);
    ratio_to_str(buffer, sizeof buffer, 1284 - 4 * x, 724 - 4 * y);
    ratio_text = buffer;
    return ratio_text.c_str();
}

// This returns nullptr for a size not in kFontSizes, or for any size before load_fonts has run.
// For example, menus_font(12) gives nullptr.
font_t *menus_font(int size)
{
    for (size_t i = 0; i < std::size(kFontSizes); ++i)
        if (kFontSizes[i] == size)
            return fonts[i];
    return nullptr;
}

int menus_wireless_changed(void)
{
    // When wireless is no longer an output, output_wireless is switched off before the menu is
    // rebuilt, so the rebuilt menu shows it off.
    if (!wireless_is_output())
        if (const comp_func_t *func = compctrl_find_func("output_wireless"))
            compctrl_set_func_onoff(func, 0);
    main_menu_request_rebuild();
    // If smart_screen returns nothing, the key refresh is skipped. This function always returns 0.
    if (const smart_screen_t *smart = smart_screen())
        smart->update_all_keys();
    return 0;
}

int configure_main_menu(int dev_mode)
{
    // The upper and lower labels use the same two images.
    main_skin = {.label_font = menus_font(20),
                 .hold_count_font = menus_font(24),
                 .hold_text_font = menus_font(18),
                 .upper_label_top = img("main_menu_section_label_std_top"),
                 .upper_label_bottom = img("main_menu_section_label_std_bottom"),
                 .lower_label_top = img("main_menu_section_label_std_top"),
                 .lower_label_bottom = img("main_menu_section_label_std_bottom"),
                 .hold_skassign = img("hold_skassign"),
                 .hold_exit = img("hold_exit"),
                 .top_back = img("main_menu_l1_back_fg"),
                 .group_back = img("main_menu_l1sub_back_fg"),
                 .group_back_held = img("main_menu_l1sub_back_fg_longpress"),
                 .column_back = img("back-clear"),
                 .column_back_held = img("back_fg_longpress"),
                 .sk_single = img("sk_assign"),
                 .sk_multi = img("sk_assign_multi"),
                 .suppressed = img("on_suppressed"),
                 .pager_bg = img("main_menu_pager_bg"),
                 .pager_forward = img("main_menu_pager_forward"),
                 .pager_back = img("main_menu_pager_back")};
    // Each failure logs and returns -1 at once, so the registrations made before it stay in place.
    if (main_menu_register(&main_skin) != 0) {
        LOGMSG(LOG_err, "menus: failed to init main menu\n");
        return -1;
    }
    if (tree_provider_register(dev_mode) != 0) {
        LOGMSG(LOG_err, "menus: failed to init main menu tree source\n");
        return -1;
    }
    if (looks_provider_register() != 0) {
        LOGMSG(LOG_err, "menus: failed to init main menu looks source\n");
        return -1;
    }
    // The tree is set only after both the "tree" and "looks" providers, which its sources name,
    // have been registered.
    main_menu_set_tree(main_menu_tree, main_menu_tree_count);
    // menus_uninit clears this callback again.
    wireless_set_change_callback(menus_wireless_changed);
    return 0;
}

int menus_init(int dev_mode)
{
    if (initialised)
        return 0;
    // Fonts must load before framework_skin and any create_* step read them through menus_font.
    load_fonts();
    framework_skin = {.small_font = menus_font(20), .banner_font = menus_font(22)};
    // If menu_init fails, initialised stays false and no screen is created.
    if (menu_init(&menus_config, &framework_skin) != 0)
        return -1;
    initialised = true;
    // configure_main_menu runs last because it is the last entry in kCreation.
    for (const creation_step &step : kCreation)
        if (step.run(dev_mode) < 0) {
            if (step.failure)
                LOGMSG(LOG_err, "%s", step.failure);
            return -1;
        }
    return 0;
}

void menus_uninit(void)
{
    // The screens are unregistered only if init got past menu_init. The callback is cleared and
    // menu_uninit is called in every case, and the fonts stay loaded.
    if (initialised)
        for (auto remove : kRemoval)
            remove();
    wireless_set_change_callback(nullptr);
    menu_uninit();
    initialised = false;
}
