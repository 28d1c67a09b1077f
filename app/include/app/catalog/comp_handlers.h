// The handlers of the component catalogue: what switching a function,
// setting a property or running an action does to the FPGA, the MSP430,
// the video path, the colour pipeline, the scopes and the controls.
//
// The component controller reaches them through the dispatch table
// `comp_handlers`; the catalogue's records point to the functions below.
// Several handlers keep state across properties (the waveform, false
// colour, colour balance, focus assist, pixel zoom, anamorphic, fan and
// custom guide remember the last value of each of their properties, so that
// an on/off switch or a sibling property re-sends the combined setting).
//
// Results: 0 unless a handler's effect reports a failure that the
// controller must see (below 0: the controller keeps or reverts the old
// value). Main thread only; actions that take time run their slow part in
// one-shot timer tasks and return at once.
#pragma once

#include "app/features/comp_types.h"

// set_prop, set_func, exec_action and get_info for compctrl_init.
extern const compctrl_handlers_t comp_handlers;

// Forgets every remembered value (the start-up state of the handlers).
void comp_handlers_reset(void);

// On/off handlers: `on` is 1 or 0.
int comph_input_sdi_onoff(int on);
int comph_input_sdi2_onoff(int on);
int comph_input_hdmi_onoff(int on);
int comph_input_composite_onoff(int on);
int comph_input_wireless_onoff(int on);
int comph_input_sdi_wireless_onoff(int on);
int comph_output_wireless_onoff(int on);
int comph_output_sdi_onoff(int on);
int comph_output_hdmi_onoff(int on);
int comph_pixel_zoom_onoff(int on);
int comph_focus_assist_onoff(int on);
int comph_peaking_onoff(int on);
int comph_waveform_onoff(int on);
int comph_ycbcr_parade_onoff(int on);
int comph_rgb_parade_onoff(int on);
int comph_luma_histogram_onoff(int on);
int comph_vectorscope_onoff(int on);
int comph_false_color_onoff(int on);
int comph_zebra1_onoff(int on);
int comph_zebra2_onoff(int on);
int comph_aspect_onoff(int on);
int comph_custom_guide_onoff(int on);
int comph_safe_onoff(int on);
int comph_crosshair_onoff(int on);
int comph_crosshatch_onoff(int on);
int comph_horizon_indicator_onoff(int on);
int comph_anamorphic_onoff(int on);
int comph_dslrscale_onoff(int on);
int comph_image_overlay_onoff(int on);
int comph_color_bars_onoff(int on);
int comph_blue_only_onoff(int on);
int comph_monochrome_onoff(int on);
int comph_image_flip_onoff(int on);
int comph_sunhood_mode_onoff(int on);
int comph_battery_meter_onoff(int on);
int comph_prox_sensor_onoff(int on);
int comph_fan_onoff(int on);
int comph_looks_link_onoff(int on);
int comph_look_info_display_onoff(int on);

// Property handlers.
int comph_horizon_sensitivity(const comp_prop_val_t *value);
int comph_scope_bg(const comp_prop_val_t *value);
int comph_pixel_zoom_level(const comp_prop_val_t *value);
int comph_pixel_zoom_location(const comp_prop_val_t *value);
int comph_focus_assist_color(const comp_prop_val_t *value);
int comph_focus_assist_threshold(const comp_prop_val_t *value);
int comph_focus_assist_background(const comp_prop_val_t *value);
int comph_peaking_scaling_factor(const comp_prop_val_t *value);
int comph_waveform_style(const comp_prop_val_t *value);
int comph_waveform_size(const comp_prop_val_t *value);
int comph_waveform_location(const comp_prop_val_t *value);
int comph_waveform_opacity(const comp_prop_val_t *value);
int comph_waveform_intensity(const comp_prop_val_t *value);
int comph_waveform_resolution(const comp_prop_val_t *value);
int comph_waveform_scale(const comp_prop_val_t *value);
int comph_ycbcr_parade_size(const comp_prop_val_t *value);
int comph_ycbcr_parade_intensity(const comp_prop_val_t *value);
int comph_rgb_parade_size(const comp_prop_val_t *value);
int comph_rgb_parade_opacity(const comp_prop_val_t *value);
int comph_luma_histogram_size(const comp_prop_val_t *value);
int comph_luma_histogram_location(const comp_prop_val_t *value);
int comph_vectorscope_size(const comp_prop_val_t *value);
int comph_vectorscope_location(const comp_prop_val_t *value);
int comph_vectorscope_intensity(const comp_prop_val_t *value);
int comph_vectorscope_zoom(const comp_prop_val_t *value);
int comph_false_color_style(const comp_prop_val_t *value);
int comph_false_color_ire_guide(const comp_prop_val_t *value);
int comph_zebra1_lower_limit(const comp_prop_val_t *value);
int comph_zebra1_upper_limit(const comp_prop_val_t *value);
int comph_zebra2_lower_limit(const comp_prop_val_t *value);
int comph_zebra2_upper_limit(const comp_prop_val_t *value);
int comph_aspect_ratio(const comp_prop_val_t *value);
int comph_aspect_style(const comp_prop_val_t *value);
int comph_aspect_color(const comp_prop_val_t *value);
int comph_aspect_opacity(const comp_prop_val_t *value);
int comph_custom_guide_x_margin(const comp_prop_val_t *value);
int comph_custom_guide_y_margin(const comp_prop_val_t *value);
int comph_custom_guide_style(const comp_prop_val_t *value);
int comph_custom_guide_color(const comp_prop_val_t *value);
int comph_custom_guide_opacity(const comp_prop_val_t *value);
int comph_custom_guide_ratio_display(const comp_prop_val_t *value);
int comph_safe_setting(const comp_prop_val_t *value);
int comph_safe_color(const comp_prop_val_t *value);
int comph_safe_opacity(const comp_prop_val_t *value);
int comph_crosshair_setting(const comp_prop_val_t *value);
int comph_crosshair_color(const comp_prop_val_t *value);
int comph_crosshair_opacity(const comp_prop_val_t *value);
int comph_crosshatch_style(const comp_prop_val_t *value);
int comph_crosshatch_color(const comp_prop_val_t *value);
int comph_crosshatch_opacity(const comp_prop_val_t *value);
int comph_horizon_indicator_location(const comp_prop_val_t *value);
int comph_horizon_indicator_direction(const comp_prop_val_t *value);
int comph_horizon_indicator_dampening(const comp_prop_val_t *value);
int comph_image_brightness(const comp_prop_val_t *value);
int comph_image_contrast(const comp_prop_val_t *value);
int comph_image_hue(const comp_prop_val_t *value);
int comph_image_saturation(const comp_prop_val_t *value);
int comph_image_color_balance_red(const comp_prop_val_t *value);
int comph_image_color_balance_green(const comp_prop_val_t *value);
int comph_image_color_balance_blue(const comp_prop_val_t *value);
int comph_anamorphic_selection(const comp_prop_val_t *value);
int comph_image_capture_location(const comp_prop_val_t *value);
int comph_image_capture_hide_scopes(const comp_prop_val_t *value);
int comph_image_overlay_blink(const comp_prop_val_t *value);
int comph_image_overlay_opacity(const comp_prop_val_t *value);
int comph_image_overlay_selection(const comp_prop_val_t *value);
int comph_image_overlay_specified_location(const comp_prop_val_t *value);
int comph_image_flip_activation(const comp_prop_val_t *value);
int comph_image_flip(const comp_prop_val_t *value);
int comph_image_flip_menu(const comp_prop_val_t *value);
int comph_colorspace(const comp_prop_val_t *value);
int comph_display_brightness(const comp_prop_val_t *value);
int comph_backlight(const comp_prop_val_t *value);
int comph_prox_sensor(const comp_prop_val_t *value);
int comph_smartkeys_timeout(const comp_prop_val_t *value);
int comph_smartkeys_detail(const comp_prop_val_t *value);
int comph_tally_indicators(const comp_prop_val_t *value);
int comph_tally_active_level(const comp_prop_val_t *value);
int comph_fan_level(const comp_prop_val_t *value);

// Action handlers.
int comph_firmware_update_execute_exec(void);
int comph_config_save_execute_exec(void);
int comph_config_load_execute_exec(void);
int comph_factory_reset_execute_exec(void);
int comph_fpga_reset_exec(void);
int comph_test_sound_exec(void);
int comph_logdebug_enable_exec(void);
int comph_frame_sync_enable_exec(void);
int comph_frame_debug_enable_exec(void);
int comph_version_info_exec(void);
int comph_horizon_setzero_exec(void);
int comph_image_capture_exec(void);
