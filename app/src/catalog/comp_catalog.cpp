// The component catalogue: every function, property and action the user
// can reach, with its labels, configuration key, constraint and handler.
// Menus show these texts as they stand and smart keys store these names,
// so they never change.
#include "app/catalog/comp_catalog.h"

#include <cstddef>
#include <iterator>

#include "app/base/sdcard.h"
#include "app/catalog/comp_handlers.h"

namespace
{

// select_of takes the options by reference to an array, so N is deduced from the array's declared
// length and the count in the result cannot drift from the table. Passing a pointer instead of an
// array would not compile, which keeps that link in place. Being constexpr, it lets every s_*
// selection below be built at compile time.
template <size_t N> constexpr comp_select_t select_of(const comp_select_option_t (&options)[N])
{
    // Every selection in this file starts with 0 in its first member. The option count is narrowed
    // from size_t to int, which is lossless for lists of a few rows; for example, o_colorspace
    // gives 5.
    return {0, options, static_cast<int>(N)};
}

// Wraps a property as a function item. item{} value-initializes the whole item first, so any
// member not assigned below stays zero or null. Only kind and prop are set, and COMP_ITEM_PROP
// tells readers that prop is the pointer to follow.
constexpr comp_func_item_t prop_item(const comp_prop_t *prop)
{
    comp_func_item_t item{};
    // The kind must be set together with the matching pointer, since it is the only thing that
    // tells a reader which pointer in the item holds the target.
    item.kind = COMP_ITEM_PROP;
    item.prop = prop;
    return item;
}

// Same pattern as prop_item, but for an action: COMP_ITEM_ACTION is paired with the action
// pointer, and the zeroed start leaves the other members empty. f_image_capture's item list is the
// one place in this file that mixes both kinds of item.
constexpr comp_func_item_t action_item(const comp_action_t *action)
{
    comp_func_item_t item{};
    item.kind = COMP_ITEM_ACTION;
    item.action = action;
    return item;
}

// Shared palette for the guide color properties. Each row holds a stored name, a menu label and a
// 32-bit value. The name is the low 24 bits of the value in lowercase hex, and the value adds 0xFF
// as its top byte; for example, "0xff8000" pairs with 0xFFFF8000. When adding a row, keep all
// three in step and raise the count in comp_guide_colors.
constexpr comp_color_option_t kGuideColors[] = {
    {"0xff0000", "Red", 0xFFFF0000},   {"0xff8000", "Orange", 0xFFFF8000}, {"0xffff00", "Yellow", 0xFFFFFF00},
    {"0x00b200", "Green", 0xFF00B200}, {"0x0000d9", "Blue", 0xFF0000D9},   {"0xff00ff", "Magenta", 0xFFFF00FF},
    {"0x808080", "Gray", 0xFF808080},  {"0x000000", "Black", 0xFF000000},
};

// The single location option holds a stored name, a menu label, a mount path, a value of 1 and
// sdcard_mounted from sdcard.h. The function is stored as a pointer and is not called here, so
// whether the card is present is decided only when a reader calls it.
constexpr comp_location_option_t kSdcardOption[] = {
    {"sdcard", "On SD Card", "/media/sdcard", 1, sdcard_mounted},
};
// File-extension filter that ends with a nullptr sentinel instead of a count, so any walk over it
// stops at the null. A new extension must go before the nullptr, or it will never be seen.
constexpr const char *kJpegExtensions[] = {"jpg", "jpeg", nullptr};
// Location used for saving captures: one option (the SD card row), a third member of 1, and no
// extension filter (nullptr).
constexpr comp_location_t l_image_capture_location = {kSdcardOption, 1, 1, nullptr};
// Location used for choosing an overlay image. It has the same single SD card option, but its
// third member is 0 and it limits choices to the extensions in kJpegExtensions. These two members
// are the only differences from l_image_capture_location.
constexpr comp_location_t l_image_overlay_specified_location = {kSdcardOption, 1, 0, kJpegExtensions};

} // namespace

// Sits outside the unnamed namespace, which is closed just before it and reopened just after.
// Inside this file, all five COMP_PROP_COLOR properties share this palette by its address. The 8
// is written by hand and must equal the row count of kGuideColors.
const comp_color_t comp_guide_colors = {kGuideColors, 8};

namespace
{

// ---- constraints and properties
constexpr comp_range_t r_horizon_sensitivity = {0, 15};
// Each property lists, in order: its stored name, its kind, its menu label, a pointer to the
// constraint that matches the kind (range, selection, color table or location), its configuration
// key and its handler. This one belongs to no function's item list; it is reached only through
// kGlobalProps, together with p_scope_bg. Its range runs from 0 to 15.
constexpr comp_prop_t p_horizon_sensitivity = {"horizon_sensitivity",     COMP_PROP_RANGE,
                                               "Horizon Sensitivity",     &r_horizon_sensitivity,
                                               "opt.horizon_sensitivity", comph_horizon_sensitivity};
// Option rows hold a stored name, a label and flag bits, where 0 means no flags. A name only needs
// to be unique within its own list, so the same names recur across the properties below.
constexpr comp_select_option_t o_scope_bg[] = {
    {"disabled", "Disabled", 0},
    {"enabled", "Enabled", 0},
};
// The count comes from the array through select_of, so adding a row to o_scope_bg needs no other
// edit.
constexpr comp_select_t s_scope_bg = select_of(o_scope_bg);
// The second global property. Like p_horizon_sensitivity, it appears in no function's item list,
// and its key sits directly under "opt." with no function prefix.
constexpr comp_prop_t p_scope_bg = {"scope_bg",  COMP_PROP_SELECT, "Scope Markings",
                                    &s_scope_bg, "opt.scope_bg",   comph_scope_bg};
// The stored names must fit the letters, digits and underscores used by every option name in this
// file, so "1:1" becomes "1_1".
constexpr comp_select_option_t o_pixel_zoom_level[] = {
    {"1_1", "1:1 Mapping", 0},
    {"2x", "2x Zoom", 0},
};
constexpr comp_select_t s_pixel_zoom_level = select_of(o_pixel_zoom_level);
// The key shares the "opt.pixel_zoom" prefix with p_pixel_zoom_location and with f_pixel_zoom's
// on/off key "opt.pixel_zoom.on". The two properties become that function's items further down.
constexpr comp_prop_t p_pixel_zoom_level = {"pixel_zoom_level",  COMP_PROP_SELECT,       "Zoom Level",
                                            &s_pixel_zoom_level, "opt.pixel_zoom.level", comph_pixel_zoom_level};
// This list starts with center and then runs clockwise from upper left. The waveform, histogram
// and vectorscope location lists instead run upper left, lower left, lower right, upper right. A
// position in one list therefore does not match the same position in another.
constexpr comp_select_option_t o_pixel_zoom_location[] = {
    {"center", "Center", 0},           {"upper_left", "Upper Left", 0}, {"upper_right", "Upper Right", 0},
    {"lower_right", "Lower Right", 0}, {"lower_left", "Lower Left", 0},
};
constexpr comp_select_t s_pixel_zoom_location = select_of(o_pixel_zoom_location);
constexpr comp_prop_t p_pixel_zoom_location = {
    "pixel_zoom_location",  COMP_PROP_SELECT,          "Location",
    &s_pixel_zoom_location, "opt.pixel_zoom.location", comph_pixel_zoom_location};
// Focus assist colors form a plain selection, not a COMP_PROP_COLOR pointing at comp_guide_colors.
// These names are words, not the hex names used in the shared palette.
constexpr comp_select_option_t o_focus_assist_color[] = {
    {"red", "Red", 0}, {"green", "Green", 0}, {"blue", "Blue", 0}, {"white", "White", 0}, {"black", "Black", 0},
};
constexpr comp_select_t s_focus_assist_color = select_of(o_focus_assist_color);
constexpr comp_prop_t p_focus_assist_color = {
    "focus_assist_color",  COMP_PROP_SELECT,         "Color",
    &s_focus_assist_color, "opt.focus_assist.color", comph_focus_assist_color};
// The range runs from 1 to 20. Menus show the label "Sensitivity", while the stored name and key
// say threshold, so search by the name or key when tracing this value.
constexpr comp_range_t r_focus_assist_threshold = {1, 20};
constexpr comp_prop_t p_focus_assist_threshold = {"focus_assist_threshold",
                                                  COMP_PROP_RANGE,
                                                  "Sensitivity",
                                                  &r_focus_assist_threshold,
                                                  "opt.focus_assist.threshold",
                                                  comph_focus_assist_threshold};
// The label contains an ampersand, which the stored name turns into "b_w" to stay within letters,
// digits and underscores.
constexpr comp_select_option_t o_focus_assist_background[] = {
    {"color", "Color", 0},
    {"b_w", "B&W", 0},
};
constexpr comp_select_t s_focus_assist_background = select_of(o_focus_assist_background);
// The last of the three focus assist properties, all keyed under "opt.focus_assist" like
// f_focus_assist's "opt.focus_assist.on".
constexpr comp_prop_t p_focus_assist_background = {"focus_assist_background",
                                                   COMP_PROP_SELECT,
                                                   "Background",
                                                   &s_focus_assist_background,
                                                   "opt.focus_assist.background",
                                                   comph_focus_assist_background};
// Peaking's "Intensity" runs from 1 to 16. The scope intensities further down use 10 to 100
// instead, so same-named labels do not imply equal bounds.
constexpr comp_range_t r_peaking_scaling_factor = {1, 16};
constexpr comp_prop_t p_peaking_scaling_factor = {
    "peaking_scaling_factor",    COMP_PROP_RANGE, "Intensity", &r_peaking_scaling_factor, "opt.peaking.scaling_factor",
    comph_peaking_scaling_factor};
// The first of the seven waveform properties, all keyed under "opt.scope.waveform" like
// f_waveform's on/off key. The three style rows map to three stored names.
constexpr comp_select_option_t o_waveform_style[] = {
    {"luminance", "Luminance", 0},
    {"blue_chrominance", "Blue Chrominance", 0},
    {"red_chrominance", "Red Chrominance", 0},
};
constexpr comp_select_t s_waveform_style = select_of(o_waveform_style);
constexpr comp_prop_t p_waveform_style = {"waveform_style",  COMP_PROP_SELECT,           "Style",
                                          &s_waveform_style, "opt.scope.waveform.style", comph_waveform_style};
// Four sizes. The names "full_width" and "full_width_tall" recur in the RGB parade list, but these
// are separate tables with different lengths.
constexpr comp_select_option_t o_waveform_size[] = {
    {"small", "Small", 0},
    {"full_width", "Full Width", 0},
    {"full_width_tall", "Full Width Tall", 0},
    {"full_screen", "Full Screen", 0},
};
// The count of 4 comes from the array, so the size list can grow without touching s_waveform_size.
constexpr comp_select_t s_waveform_size = select_of(o_waveform_size);
constexpr comp_prop_t p_waveform_size = {"waveform_size",  COMP_PROP_SELECT,          "Size",
                                         &s_waveform_size, "opt.scope.waveform.size", comph_waveform_size};
// Corners in the order upper left, lower left, lower right, upper right. The histogram and
// vectorscope location lists repeat this order exactly.
constexpr comp_select_option_t o_waveform_location[] = {
    {"upper_left", "Upper Left", 0},
    {"lower_left", "Lower Left", 0},
    {"lower_right", "Lower Right", 0},
    {"upper_right", "Upper Right", 0},
};
constexpr comp_select_t s_waveform_location = select_of(o_waveform_location);
constexpr comp_prop_t p_waveform_location = {
    "waveform_location",           COMP_PROP_SELECT,       "Location", &s_waveform_location,
    "opt.scope.waveform.location", comph_waveform_location};
// Every opacity range in this file spans 25 to 100; there are eight, for waveform, RGB parade, the
// five guides and the image overlay. Each is its own object, so changing one leaves the others as
// they are.
constexpr comp_range_t r_waveform_opacity = {25, 100};
constexpr comp_prop_t p_waveform_opacity = {
    "waveform_opacity",           COMP_PROP_RANGE,       "Opacity", &r_waveform_opacity,
    "opt.scope.waveform.opacity", comph_waveform_opacity};
// Intensity for the waveform runs from 10 to 100, the same bounds used by the YCbCr parade and the
// vectorscope.
constexpr comp_range_t r_waveform_intensity = {10, 100};
constexpr comp_prop_t p_waveform_intensity = {
    "waveform_intensity",           COMP_PROP_RANGE,         "Intensity", &r_waveform_intensity,
    "opt.scope.waveform.intensity", comph_waveform_intensity};
// Four resolution steps, listed from low to highest.
constexpr comp_select_option_t o_waveform_resolution[] = {
    {"low", "Low", 0},
    {"medium", "Medium", 0},
    {"high", "High", 0},
    {"highest", "Highest", 0},
};
constexpr comp_select_t s_waveform_resolution = select_of(o_waveform_resolution);
constexpr comp_prop_t p_waveform_resolution = {
    "waveform_resolution",           COMP_PROP_SELECT,         "Resolution", &s_waveform_resolution,
    "opt.scope.waveform.resolution", comph_waveform_resolution};
// The stored names encode the labels' text with underscores: "0-100 (IRE)" becomes "0_100_ire".
constexpr comp_select_option_t o_waveform_scale[] = {
    {"0_100_ire", "0-100 (IRE)", 0},
    {"0_255", "0-255", 0},
};
constexpr comp_select_t s_waveform_scale = select_of(o_waveform_scale);
// The seventh and last waveform property; i_waveform lists all seven in this definition order.
constexpr comp_prop_t p_waveform_scale = {"waveform_scale",  COMP_PROP_SELECT,           "Scale",
                                          &s_waveform_scale, "opt.scope.waveform.scale", comph_waveform_scale};
// Two sizes, both names also found in the waveform size list; the parade keeps its own table.
constexpr comp_select_option_t o_ycbcr_parade_size[] = {
    {"full_width", "Full Width", 0},
    {"full_screen", "Full Screen", 0},
};
constexpr comp_select_t s_ycbcr_parade_size = select_of(o_ycbcr_parade_size);
constexpr comp_prop_t p_ycbcr_parade_size = {
    "ycbcr_parade_size",           COMP_PROP_SELECT,       "Size", &s_ycbcr_parade_size,
    "opt.scope.ycbcr_parade.size", comph_ycbcr_parade_size};
// Intensity for the YCbCr parade runs from 10 to 100.
constexpr comp_range_t r_ycbcr_parade_intensity = {10, 100};
constexpr comp_prop_t p_ycbcr_parade_intensity = {"ycbcr_parade_intensity",
                                                  COMP_PROP_RANGE,
                                                  "Intensity",
                                                  &r_ycbcr_parade_intensity,
                                                  "opt.scope.ycbcr_parade.intensity",
                                                  comph_ycbcr_parade_intensity};
// The RGB parade offers two sizes; unlike the waveform list, it has neither "small" nor
// "full_screen".
constexpr comp_select_option_t o_rgb_parade_size[] = {
    {"full_width", "Full Width", 0},
    {"full_width_tall", "Full Width Tall", 0},
};
constexpr comp_select_t s_rgb_parade_size = select_of(o_rgb_parade_size);
constexpr comp_prop_t p_rgb_parade_size = {
    "rgb_parade_size",           COMP_PROP_SELECT,     "Size", &s_rgb_parade_size,
    "opt.scope.rgb_parade.size", comph_rgb_parade_size};
// Opacity for the RGB parade runs from 25 to 100.
constexpr comp_range_t r_rgb_parade_opacity = {25, 100};
constexpr comp_prop_t p_rgb_parade_opacity = {
    "rgb_parade_opacity",           COMP_PROP_RANGE,         "Opacity", &r_rgb_parade_opacity,
    "opt.scope.rgb_parade.opacity", comph_rgb_parade_opacity};
// Three histogram sizes.
constexpr comp_select_option_t o_luma_histogram_size[] = {
    {"small", "Small", 0},
    {"full_width", "Full Width", 0},
    {"full_screen", "Full Screen", 0},
};
constexpr comp_select_t s_luma_histogram_size = select_of(o_luma_histogram_size);
// The stored name says luma_histogram, but the key uses "opt.scope.histogram". Neither can be
// built from the other, so both must be kept as written.
constexpr comp_prop_t p_luma_histogram_size = {
    "luma_histogram_size",  COMP_PROP_SELECT,           "Size",
    &s_luma_histogram_size, "opt.scope.histogram.size", comph_luma_histogram_size};
// The histogram location rows follow the same corner order as the waveform list.
constexpr comp_select_option_t o_luma_histogram_location[] = {
    {"upper_left", "Upper Left", 0},
    {"lower_left", "Lower Left", 0},
    {"lower_right", "Lower Right", 0},
    {"upper_right", "Upper Right", 0},
};
constexpr comp_select_t s_luma_histogram_location = select_of(o_luma_histogram_location);
constexpr comp_prop_t p_luma_histogram_location = {"luma_histogram_location",
                                                   COMP_PROP_SELECT,
                                                   "Location",
                                                   &s_luma_histogram_location,
                                                   "opt.scope.histogram.location",
                                                   comph_luma_histogram_location};
// Three vectorscope sizes; "large" appears only here among the size lists.
constexpr comp_select_option_t o_vectorscope_size[] = {
    {"small", "Small", 0},
    {"large", "Large", 0},
    {"full_screen", "Full Screen", 0},
};
constexpr comp_select_t s_vectorscope_size = select_of(o_vectorscope_size);
constexpr comp_prop_t p_vectorscope_size = {
    "vectorscope_size",           COMP_PROP_SELECT,      "Size", &s_vectorscope_size,
    "opt.scope.vectorscope.size", comph_vectorscope_size};
// The vectorscope location rows follow the same corner order as the waveform list.
constexpr comp_select_option_t o_vectorscope_location[] = {
    {"upper_left", "Upper Left", 0},
    {"lower_left", "Lower Left", 0},
    {"lower_right", "Lower Right", 0},
    {"upper_right", "Upper Right", 0},
};
constexpr comp_select_t s_vectorscope_location = select_of(o_vectorscope_location);
constexpr comp_prop_t p_vectorscope_location = {
    "vectorscope_location",           COMP_PROP_SELECT,          "Location", &s_vectorscope_location,
    "opt.scope.vectorscope.location", comph_vectorscope_location};
// Intensity for the vectorscope runs from 10 to 100.
constexpr comp_range_t r_vectorscope_intensity = {10, 100};
constexpr comp_prop_t p_vectorscope_intensity = {"vectorscope_intensity",
                                                 COMP_PROP_RANGE,
                                                 "Intensity",
                                                 &r_vectorscope_intensity,
                                                 "opt.scope.vectorscope.intensity",
                                                 comph_vectorscope_intensity};
// The names are the percentages as text, "100" and "200", so the configuration stores the string,
// not a number.
constexpr comp_select_option_t o_vectorscope_zoom[] = {
    {"100", "100%", 0},
    {"200", "200%", 0},
};
constexpr comp_select_t s_vectorscope_zoom = select_of(o_vectorscope_zoom);
constexpr comp_prop_t p_vectorscope_zoom = {
    "vectorscope_zoom",           COMP_PROP_SELECT,      "Zoom", &s_vectorscope_zoom,
    "opt.scope.vectorscope.zoom", comph_vectorscope_zoom};
// Two styles, each stored as the lowercase form of its label.
constexpr comp_select_option_t o_false_color_style[] = {
    {"arri", "Arri", 0},
    {"brenmar", "Brenmar", 0},
};
constexpr comp_select_t s_false_color_style = select_of(o_false_color_style);
constexpr comp_prop_t p_false_color_style = {"false_color_style",  COMP_PROP_SELECT,        "Style",
                                             &s_false_color_style, "opt.false_color.style", comph_false_color_style};
// This on/off choice is a two-row selection, so it is stored as the option name "on" or "off". The
// only COMP_PROP_BOOL in this file is p_image_capture_hide_scopes.
constexpr comp_select_option_t o_false_color_ire_guide[] = {
    {"on", "On", 0},
    {"off", "Off", 0},
};
constexpr comp_select_t s_false_color_ire_guide = select_of(o_false_color_ire_guide);
// The IRE guide key shares the "opt.false_color" prefix with the style and with f_false_color's
// on/off key.
constexpr comp_prop_t p_false_color_ire_guide = {
    "false_color_ire_guide",     COMP_PROP_SELECT,           "IRE Guide", &s_false_color_ire_guide,
    "opt.false_color.ire_guide", comph_false_color_ire_guide};
// The zebra limits allow values from -7 to 109, so the lower bound is negative. All four limit
// ranges are equal but separate objects. Nothing in this table ties a lower limit to its upper
// limit; the two are independent properties.
constexpr comp_range_t r_zebra1_lower_limit = {-7, 109};
constexpr comp_prop_t p_zebra1_lower_limit = {
    "zebra1_lower_limit",  COMP_PROP_RANGE,          "Lower Limit",
    &r_zebra1_lower_limit, "opt.zebra1.lower_limit", comph_zebra1_lower_limit};
constexpr comp_range_t r_zebra1_upper_limit = {-7, 109};
// The upper limit for zebra 1 has the same bounds as its lower limit, through its own range
// object.
constexpr comp_prop_t p_zebra1_upper_limit = {
    "zebra1_upper_limit",  COMP_PROP_RANGE,          "Upper Limit",
    &r_zebra1_upper_limit, "opt.zebra1.upper_limit", comph_zebra1_upper_limit};
constexpr comp_range_t r_zebra2_lower_limit = {-7, 109};
// Zebra 2 mirrors zebra 1, with keys under "opt.zebra2" instead of "opt.zebra1".
constexpr comp_prop_t p_zebra2_lower_limit = {
    "zebra2_lower_limit",  COMP_PROP_RANGE,          "Lower Limit",
    &r_zebra2_lower_limit, "opt.zebra2.lower_limit", comph_zebra2_lower_limit};
constexpr comp_range_t r_zebra2_upper_limit = {-7, 109};
constexpr comp_prop_t p_zebra2_upper_limit = {
    "zebra2_upper_limit",  COMP_PROP_RANGE,          "Upper Limit",
    &r_zebra2_upper_limit, "opt.zebra2.upper_limit", comph_zebra2_upper_limit};
// The three ratios are not listed in order of size; the stored names write each ratio with
// underscores, such as "2_35_1" for "2.35:1".
constexpr comp_select_option_t o_aspect_ratio[] = {
    {"2_35_1", "2.35:1", 0},
    {"4_3", "4:3", 0},
    {"1_85_1", "1.85:1", 0},
};
constexpr comp_select_t s_aspect_ratio = select_of(o_aspect_ratio);
// The aspect properties are keyed under "opt.guide.aspect", which matches f_aspect's
// "opt.guide.aspect.on".
constexpr comp_prop_t p_aspect_ratio = {"aspect_ratio",  COMP_PROP_SELECT,         "Ratio",
                                        &s_aspect_ratio, "opt.guide.aspect.ratio", comph_aspect_ratio};
constexpr comp_select_option_t o_aspect_style[] = {
    {"matte", "Matte", 0},
    {"line", "Line", 0},
};
constexpr comp_select_t s_aspect_style = select_of(o_aspect_style);
constexpr comp_prop_t p_aspect_style = {"aspect_style",  COMP_PROP_SELECT,         "Style",
                                        &s_aspect_style, "opt.guide.aspect.style", comph_aspect_style};
// A color property's constraint is the shared palette, not a selection table. Its value therefore
// comes from the eight kGuideColors rows, and the palette changes for every guide at once.
constexpr comp_prop_t p_aspect_color = {"aspect_color",     COMP_PROP_COLOR,          "Color",
                                        &comp_guide_colors, "opt.guide.aspect.color", comph_aspect_color};
constexpr comp_range_t r_aspect_opacity = {25, 100};
// Opacity for the aspect guide runs from 25 to 100.
constexpr comp_prop_t p_aspect_opacity = {"aspect_opacity",           COMP_PROP_RANGE,     "Opacity", &r_aspect_opacity,
                                          "opt.guide.aspect.opacity", comph_aspect_opacity};
// The horizontal margin runs from 1 to 250, and the vertical one below from 1 to 150. Menus label
// them "Left/Right" and "Top/Bottom".
constexpr comp_range_t r_custom_guide_x_margin = {1, 250};
constexpr comp_prop_t p_custom_guide_x_margin = {
    "custom_guide_x_margin",    COMP_PROP_RANGE, "Left/Right", &r_custom_guide_x_margin, "opt.guide.custom.x_margin",
    comph_custom_guide_x_margin};
constexpr comp_range_t r_custom_guide_y_margin = {1, 150};
constexpr comp_prop_t p_custom_guide_y_margin = {
    "custom_guide_y_margin",    COMP_PROP_RANGE, "Top/Bottom", &r_custom_guide_y_margin, "opt.guide.custom.y_margin",
    comph_custom_guide_y_margin};
constexpr comp_select_option_t o_custom_guide_style[] = {
    {"matte", "Matte", 0},
    {"line", "Line", 0},
};
constexpr comp_select_t s_custom_guide_style = select_of(o_custom_guide_style);
// The custom guide reuses the "matte"/"line" names of the aspect style in a table of its own.
constexpr comp_prop_t p_custom_guide_style = {
    "custom_guide_style",  COMP_PROP_SELECT,         "Style",
    &s_custom_guide_style, "opt.guide.custom.style", comph_custom_guide_style};
// The custom guide color shares comp_guide_colors with the other guide colors.
constexpr comp_prop_t p_custom_guide_color = {"custom_guide_color", COMP_PROP_COLOR,          "Color",
                                              &comp_guide_colors,   "opt.guide.custom.color", comph_custom_guide_color};
constexpr comp_range_t r_custom_guide_opacity = {25, 100};
constexpr comp_prop_t p_custom_guide_opacity = {
    "custom_guide_opacity",     COMP_PROP_RANGE,           "Opacity", &r_custom_guide_opacity,
    "opt.guide.custom.opacity", comph_custom_guide_opacity};
constexpr comp_select_option_t o_custom_guide_ratio_display[] = {
    {"on", "On", 0},
    {"off", "Off", 0},
};
constexpr comp_select_t s_custom_guide_ratio_display = select_of(o_custom_guide_ratio_display);
// Another on/off pair kept as a selection; the ratio display key sits with the other custom guide
// keys under "opt.guide.custom".
constexpr comp_prop_t p_custom_guide_ratio_display = {"custom_guide_ratio_display",
                                                      COMP_PROP_SELECT,
                                                      "Ratio Display",
                                                      &s_custom_guide_ratio_display,
                                                      "opt.guide.custom.ratio_display",
                                                      comph_custom_guide_ratio_display};
// The safe-area settings are percentages stored as text, listed from 100 down to 80; for example,
// "93" is shown as "93%".
constexpr comp_select_option_t o_safe_setting[] = {
    {"100", "100%", 0}, {"93", "93%", 0}, {"90", "90%", 0}, {"88", "88%", 0}, {"85", "85%", 0}, {"80", "80%", 0},
};
constexpr comp_select_t s_safe_setting = select_of(o_safe_setting);
constexpr comp_prop_t p_safe_setting = {"safe_setting",  COMP_PROP_SELECT,         "Setting",
                                        &s_safe_setting, "opt.guide.safe.setting", comph_safe_setting};
// The safe-area color comes from the shared guide palette.
constexpr comp_prop_t p_safe_color = {"safe_color",       COMP_PROP_COLOR,        "Color",
                                      &comp_guide_colors, "opt.guide.safe.color", comph_safe_color};
constexpr comp_range_t r_safe_opacity = {25, 100};
constexpr comp_prop_t p_safe_opacity = {"safe_opacity",  COMP_PROP_RANGE,          "Opacity",
                                        &r_safe_opacity, "opt.guide.safe.opacity", comph_safe_opacity};
// The crosshair offers two sizes, listed large first.
constexpr comp_select_option_t o_crosshair_setting[] = {
    {"large", "Large", 0},
    {"small", "Small", 0},
};
constexpr comp_select_t s_crosshair_setting = select_of(o_crosshair_setting);
constexpr comp_prop_t p_crosshair_setting = {
    "crosshair_setting",           COMP_PROP_SELECT,       "Setting", &s_crosshair_setting,
    "opt.guide.crosshair.setting", comph_crosshair_setting};
// The crosshair color comes from the shared guide palette.
constexpr comp_prop_t p_crosshair_color = {
    "crosshair_color",           COMP_PROP_COLOR,      "Color", &comp_guide_colors,
    "opt.guide.crosshair.color", comph_crosshair_color};
constexpr comp_range_t r_crosshair_opacity = {25, 100};
constexpr comp_prop_t p_crosshair_opacity = {
    "crosshair_opacity",           COMP_PROP_RANGE,        "Opacity", &r_crosshair_opacity,
    "opt.guide.crosshair.opacity", comph_crosshair_opacity};
// The crosshatch density is named style in its stored name and key, but menus show the label
// "Setting".
constexpr comp_select_option_t o_crosshatch_style[] = {
    {"coarse", "Coarse", 0},
    {"fine", "Fine", 0},
};
constexpr comp_select_t s_crosshatch_style = select_of(o_crosshatch_style);
constexpr comp_prop_t p_crosshatch_style = {
    "crosshatch_style",           COMP_PROP_SELECT,      "Setting", &s_crosshatch_style,
    "opt.guide.crosshatch.style", comph_crosshatch_style};
// The crosshatch color comes from the shared guide palette.
constexpr comp_prop_t p_crosshatch_color = {
    "crosshatch_color",           COMP_PROP_COLOR,       "Color", &comp_guide_colors,
    "opt.guide.crosshatch.color", comph_crosshatch_color};
constexpr comp_range_t r_crosshatch_opacity = {25, 100};
constexpr comp_prop_t p_crosshatch_opacity = {
    "crosshatch_opacity",           COMP_PROP_RANGE,         "Opacity", &r_crosshatch_opacity,
    "opt.guide.crosshatch.opacity", comph_crosshatch_opacity};
// The stored names say horizon_indicator, but the keys live under "opt.guide.horizon", as does
// f_horizon_indicator's on/off key.
constexpr comp_select_option_t o_horizon_indicator_location[] = {
    {"top", "Top", 0},
    {"bottom", "Bottom", 0},
    {"both", "Both", 0},
};
constexpr comp_select_t s_horizon_indicator_location = select_of(o_horizon_indicator_location);
constexpr comp_prop_t p_horizon_indicator_location = {"horizon_indicator_location",
                                                      COMP_PROP_SELECT,
                                                      "Location",
                                                      &s_horizon_indicator_location,
                                                      "opt.guide.horizon.location",
                                                      comph_horizon_indicator_location};
constexpr comp_select_option_t o_horizon_indicator_direction[] = {
    {"normal", "Normal", 0},
    {"reverse", "Reverse", 0},
};
constexpr comp_select_t s_horizon_indicator_direction = select_of(o_horizon_indicator_direction);
constexpr comp_prop_t p_horizon_indicator_direction = {"horizon_indicator_direction",
                                                       COMP_PROP_SELECT,
                                                       "Direction",
                                                       &s_horizon_indicator_direction,
                                                       "opt.guide.horizon.direction",
                                                       comph_horizon_indicator_direction};
// Dampening runs from 1 to 15. It shares the upper bound of p_horizon_sensitivity but starts at 1
// instead of 0.
constexpr comp_range_t r_horizon_indicator_dampening = {1, 15};
constexpr comp_prop_t p_horizon_indicator_dampening = {"horizon_indicator_dampening",
                                                       COMP_PROP_RANGE,
                                                       "Dampening",
                                                       &r_horizon_indicator_dampening,
                                                       "opt.guide.horizon.dampening",
                                                       comph_horizon_indicator_dampening};
// The image adjustments use 0 to 100 and an empty label. In this file, an empty label appears only
// on a property that is the single item of its function, so the function's label names the entry.
constexpr comp_range_t r_image_brightness = {0, 100};
constexpr comp_prop_t p_image_brightness = {"image_brightness",  COMP_PROP_RANGE,        "",
                                            &r_image_brightness, "opt.image.brightness", comph_image_brightness};
constexpr comp_range_t r_image_contrast = {0, 100};
constexpr comp_prop_t p_image_contrast = {"image_contrast",  COMP_PROP_RANGE,      "",
                                          &r_image_contrast, "opt.image.contrast", comph_image_contrast};
// Hue follows the same 0 to 100 range and empty label as brightness and contrast.
constexpr comp_range_t r_image_hue = {0, 100};
constexpr comp_prop_t p_image_hue = {"image_hue", COMP_PROP_RANGE, "", &r_image_hue, "opt.image.hue", comph_image_hue};
constexpr comp_range_t r_image_saturation = {0, 100};
constexpr comp_prop_t p_image_saturation = {"image_saturation",  COMP_PROP_RANGE,        "",
                                            &r_image_saturation, "opt.image.saturation", comph_image_saturation};
// The color balance channels run from 0 to 255 and carry their own labels, because three of them
// share one function. Their keys say rgb_balance, while the stored names say color_balance.
constexpr comp_range_t r_image_color_balance_red = {0, 255};
constexpr comp_prop_t p_image_color_balance_red = {
    "image_color_balance_red",    COMP_PROP_RANGE, "Red", &r_image_color_balance_red, "opt.image.rgb_balance.red",
    comph_image_color_balance_red};
constexpr comp_range_t r_image_color_balance_green = {0, 255};
constexpr comp_prop_t p_image_color_balance_green = {"image_color_balance_green",
                                                     COMP_PROP_RANGE,
                                                     "Green",
                                                     &r_image_color_balance_green,
                                                     "opt.image.rgb_balance.green",
                                                     comph_image_color_balance_green};
constexpr comp_range_t r_image_color_balance_blue = {0, 255};
constexpr comp_prop_t p_image_color_balance_blue = {
    "image_color_balance_blue",    COMP_PROP_RANGE, "Blue", &r_image_color_balance_blue, "opt.image.rgb_balance.blue",
    comph_image_color_balance_blue};
// The anamorphic factors are stored with underscores, such as "1_5x" for "1.5x".
constexpr comp_select_option_t o_anamorphic_selection[] = {
    {"1_3x", "1.3x", 0},
    {"1_5x", "1.5x", 0},
    {"2_0x", "2.0x", 0},
};
constexpr comp_select_t s_anamorphic_selection = select_of(o_anamorphic_selection);
constexpr comp_prop_t p_anamorphic_selection = {
    "anamorphic_selection",  COMP_PROP_SELECT,           "",
    &s_anamorphic_selection, "opt.anamorphic.selection", comph_anamorphic_selection};
// A single-option selection. The camera property is one of three properties in this file with a
// null handler; the other two are the look properties at the end.
constexpr comp_select_option_t o_dslrscale_camera[] = {
    {"canon_5d_mark_ii", "Canon 5D Mark II", 0},
};
constexpr comp_select_t s_dslrscale_camera = select_of(o_dslrscale_camera);
constexpr comp_prop_t p_dslrscale_camera = {"dslrscale_camera",  COMP_PROP_SELECT,       "",
                                            &s_dslrscale_camera, "opt.dslrscale.camera", nullptr};
// A location property points at a comp_location_t, not a selection. The capture location allows
// the SD card option and no extension filter.
constexpr comp_prop_t p_image_capture_location = {
    "image_capture_location",  COMP_PROP_LOCATION,           "Save Location",
    &l_image_capture_location, "opt.image_capture.location", comph_image_capture_location};
// The only COMP_PROP_BOOL here. Its constraint is nullptr because a true/false value needs no
// range or option list.
constexpr comp_prop_t p_image_capture_hide_scopes = {
    "image_capture_hide_scopes",    COMP_PROP_BOOL, "Hide Scopes", nullptr, "opt.image_capture.hide_scopes",
    comph_image_capture_hide_scopes};
// Three blink modes, with "always_on" listed first.
constexpr comp_select_option_t o_image_overlay_blink[] = {
    {"always_on", "Always On", 0},
    {"slow", "Slow", 0},
    {"fast", "Fast", 0},
};
constexpr comp_select_t s_image_overlay_blink = select_of(o_image_overlay_blink);
constexpr comp_prop_t p_image_overlay_blink = {
    "image_overlay_blink",  COMP_PROP_SELECT,          "Blink",
    &s_image_overlay_blink, "opt.image_overlay.blink", comph_image_overlay_blink};
constexpr comp_range_t r_image_overlay_opacity = {25, 100};
constexpr comp_prop_t p_image_overlay_opacity = {
    "image_overlay_opacity",    COMP_PROP_RANGE, "Opacity", &r_image_overlay_opacity, "opt.image_overlay.opacity",
    comph_image_overlay_opacity};
// The name "specified" matches the last part of the key "opt.image_overlay.specified", which
// belongs to the location property below; both live in the same item list.
constexpr comp_select_option_t o_image_overlay_selection[] = {
    {"recent", "Most Recent", 0},
    {"specified", "Selected", 0},
};
constexpr comp_select_t s_image_overlay_selection = select_of(o_image_overlay_selection);
constexpr comp_prop_t p_image_overlay_selection = {"image_overlay_selection",
                                                   COMP_PROP_SELECT,
                                                   "Image Selection",
                                                   &s_image_overlay_selection,
                                                   "opt.image_overlay.selection",
                                                   comph_image_overlay_selection};
// The overlay image location uses l_image_overlay_specified_location, so only files with the
// extensions in kJpegExtensions are offered.
constexpr comp_prop_t p_image_overlay_specified_location = {"image_overlay_specified_location",
                                                            COMP_PROP_LOCATION,
                                                            "Image",
                                                            &l_image_overlay_specified_location,
                                                            "opt.image_overlay.specified",
                                                            comph_image_overlay_specified_location};
// Two ways of activating the flip: automatic rotation or fixed.
constexpr comp_select_option_t o_image_flip_activation[] = {
    {"auto", "Auto Rotation", 0},
    {"fixed", "Fixed", 0},
};
constexpr comp_select_t s_image_flip_activation = select_of(o_image_flip_activation);
constexpr comp_prop_t p_image_flip_activation = {
    "image_flip_activation",           COMP_PROP_SELECT,           "Activation", &s_image_flip_activation,
    "opt.image.image_flip.activation", comph_image_flip_activation};
constexpr comp_select_option_t o_image_flip[] = {
    {"horizontal", "Horizontal", 0},
    {"vertical", "Vertical", 0},
    {"both", "Both", 0},
};
constexpr comp_select_t s_image_flip = select_of(o_image_flip);
// The stored name is plain image_flip, but the key ends in ".selection", the same stored name as
// the function f_image_flip; functions and properties are separate tables, so a name can repeat
// across them.
constexpr comp_prop_t p_image_flip = {
    "image_flip", COMP_PROP_SELECT, "Direction", &s_image_flip, "opt.image.image_flip.selection", comph_image_flip};
constexpr comp_select_option_t o_image_flip_menu[] = {
    {"on", "On", 0},
    {"off", "Off", 0},
};
constexpr comp_select_t s_image_flip_menu = select_of(o_image_flip_menu);
constexpr comp_prop_t p_image_flip_menu = {
    "image_flip_menu",           COMP_PROP_SELECT,     "Menu Flip", &s_image_flip_menu,
    "opt.image.image_flip.menu", comph_image_flip_menu};
// Two rows share the name "native" and the label "Native" and differ only in their flag bits.
// Flags are combined with bitwise OR, so one row can carry several, such as COMP_OPTION_DEV_ONLY
// together with COMP_OPTION_OLED. The row for "rec_709" carries no flags.
constexpr comp_select_option_t o_colorspace[] = {
    {"native", "Native", COMP_OPTION_DEV_ONLY | COMP_OPTION_OLED},
    {"native", "Native", COMP_OPTION_SB | COMP_OPTION_HB},
    {"rec_709", "Rec 709", 0},
    {"dci_p3", "DCI P3", COMP_OPTION_OLED},
    {"rec_601_ntsc", "Rec 601 NTSC", COMP_OPTION_OLED},
};
constexpr comp_select_t s_colorspace = select_of(o_colorspace);
// The colorspace property has an empty label and is the sole item of f_colorspace, whose label
// supplies the menu text.
constexpr comp_prop_t p_colorspace = {"colorspace",  COMP_PROP_SELECT,           "",
                                      &s_colorspace, "opt.colorspace.selection", comph_colorspace};
constexpr comp_range_t r_display_brightness = {0, 100};
// Display brightness runs from 0 to 100, and so does the backlight property below, through a
// separate range object.
constexpr comp_prop_t p_display_brightness = {
    "display_brightness",  COMP_PROP_RANGE,          "",
    &r_display_brightness, "opt.display_brightness", comph_display_brightness};
constexpr comp_range_t r_backlight = {0, 100};
constexpr comp_prop_t p_backlight = {"backlight", COMP_PROP_RANGE, "", &r_backlight, "opt.backlight", comph_backlight};
// Four levels; "medium_high" sits between "medium" and "high" in list order.
constexpr comp_select_option_t o_prox_sensor[] = {
    {"low", "Low", 0},
    {"medium", "Medium", 0},
    {"medium_high", "Medium - High", 0},
    {"high", "High", 0},
};
constexpr comp_select_t s_prox_sensor = select_of(o_prox_sensor);
constexpr comp_prop_t p_prox_sensor = {
    "prox_sensor", COMP_PROP_SELECT, "", &s_prox_sensor, "opt.prox_sensor.selection", comph_prox_sensor};
// The names are the timeout in seconds as text: "1", "3", "5" and "10".
constexpr comp_select_option_t o_smartkeys_timeout[] = {
    {"1", "1 second", 0},
    {"3", "3 seconds", 0},
    {"5", "5 seconds", 0},
    {"10", "10 seconds", 0},
};
constexpr comp_select_t s_smartkeys_timeout = select_of(o_smartkeys_timeout);
constexpr comp_prop_t p_smartkeys_timeout = {"smartkeys_timeout",  COMP_PROP_SELECT,        "Timeout",
                                             &s_smartkeys_timeout, "opt.smartkeys.timeout", comph_smartkeys_timeout};
constexpr comp_select_option_t o_smartkeys_detail[] = {
    {"simple", "Simple", 0},
    {"advanced", "Advanced", 0},
};
constexpr comp_select_t s_smartkeys_detail = select_of(o_smartkeys_detail);
constexpr comp_prop_t p_smartkeys_detail = {"smartkeys_detail",  COMP_PROP_SELECT,       "Detail",
                                            &s_smartkeys_detail, "opt.smartkeys.detail", comph_smartkeys_detail};
// The combined indicator option is stored as "frame_brackets", joining the two single names.
constexpr comp_select_option_t o_tally_indicators[] = {
    {"frame", "Frame", 0},
    {"brackets", "Brackets", 0},
    {"frame_brackets", "Frame & Brackets", 0},
};
constexpr comp_select_t s_tally_indicators = select_of(o_tally_indicators);
constexpr comp_prop_t p_tally_indicators = {"tally_indicators",  COMP_PROP_SELECT,       "Indicators",
                                            &s_tally_indicators, "opt.tally.indicators", comph_tally_indicators};
// Two active levels, with the default listed first.
constexpr comp_select_option_t o_tally_active_level[] = {
    {"default", "Default (High)", 0},
    {"reversed", "Reversed (Low)", 0},
};
constexpr comp_select_t s_tally_active_level = select_of(o_tally_active_level);
constexpr comp_prop_t p_tally_active_level = {"tally_active_level",     COMP_PROP_SELECT,
                                              "Active Level",           &s_tally_active_level,
                                              "opt.tally.active_level", comph_tally_active_level};
// Three fan levels, listed from low to high.
constexpr comp_select_option_t o_fan_level[] = {
    {"low", "Low", 0},
    {"medium", "Medium", 0},
    {"high", "High", 0},
};
constexpr comp_select_t s_fan_level = select_of(o_fan_level);
constexpr comp_prop_t p_fan_level = {"fan_level", COMP_PROP_SELECT, "", &s_fan_level, "opt.fan.level", comph_fan_level};
// Seven export formats. Where a label ends in a number in parentheses, the stored name repeats it
// after an underscore, such as "_33" for "(33)".
constexpr comp_select_option_t o_look_export_fmt[] = {
    {"davinci_resolve_33", "Davinci Resolve (33)", 0},
    {"autodesk_lustre_33", "Autodesk Lustre (33)", 0},
    {"iridas_32", "Iridas (32)", 0},
    {"luther_33", "LUTher (33)", 0},
    {"quantel_33", "Quantel (33)", 0},
    {"assimilate_32", "Assimilate (32)", 0},
    {"digital_vision_nucoda", "Digital Vision Nucoda", 0},
};
constexpr comp_select_t s_look_export_fmt = select_of(o_look_export_fmt);
// The look properties use keys under "look." rather than "opt.", and both have a null handler.
constexpr comp_prop_t p_look_export_fmt = {"look_export_fmt",  COMP_PROP_SELECT,  "",
                                           &s_look_export_fmt, "look.export_fmt", nullptr};
// A plain selection, even though one name, "sdcard", also appears in kSdcardOption. It is not a
// COMP_PROP_LOCATION, so it carries no path or mount check.
constexpr comp_select_option_t o_look_save_location[] = {
    {"internal_created", "On KT9", 0},
    {"sdcard", "SD Card", 0},
};
constexpr comp_select_t s_look_save_location = select_of(o_look_save_location);
constexpr comp_prop_t p_look_save_location = {"look_save_location",  COMP_PROP_SELECT,     "",
                                              &s_look_save_location, "look.save_location", nullptr};

// ---- actions
constexpr comp_action_t a_firmware_update_execute = {"firmware_update_execute", "Execute",
                                                     comph_firmware_update_execute_exec};
// Each action holds a stored name, a menu label and the handler run when it is executed. Five
// actions share the label "Execute", so only the stored name tells them apart.
constexpr comp_action_t a_config_save_execute = {"config_save_execute", "Execute", comph_config_save_execute_exec};
constexpr comp_action_t a_config_load_execute = {"config_load_execute", "Execute", comph_config_load_execute_exec};
constexpr comp_action_t a_factory_reset_execute = {"factory_reset_execute", "Execute",
                                                   comph_factory_reset_execute_exec};
// From here on, most labels name the action directly rather than saying "Execute".
constexpr comp_action_t a_fpga_reset = {"fpga_reset", "FPGA Reset", comph_fpga_reset_exec};
constexpr comp_action_t a_test_sound = {"test_sound", "Test Sound", comph_test_sound_exec};
constexpr comp_action_t a_logdebug_enable = {"logdebug_enable", "Debug Logging", comph_logdebug_enable_exec};
constexpr comp_action_t a_frame_sync_enable = {"frame_sync_enable", "Frame sync", comph_frame_sync_enable_exec};
constexpr comp_action_t a_frame_debug_enable = {"frame_debug_enable", "Frame debugging", comph_frame_debug_enable_exec};
constexpr comp_action_t a_version_info = {"version_info", "Version Info", comph_version_info_exec};
// Labeled "Execute" like the configuration and update actions; it appears in kActions, not in
// f_horizon_indicator's item list.
constexpr comp_action_t a_horizon_setzero = {"horizon_setzero", "Execute", comph_horizon_setzero_exec};

// Not listed in kActions. It is reached only as the first item of f_image_capture, which is why it
// is defined apart from the actions above.
constexpr comp_action_t a_image_capture = {"image_capture", "Capture", comph_image_capture_exec};

// ---- functions
constexpr comp_func_t f_input_sdi = {
    "input_sdi", "SDI", "SDI Input",          "SDI In", FMAP_CAT_NONE, FMAP_NONE, 1, "opt.input.sdi_on",
    nullptr,     0,     comph_input_sdi_onoff};
// Each function holds, in order: its stored name, a label, two optional further texts (the second
// is a shorter form in every entry that sets it, such as "SDI 2 In"), a category, a mode, a 0/1
// value, the on/off key, the item list with a hand-written count, and the handler. The inputs and
// outputs have no items (nullptr, 0).
constexpr comp_func_t f_input_sdi2 = {
    "input_sdi2", "SDI 2", "SDI 2 Input",         "SDI 2 In", FMAP_CAT_NONE, FMAP_NONE, 1, "opt.input.sdi2_on",
    nullptr,      0,       comph_input_sdi2_onoff};
constexpr comp_func_t f_input_hdmi = {
    "input_hdmi", "HDMI", "HDMI Input",          "HDMI In", FMAP_CAT_NONE, FMAP_NONE, 1, "opt.input.hdmi_on",
    nullptr,      0,      comph_input_hdmi_onoff};
constexpr comp_func_t f_input_composite = {"input_composite",
                                           "Composite",
                                           "Composite Input",
                                           "Composite In",
                                           FMAP_CAT_NONE,
                                           FMAP_NONE,
                                           1,
                                           "opt.input.composite_on",
                                           nullptr,
                                           0,
                                           comph_input_composite_onoff};
constexpr comp_func_t f_input_wireless = {"input_wireless",
                                          "Wireless Input",
                                          "Wireless Input",
                                          "Wireless In",
                                          FMAP_CAT_NONE,
                                          FMAP_NONE,
                                          1,
                                          "opt.input.wireless_on",
                                          nullptr,
                                          0,
                                          comph_input_wireless_onoff};
// The shorter text is cut to "SDI Wrlss In", so the second extra text need not be a prefix of the
// first.
constexpr comp_func_t f_input_sdi_wireless = {"input_sdi_wireless",
                                              "SDI Wireless Input",
                                              "SDI Wireless Input",
                                              "SDI Wrlss In",
                                              FMAP_CAT_NONE,
                                              FMAP_NONE,
                                              1,
                                              "opt.input.sdi_wireless_on",
                                              nullptr,
                                              0,
                                              comph_input_sdi_wireless_onoff};
constexpr comp_func_t f_output_wireless = {"output_wireless",
                                           "Wireless Output",
                                           "Wireless Output",
                                           "Wireless Out",
                                           FMAP_CAT_NONE,
                                           FMAP_NONE,
                                           1,
                                           "opt.output.wireless_on",
                                           nullptr,
                                           0,
                                           comph_output_wireless_onoff};
// The outputs follow the same layout as the inputs, with keys under "opt.output" instead of
// "opt.input".
constexpr comp_func_t f_output_sdi = {
    "output_sdi", "SDI", "SDI Output",          "SDI Out", FMAP_CAT_NONE, FMAP_NONE, 1, "opt.output.sdi_on",
    nullptr,      0,     comph_output_sdi_onoff};
constexpr comp_func_t f_output_hdmi = {
    "output_hdmi", "HDMI", "HDMI Output",          "HDMI Out", FMAP_CAT_NONE, FMAP_NONE, 1, "opt.output.hdmi_on",
    nullptr,       0,      comph_output_hdmi_onoff};
// Items appear in array order, and the function's count must match; here, 2 for two properties.
constexpr comp_func_item_t i_pixel_zoom[] = {prop_item(&p_pixel_zoom_level), prop_item(&p_pixel_zoom_location)};
// Every function with a category other than FMAP_CAT_NONE has a mode other than FMAP_NONE, and
// every FMAP_CAT_NONE function has FMAP_NONE. Pixel zoom is in the display category with
// FMAP_MULTI.
constexpr comp_func_t f_pixel_zoom = {"pixel_zoom",
                                      "Pixel Zoom",
                                      nullptr,
                                      nullptr,
                                      FMAP_CAT_DISPLAY,
                                      FMAP_MULTI,
                                      1,
                                      "opt.pixel_zoom.on",
                                      i_pixel_zoom,
                                      2,
                                      comph_pixel_zoom_onoff};
constexpr comp_func_item_t i_focus_assist[] = {prop_item(&p_focus_assist_color), prop_item(&p_focus_assist_threshold),
                                               prop_item(&p_focus_assist_background)};
// Focus assist uses FMAP_SOLO. The assist category mixes modes: the zebras are FMAP_MULTI and the
// other assist functions are FMAP_SOLO.
constexpr comp_func_t f_focus_assist = {"focus_assist",
                                        "Focus Assist",
                                        nullptr,
                                        nullptr,
                                        FMAP_CAT_ASSIST,
                                        FMAP_SOLO,
                                        1,
                                        "opt.focus_assist.on",
                                        i_focus_assist,
                                        3,
                                        comph_focus_assist_onoff};
// A single item, so the count in f_peaking is 1.
constexpr comp_func_item_t i_peaking[] = {prop_item(&p_peaking_scaling_factor)};
constexpr comp_func_t f_peaking = {"peaking", "Peaking",        nullptr,   nullptr, FMAP_CAT_ASSIST,    FMAP_SOLO,
                                   1,         "opt.peaking.on", i_peaking, 1,       comph_peaking_onoff};
// Seven items in definition order; the 7 in f_waveform is written by hand and must equal this
// array's length.
constexpr comp_func_item_t i_waveform[] = {prop_item(&p_waveform_style),     prop_item(&p_waveform_size),
                                           prop_item(&p_waveform_location),  prop_item(&p_waveform_opacity),
                                           prop_item(&p_waveform_intensity), prop_item(&p_waveform_resolution),
                                           prop_item(&p_waveform_scale)};
// Every scope function in this file uses FMAP_CAT_SCOPES with FMAP_SOLO.
constexpr comp_func_t f_waveform = {"waveform",
                                    "Waveform",
                                    nullptr,
                                    nullptr,
                                    FMAP_CAT_SCOPES,
                                    FMAP_SOLO,
                                    1,
                                    "opt.scope.waveform.on",
                                    i_waveform,
                                    7,
                                    comph_waveform_onoff};
constexpr comp_func_item_t i_ycbcr_parade[] = {prop_item(&p_ycbcr_parade_size), prop_item(&p_ycbcr_parade_intensity)};
constexpr comp_func_t f_ycbcr_parade = {"ycbcr_parade",
                                        "YCbCr Parade",
                                        nullptr,
                                        nullptr,
                                        FMAP_CAT_SCOPES,
                                        FMAP_SOLO,
                                        1,
                                        "opt.scope.ycbcr_parade.on",
                                        i_ycbcr_parade,
                                        2,
                                        comph_ycbcr_parade_onoff};
constexpr comp_func_item_t i_rgb_parade[] = {prop_item(&p_rgb_parade_size), prop_item(&p_rgb_parade_opacity)};
// The RGB parade's two items are its size and opacity, so its count is 2.
constexpr comp_func_t f_rgb_parade = {"rgb_parade",
                                      "RGB Parade",
                                      nullptr,
                                      nullptr,
                                      FMAP_CAT_SCOPES,
                                      FMAP_SOLO,
                                      1,
                                      "opt.scope.rgb_parade.on",
                                      i_rgb_parade,
                                      2,
                                      comph_rgb_parade_onoff};
constexpr comp_func_item_t i_luma_histogram[] = {prop_item(&p_luma_histogram_size),
                                                 prop_item(&p_luma_histogram_location)};
constexpr comp_func_t f_luma_histogram = {"luma_histogram",
                                          "Histogram",
                                          nullptr,
                                          nullptr,
                                          FMAP_CAT_SCOPES,
                                          FMAP_SOLO,
                                          1,
                                          "opt.scope.histogram.on",
                                          i_luma_histogram,
                                          2,
                                          comph_luma_histogram_onoff};
constexpr comp_func_item_t i_vectorscope[] = {prop_item(&p_vectorscope_size), prop_item(&p_vectorscope_location),
                                              prop_item(&p_vectorscope_intensity), prop_item(&p_vectorscope_zoom)};
// Four items, so the count is 4.
constexpr comp_func_t f_vectorscope = {"vectorscope",
                                       "Vectorscope",
                                       nullptr,
                                       nullptr,
                                       FMAP_CAT_SCOPES,
                                       FMAP_SOLO,
                                       1,
                                       "opt.scope.vectorscope.on",
                                       i_vectorscope,
                                       4,
                                       comph_vectorscope_onoff};
constexpr comp_func_item_t i_false_color[] = {prop_item(&p_false_color_style), prop_item(&p_false_color_ire_guide)};
constexpr comp_func_t f_false_color = {"false_color",
                                       "False Color",
                                       nullptr,
                                       nullptr,
                                       FMAP_CAT_ASSIST,
                                       FMAP_SOLO,
                                       1,
                                       "opt.false_color.on",
                                       i_false_color,
                                       2,
                                       comph_false_color_onoff};
// Each zebra owns its own pair of limit properties and its own on/off key.
constexpr comp_func_item_t i_zebra1[] = {prop_item(&p_zebra1_lower_limit), prop_item(&p_zebra1_upper_limit)};
constexpr comp_func_t f_zebra1 = {"zebra1", "Zebra 1",       nullptr,  nullptr, FMAP_CAT_ASSIST,   FMAP_MULTI,
                                  1,        "opt.zebra1.on", i_zebra1, 2,       comph_zebra1_onoff};
constexpr comp_func_item_t i_zebra2[] = {prop_item(&p_zebra2_lower_limit), prop_item(&p_zebra2_upper_limit)};
constexpr comp_func_t f_zebra2 = {"zebra2", "Zebra 2",       nullptr,  nullptr, FMAP_CAT_ASSIST,   FMAP_MULTI,
                                  1,        "opt.zebra2.on", i_zebra2, 2,       comph_zebra2_onoff};
constexpr comp_func_item_t i_aspect[] = {prop_item(&p_aspect_ratio), prop_item(&p_aspect_style),
                                         prop_item(&p_aspect_color), prop_item(&p_aspect_opacity)};
// Every guide function in this file uses FMAP_CAT_GUIDES with FMAP_MULTI.
constexpr comp_func_t f_aspect = {
    "aspect", "Aspect", nullptr,           nullptr, FMAP_CAT_GUIDES, FMAP_MULTI, 1, "opt.guide.aspect.on",
    i_aspect, 4,        comph_aspect_onoff};
constexpr comp_func_item_t i_custom_guide[] = {
    prop_item(&p_custom_guide_x_margin), prop_item(&p_custom_guide_y_margin), prop_item(&p_custom_guide_style),
    prop_item(&p_custom_guide_color),    prop_item(&p_custom_guide_opacity),  prop_item(&p_custom_guide_ratio_display)};
// Besides the input and output functions, this is the only function that sets both extra texts.
constexpr comp_func_t f_custom_guide = {"custom_guide",
                                        "Custom",
                                        "Custom Guides",
                                        "Cus. Guides",
                                        FMAP_CAT_GUIDES,
                                        FMAP_MULTI,
                                        1,
                                        "opt.guide.custom.on",
                                        i_custom_guide,
                                        6,
                                        comph_custom_guide_onoff};
// Three items: setting, color and opacity.
constexpr comp_func_item_t i_safe[] = {prop_item(&p_safe_setting), prop_item(&p_safe_color),
                                       prop_item(&p_safe_opacity)};
constexpr comp_func_t f_safe = {
    "safe", "Safe", nullptr, nullptr, FMAP_CAT_GUIDES, FMAP_MULTI, 1, "opt.guide.safe.on", i_safe, 3, comph_safe_onoff};
constexpr comp_func_item_t i_crosshair[] = {prop_item(&p_crosshair_setting), prop_item(&p_crosshair_color),
                                            prop_item(&p_crosshair_opacity)};
constexpr comp_func_t f_crosshair = {"crosshair",
                                     "Crosshair",
                                     nullptr,
                                     nullptr,
                                     FMAP_CAT_GUIDES,
                                     FMAP_MULTI,
                                     1,
                                     "opt.guide.crosshair.on",
                                     i_crosshair,
                                     3,
                                     comph_crosshair_onoff};
constexpr comp_func_item_t i_crosshatch[] = {prop_item(&p_crosshatch_style), prop_item(&p_crosshatch_color),
                                             prop_item(&p_crosshatch_opacity)};
constexpr comp_func_t f_crosshatch = {"crosshatch",
                                      "Crosshatch",
                                      nullptr,
                                      nullptr,
                                      FMAP_CAT_GUIDES,
                                      FMAP_MULTI,
                                      1,
                                      "opt.guide.crosshatch.on",
                                      i_crosshatch,
                                      3,
                                      comph_crosshatch_onoff};
constexpr comp_func_item_t i_horizon_indicator[] = {prop_item(&p_horizon_indicator_location),
                                                    prop_item(&p_horizon_indicator_direction),
                                                    prop_item(&p_horizon_indicator_dampening)};
// Its keys sit under "opt.guide", but the function is FMAP_CAT_NONE with FMAP_NONE, not in the
// guides category.
constexpr comp_func_t f_horizon_indicator = {"horizon_indicator",
                                             "Horizon Indicator",
                                             nullptr,
                                             nullptr,
                                             FMAP_CAT_NONE,
                                             FMAP_NONE,
                                             1,
                                             "opt.guide.horizon.on",
                                             i_horizon_indicator,
                                             3,
                                             comph_horizon_indicator_onoff};
// A single property reused as the function's only item. The function and the property share the
// stored name "image_brightness"; they live in separate tables.
constexpr comp_func_item_t i_image_brightness[] = {prop_item(&p_image_brightness)};
// A 0 in the seventh position pairs with a null on/off key and a null handler. This holds for
// every function in this file that has 0 there, so the value is reached only through its
// properties.
constexpr comp_func_t f_image_brightness = {"image_brightness",
                                            "Brightness",
                                            nullptr,
                                            nullptr,
                                            FMAP_CAT_IMAGE,
                                            FMAP_MULTI,
                                            0,
                                            nullptr,
                                            i_image_brightness,
                                            1,
                                            nullptr};
constexpr comp_func_item_t i_image_contrast[] = {prop_item(&p_image_contrast)};
// Contrast follows the same layout: value 0, no key, no handler, and one item.
constexpr comp_func_t f_image_contrast = {"image_contrast", "Contrast", nullptr, nullptr,
                                          FMAP_CAT_IMAGE,   FMAP_MULTI, 0,       nullptr,
                                          i_image_contrast, 1,          nullptr};
constexpr comp_func_item_t i_image_hue[] = {prop_item(&p_image_hue)};
constexpr comp_func_t f_image_hue = {"image_hue", "Hue",   nullptr,     nullptr, FMAP_CAT_IMAGE, FMAP_MULTI,
                                     0,           nullptr, i_image_hue, 1,       nullptr};
constexpr comp_func_item_t i_image_saturation[] = {prop_item(&p_image_saturation)};
constexpr comp_func_t f_image_saturation = {"image_saturation",
                                            "Saturation",
                                            nullptr,
                                            nullptr,
                                            FMAP_CAT_IMAGE,
                                            FMAP_MULTI,
                                            0,
                                            nullptr,
                                            i_image_saturation,
                                            1,
                                            nullptr};
// Three channel properties under one function, so f_image_color_balance has count 3.
constexpr comp_func_item_t i_image_color_balance[] = {prop_item(&p_image_color_balance_red),
                                                      prop_item(&p_image_color_balance_green),
                                                      prop_item(&p_image_color_balance_blue)};
constexpr comp_func_t f_image_color_balance = {"image_color_balance",
                                               "Color Balance",
                                               nullptr,
                                               nullptr,
                                               FMAP_CAT_IMAGE,
                                               FMAP_MULTI,
                                               0,
                                               nullptr,
                                               i_image_color_balance,
                                               3,
                                               nullptr};
constexpr comp_func_item_t i_anamorphic[] = {prop_item(&p_anamorphic_selection)};
constexpr comp_func_t f_anamorphic = {"anamorphic",
                                      "Anamorphic",
                                      nullptr,
                                      nullptr,
                                      FMAP_CAT_DISPLAY,
                                      FMAP_MULTI,
                                      1,
                                      "opt.anamorphic.on",
                                      i_anamorphic,
                                      1,
                                      comph_anamorphic_onoff};
constexpr comp_func_item_t i_dslrscale[] = {prop_item(&p_dslrscale_camera)};
// One item, and that item's property has a null handler, while the function's on/off handler is
// set.
constexpr comp_func_t f_dslrscale = {
    "dslrscale", "DSLR Scale",       nullptr,     nullptr, FMAP_CAT_NONE,        FMAP_NONE,
    1,           "opt.dslrscale.on", i_dslrscale, 1,       comph_dslrscale_onoff};
// Begins with an action item, so a reader of these items must check kind before following prop or
// action. The function and the action share the stored name "image_capture".
constexpr comp_func_item_t i_image_capture[] = {action_item(&a_image_capture), prop_item(&p_image_capture_location),
                                                prop_item(&p_image_capture_hide_scopes)};
// Value 0 with a null key and handler; its only entry points are the items listed above.
constexpr comp_func_t f_image_capture = {
    "image_capture", "Image Capture", nullptr, nullptr, FMAP_CAT_NONE, FMAP_NONE, 0,
    nullptr,         i_image_capture, 3,       nullptr};
// Four items, with the image selection placed just before the location it pairs with.
constexpr comp_func_item_t i_image_overlay[] = {prop_item(&p_image_overlay_blink), prop_item(&p_image_overlay_opacity),
                                                prop_item(&p_image_overlay_selection),
                                                prop_item(&p_image_overlay_specified_location)};
constexpr comp_func_t f_image_overlay = {"image_overlay",
                                         "Image Overlay",
                                         nullptr,
                                         nullptr,
                                         FMAP_CAT_NONE,
                                         FMAP_NONE,
                                         1,
                                         "opt.image_overlay.on",
                                         i_image_overlay,
                                         4,
                                         comph_image_overlay_onoff};
// The color bars function has an on/off key and a handler but no items (nullptr, 0).
constexpr comp_func_t f_color_bars = {"color_bars",
                                      "Color Bars",
                                      nullptr,
                                      nullptr,
                                      FMAP_CAT_DISPLAY,
                                      FMAP_MULTI,
                                      1,
                                      "opt.color_bars.on",
                                      nullptr,
                                      0,
                                      comph_color_bars_onoff};
// A toggle-only assist function using FMAP_SOLO with no items; monochrome below has the same
// shape.
constexpr comp_func_t f_blue_only = {"blue_only",
                                     "Blue Only",
                                     nullptr,
                                     nullptr,
                                     FMAP_CAT_ASSIST,
                                     FMAP_SOLO,
                                     1,
                                     "opt.image.blue_only.on",
                                     nullptr,
                                     0,
                                     comph_blue_only_onoff};
constexpr comp_func_t f_monochrome = {"monochrome",
                                      "Monochrome",
                                      nullptr,
                                      nullptr,
                                      FMAP_CAT_ASSIST,
                                      FMAP_SOLO,
                                      1,
                                      "opt.image.monochrome.on",
                                      nullptr,
                                      0,
                                      comph_monochrome_onoff};
constexpr comp_func_item_t i_image_flip[] = {prop_item(&p_image_flip_activation), prop_item(&p_image_flip),
                                             prop_item(&p_image_flip_menu)};
constexpr comp_func_t f_image_flip = {"image_flip",
                                      "Image Flip",
                                      nullptr,
                                      nullptr,
                                      FMAP_CAT_DISPLAY,
                                      FMAP_MULTI,
                                      1,
                                      "opt.image.image_flip.on",
                                      i_image_flip,
                                      3,
                                      comph_image_flip_onoff};
constexpr comp_func_item_t i_colorspace[] = {prop_item(&p_colorspace)};
// Its one item holds the colorspace options and their flags; the function and the property share
// the stored name "colorspace".
constexpr comp_func_t f_colorspace = {"colorspace", "Color Space", nullptr, nullptr, FMAP_CAT_NONE, FMAP_NONE, 0,
                                      nullptr,      i_colorspace,  1,       nullptr};
// A toggle with no items; its key is "opt.sunhood_mode.on".
constexpr comp_func_t f_sunhood_mode = {"sunhood_mode",
                                        "Sunhood Mode",
                                        nullptr,
                                        nullptr,
                                        FMAP_CAT_NONE,
                                        FMAP_NONE,
                                        1,
                                        "opt.sunhood_mode.on",
                                        nullptr,
                                        0,
                                        comph_sunhood_mode_onoff};
constexpr comp_func_item_t i_display_brightness[] = {prop_item(&p_display_brightness)};
constexpr comp_func_t f_display_brightness = {"display_brightness",
                                              "Display Brightness",
                                              nullptr,
                                              nullptr,
                                              FMAP_CAT_NONE,
                                              FMAP_NONE,
                                              0,
                                              nullptr,
                                              i_display_brightness,
                                              1,
                                              nullptr};
constexpr comp_func_item_t i_backlight[] = {prop_item(&p_backlight)};
constexpr comp_func_t f_backlight = {"backlight", "Backlight", nullptr,     nullptr, FMAP_CAT_NONE, FMAP_NONE,
                                     0,           nullptr,     i_backlight, 1,       nullptr};
// The battery meter is a toggle with no items.
constexpr comp_func_t f_battery_meter = {"battery_meter",
                                         "Battery Meter",
                                         nullptr,
                                         nullptr,
                                         FMAP_CAT_NONE,
                                         FMAP_NONE,
                                         1,
                                         "opt.battery_meter.on",
                                         nullptr,
                                         0,
                                         comph_battery_meter_onoff};
constexpr comp_func_item_t i_prox_sensor[] = {prop_item(&p_prox_sensor)};
// The function's label is "Hand Detection", while the stored name and key say prox_sensor.
constexpr comp_func_t f_prox_sensor = {"prox_sensor",
                                       "Hand Detection",
                                       nullptr,
                                       nullptr,
                                       FMAP_CAT_NONE,
                                       FMAP_NONE,
                                       1,
                                       "opt.prox_sensor.on",
                                       i_prox_sensor,
                                       1,
                                       comph_prox_sensor_onoff};
// The only function here that has value 1 and an on/off key but a null handler.
constexpr comp_func_t f_help_tips = {"help_tips", "Help Tips",        nullptr, nullptr, FMAP_CAT_NONE, FMAP_NONE,
                                     1,           "opt.help_tips.on", nullptr, 0,       nullptr};
constexpr comp_func_item_t i_smartkeys[] = {prop_item(&p_smartkeys_timeout), prop_item(&p_smartkeys_detail)};
// Two items; no key or handler at function level.
constexpr comp_func_t f_smartkeys = {"smartkeys", "Smart Keys", nullptr,     nullptr, FMAP_CAT_NONE, FMAP_NONE,
                                     0,           nullptr,      i_smartkeys, 2,       nullptr};
constexpr comp_func_item_t i_tally[] = {prop_item(&p_tally_indicators), prop_item(&p_tally_active_level)};
// The tally function has two items and no key or handler at function level.
constexpr comp_func_t f_tally = {"tally", "Tally", nullptr, nullptr, FMAP_CAT_NONE, FMAP_NONE,
                                 0,       nullptr, i_tally, 2,       nullptr};
constexpr comp_func_item_t i_fan[] = {prop_item(&p_fan_level)};
// The fan has both an on/off key and one level property.
constexpr comp_func_t f_fan = {"fan", "Fan",        nullptr, nullptr, FMAP_CAT_NONE,  FMAP_NONE,
                               1,     "opt.fan.on", i_fan,   1,       comph_fan_onoff};
// A toggle keyed under "look.", not "opt.".
constexpr comp_func_t f_looks_link = {
    "looks_link",          "Link Looks", nullptr, nullptr, FMAP_CAT_NONE, FMAP_NONE, 1, "look.link.on", nullptr, 0,
    comph_looks_link_onoff};
// The stored name says look_info_display, but the key uses "opt.luts_info_display.on".
constexpr comp_func_t f_look_info_display = {"look_info_display",
                                             "Look Info Display",
                                             nullptr,
                                             nullptr,
                                             FMAP_CAT_NONE,
                                             FMAP_NONE,
                                             1,
                                             "opt.luts_info_display.on",
                                             nullptr,
                                             0,
                                             comph_look_info_display_onoff};
constexpr comp_func_item_t i_look_export_fmt[] = {prop_item(&p_look_export_fmt)};
// The function shares its stored name with p_look_export_fmt; functions and properties are
// separate tables, so names repeat across kinds.
constexpr comp_func_t f_look_export_fmt = {
    "look_export_fmt", "Default Export Format", nullptr, nullptr, FMAP_CAT_NONE, FMAP_NONE, 0,
    nullptr,           i_look_export_fmt,       1,       nullptr};
constexpr comp_func_item_t i_look_save_location[] = {prop_item(&p_look_save_location)};
constexpr comp_func_t f_look_save_location = {"look_save_location",
                                              "Default Save Location",
                                              nullptr,
                                              nullptr,
                                              FMAP_CAT_NONE,
                                              FMAP_NONE,
                                              0,
                                              nullptr,
                                              i_look_save_location,
                                              1,
                                              nullptr};

// Every function defined above appears exactly once, in definition order. The count passed on is
// std::size of this array, so adding an entry needs no other count change. All entries point at
// namespace-scope objects with static storage, so the pointers stay valid for the whole program
// run.
constexpr const comp_func_t *kFuncs[] = {
    &f_input_sdi,
    &f_input_sdi2,
    &f_input_hdmi,
    &f_input_composite,
    &f_input_wireless,
    &f_input_sdi_wireless,
    &f_output_wireless,
    &f_output_sdi,
    &f_output_hdmi,
    &f_pixel_zoom,
    &f_focus_assist,
    &f_peaking,
    &f_waveform,
    &f_ycbcr_parade,
    &f_rgb_parade,
    &f_luma_histogram,
    &f_vectorscope,
    &f_false_color,
    &f_zebra1,
    &f_zebra2,
    &f_aspect,
    &f_custom_guide,
    &f_safe,
    &f_crosshair,
    &f_crosshatch,
    &f_horizon_indicator,
    &f_image_brightness,
    &f_image_contrast,
    &f_image_hue,
    &f_image_saturation,
    &f_image_color_balance,
    &f_anamorphic,
    &f_dslrscale,
    &f_image_capture,
    &f_image_overlay,
    &f_color_bars,
    &f_blue_only,
    &f_monochrome,
    &f_image_flip,
    &f_colorspace,
    &f_sunhood_mode,
    &f_display_brightness,
    &f_backlight,
    &f_battery_meter,
    &f_prox_sensor,
    &f_help_tips,
    &f_smartkeys,
    &f_tally,
    &f_fan,
    &f_looks_link,
    &f_look_info_display,
    &f_look_export_fmt,
    &f_look_save_location,
};
// Eleven standalone actions. a_image_capture is left out and is reached only through
// f_image_capture's items. The count comes from std::size.
constexpr const comp_action_t *kActions[] = {
    &a_firmware_update_execute,
    &a_config_save_execute,
    &a_config_load_execute,
    &a_factory_reset_execute,
    &a_fpga_reset,
    &a_test_sound,
    &a_logdebug_enable,
    &a_frame_sync_enable,
    &a_frame_debug_enable,
    &a_version_info,
    &a_horizon_setzero,
};

// Properties that belong to no function. Unlike kActions and kFuncs, their count of 2 is written
// by hand in compctrl_catalog and must follow this array's length.
constexpr const comp_prop_t *kGlobalProps[] = {&p_horizon_sensitivity, &p_scope_bg};

} // namespace

// Holds four pointer/count pairs: global properties (count written as 2), actions and functions
// (counts from std::size), and a third pair left empty as nullptr with 0. The initializer uses
// only addresses of static objects and compile-time sizes, so it is a constant expression and the
// table is filled before any dynamic initialization runs.
const compctrl_def_t compctrl_catalog = {
    kGlobalProps, 2, kActions, static_cast<int>(std::size(kActions)),
    nullptr,      0, kFuncs,   static_cast<int>(std::size(kFuncs)),
};
