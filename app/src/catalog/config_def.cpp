/*
 * Defines the configuration keys with their defaults, as a common set plus extra keys for some
 * hardware models, and carries settings from older stored formats into the current keys.
 * config_def_init_for_model registers the defaults and a tag handler with the config controller,
 * then hands it the old flat-format item table with config_v1_apply as callback. config_v1_apply
 * copies each old item to its new key by table index, turning guide colour names into stored texts
 * and an old fan level of "off" into the fan switch. When a file with one of the two known tags is
 * loaded, the tag handler moves the old fan level key (first tag only) and turns older LUT
 * selections into look settings.
 */
#include "app/catalog/config_def.h"

#include <cstring>
#include <optional>
#include <string>
#include <strings.h>
#include <vector>

#include "app/config/config_ctrl.h"
#include "app/looks/lookstore_ctrl.h"
#include "brenmar/base/log.h"

namespace
{

// Tags the handler accepts from a loaded file: the first also needs the old fan level key moved,
// the second only the LUT migration.
constexpr char kUserTagV1[] = "kt9-config-v1";
constexpr char kUserTagV2[] = "kt9-config-v2";
// Size of the buffer handed to lookstore_lutstore_path_conv for one converted look path; the
// result is read up to its first NUL.
constexpr size_t kLookPathMax = 4096;

// Registration order is the order of the keys in the written file.
const config_default_t kCommonDefaults[] = {
    {"opt.input.sdi_on", "0"},
    {"opt.input.sdi2_on", "0"},
    {"opt.input.hdmi_on", "1"},
    {"opt.input.composite_on", "0"},
    {"opt.input.wireless_on", "0"},
    {"opt.input.sdi_wireless_on", "0"},
    {"opt.output.sdi_on", "0"},
    {"opt.output.wireless_on", "0"},
    {"opt.output.hdmi_on", "0"},
    {"opt.scope.waveform.on", "0"},
    {"opt.scope.waveform.style", "'luminance'"},
    {"opt.scope.waveform.size", "'full_width'"},
    {"opt.scope.waveform.location", "'lower_right'"},
    {"opt.scope.waveform.opacity", "100"},
    {"opt.scope.waveform.intensity", "50"},
    {"opt.scope.waveform.resolution", "'highest'"},
    {"opt.scope.waveform.scale", "'0_100_ire'"},
    {"opt.scope.vectorscope.on", "0"},
    {"opt.scope.vectorscope.size", "'small'"},
    {"opt.scope.vectorscope.location", "'lower_right'"},
    {"opt.scope.vectorscope.intensity", "50"},
    {"opt.scope.vectorscope.zoom", "'100'"},
    {"opt.scope.ycbcr_parade.on", "0"},
    {"opt.scope.ycbcr_parade.size", "'full_width'"},
    {"opt.scope.ycbcr_parade.intensity", "50"},
    {"opt.scope.rgb_parade.on", "0"},
    {"opt.scope.rgb_parade.size", "'full_width'"},
    {"opt.scope.rgb_parade.opacity", "100"},
    {"opt.scope.histogram.on", "0"},
    {"opt.scope.histogram.size", "'full_width'"},
    {"opt.scope.histogram.location", "'lower_right'"},
    {"opt.focus_assist.on", "0"},
    {"opt.focus_assist.color", "'red'"},
    {"opt.focus_assist.threshold", "10"},
    {"opt.focus_assist.color2", "'red'"},
    {"opt.focus_assist.threshold2", "10"},
    {"opt.focus_assist.background", "'color'"},
    {"opt.peaking.on", "0"},
    {"opt.peaking.scaling_factor", "8"},
    {"opt.pixel_zoom.on", "0"},
    {"opt.pixel_zoom.level", "'1_1'"},
    {"opt.pixel_zoom.location", "'center'"},
    {"opt.false_color.on", "0"},
    {"opt.false_color.ire_guide", "'on'"},
    {"opt.false_color.style", "'arri'"},
    {"opt.zebra1.on", "0"},
    {"opt.zebra1.lower_limit", "95"},
    {"opt.zebra1.upper_limit", "100"},
    {"opt.zebra2.on", "0"},
    {"opt.zebra2.lower_limit", "0"},
    {"opt.zebra2.upper_limit", "10"},
    {"opt.anamorphic.on", "0"},
    {"opt.anamorphic.selection", "'2_0x'"},
    {"opt.dslrscale.on", "0"},
    {"opt.dslrscale.camera", "'canon_5d_mark_ii'"},
    {"opt.image_overlay.on", "0"},
    {"opt.image_overlay.blink", "'always_on'"},
    {"opt.image_overlay.opacity", "50"},
    {"opt.image_overlay.last_path", "''"},
    {"opt.image_overlay.selection", "'recent'"},
    {"opt.image_overlay.specified", "''"},
    {"opt.guide.aspect.on", "0"},
    {"opt.guide.aspect.ratio", "'2_35_1'"},
    {"opt.guide.aspect.style", "'matte'"},
    {"opt.guide.aspect.color", "'0x808080'"},
    {"opt.guide.aspect.opacity", "50"},
    {"opt.guide.custom.on", "0"},
    {"opt.guide.custom.x_margin", "10"},
    {"opt.guide.custom.y_margin", "10"},
    {"opt.guide.custom.style", "'matte'"},
    {"opt.guide.custom.color", "'0x808080'"},
    {"opt.guide.custom.opacity", "50"},
    {"opt.guide.custom.ratio_display", "'on'"},
    {"opt.guide.safe.on", "0"},
    {"opt.guide.safe.setting", "'90'"},
    {"opt.guide.safe.color", "'0x808080'"},
    {"opt.guide.safe.opacity", "100"},
    {"opt.guide.crosshair.on", "0"},
    {"opt.guide.crosshair.setting", "'small'"},
    {"opt.guide.crosshair.color", "'0x808080'"},
    {"opt.guide.crosshair.opacity", "100"},
    {"opt.guide.crosshatch.on", "0"},
    {"opt.guide.crosshatch.style", "'fine'"},
    {"opt.guide.crosshatch.color", "'0x808080'"},
    {"opt.guide.crosshatch.opacity", "100"},
    {"opt.guide.horizon.on", "0"},
    {"opt.guide.horizon.location", "'top'"},
    {"opt.guide.horizon.direction", "'normal'"},
    {"opt.guide.horizon.dampening", "1"},
    {"opt.image.brightness", "50"},
    {"opt.image.contrast", "50"},
    {"opt.image.hue", "50"},
    {"opt.image.saturation", "50"},
    {"opt.image.rgb_balance.red", "128"},
    {"opt.image.rgb_balance.green", "128"},
    {"opt.image.rgb_balance.blue", "128"},
    {"opt.image.blue_only.on", "0"},
    {"opt.image.monochrome.on", "0"},
    {"opt.image.image_flip.on", "0"},
    {"opt.image.image_flip.activation", "'auto'"},
    {"opt.image.image_flip.selection", "'both'"},
    {"opt.image.image_flip.menu", "'off'"},
    {"opt.image_capture.hide_scopes", "1"},
    {"opt.image_capture.location", "'sdcard'"},
    {"opt.color_bars.on", "0"},
    {"opt.battery_meter.on", "0"},
    {"opt.sunhood_mode.on", "0"},
    {"opt.help_tips.on", "1"},
    {"opt.prox_sensor.on", "1"},
    {"opt.prox_sensor.selection", "'high'"},
    {"opt.smartkeys.timeout", "'3'"},
    {"opt.smartkeys.detail", "'simple'"},
    {"opt.tally.active_level", "'default'"},
    {"opt.tally.indicators", "'frame'"},
    {"opt.display_brightness", "50"},
    {"opt.backlight", "100"},
    {"opt.horizon_sensitivity", "0"},
    {"opt.scope_bg", "'enabled'"},
    {"opt.grayscale_gradient_on", "'disabled'"},
    {"sk.1.id", "'func_help_tips'"},
    {"sk.2.id", "'menu_activefunc'"},
    {"sk.3.id", "'func_image_brightness'"},
    {"sk.4.id", "'func_image_contrast'"},
    {"sk.5.id", "'func_waveform'"},
    {"sk.6.id", "'func_vectorscope'"},
    {"sk.7.id", "'func_focus_assist'"},
    {"sk.8.id", "'func_zebra1'"},
    {"sk.9.id", "'func_zebra2'"},
    {"sk.10.id", "'func_luma_histogram'"},
    {"sk.11.id", "'func_ycbcr_parade'"},
    {"sk.12.id", "'func_pixel_zoom'"},
    {"sk.13.id", "'func_image_capture'"},
    {"sk.14.id", "'func_aspect'"},
    {"sk.15.id", "'func_image_overlay'"},
    {"sk.16.id", "'func_rgb_parade'"},
    {"sk.17.id", "''"},
    {"sk.18.id", "''"},
    {"sk.19.id", "''"},
    {"sk.20.id", "''"},
    {"sk.21.id", "''"},
    {"sk.22.id", "''"},
    {"sk.23.id", "''"},
    {"sk.24.id", "''"},
    {"look.link.on", "0"},
    {"look.export_fmt", "'davinci_resolve_33'"},
    {"look.save_location", "'internal_created'"},
    {"look.screen.enabled", "1"},
    {"look.screen.set", "0"},
    {"look.screen.type", "''"},
    {"look.screen.unsaved", "0"},
    {"look.screen.path", "''"},
    {"look.output.set", "0"},
    {"look.output.type", "''"},
    {"look.output.path", "''"},
    {"opt.luts_info_display.on", "1"},
    {"opt.luts_info_display.output", "1"},
    {"opt.luts_info_display.screen", "1"},
    {"opt.luts_output_safety.on", "1"},
};

// Keys registered after the common ones for HW_MODEL_SB; this model gets no fan keys.
const config_default_t kSbDefaults[] = {
    {"opt.colorspace.selection", "'native'"},
};

// Keys registered after the common ones for HW_MODEL_HB.
const config_default_t kHbDefaults[] = {
    {"opt.fan.on", "1"},
    {"opt.fan.level", "'high'"},
    {"opt.colorspace.selection", "'native'"},
};

// Same keys as the HB table, with a low fan level and rec_709 as colour space default instead.
const config_default_t kOledDefaults[] = {
    {"opt.fan.on", "1"},
    {"opt.fan.level", "'low'"},
    {"opt.colorspace.selection", "'rec_709'"},
};

// The items of the old flat format in their table order, each with its
// default in that format and the current key it moves to (none: not
// migrated).
struct old_item {
    // Name, old default and type the v1 loader works with; copied unchanged into the list given to
    // config_ctrl_init_v1.
    config_v1_item_t item;
    // Current key the value goes to, or nullptr for an item the loader is still given but whose
    // value config_v1_apply drops.
    const char *key;
};

// The position of each entry is the index config_v1_apply passes to config_v1_get_int and
// config_v1_get_str, and init builds the loader's list from this same array in the same order, so
// both stay in step when entries are added or removed here. Old defaults can differ from the
// current ones, e.g. scope_waveform_size 'small' against 'full_width'.
const old_item kOldItems[] = {
    {{"input_sdi_on", 0, nullptr, CONFIG_V1_INT}, "opt.input.sdi_on"},
    {{"input_sdi2_on", 0, nullptr, CONFIG_V1_INT}, "opt.input.sdi2_on"},
    {{"input_hdmi_on", 1, nullptr, CONFIG_V1_INT}, "opt.input.hdmi_on"},
    {{"input_composite_on", 0, nullptr, CONFIG_V1_INT}, "opt.input.composite_on"},
    {{"input_wireless_on", 0, nullptr, CONFIG_V1_INT}, "opt.input.wireless_on"},
    {{"input_sdi_wireless_on", 0, nullptr, CONFIG_V1_INT}, "opt.input.sdi_wireless_on"},
    {{"output_sdi_on", 0, nullptr, CONFIG_V1_INT}, "opt.output.sdi_on"},
    {{"output_hdmi_on", 0, nullptr, CONFIG_V1_INT}, "opt.output.hdmi_on"},
    {{"scope_waveform_on", 0, nullptr, CONFIG_V1_INT}, "opt.scope.waveform.on"},
    {{"scope_waveform_style", 0, "luminance", CONFIG_V1_STR}, "opt.scope.waveform.style"},
    {{"scope_waveform_size", 0, "small", CONFIG_V1_STR}, "opt.scope.waveform.size"},
    {{"scope_waveform_location", 0, "lower_right", CONFIG_V1_STR}, "opt.scope.waveform.location"},
    {{"scope_waveform_opacity", 100, nullptr, CONFIG_V1_INT}, "opt.scope.waveform.opacity"},
    {{"scope_waveform_intensity", 50, nullptr, CONFIG_V1_INT}, "opt.scope.waveform.intensity"},
    {{"scope_waveform_resolution", 0, "low", CONFIG_V1_STR}, "opt.scope.waveform.resolution"},
    {{"scope_waveform_scale", 0, "0_100_ire", CONFIG_V1_STR}, "opt.scope.waveform.scale"},
    {{"scope_vectorscope_on", 0, nullptr, CONFIG_V1_INT}, "opt.scope.vectorscope.on"},
    {{"scope_vectorscope_size", 0, "small", CONFIG_V1_STR}, "opt.scope.vectorscope.size"},
    {{"scope_vectorscope_location", 0, "lower_right", CONFIG_V1_STR}, "opt.scope.vectorscope.location"},
    {{"scope_vectorscope_intensity", 50, nullptr, CONFIG_V1_INT}, "opt.scope.vectorscope.intensity"},
    {{"scope_vectorscope_zoom", 0, "100", CONFIG_V1_STR}, "opt.scope.vectorscope.zoom"},
    {{"scope_ycbcr_parade_on", 0, nullptr, CONFIG_V1_INT}, "opt.scope.ycbcr_parade.on"},
    {{"scope_ycbcr_parade_size", 0, "full_width", CONFIG_V1_STR}, "opt.scope.ycbcr_parade.size"},
    {{"scope_ycbcr_parade_intensity", 50, nullptr, CONFIG_V1_INT}, "opt.scope.ycbcr_parade.intensity"},
    {{"scope_rgb_parade_on", 0, nullptr, CONFIG_V1_INT}, "opt.scope.rgb_parade.on"},
    {{"scope_rgb_parade_size", 0, "full_width", CONFIG_V1_STR}, "opt.scope.rgb_parade.size"},
    {{"scope_rgb_parade_opacity", 100, nullptr, CONFIG_V1_INT}, "opt.scope.rgb_parade.opacity"},
    {{"scope_luma_histogram_on", 0, nullptr, CONFIG_V1_INT}, "opt.scope.histogram.on"},
    {{"scope_luma_histogram_size", 0, "full_width", CONFIG_V1_STR}, "opt.scope.histogram.size"},
    {{"scope_luma_histogram_location", 0, "lower_right", CONFIG_V1_STR}, "opt.scope.histogram.location"},
    {{"focus_assist_on", 0, nullptr, CONFIG_V1_INT}, "opt.focus_assist.on"},
    {{"focus_assist_color", 0, "red", CONFIG_V1_STR}, "opt.focus_assist.color"},
    {{"focus_assist_threshold", 10, nullptr, CONFIG_V1_INT}, "opt.focus_assist.threshold"},
    {{"focus_assist_color_2", 0, "red", CONFIG_V1_STR}, "opt.focus_assist.color2"},
    {{"focus_assist_threshold_2", 10, nullptr, CONFIG_V1_INT}, "opt.focus_assist.threshold2"},
    {{"focus_assist_background", 0, "color", CONFIG_V1_STR}, "opt.focus_assist.background"},
    {{"peaking_on", 0, nullptr, CONFIG_V1_INT}, "opt.peaking.on"},
    {{"peaking_scaling_factor", 1, nullptr, CONFIG_V1_INT}, "opt.peaking.scaling_factor"},
    {{"pixel_zoom_on", 0, nullptr, CONFIG_V1_INT}, "opt.pixel_zoom.on"},
    {{"pixel_zoom_level", 0, "1_1", CONFIG_V1_STR}, "opt.pixel_zoom.level"},
    {{"pixel_zoom_location", 0, "center", CONFIG_V1_STR}, "opt.pixel_zoom.location"},
    {{"false_color_on", 0, nullptr, CONFIG_V1_INT}, "opt.false_color.on"},
    {{"false_color_ire_guide", 0, "on", CONFIG_V1_STR}, "opt.false_color.ire_guide"},
    {{"zebra1_on", 0, nullptr, CONFIG_V1_INT}, "opt.zebra1.on"},
    {{"zebra1_lower_limit", 95, nullptr, CONFIG_V1_INT}, "opt.zebra1.lower_limit"},
    {{"zebra1_upper_limit", 100, nullptr, CONFIG_V1_INT}, "opt.zebra1.upper_limit"},
    {{"zebra2_on", 0, nullptr, CONFIG_V1_INT}, "opt.zebra2.on"},
    {{"zebra2_lower_limit", 0, nullptr, CONFIG_V1_INT}, "opt.zebra2.lower_limit"},
    {{"zebra2_upper_limit", 10, nullptr, CONFIG_V1_INT}, "opt.zebra2.upper_limit"},
    {{"anamorphic_on", 0, nullptr, CONFIG_V1_INT}, "opt.anamorphic.on"},
    {{"anamorphic_selection", 0, "2_0x", CONFIG_V1_STR}, "opt.anamorphic.selection"},
    {{"image_overlay_on", 0, nullptr, CONFIG_V1_INT}, "opt.image_overlay.on"},
    {{"guide_aspect_on", 0, nullptr, CONFIG_V1_INT}, "opt.guide.aspect.on"},
    {{"guide_aspect_ratio", 0, "2_35_1", CONFIG_V1_STR}, "opt.guide.aspect.ratio"},
    {{"guide_aspect_style", 0, "matte", CONFIG_V1_STR}, "opt.guide.aspect.style"},
    {{"guide_aspect_color", 0, "white", CONFIG_V1_STR}, "opt.guide.aspect.color"},
    {{"guide_aspect_opacity", 50, nullptr, CONFIG_V1_INT}, "opt.guide.aspect.opacity"},
    {{"guide_custom_on", 0, nullptr, CONFIG_V1_INT}, "opt.guide.custom.on"},
    {{"guide_custom_x_margin", 10, nullptr, CONFIG_V1_INT}, "opt.guide.custom.x_margin"},
    {{"guide_custom_y_margin", 10, nullptr, CONFIG_V1_INT}, "opt.guide.custom.y_margin"},
    {{"guide_custom_style", 0, "matte", CONFIG_V1_STR}, "opt.guide.custom.style"},
    {{"guide_custom_color", 0, "white", CONFIG_V1_STR}, "opt.guide.custom.color"},
    {{"guide_custom_opacity", 50, nullptr, CONFIG_V1_INT}, "opt.guide.custom.opacity"},
    {{"guide_safe_on", 0, nullptr, CONFIG_V1_INT}, "opt.guide.safe.on"},
    {{"guide_safe_setting", 0, "90", CONFIG_V1_STR}, "opt.guide.safe.setting"},
    {{"guide_safe_color", 0, "white", CONFIG_V1_STR}, "opt.guide.safe.color"},
    {{"guide_safe_opacity", 100, nullptr, CONFIG_V1_INT}, "opt.guide.safe.opacity"},
    {{"guide_crosshair_on", 0, nullptr, CONFIG_V1_INT}, "opt.guide.crosshair.on"},
    {{"guide_crosshair_setting", 0, "small", CONFIG_V1_STR}, "opt.guide.crosshair.setting"},
    {{"guide_crosshair_color", 0, "white", CONFIG_V1_STR}, "opt.guide.crosshair.color"},
    {{"guide_crosshair_opacity", 100, nullptr, CONFIG_V1_INT}, "opt.guide.crosshair.opacity"},
    {{"guide_crosshatch_on", 0, nullptr, CONFIG_V1_INT}, "opt.guide.crosshatch.on"},
    {{"guide_crosshatch_style", 0, "fine", CONFIG_V1_STR}, "opt.guide.crosshatch.style"},
    {{"guide_crosshatch_color", 0, "white", CONFIG_V1_STR}, "opt.guide.crosshatch.color"},
    {{"guide_crosshatch_opacity", 100, nullptr, CONFIG_V1_INT}, "opt.guide.crosshatch.opacity"},
    {{"guide_horizon_on", 0, nullptr, CONFIG_V1_INT}, "opt.guide.horizon.on"},
    {{"guide_horizon_location", 0, "top", CONFIG_V1_STR}, "opt.guide.horizon.location"},
    {{"guide_horizon_dampening_level", 1, nullptr, CONFIG_V1_INT}, "opt.guide.horizon.dampening"},
    {{"image_brightness", 50, nullptr, CONFIG_V1_INT}, "opt.image.brightness"},
    {{"image_contrast", 50, nullptr, CONFIG_V1_INT}, "opt.image.contrast"},
    {{"image_hue", 50, nullptr, CONFIG_V1_INT}, "opt.image.hue"},
    {{"image_saturation", 50, nullptr, CONFIG_V1_INT}, "opt.image.saturation"},
    {{"image_rgb_balance_red", 128, nullptr, CONFIG_V1_INT}, "opt.image.rgb_balance.red"},
    {{"image_rgb_balance_green", 128, nullptr, CONFIG_V1_INT}, "opt.image.rgb_balance.green"},
    {{"image_rgb_balance_blue", 128, nullptr, CONFIG_V1_INT}, "opt.image.rgb_balance.blue"},
    {{"image_blue_only_on", 0, nullptr, CONFIG_V1_INT}, "opt.image.blue_only.on"},
    {{"image_monochrome_on", 0, nullptr, CONFIG_V1_INT}, "opt.image.monochrome.on"},
    {{"image_image_flip_on", 0, nullptr, CONFIG_V1_INT}, "opt.image.image_flip.on"},
    {{"image_image_flip_selection", 0, "both", CONFIG_V1_STR}, "opt.image.image_flip.selection"},
    {{"image_image_flip_menu", 0, "off", CONFIG_V1_STR}, "opt.image.image_flip.menu"},
    {{"color_bars_on", 0, nullptr, CONFIG_V1_INT}, "opt.color_bars.on"},
    {{"colorspace_selection", 0, "rec_709", CONFIG_V1_STR}, "opt.colorspace.selection"},
    {{"sunhood_mode_on", 0, nullptr, CONFIG_V1_INT}, "opt.sunhood_mode.on"},
    {{"display_brightness", 50, nullptr, CONFIG_V1_INT}, "opt.display_brightness"},
    {{"backlight", 100, nullptr, CONFIG_V1_INT}, "opt.backlight"},
    {{"battery_meter_on", 0, nullptr, CONFIG_V1_INT}, "opt.battery_meter.on"},
    {{"prox_sensor_on", 1, nullptr, CONFIG_V1_INT}, "opt.prox_sensor.on"},
    {{"prox_sensor_selection", 0, "high", CONFIG_V1_STR}, "opt.prox_sensor.selection"},
    {{"help_tips_on", 1, nullptr, CONFIG_V1_INT}, "opt.help_tips.on"},
    {{"smartkeys_timeout", 0, "3", CONFIG_V1_STR}, "opt.smartkeys.timeout"},
    {{"smartkeys_detail", 0, "simple", CONFIG_V1_STR}, "opt.smartkeys.detail"},
    {{"horizon_sensitivity", 0, nullptr, CONFIG_V1_INT}, "opt.horizon_sensitivity"},
    {{"scope_bg", 0, "enabled", CONFIG_V1_STR}, "opt.scope_bg"},
    {{"fan_level", 0, "low", CONFIG_V1_STR}, "opt.fan.level"},
    {{"grayscale_gradient_on", 0, "disabled", CONFIG_V1_STR}, "opt.grayscale_gradient_on"},
    {{"smartkey_p1_1_link", 0, "func_help_tips", CONFIG_V1_STR}, "sk.1.id"},
    {{"smartkey_p1_2_link", 0, "menu_activefunc", CONFIG_V1_STR}, "sk.2.id"},
    {{"smartkey_p1_3_link", 0, "func_image_brightness", CONFIG_V1_STR}, "sk.3.id"},
    {{"smartkey_p1_4_link", 0, "func_image_contrast", CONFIG_V1_STR}, "sk.4.id"},
    {{"smartkey_p1_5_link", 0, "func_waveform", CONFIG_V1_STR}, "sk.5.id"},
    {{"smartkey_p1_6_link", 0, "func_vectorscope", CONFIG_V1_STR}, "sk.6.id"},
    {{"smartkey_p1_7_link", 0, "func_focus_assist", CONFIG_V1_STR}, "sk.7.id"},
    {{"smartkey_p1_8_link", 0, "func_zebra1", CONFIG_V1_STR}, "sk.8.id"},
    {{"smartkey_p2_1_link", 0, "func_zebra2", CONFIG_V1_STR}, "sk.9.id"},
    {{"smartkey_p2_2_link", 0, "func_luma_histogram", CONFIG_V1_STR}, "sk.10.id"},
    {{"smartkey_p2_3_link", 0, "func_ycbcr_parade", CONFIG_V1_STR}, "sk.11.id"},
    {{"smartkey_p2_4_link", 0, "func_pixel_zoom", CONFIG_V1_STR}, "sk.12.id"},
    {{"smartkey_p2_5_link", 0, "func_image_capture", CONFIG_V1_STR}, "sk.13.id"},
    {{"smartkey_p2_6_link", 0, "func_aspect", CONFIG_V1_STR}, "sk.14.id"},
    {{"smartkey_p2_7_link", 0, "func_image_overlay", CONFIG_V1_STR}, "sk.15.id"},
    {{"smartkey_p2_8_link", 0, "func_rgb_parade", CONFIG_V1_STR}, "sk.16.id"},
    {{"smartkey_p3_1_link", 0, "", CONFIG_V1_STR}, "sk.17.id"},
    {{"smartkey_p3_2_link", 0, "", CONFIG_V1_STR}, "sk.18.id"},
    {{"smartkey_p3_3_link", 0, "", CONFIG_V1_STR}, "sk.19.id"},
    {{"smartkey_p3_4_link", 0, "", CONFIG_V1_STR}, "sk.20.id"},
    {{"smartkey_p3_5_link", 0, "", CONFIG_V1_STR}, "sk.21.id"},
    {{"smartkey_p3_6_link", 0, "", CONFIG_V1_STR}, "sk.22.id"},
    {{"smartkey_p3_7_link", 0, "", CONFIG_V1_STR}, "sk.23.id"},
    {{"smartkey_p3_8_link", 0, "", CONFIG_V1_STR}, "sk.24.id"},
    {{"scope_intensity", 15, nullptr, CONFIG_V1_INT}, nullptr},
    {{"loadlut_on", 0, nullptr, CONFIG_V1_INT}, nullptr},
    {{"loadlut_lutsource", 0, "", CONFIG_V1_STR}, nullptr},
    {{"loadlut_lut", 0, "", CONFIG_V1_STR}, nullptr},
};

// The guide colours: the texts the colour properties store, with the names
// the menus show. Older firmware stored colour names; a name of one of them
// becomes its text, any other (its own default "white" among them) sets the
// current key's default.
const struct {
    // Text stored in the colour properties; compared exactly.
    const char *value;
    // Name shown in the menus; compared without regard to case.
    const char *label;
} kGuideColours[] = {
    {"0xff0000", "Red"},  {"0xff8000", "Orange"},  {"0xffff00", "Yellow"}, {"0x00b200", "Green"},
    {"0x0000d9", "Blue"}, {"0xff00ff", "Magenta"}, {"0x808080", "Gray"},   {"0x000000", "Black"},
};

// The stored text for an old guide colour, or nullptr when it names none.
const char *guide_colour_value(const char *old)
{
    // Matches the stored text exactly or the menu name ignoring case, so "GREEN" and "0x00b200"
    // both give "0x00b200", while "0x00B200" matches neither and gives nullptr.
    for (const auto &c : kGuideColours)
        if (strcmp(old, c.value) == 0 || strcasecmp(old, c.label) == 0)
            return c.value;
    // nullptr makes config_v1_apply restore the key's default instead of storing the old text.
    return nullptr;
}

// Keys whose old string values go through guide_colour_value in config_v1_apply.
const char *const kGuideColourKeys[] = {
    "opt.guide.aspect.color",    "opt.guide.custom.color",     "opt.guide.safe.color",
    "opt.guide.crosshair.color", "opt.guide.crosshatch.color",
};

// Linear search with exact comparison; count must not exceed the entries in list.
bool contains(const char *const *list, size_t count, const char *text)
{
    for (size_t i = 0; i < count; ++i)
        if (strcmp(list[i], text) == 0)
            return true;
    return false;
}

// A copy of a string setting, or false when it is missing.
bool get_str(const char *path, std::string *out)
{
    // An empty optional counts as missing; a present but empty string is still returned with true.
    std::optional<std::string> s = config_ctrl_get_string(path);
    if (!s)
        return false;
    *out = std::move(*s);
    return true;
}

// The look path of an older LUT selection under `prefix`
// ("loadlut.primary"); false when the selection is incomplete or names no
// store.
bool loadlut_look_path(const std::string &prefix, std::string *out)
{
    std::string type, collection, lut;
    // All three members must be present; evaluation stops at the first missing one and out is left
    // untouched.
    if (!get_str((prefix + ".collection_type").c_str(), &type) ||
        !get_str((prefix + ".collection_uid").c_str(), &collection) || !get_str((prefix + ".lut_uid").c_str(), &lut))
        return false;
    // A zero-filled buffer of kLookPathMax bytes; a non-zero return from the conversion counts as
    // failure and out keeps its earlier value.
    std::vector<char> path(kLookPathMax);
    if (lookstore_lutstore_path_conv(type.c_str(), collection.c_str(), lut.c_str(), path.data(), path.size()) != 0)
        return false;
    *out = path.data();
    return true;
}

// Older firmware kept "off" among the fan levels, where the fan now has a
// switch of its own; as a level it would read as the highest one.
void set_old_fan_level(const char *level)
{
    // "off" only clears opt.fan.on and leaves opt.fan.level as it was, so the model default stays
    // unless something else set it; any other text is stored as the level without checking it
    // against the known levels.
    if (strcmp(level, "off") == 0)
        config_ctrl_set_int("opt.fan.on", 0);
    else
        config_ctrl_set_str("opt.fan.level", level);
}

// The first tag's files keep the level under opt.fan_level; its value goes through
// set_old_fan_level and the old key is then removed. Nothing happens when that key is absent.
void migrate_fan_level()
{
    std::string level;
    if (!get_str("opt.fan_level", &level))
        return;
    set_old_fan_level(level.c_str());
    config_ctrl_remove("opt.fan_level");
}

} // namespace

// Hands out the common table and writes its entry count through count, which must not be null; the
// model tables are not included.
const config_default_t *config_def_common_defaults(int *count)
{
    *count = static_cast<int>(std::size(kCommonDefaults));
    return kCommonDefaults;
}

// Uses the model reported by hw_get_model.
int config_def_init(void) { return config_def_init_for_model(hw_get_model()); }

int config_def_init_for_model(enum hw_model model)
{
    config_ctrl_set_user_tag(CONFIG_DEF_USER_TAG);
    // Common defaults go first and the model's after them, so the model keys follow the common
    // ones in the written file.
    config_ctrl_add_defaults(kCommonDefaults, static_cast<int>(std::size(kCommonDefaults)));
    // A model with none of these cases registers only the common keys, so for it opt.fan.level and
    // opt.colorspace.selection get no default here.
    switch (model) {
    case HW_MODEL_SB: config_ctrl_add_defaults(kSbDefaults, static_cast<int>(std::size(kSbDefaults))); break;
    case HW_MODEL_HB: config_ctrl_add_defaults(kHbDefaults, static_cast<int>(std::size(kHbDefaults))); break;
    case HW_MODEL_OLED: config_ctrl_add_defaults(kOledDefaults, static_cast<int>(std::size(kOledDefaults))); break;
    default: break;
    }
    config_ctrl_set_user_tag_handler(config_def_user_tag_handler);

    // The loader takes a plain array of config_v1_item_t, so the items are copied out of kOldItems
    // in table order, which keeps their indices equal to the ones config_v1_apply reads back.
    std::vector<config_v1_item_t> items;
    for (const old_item &o : kOldItems)
        items.push_back(o.item);
    // Returns whatever config_ctrl_init_v1 returns.
    return config_ctrl_init_v1(items.data(), static_cast<int>(items.size()), config_v1_apply);
}

// Returns -1 for a null tag or one that is neither known tag, and 0 otherwise. For the first tag
// the fan level key is moved before the LUT migration runs; the second tag goes straight to the
// LUT migration.
int config_def_user_tag_handler(const char *loaded_tag)
{
    if (!loaded_tag)
        return -1;
    if (strcmp(loaded_tag, kUserTagV1) == 0)
        migrate_fan_level();
    else if (strcmp(loaded_tag, kUserTagV2) != 0)
        return -1;
    // Runs for both known tags; it only sets look keys when a complete old selection converts.
    config_def_migrate_loadlut();
    return 0;
}

// Each target is converted on its own, so a failed screen lookup does not stop the output one.
// Only the screen gets look.screen.unsaved cleared, as the output has no such key among the
// defaults.
void config_def_migrate_loadlut(void)
{
    std::string path;
    if (loadlut_look_path("loadlut.primary", &path)) {
        config_ctrl_set_int("look.screen.set", 1);
        config_ctrl_set_int("look.screen.unsaved", 0);
        config_ctrl_set_str("look.screen.type", "lut");
        config_ctrl_set_str("look.screen.path", path.c_str());
    }
    // path still holds the screen result here, but it is overwritten only on success and used only
    // inside this branch.
    if (loadlut_look_path("loadlut.output", &path)) {
        config_ctrl_set_int("look.output.set", 1);
        config_ctrl_set_str("look.output.type", "lut");
        config_ctrl_set_str("look.output.path", path.c_str());
    }
    // The old members are removed for both targets whether or not conversion worked, the name
    // members never read here included, so a selection that could not be converted does not stay
    // in the configuration.
    for (const char *target : {"primary", "output"})
        for (const char *member : {"collection_type", "collection_uid", "collection_name", "lut_uid", "lut_name"})
            config_ctrl_remove((std::string("loadlut.") + target + "." + member).c_str());
}

// Walks kOldItems in order and copies each mapped item into its current key through the
// controller. Integers are copied as read; a null string leaves the key unchanged; guide colour
// strings go through guide_colour_value; opt.fan.level goes through set_old_fan_level so that
// "off" becomes the fan switch.
void config_v1_apply(void)
{
    for (size_t i = 0; i < std::size(kOldItems); ++i) {
        const old_item &o = kOldItems[i];
        // Unmapped items, such as scope_intensity and the loadlut ones, are skipped.
        if (!o.key)
            continue;
        // The loader indexes items by their position in kOldItems, matching the list built in
        // config_def_init_for_model.
        const int index = static_cast<int>(i);
        if (o.item.type == CONFIG_V1_INT) {
            int value = config_v1_get_int(index);
            LOGMSG(LOG_dbg, "config-v1-v2: %s --> %s: %d\n", o.item.name, o.key, value);
            config_ctrl_set_int(o.key, value);
            continue;
        }
        const char *value = config_v1_get_str(index);
        // No string for this item: the current key keeps what it held or its default.
        if (!value)
            continue;
        // Example: guide_safe_color "Magenta" is stored as "0xff00ff", while the old default
        // "white" matches no entry and restores the key's default, 0x808080 in the common table.
        if (contains(kGuideColourKeys, std::size(kGuideColourKeys), o.key)) {
            const char *colour = guide_colour_value(value);
            if (!colour) {
                // Set, not left: a profile goes over the unit's own colour.
                LOGMSG(LOG_dbg, "config-v1-v2: %s: '%s' is no guide colour, %s takes its default\n", o.item.name, value,
                       o.key);
                config_ctrl_restore_default(o.key);
                continue;
            }
            // value now points into kGuideColours, not at the loader's string.
            value = colour;
        }
        LOGMSG(LOG_dbg, "config-v1-v2: %s --> %s: '%s'\n", o.item.name, o.key, value);
        // Example: fan_level "off" sets opt.fan.on to 0 and keeps the current level, while "high"
        // is stored as the level.
        if (strcmp(o.key, "opt.fan.level") == 0)
            set_old_fan_level(value);
        else
            config_ctrl_set_str(o.key, value);
    }
}
