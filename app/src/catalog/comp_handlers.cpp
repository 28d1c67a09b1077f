// The handlers of the component catalogue: each maps a value to the code a
// setter of the FPGA, the MSP430, the video path or a control expects.
#include "app/catalog/comp_handlers.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

#include "app/base/sdcard.h"
#include "app/base/sound.h"
#include "app/base/tasks.h"
#include "app/bindings/smart_keys.h"
#include "app/color/fpga_clut_ctrl.h"
#include "app/color/look_ctrl.h"
#include "app/config/config_ctrl.h"
#include "app/controls/aspect_ratio_ctrl.h"
#include "app/controls/battery_ctrl.h"
#include "app/controls/datareset_ctrl.h"
#include "app/controls/falsecolor_ctrl.h"
#include "app/controls/horizon_ctrl.h"
#include "app/controls/image_flip.h"
#include "app/controls/imagecapture_ctrl.h"
#include "app/controls/imageoverlay_ctrl.h"
#include "app/controls/lookstat_ctrl.h"
#include "app/controls/scope_visibility.h"
#include "app/controls/tally_ctrl.h"
#include "app/controls/upgrade_ui.h"
#include "app/controls/verinfo_ctrl.h"
#include "app/features/compctrl.h"
#include "app/menu/menu.h"
#include "app/scopes/overlays.h"
#include "app/ui/confirm_ctrl.h"
#include "app/ui/display_text.h"
#include "app/ui/sysmsg.h"
#include "app/video/video.h"
#include "app/video/video_io.h"
#include "app/video/videoin.h"
#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/base/unique_fd.h"
#include "brenmar/devices/fpga.h"
#include "brenmar/devices/msp430.h"
#include "brenmar/unit/hw_types.h"

namespace
{

// What the handlers remember between calls, so that a switch or a sibling
// property can send a combined setting.
struct handler_state {
    // Stored only. The capture action passes it to the image capture control when it runs, so a
    // change takes effect at the next capture.
    int capture_hide_scopes = 0;
    // The chosen MSP430 fan level. It reaches the MSP430 only while fan_on is set; while the fan
    // is off, level 0 is sent instead.
    int fan_level = 0;
    int fan_on = 0;
    // The FPGA anamorphic option chosen. It is sent only while anamorphic_on is set, and 0 is sent
    // while off.
    int anamorphic_selection = 0;
    int anamorphic_on = 0;
    // While set, the RGB gains are replaced by blue alone. The three balance values below are
    // kept, so switching it off restores them.
    int blue_only_on = 0;
    int balance_red = 0, balance_green = 0, balance_blue = 0;
    // The aspect ratio control is shown only while both this and custom_guide_on are set.
    int custom_ratio_display = 0;
    int custom_guide_on = 0;
    // false_color_arri and false_color_maker are always set as a pair by the style handler, so
    // exactly one is 1 once a style has been chosen.
    int false_color_on = 0, false_color_arri = 0, false_color_maker = 0, false_color_ire_guide = 0;
    // A zoom level is sent to the FPGA only while pixel_zoom_on is set, and 0 is sent while off.
    // The level is 1 or 2 from kPixelZoomLevel.
    int pixel_zoom_on = 0, pixel_zoom_level = 0;
    int look_info_display = 0;
    // focus_bg_mono is the kFocusBackground code: 1 for black and white, 0 for colour.
    int focus_assist_on = 0, focus_bg_mono = 0;
    int focus_threshold = -1; // register value of the sensitivity, -1 before one is known
    // Kept so that scope_visibility is told which drawer to show each time the waveform is
    // switched on or resized.
    int waveform_on = 0;
    // Follows the size, which starts at small, drawn by the FPGA: starting
    // at the software scope sent a stored style, applied before its size,
    // to the scope not shown, and the FPGA drew luminance.
    int waveform_uses_overlay = 0;
    int waveform_size = 0;     // 0 small, 1 full width, 2 full width tall, 3 full screen (software)
    // Kept as the kScopeLocation index. fpga_waveform_location_code turns it into an FPGA code,
    // while the overlay takes it as it is.
    int waveform_location = 0; // scope location index
    // The kWaveformStyle code, from 0 to 2. It is re-sent to whichever drawer takes over when the
    // size changes.
    int waveform_style = 0;
    int waveform_resolution = 0;
    int waveform_intensity = 0;
    int waveform_opacity = 0; // opacity code
    // 1 for the 0 to 100 IRE scale, else 0. Only the overlay drawer uses it.
    int waveform_ire = 0;
};

// The one instance, visible only in this file. comp_handlers_reset replaces it with the defaults
// above.
handler_state _h;

// Key-to-code tables: a key that is not listed gives the first entry's code.
struct key_code {
    const char *key;
    int code;
};

// Compares each row in order and returns the first exact match. A null key skips every comparison
// and falls to the first row, as any unknown string does.
template <size_t N> int code_of(const key_code (&table)[N], const char *key)
{
    for (const key_code &row : table)
        if (key && strcmp(row.key, key) == 0)
            return row.code;
    return table[0].code;
}

// A value with a null string never matches, so handlers built on is() take their default branch
// for it.
bool is(const comp_prop_val_t *value, const char *key) { return value->string && strcmp(value->string, key) == 0; }

// Only these opacities have their own hardware level; any other is drawn
// fully opaque.
int opacity_code(int percent)
{
    // Pairs of percent and hardware code. Only an exact match counts, so 60 gives code 0, the same
    // as 100.
    static const int kKeys[][2] = {{100, 0}, {75, 1}, {50, 2}, {25, 3}};
    for (auto &row : kKeys)
        if (row[0] == percent)
            return row[1];
    return kKeys[0][1];
}

// Colours are keyed by their hex text. Any other text gives FPGA_RED, the first row.
const key_code kGuideColor[] = {{"0xff0000", FPGA_RED},   {"0xff8000", FPGA_ORANGE}, {"0xffff00", FPGA_YELLOW},
                                {"0x00b200", FPGA_GREEN}, {"0x0000d9", FPGA_BLUE},   {"0xff00ff", FPGA_MAGENTA},
                                {"0x808080", FPGA_GRAY},  {"0x000000", FPGA_BLACK}};
const key_code kPixelZoomRegion[] = {{"center", FPGA_PZ_CENTER},
                                     {"lower_left", FPGA_PZ_LOWER_LEFT},
                                     {"lower_right", FPGA_PZ_LOWER_RIGHT},
                                     {"upper_left", FPGA_PZ_UPPER_LEFT},
                                     {"upper_right", FPGA_PZ_UPPER_RIGHT}};
// A level of 0 means off in fpga_pixel_zoom, so neither entry may be 0. An unknown key gives 1.
const key_code kPixelZoomLevel[] = {{"1_1", 1}, {"2x", 2}};
const key_code kCrosshatchStyle[] = {{"coarse", FPGA_CROSSHATCH_COARSE}, {"fine", FPGA_CROSSHATCH_FINE}};
const key_code kCrosshairSize[] = {{"large", FPGA_CROSSHAIR_LARGE}, {"small", FPGA_CROSSHAIR_SMALL}};
const key_code kSafeArea[] = {{"100", FPGA_SAFE_SETTING_100}, {"93", FPGA_SAFE_SETTING_93},
                              {"90", FPGA_SAFE_SETTING_90},   {"88", FPGA_SAFE_SETTING_88},
                              {"85", FPGA_SAFE_SETTING_85},   {"80", FPGA_SAFE_SETTING_80}};
const key_code kGuideStyle[] = {{"matte", FPGA_GUIDE_STYLE_MATTE}, {"line", FPGA_GUIDE_STYLE_LINE}};
const key_code kAspectRatio[] = {{"16_9", FPGA_ASPECT_RATIO_16_9},
                                 {"2_35_1", FPGA_ASPECT_RATIO_2_35_1},
                                 {"4_3", FPGA_ASPECT_RATIO_4_3},
                                 {"1_85_1", FPGA_ASPECT_RATIO_1_85_1}};
// An unknown background gives 0, which is colour.
const key_code kFocusBackground[] = {{"color", 0}, {"b_w", 1}};

// Tables whose miss is not their first entry.
const key_code kScopeLocation[] = {{"upper_right", 1}, {"upper_left", 0}, {"lower_left", 2}, {"lower_right", 3}};
// An unknown size gives 3, so the waveform moves to the software overlay.
const key_code kWaveformSize[] = {{"full_screen", 3}, {"small", 0}, {"full_width", 1}, {"full_width_tall", 2}};
// An unknown style gives 2, the red chrominance code, and never luminance.
const key_code kWaveformStyle[] = {{"red_chrominance", 2}, {"luminance", 0}, {"blue_chrominance", 1}};
// An unknown resolution gives 3, the highest.
const key_code kWaveformResolution[] = {{"highest", 3}, {"low", 0}, {"medium", 1}, {"high", 2}};

// --- one-shot work of the actions -----------------------------------------

const char kProfilePath[] = "/media/sdcard/kt9.cnf";

// Declared ahead because the request below stores its address as the callback for the user's
// choice.
void factory_reset_chosen(int selected);
const char *const kResetOptions[] = {"Cancel", "Reset"};
// The options count of 2 must match kResetOptions. The callback receives the index chosen, and
// index 1 is "Reset".
const confirm_ctrl_request factory_reset = {"Perform Factory Reset?",
                                            "All settings and data created on this device will be erased. Are you sure "
                                            "you would like to perform a factory reset?",
                                            kResetOptions,
                                            2,
                                            0,
                                            factory_reset_chosen};

void show_info(const char *text) { sysmsg_set_info(text, nullptr); }

int clear_message(void *)
{
    sysmsg_clear();
    return 0;
}

// Shows the text, then queues clear_message with a delay of 2000, so the message goes without any
// further call.
void show_briefly(const char *text)
{
    show_info(text);
    tasks_add(clear_message, nullptr, 2000, 0);
}

// Runs as a queued task after the "Saving" message has been shown. It clears that message first,
// so any failure notice replaces it.
int save_profile(void *)
{
    sysmsg_clear();
    // A card pulled since the press leaves its mount point as the unit's
    // own folder, which must not take the profile.
    if (!sdcard_mounted()) {
        confirm_ctrl_notice("Profile Save Failed",
                            "An error occured when attempting to save the configuration profile to the SD card.");
        return 0;
    }
    // Any nonzero return counts as failure. errno is read straight after, so nothing may be called
    // in between.
    if (config_ctrl_save(kProfilePath) != 0) {
        // A full card is something the user can put right, so it is named.
        static const std::string full =
            std::string(storage_full_text(kProfilePath)) + " The configuration profile was not saved.";
        confirm_ctrl_notice("Profile Save Failed",
                            errno == ENOSPC ? full.c_str()
                                            : "An error occured when attempting to save the configuration profile to "
                                              "the SD card.");
    }
    return 0;
}

// Runs as a task after comph_config_load_execute_exec has checked the card and the file. A failure
// only raises a notice; the return is 0 either way.
int load_profile(void *)
{
    sysmsg_clear();
    if (datareset_ctrl_load_config(kProfilePath) != 0)
        confirm_ctrl_notice("Profile Load Failed",
                            "An error occured when attempting to load the configuration profile from the SD card.");
    return 0;
}

// Queued after the "Factory reset..." message. The message is cleared only after the reset
// returns.
int reset_all(void *)
{
    datareset_ctrl_reset_all();
    sysmsg_clear();
    return 0;
}

// Any choice other than "Reset", including Cancel at index 0, returns without doing anything.
void factory_reset_chosen(int selected)
{
    if (selected != 1)
        return;
    show_info("Factory reset...");
    // Deferred with a delay of 10, so the info message can show before the reset starts.
    tasks_add(reset_all, nullptr, 10, 0);
}

int reset_fpga(void *)
{
    msp430_reset_fpga();
    sysmsg_clear();
    return 0;
}

int play_test_sound(void *)
{
    sound_play("/kt9/sounds/test-sound");
    sysmsg_clear();
    return 0;
}

int calibrate_horizon(void *)
{
    // The message set by comph_horizon_setzero_exec is left up and cleared by a later task queued
    // with a delay of 6000, not straight away.
    msp430_horizon_calibrate();
    tasks_add(clear_message, nullptr, 6000, 0);
    return 0;
}

// --- combined settings ----------------------------------------------------

void false_color_update()
{
    // Both FPGA enables are recomputed from the stored state on every call. Changing the style
    // while false colour is on switches one off and the other on in the same pass.
    fpga_enable_false_color_arri(_h.false_color_on && _h.false_color_arri);
    fpga_enable_false_color_brenmar(_h.false_color_on && _h.false_color_maker);
    if (_h.false_color_on && _h.false_color_ire_guide) {
        // The on-screen IRE guide follows the style: 0 for the ARRI style and 1 for the other.
        falsecolor_ctrl_set_style(_h.false_color_arri ? 0 : 1);
        falsecolor_ctrl_present();
    } else {
        falsecolor_ctrl_dismiss();
    }
}

void rgb_gains_update()
{
    // Blue only overrides the balance with fixed gains of 0, 0 and 128. The stored balances are
    // sent again as soon as it is off.
    if (_h.blue_only_on)
        fpga_clut_set_rgb_gains(0, 0, 128);
    else
        fpga_clut_set_rgb_gains(_h.balance_red, _h.balance_green, _h.balance_blue);
}

void custom_ratio_update()
{
    // The ratio readout needs both the guide and its display setting on; either one off dismisses
    // it.
    if (_h.custom_guide_on && _h.custom_ratio_display)
        aspect_ratio_ctrl_present();
    else
        aspect_ratio_ctrl_dismiss();
}

// The FPGA draws the small, full-width and full-width-tall waveforms; the
// software overlay draws the full-screen one.
int fpga_waveform_size_code(int size)
{
    // Indexed by the waveform_size code. Size 2 sends FPGA_SCOPE_SIZE_FULL_SCREEN. Size 3, or any
    // code out of range, sends the full-width code, though size 3 is normally drawn by the overlay
    // and does not come here.
    static const int kCodes[] = {FPGA_SCOPE_SIZE_SMALL, FPGA_SCOPE_SIZE_FULL_WIDTH, FPGA_SCOPE_SIZE_FULL_SCREEN};
    return size >= 0 && size <= 2 ? kCodes[size] : FPGA_SCOPE_SIZE_FULL_WIDTH;
}

// The FPGA places only its small waveform; the wide ones take location 0.
int fpga_waveform_location_code()
{
    static const int kCodes[] = {FPGA_SCOPE_LOCATION_UPPER_LEFT, FPGA_SCOPE_LOCATION_UPPER_RIGHT,
                                 FPGA_SCOPE_LOCATION_LOWER_LEFT, FPGA_SCOPE_LOCATION_LOWER_RIGHT};
    // Example: size 1 (full width) with location 3 still returns 0. The stored location is kept,
    // so a later return to small places the scope at lower right again.
    if (_h.waveform_size != 0 || _h.waveform_location < 0 || _h.waveform_location > 3)
        return 0;
    return kCodes[_h.waveform_location];
}

void waveform_send_location()
{
    // Each waveform_send_ helper routes by waveform_uses_overlay, so that flag must be updated
    // before they are called.
    if (_h.waveform_uses_overlay)
        overlays_set_location(OVERLAY_WAVEFORM, _h.waveform_location);
    else
        fpga_waveform_location(fpga_waveform_location_code());
}

void waveform_send_opacity()
{
    // Opacity is an FPGA-only setting, so the overlay just logs it; the stored code is applied if
    // the FPGA drawer takes over again.
    if (_h.waveform_uses_overlay)
        LOGMSG(LOG_dbg, "overlay waveform doesn't support opacity\n");
    else
        fpga_waveform_opacity(_h.waveform_opacity);
}

void waveform_send_intensity()
{
    if (_h.waveform_uses_overlay)
        overlays_set_intensity(OVERLAY_WAVEFORM, _h.waveform_intensity);
    else
        LOGMSG(LOG_dbg, "fpga waveform doesn't support intensity\n");
}

void waveform_send_resolution()
{
    if (_h.waveform_uses_overlay)
        overlays_set_waveform_resolution(_h.waveform_resolution);
    else
        LOGMSG(LOG_dbg, "fpga waveform doesn't support resolution\n");
}

void waveform_send_scale()
{
    if (_h.waveform_uses_overlay)
        overlays_set_param(OVERLAY_WAVEFORM, _h.waveform_ire);
    else
        LOGMSG(LOG_dbg, "fpga waveform doesn't support scale\n");
}

// The software scopes are switched by the overlay manager.
void scope_onoff(int id, int on)
{
    if (on)
        overlays_show(id);
    else
        overlays_hide(id);
}

void waveform_show()
{
    // The overlay flag is passed before the waveform is made visible, so the visibility control
    // shows the drawer that now holds the settings.
    if (_h.waveform_on) {
        scope_visibility_set_waveform_overlay(_h.waveform_uses_overlay);
        scope_visibility_set_waveform(1);
    } else {
        scope_visibility_set_waveform(0);
    }
}

// Keeps a zebra's lower limit at or below its upper limit: the other limit
// is set through the controller, so it is stored, told to the listeners and
// written to its register by its own handler.
void zebra_rule(const char *func_name, const char *other_name, int value, bool other_is_lower)
{
    // Lookups go by name through the controller. A missing function or property is printed, and
    // the check is skipped.
    const comp_func_t *func = compctrl_find_func(func_name);
    if (!func) {
        printf("No func found for %s\n", func_name);
        return;
    }
    const comp_prop_t *other = compctrl_find_func_prop(func, other_name);
    if (!other) {
        printf("No property found for %s\n", other_name);
        return;
    }
    comp_prop_val_t current{};
    // If the other limit's value cannot be read, nothing is changed, and the caller still writes
    // its own limit.
    if (compctrl_get_prop_val(other, &current) != 0)
        return;
    // Example: the lower limit is set to 90 while the upper is 80. other_is_lower is false and 80
    // < 90, so the upper limit is raised to 90. Equal limits never clash.
    const bool clash = other_is_lower ? value < current.integer : current.integer < value;
    if (!clash)
        return;
    comp_prop_val_t v{};
    v.integer = value;
    compctrl_set_prop_val(other, &v);
}

// --- dispatchers ------------------------------------------------------------

int dispatch_set_prop(const comp_prop_t *prop, const comp_prop_val_t *value)
{
    // A string value with a null pointer is rejected before any handler sees it, so string
    // handlers get a null only through is() and code_of defaults.
    if (value->is_string && !value->string) {
        LOGMSG(LOG_err, "attempted to set property '%s' to null\n", prop->name);
        return -1;
    }
    if (value->is_string)
        LOGMSG(LOG_info, "setting property '%s' to: %s\n", prop->name, value->string);
    else
        LOGMSG(LOG_info, "setting property '%s' to: %d\n", prop->name, value->integer);
    // A property with no handler is logged and reported as set, with a return of 0.
    if (!prop->handler) {
        LOGMSG(LOG_dbg, "  did nothing to set property '%s'\n", prop->name);
        return 0;
    }
    return prop->handler(value);
}

int dispatch_set_func(const comp_func_t *func, int on)
{
    LOGMSG(LOG_info, "setting function '%s' to: %s\n", func->name, on ? "on" : "off");
    // As with properties, a missing handler is treated as success, so the controller's own state
    // still changes.
    if (!func->onoff_handler) {
        LOGMSG(LOG_dbg, "  did nothing to set function '%s' on/off\n", func->name);
        return 0;
    }
    return func->onoff_handler(on);
}

int dispatch_exec_action(const comp_action_t *action)
{
    LOGMSG(LOG_info, "executing action '%s'\n", action->name);
    if (!action->handler) {
        LOGMSG(LOG_dbg, "  did nothing to execute action '%s'\n", action->name);
        return 0;
    }
    return action->handler();
}

int dispatch_get_info(const comp_info_t *info, void *buffer, int length)
{
    LOGMSG(LOG_info, "getting info '%s'\n", info->name);
    // The buffer is zeroed before the handler runs. A handler that writes fewer bytes leaves the
    // rest zero, and text shorter than length stays terminated.
    if (buffer && length > 0)
        memset(buffer, 0, static_cast<size_t>(length));
    if (!info->handler) {
        LOGMSG(LOG_dbg, "  did nothing to get info '%s'\n", info->name);
        return 0;
    }
    return info->handler(buffer, length);
}

// Input selection: one input at a time, and every output off, since the
// outputs that work depend on the input; the user switches them on again.
int select_input(int input)
{
    // The position in this array is compared with the input code, so its order must match the
    // VIDEO_IO_INPUT_ values.
    static const char *const kInputs[] = {"input_sdi",       "input_sdi2",     "input_hdmi",
                                          "input_composite", "input_wireless", "input_sdi_wireless"};
    // Every other input is switched off through the controller. Their off handlers do nothing, so
    // this does not recurse into select_input.
    for (int i = 0; i < 6; ++i) {
        if (i == input)
            continue;
        const comp_func_t *f = compctrl_find_func(kInputs[i]);
        if (!f) {
            LOGMSG(LOG_err, "failed to get '%s' function\n", kInputs[i]);
            return -1;
        }
        // A refusal stops the selection at once, with the inputs already switched off left off and
        // the video path not yet changed.
        if (compctrl_set_func_onoff(f, 0) != 0)
            return -1;
    }
    for (const char *name : {"output_sdi", "output_hdmi"}) {
        const comp_func_t *f = compctrl_find_func(name);
        if (!f) {
            LOGMSG(LOG_err, "failed to get '%s' function\n", name);
            return -1;
        }
        if (compctrl_set_func_onoff(f, 0) != 0)
            return -1;
    }
    // Unlike the two outputs above, a missing wireless output or a refusal to switch it off does
    // not stop the selection.
    if (const comp_func_t *f = compctrl_find_func("output_wireless"))
        compctrl_set_func_onoff(f, 0);
    // The hardware input is switched only after every other input and output has been taken off.
    video_io_select_input(input);
    return 0;
}

bool func_not_off(const char *name)
{
    const comp_func_t *f = compctrl_find_func(name);
    comp_func_state state = COMP_FUNC_OFF;
    // Reports false when the function is missing or its state cannot be read, so a lookup failure
    // never blocks an output.
    return f && compctrl_get_func_onoff_state(f, &state) == 0 && state != COMP_FUNC_OFF;
}

} // namespace

// The four dispatchers in the order the compctrl_handlers_t fields take them: properties, on/off,
// actions, then info.
const compctrl_handlers_t comp_handlers = {dispatch_set_prop, dispatch_set_func, dispatch_exec_action,
                                           dispatch_get_info};

// Restores every default, including a focus threshold of -1 and the FPGA waveform drawer. Nothing
// is sent to the hardware here.
void comp_handlers_reset(void) { _h = handler_state{}; }

// --- on/off handlers ----------------------------------------------------------

int comph_input_sdi_onoff(int on) { return on ? select_input(VIDEO_IO_INPUT_SDI) : 0; }
// Switching an input off does nothing. An input goes off only when select_input picks another, so
// one input is always selected.
int comph_input_sdi2_onoff(int on) { return on ? select_input(VIDEO_IO_INPUT_SDI2) : 0; }
int comph_input_hdmi_onoff(int on) { return on ? select_input(VIDEO_IO_INPUT_HDMI) : 0; }
int comph_input_composite_onoff(int on) { return on ? select_input(VIDEO_IO_INPUT_COMPOSITE) : 0; }
int comph_input_wireless_onoff(int on) { return on ? select_input(VIDEO_IO_INPUT_WIRELESS) : 0; }
int comph_input_sdi_wireless_onoff(int on) { return on ? select_input(VIDEO_IO_INPUT_SDI_WIRELESS) : 0; }

int comph_output_wireless_onoff(int on)
{
    // The wireless output has no input rule; it follows the switch.
    video_io_wireless_output(on);
    return 0;
}

int comph_output_sdi_onoff(int on)
{
    // SDI out is refused while SDI 2 or composite is in use. The -1 tells the controller that the
    // switch did not happen.
    if (on && (func_not_off("input_sdi2") || func_not_off("input_composite")))
        return -1;
    video_io_sdi_output(on);
    return 0;
}

int comph_output_hdmi_onoff(int on)
{
    // HDMI out is refused only while composite is in use.
    if (on && func_not_off("input_composite"))
        return -1;
    video_io_hdmi_output(on);
    return 0;
}

int comph_pixel_zoom_onoff(int on)
{
    _h.pixel_zoom_on = on;
    // Level 0 switches the zoom off, so the stored level is kept for the next time it is switched
    // on.
    fpga_pixel_zoom(on ? _h.pixel_zoom_level : 0);
    return 0;
}

int comph_focus_assist_onoff(int on)
{
    _h.focus_assist_on = on;
    // The threshold waits until it is known and focus assist is on. It is written before the
    // enable, so assist starts with the chosen sensitivity.
    if (on && _h.focus_threshold >= 0)
        fpga_focus_assist_custom_threshold(_h.focus_threshold);
    // The mono background is allowed only while assist is on, so switching off always clears it.
    fpga_focus_assist_bg_mono(on && _h.focus_bg_mono);
    fpga_focus_assist(on);
    return 0;
}

int comph_peaking_onoff(int on)
{
    fpga_enable_peaking(on);
    return 0;
}

int comph_waveform_onoff(int on)
{
    // Stored before anything is sent, so a later size change decides between showing and hiding
    // from the current switch.
    _h.waveform_on = on;
    if (on)
        scope_visibility_set_waveform_overlay(_h.waveform_uses_overlay);
    scope_visibility_set_waveform(on);
    return 0;
}

int comph_ycbcr_parade_onoff(int on)
{
    scope_onoff(OVERLAY_YCBCR_PARADE, on);
    return 0;
}

int comph_rgb_parade_onoff(int on)
{
    scope_visibility_set_rgb_parade(on);
    return 0;
}

int comph_luma_histogram_onoff(int on)
{
    scope_onoff(OVERLAY_HISTOGRAM, on);
    return 0;
}

int comph_vectorscope_onoff(int on)
{
    scope_onoff(OVERLAY_VECTORSCOPE, on);
    return 0;
}

int comph_false_color_onoff(int on)
{
    _h.false_color_on = on;
    // The switch alone is stored; false_color_update combines it with the stored style and IRE
    // guide.
    false_color_update();
    return 0;
}

int comph_zebra1_onoff(int on)
{
    fpga_zebra1(on);
    return 0;
}

int comph_zebra2_onoff(int on)
{
    fpga_zebra2(on);
    return 0;
}

int comph_aspect_onoff(int on)
{
    fpga_enable_aspect(on);
    return 0;
}

int comph_custom_guide_onoff(int on)
{
    _h.custom_guide_on = on;
    // The readout is updated before the FPGA guide. Both follow the same switch, and the readout
    // also needs its display setting.
    custom_ratio_update();
    fpga_enable_custom_guide(on);
    return 0;
}

int comph_safe_onoff(int on)
{
    fpga_enable_safe(on);
    return 0;
}

int comph_crosshair_onoff(int on)
{
    fpga_enable_crosshair(on);
    return 0;
}

int comph_crosshatch_onoff(int on)
{
    fpga_enable_crosshatch(on);
    return 0;
}

int comph_horizon_indicator_onoff(int on)
{
    if (on)
        horizon_ctrl_present();
    else
        horizon_ctrl_dismiss();
    return 0;
}

int comph_anamorphic_onoff(int on)
{
    _h.anamorphic_on = on;
    // Off sends option 0. On sends the stored selection, whose default before any choice is 0.
    fpga_anamorphic(on ? _h.anamorphic_selection : 0);
    return 0;
}

int comph_dslrscale_onoff(int on)
{
    fpga_dslrscale_enable(on);
    return 0;
}

int comph_image_overlay_onoff(int on)
{
    // Nothing to load: the function is off again, as nothing shows.
    if (on)
        return imageoverlay_ctrl_present();
    imageoverlay_ctrl_dismiss();
    return 0;
}

// The only on/off handler here whose return comes straight from the video layer, so a failure
// reaches the controller.
int comph_color_bars_onoff(int on) { return video_color_bars_enable(on); }

int comph_blue_only_onoff(int on)
{
    _h.blue_only_on = on;
    rgb_gains_update();
    return 0;
}

int comph_monochrome_onoff(int on)
{
    fpga_enable_monochome(on);
    return 0;
}

int comph_image_flip_onoff(int on)
{
    image_flip_set_on(on);
    return 0;
}

int comph_sunhood_mode_onoff(int on)
{
    msp430_sunhood_mode_enable(on);
    // The MSP430 and the smart keys are both told, so the keys behave as the panel does.
    smart_set_sunhood_mode(on);
    return 0;
}

int comph_battery_meter_onoff(int on)
{
    if (!on) {
        battery_ctrl_dismiss();
        return 0;
    }
    // The present result is returned, so a failure to show the meter reports the switch as not
    // done.
    return battery_ctrl_present();
}

int comph_prox_sensor_onoff(int on)
{
    // The menu ignores the sensor whenever it is switched off, and the MSP430's result decides
    // success.
    menu_set_prox_ignore(!on);
    return msp430_prox_enable(on);
}

int comph_fan_onoff(int on)
{
    _h.fan_on = on;
    // The fan level is sent as the stored choice when on and as 0 when off; the stored choice
    // survives the switch.
    msp430_set_fan_level(static_cast<msp430_fan_level>(on ? _h.fan_level : 0));
    return 0;
}

int comph_looks_link_onoff(int on)
{
    look_ctrl_set_looks_linked(on);
    return 0;
}

int comph_look_info_display_onoff(int on)
{
    _h.look_info_display = on;
    // One switch drives both the screen display and the output display.
    lookstat_ctrl_set_screen_display(on);
    lookstat_ctrl_set_output_display(on);
    return 0;
}

// --- property handlers ----------------------------------------------------------

int comph_horizon_sensitivity(const comp_prop_val_t *value)
{
    msp430_horizon_set_sensitivity(value->integer);
    return 0;
}

int comph_scope_bg(const comp_prop_val_t *value)
{
    // Only the exact string "enabled" turns markings on; any other value, or a null, turns them
    // off.
    overlays_set_markings(is(value, "enabled") ? 1 : 0);
    return 0;
}

int comph_pixel_zoom_level(const comp_prop_val_t *value)
{
    _h.pixel_zoom_level = code_of(kPixelZoomLevel, value->string);
    // The level is always stored. It is sent only while zoom is on, since a nonzero level would
    // otherwise switch the zoom on.
    fpga_pixel_zoom(_h.pixel_zoom_on ? _h.pixel_zoom_level : 0);
    return 0;
}

int comph_pixel_zoom_location(const comp_prop_val_t *value)
{
    fpga_pixel_zoom_region(code_of(kPixelZoomRegion, value->string));
    return 0;
}

int comph_focus_assist_color(const comp_prop_val_t *value)
{
    // An unknown colour falls back to 0, 0, 0.
    if (is(value, "red"))
        fpga_focus_assist_color(255, 0, 0);
    else if (is(value, "blue"))
        fpga_focus_assist_color(0, 0, 255);
    else if (is(value, "green"))
        fpga_focus_assist_color(0, 255, 0);
    else if (is(value, "white"))
        fpga_focus_assist_color(255, 255, 255);
    else
        fpga_focus_assist_color(0, 0, 0);
    return 0;
}

int comph_focus_assist_threshold(const comp_prop_val_t *value)
{
    // Writing the threshold also clears peaking's enable bit, so while focus
    // assist is off it would take peaking off the picture with its state
    // still on. It waits for focus assist, which peaking gives way to.
    _h.focus_threshold = 105 - 5 * value->integer;
    if (_h.focus_assist_on)
        fpga_focus_assist_custom_threshold(_h.focus_threshold);
    return 0;
}

int comph_focus_assist_background(const comp_prop_val_t *value)
{
    _h.focus_bg_mono = code_of(kFocusBackground, value->string);
    // While assist is off, the value is only stored; comph_focus_assist_onoff applies it later.
    // While on, assist is enabled again after the bit changes.
    if (_h.focus_assist_on) {
        fpga_focus_assist_bg_mono(_h.focus_bg_mono != 0);
        fpga_focus_assist(1);
    }
    return 0;
}

int comph_peaking_scaling_factor(const comp_prop_val_t *value)
{
    // The setting counts from 1 and the register from 0, so a value of 1 sends 0.
    fpga_peaking_scale_factor(value->integer - 1);
    return 0;
}

int comph_waveform_style(const comp_prop_val_t *value)
{
    // The style is stored even when the FPGA is drawing, so the overlay gets it on a later change
    // to full screen, and the reverse.
    _h.waveform_style = code_of(kWaveformStyle, value->string);
    if (_h.waveform_uses_overlay)
        overlays_set_waveform_style(_h.waveform_style);
    else
        fpga_waveform_mode(_h.waveform_style);
    return 0;
}

int comph_waveform_size(const comp_prop_val_t *value)
{
    const int size = code_of(kWaveformSize, value->string);
    // Compared before the state is updated, because the assignment below would make every size
    // look unchanged.
    const bool changed = size != _h.waveform_size;
    _h.waveform_uses_overlay = size == 3 ? 1 : 0;
    _h.waveform_size = size;
    // Same size again: only the size is re-sent to the current drawer, with no style, location or
    // visibility change.
    if (!changed) {
        if (_h.waveform_uses_overlay)
            overlays_set_size(OVERLAY_WAVEFORM, OVERLAY_SIZE_FULL_SCREEN);
        else
            fpga_waveform_size(fpga_waveform_size_code(size));
        return 0;
    }
    // A new drawer gets its size first and its style straight after. Per the field comment above,
    // a style sent before the size went to the scope not shown.
    if (_h.waveform_uses_overlay) {
        overlays_set_size(OVERLAY_WAVEFORM, OVERLAY_SIZE_FULL_SCREEN);
        overlays_set_waveform_style(_h.waveform_style);
    } else {
        fpga_waveform_size(fpga_waveform_size_code(size));
        if (_h.waveform_style >= 0 && _h.waveform_style <= 2)
            fpga_waveform_mode(_h.waveform_style);
    }
    // Sends location, intensity, opacity, resolution and scale to the new drawer. waveform_show
    // then shows it if the waveform is on.
    waveform_send_location();
    // The new drawer gets every other setting, or logs what it cannot draw.
    waveform_send_intensity();
    waveform_send_opacity();
    waveform_send_resolution();
    waveform_send_scale();
    waveform_show();
    return 0;
}

int comph_waveform_location(const comp_prop_val_t *value)
{
    _h.waveform_location = code_of(kScopeLocation, value->string);
    waveform_send_location();
    return 0;
}

int comph_waveform_opacity(const comp_prop_val_t *value)
{
    // Stored as the hardware code, not the percent, so the value re-sent on a size change is
    // already converted.
    _h.waveform_opacity = opacity_code(value->integer);
    waveform_send_opacity();
    return 0;
}

int comph_waveform_intensity(const comp_prop_val_t *value)
{
    _h.waveform_intensity = value->integer;
    waveform_send_intensity();
    return 0;
}

int comph_waveform_resolution(const comp_prop_val_t *value)
{
    _h.waveform_resolution = code_of(kWaveformResolution, value->string);
    waveform_send_resolution();
    return 0;
}

int comph_waveform_scale(const comp_prop_val_t *value)
{
    // Only "0_100_ire" gives 1; any other scale gives 0.
    _h.waveform_ire = is(value, "0_100_ire") ? 1 : 0;
    waveform_send_scale();
    return 0;
}

int comph_ycbcr_parade_size(const comp_prop_val_t *value)
{
    // Anything other than "full_width" gives size 2.
    overlays_set_size(OVERLAY_YCBCR_PARADE, is(value, "full_width") ? 1 : 2);
    return 0;
}

int comph_ycbcr_parade_intensity(const comp_prop_val_t *value)
{
    overlays_set_intensity(OVERLAY_YCBCR_PARADE, value->integer);
    return 0;
}

int comph_rgb_parade_size(const comp_prop_val_t *value)
{
    // The RGB parade is sized by the FPGA, with 0 for full width and 1 for anything else.
    fpga_rgb_parade_size(is(value, "full_width") ? 0 : 1);
    return 0;
}

int comph_rgb_parade_opacity(const comp_prop_val_t *value)
{
    fpga_rgb_parade_opacity(opacity_code(value->integer));
    return 0;
}

int comph_luma_histogram_size(const comp_prop_val_t *value)
{
    // Example: "small" gives 0, "full_width" gives 1, and any other value gives 2.
    const int size = is(value, "small") ? 0 : is(value, "full_width") ? 1 : 2;
    overlays_set_size(OVERLAY_HISTOGRAM, size);
    return 0;
}

int comph_luma_histogram_location(const comp_prop_val_t *value)
{
    overlays_set_location(OVERLAY_HISTOGRAM, code_of(kScopeLocation, value->string));
    return 0;
}

int comph_vectorscope_size(const comp_prop_val_t *value)
{
    // Anything other than "large" or "full_screen" gives 0.
    const int size = is(value, "large") ? 1 : is(value, "full_screen") ? 2 : 0;
    overlays_set_size(OVERLAY_VECTORSCOPE, size);
    return 0;
}

int comph_vectorscope_location(const comp_prop_val_t *value)
{
    overlays_set_location(OVERLAY_VECTORSCOPE, code_of(kScopeLocation, value->string));
    return 0;
}

int comph_vectorscope_intensity(const comp_prop_val_t *value)
{
    overlays_set_intensity(OVERLAY_VECTORSCOPE, value->integer);
    return 0;
}

int comph_vectorscope_zoom(const comp_prop_val_t *value)
{
    // Only "200" sets zoom 1; any other value gives 0.
    overlays_set_vectorscope_zoom(is(value, "200") ? 1 : 0);
    return 0;
}

int comph_false_color_style(const comp_prop_val_t *value)
{
    // Any style other than "arri", unknown text included, selects the maker's own false colour.
    const bool arri = is(value, "arri");
    _h.false_color_arri = arri ? 1 : 0;
    _h.false_color_maker = arri ? 0 : 1;
    false_color_update();
    return 0;
}

int comph_false_color_ire_guide(const comp_prop_val_t *value)
{
    _h.false_color_ire_guide = is(value, "on") ? 1 : 0;
    false_color_update();
    return 0;
}

int comph_zebra1_lower_limit(const comp_prop_val_t *value)
{
    // The upper limit is raised first, if needed, and only then is the lower limit written, so the
    // FPGA never holds a lower limit above its upper.
    zebra_rule("zebra1", "zebra1_upper_limit", value->integer, false);
    fpga_zebra1_lower(value->integer);
    return 0;
}

int comph_zebra1_upper_limit(const comp_prop_val_t *value)
{
    // Here the other limit is the lower one. It is pulled down when the new upper limit would fall
    // below it.
    zebra_rule("zebra1", "zebra1_lower_limit", value->integer, true);
    fpga_zebra1_upper(value->integer);
    return 0;
}

int comph_zebra2_lower_limit(const comp_prop_val_t *value)
{
    zebra_rule("zebra2", "zebra2_upper_limit", value->integer, false);
    fpga_zebra2_lower(value->integer);
    return 0;
}

int comph_zebra2_upper_limit(const comp_prop_val_t *value)
{
    zebra_rule("zebra2", "zebra2_lower_limit", value->integer, true);
    fpga_zebra2_upper(value->integer);
    return 0;
}

int comph_aspect_ratio(const comp_prop_val_t *value)
{
    fpga_aspect_ratio(code_of(kAspectRatio, value->string));
    return 0;
}

int comph_aspect_style(const comp_prop_val_t *value)
{
    fpga_aspect_style(code_of(kGuideStyle, value->string));
    return 0;
}

int comph_aspect_color(const comp_prop_val_t *value)
{
    fpga_aspect_color(code_of(kGuideColor, value->string));
    return 0;
}

int comph_aspect_opacity(const comp_prop_val_t *value)
{
    fpga_aspect_opacity(opacity_code(value->integer));
    return 0;
}

int comph_custom_guide_x_margin(const comp_prop_val_t *value)
{
    // Each margin step is 2 columns per side. Example: 1 gives columns 0 to 1279, a width of 1280,
    // and 11 gives columns 20 to 1259, so the readout width 1284 - 44 = 1240 matches.
    const int c = 2 * (value->integer - 1);
    fpga_custom_guide_upperleft_col(static_cast<unsigned>(c));
    fpga_custom_guide_lowerright_col(static_cast<unsigned>(1279 - c));
    aspect_ratio_ctrl_set_width(1284 - 4 * value->integer);
    return 0;
}

int comph_custom_guide_y_margin(const comp_prop_val_t *value)
{
    // The same rule on 720 rows: 1 gives rows 0 to 719, a height of 720, and 11 gives rows 20 to
    // 699, a height of 680.
    const int r = 2 * (value->integer - 1);
    fpga_custom_guide_upperleft_row(static_cast<unsigned>(r));
    fpga_custom_guide_lowerright_row(static_cast<unsigned>(719 - r));
    aspect_ratio_ctrl_set_height(724 - 4 * value->integer);
    return 0;
}

int comph_custom_guide_style(const comp_prop_val_t *value)
{
    fpga_custom_guide_style(code_of(kGuideStyle, value->string));
    return 0;
}

int comph_custom_guide_color(const comp_prop_val_t *value)
{
    fpga_custom_guide_color(code_of(kGuideColor, value->string));
    return 0;
}

int comph_custom_guide_opacity(const comp_prop_val_t *value)
{
    fpga_custom_guide_opacity(opacity_code(value->integer));
    return 0;
}

int comph_custom_guide_ratio_display(const comp_prop_val_t *value)
{
    // Only "on" turns the readout on; custom_ratio_update also needs the guide itself switched on.
    _h.custom_ratio_display = is(value, "on") ? 1 : 0;
    custom_ratio_update();
    return 0;
}

int comph_safe_setting(const comp_prop_val_t *value)
{
    fpga_safe_setting(code_of(kSafeArea, value->string));
    return 0;
}

int comph_safe_color(const comp_prop_val_t *value)
{
    fpga_safe_color(code_of(kGuideColor, value->string));
    return 0;
}

int comph_safe_opacity(const comp_prop_val_t *value)
{
    fpga_safe_opacity(opacity_code(value->integer));
    return 0;
}

int comph_crosshair_setting(const comp_prop_val_t *value)
{
    fpga_crosshair_size(code_of(kCrosshairSize, value->string));
    return 0;
}

int comph_crosshair_color(const comp_prop_val_t *value)
{
    fpga_crosshair_color(code_of(kGuideColor, value->string));
    return 0;
}

int comph_crosshair_opacity(const comp_prop_val_t *value)
{
    fpga_crosshair_opacity(opacity_code(value->integer));
    return 0;
}

int comph_crosshatch_style(const comp_prop_val_t *value)
{
    fpga_crosshatch_style(code_of(kCrosshatchStyle, value->string));
    return 0;
}

int comph_crosshatch_color(const comp_prop_val_t *value)
{
    fpga_crosshatch_color(code_of(kGuideColor, value->string));
    return 0;
}

int comph_crosshatch_opacity(const comp_prop_val_t *value)
{
    fpga_crosshatch_opacity(opacity_code(value->integer));
    return 0;
}

int comph_horizon_indicator_location(const comp_prop_val_t *value)
{
    // "top" gives 0, "bottom" gives 1, and any other value gives 2.
    horizon_ctrl_set_location(is(value, "top") ? 0 : is(value, "bottom") ? 1 : 2);
    return 0;
}

int comph_horizon_indicator_direction(const comp_prop_val_t *value)
{
    horizon_ctrl_set_reverse(is(value, "reverse"));
    return 0;
}

int comph_horizon_indicator_dampening(const comp_prop_val_t *value)
{
    // The MSP430 result is returned, so a rejected dampening value fails the set.
    return msp430_horizon_set_dampening(value->integer);
}

int comph_image_brightness(const comp_prop_val_t *value)
{
    fpga_clut_set_brightness(value->integer);
    return 0;
}

int comph_image_contrast(const comp_prop_val_t *value)
{
    fpga_clut_set_contrast(value->integer);
    return 0;
}

int comph_image_hue(const comp_prop_val_t *value)
{
    fpga_clut_set_hue(value->integer);
    return 0;
}

int comph_image_saturation(const comp_prop_val_t *value)
{
    fpga_clut_set_saturation(value->integer);
    return 0;
}

int comph_image_color_balance_red(const comp_prop_val_t *value)
{
    // Each balance channel is stored and all three are re-sent together. While blue only is on,
    // the stored value waits.
    _h.balance_red = value->integer;
    rgb_gains_update();
    return 0;
}

int comph_image_color_balance_green(const comp_prop_val_t *value)
{
    _h.balance_green = value->integer;
    rgb_gains_update();
    return 0;
}

int comph_image_color_balance_blue(const comp_prop_val_t *value)
{
    _h.balance_blue = value->integer;
    rgb_gains_update();
    return 0;
}

int comph_anamorphic_selection(const comp_prop_val_t *value)
{
    // Any value other than 1.3x or 1.5x, unknown text included, selects 2.0.
    _h.anamorphic_selection = is(value, "1_3x")   ? FPGA_ANAMORPHIC_OPTION_1_3
                              : is(value, "1_5x") ? FPGA_ANAMORPHIC_OPTION_1_5
                                                  : FPGA_ANAMORPHIC_OPTION_2_0;
    // While anamorphic is off, the choice is only stored and is sent when it is switched on.
    if (_h.anamorphic_on)
        fpga_anamorphic(_h.anamorphic_selection);
    return 0;
}

int comph_image_capture_location(const comp_prop_val_t *value)
{
    imagecapture_ctrl_set_location(value->string);
    return 0;
}

int comph_image_capture_hide_scopes(const comp_prop_val_t *value)
{
    _h.capture_hide_scopes = value->integer;
    return 0;
}

int comph_image_overlay_blink(const comp_prop_val_t *value)
{
    // An unknown blink value leaves the current blink unchanged.
    if (is(value, "always_on"))
        imageoverlay_ctrl_set_blink(1, 0);
    else if (is(value, "slow"))
        imageoverlay_ctrl_set_blink(2000, 1000);
    else if (is(value, "fast"))
        imageoverlay_ctrl_set_blink(1000, 500);
    return 0;
}

int comph_image_overlay_opacity(const comp_prop_val_t *value)
{
    // A percent scaled to 0..255 with integer division. Example: 50 gives 127 and 100 gives 255.
    return imageoverlay_ctrl_set_opacity(value->integer * 255 / 100);
}

int comph_image_overlay_selection(const comp_prop_val_t *value)
{
    // Unknown text leaves the selection as it was.
    if (is(value, "recent"))
        imageoverlay_ctrl_set_selection(0);
    else if (is(value, "specified"))
        imageoverlay_ctrl_set_selection(1);
    return 0;
}

int comph_image_overlay_specified_location(const comp_prop_val_t *value)
{
    imageoverlay_ctrl_set_specified_path(value->string);
    return 0;
}

int comph_image_flip_activation(const comp_prop_val_t *value)
{
    image_flip_set_auto(is(value, "auto"));
    return 0;
}

int comph_image_flip(const comp_prop_val_t *value)
{
    // An unknown direction falls to 1, 1.
    if (is(value, "horizontal"))
        image_flip_set_direction(0, 1);
    else if (is(value, "vertical"))
        image_flip_set_direction(1, 0);
    else
        image_flip_set_direction(1, 1);
    return 0;
}

int comph_image_flip_menu(const comp_prop_val_t *value)
{
    image_flip_set_menu_flip(is(value, "on"));
    return 0;
}

int comph_colorspace(const comp_prop_val_t *value)
{
    int type;
    // For Rec. 709 the hardware model value itself is the correction type, so it is accepted only
    // on the three models listed.
    if (is(value, "rec_709")) {
        const hw_model model = hw_get_model();
        if (model != HW_MODEL_SB && model != HW_MODEL_HB && model != HW_MODEL_OLED) {
            LOGMSG(LOG_err, "unsupported hw model for rec_709colorspace\n");
            // Unsupported choices are logged but return 0, so the controller keeps the value while
            // the screen correction stays as it was.
            return 0;
        }
        type = model;
    } else if (is(value, "rec_601_ntsc")) {
        type = 4;
    } else if (is(value, "dci_p3")) {
        type = 5;
    } else if (is(value, "native")) {
        type = 0;
    } else {
        LOGMSG(LOG_err, "unsupported colorspace\n");
        return 0;
    }
    fpga_clut_screen_set_correction_type(type);
    return 0;
}

int comph_display_brightness(const comp_prop_val_t *value)
{
    fpga_clut_set_display_brightness(value->integer);
    return 0;
}

// The OLED panel has no backlight (its brightness is the display
// brightness); the HB panel runs at three quarters of the SB panel's level.
int comph_backlight(const comp_prop_val_t *value)
{
    const hw_model model = hw_get_model();
    if (model == HW_MODEL_OLED)
        return 0;
    // Example: 50 percent gives 32767, and on an HB panel 32767 * 75 / 100 = 24575. 100 percent
    // gives 65535, or 49151 on HB.
    int level = value->integer * 65535 / 100;
    if (model == HW_MODEL_HB)
        level = level * 75 / 100;
    return msp430_backlight_brightness_set(static_cast<uint16_t>(level));
}

int comph_prox_sensor(const comp_prop_val_t *value)
{
    // An unknown level stays at high.
    msp430_prox_sensitivity_level level = MSP430_PROX_SENSITIVITY_HIGH;
    if (is(value, "low"))
        level = MSP430_PROX_SENSITIVITY_LOW;
    else if (is(value, "medium"))
        level = MSP430_PROX_SENSITIVITY_MEDIUM;
    else if (is(value, "medium_high"))
        level = MSP430_PROX_SENSITIVITY_MEDIUM_HIGH;
    msp430_set_prox_sensitivity_level(level);
    return 0;
}

int comph_smartkeys_timeout(const comp_prop_val_t *value)
{
    // Example: "3" gives 3000. Any other value, unknown text included, gives 10000.
    smart_set_timeout(is(value, "1") ? 1000 : is(value, "3") ? 3000 : is(value, "5") ? 5000 : 10000);
    return 0;
}

int comph_smartkeys_detail(const comp_prop_val_t *value)
{
    smart_set_detail(is(value, "advanced"));
    return 0;
}

int comph_tally_indicators(const comp_prop_val_t *value)
{
    // "frame_brackets" sends 3, the sum of the frame code 2 and the brackets code 1. An unknown
    // value sends 0.
    const int indicators = is(value, "frame") ? 2 : is(value, "brackets") ? 1 : is(value, "frame_brackets") ? 3 : 0;
    tally_ctrl_set_indicators(indicators);
    return 0;
}

int comph_tally_active_level(const comp_prop_val_t *value)
{
    tally_ctrl_set_active_level(is(value, "reversed"));
    return 0;
}

int comph_fan_level(const comp_prop_val_t *value)
{
    // An unknown level gives high. While the fan is off, the level is only stored.
    _h.fan_level = is(value, "low")      ? MSP430_FAN_LEVEL_LOW
                   : is(value, "medium") ? MSP430_FAN_LEVEL_MEDIUM
                                         : MSP430_FAN_LEVEL_HIGH;
    if (_h.fan_on)
        msp430_set_fan_level(static_cast<msp430_fan_level>(_h.fan_level));
    return 0;
}

// --- action handlers ------------------------------------------------------------

int comph_firmware_update_execute_exec(void)
{
    upgrade_ui_launch();
    return 0;
}

int comph_config_save_execute_exec(void)
{
    // The card is checked at the press so that a missing card gets its own message. save_profile
    // checks again when it runs.
    if (!sdcard_mounted()) {
        sdcard_show_unavailable();
        return 0;
    }
    show_info("Saving to SD card...");
    // Deferred with a delay of 10, so "Saving to SD card..." can show before the save blocks.
    tasks_add(save_profile, nullptr, 10, 0);
    return 0;
}

int comph_config_load_execute_exec(void)
{
    if (!sdcard_mounted()) {
        sdcard_show_unavailable();
        return 0;
    }
    struct stat st {
    };
    // Only a regular file counts. A folder or a failed stat gives the "No Profile Found" notice
    // and queues nothing.
    if (plat_stat(kProfilePath, &st) != 0 || !S_ISREG(st.st_mode)) {
        confirm_ctrl_notice("No Profile Found", "No saved configuration profile was found on the SD card.");
        return 0;
    }
    show_info("Loading from SD card...");
    tasks_add(load_profile, nullptr, 10, 0);
    return 0;
}

int comph_factory_reset_execute_exec(void)
{
    // Nothing is reset here; factory_reset_chosen acts only when Reset is picked.
    confirm_ctrl_present(&factory_reset);
    return 0;
}

int comph_fpga_reset_exec(void)
{
    show_info("Resetting FPGA...");
    // Queued with a delay of 500 after the message, and the message is cleared once the reset
    // returns.
    tasks_add(reset_fpga, nullptr, 500, 0);
    return 0;
}

int comph_test_sound_exec(void)
{
    show_info("Play test sound");
    // Queued with no delay; the task plays the sound and then clears the message.
    tasks_add(play_test_sound, nullptr, 0, 0);
    return 0;
}

int comph_logdebug_enable_exec(void)
{
    // Debug logging stays enabled after this; nothing here turns it off again.
    log_level_enable(LOG_dbg);
    show_briefly("Enabled debug logging");
    return 0;
}

int comph_frame_sync_enable_exec(void)
{
    const char *path = "/sys/module/davinci_display/parameters/frame_sync_enable";
    unique_fd fd(plat_open(path, O_RDWR));
    if (!fd) {
        LOGMSG(LOG_err, "failed to open frame_sync_enable\n");
        return -1;
    }
    // One byte more than the read takes and zeroed, so sscanf always sees terminated text.
    char text[101] = {};
    const ssize_t n = plat_read(fd.get(), text, 100);
    if (n <= 0) {
        LOGMSG(LOG_err, "failed to read from frame_sync_enable\n");
        return -1;
    }
    int v = 0;
    // Text that is not a number counts as 0, so the toggle writes 1.
    if (sscanf(text, "%d", &v) != 1)
        v = 0;
    // The new value is the inverse of what was read: 0 becomes 1, and any nonzero value becomes 0.
    const int now = v == 0 ? 1 : 0;
    char out[8];
    const int len = snprintf(out, sizeof(out), "%d", now);
    // The read moved the offset; a sysfs attribute ignores it, a plain file
    // would take the value after the old text.
    if (plat_lseek(fd.get(), 0, SEEK_SET) != 0 || plat_write(fd.get(), out, static_cast<size_t>(len)) < len) {
        LOGMSG(LOG_err, "failed to write to frame_sync_enable\n");
        return -1;
    }
    // The file is closed before the message is shown.
    fd.reset();
    show_briefly(now ? "Enabled frame sync" : "Disabled frame sync");
    return 0;
}

int comph_frame_debug_enable_exec(void)
{
    // Toggles, then reads the state back, so the message shows what the video input reports after
    // the change.
    videoin_frame_debug_set(!videoin_frame_debug_get());
    show_briefly(videoin_frame_debug_get() ? "Enabled frame debugging" : "Disabled frame debugging");
    return 0;
}

int comph_version_info_exec(void)
{
    verinfo_ctrl_present();
    return 0;
}

int comph_horizon_setzero_exec(void)
{
    show_info("Zeroing horizon indicator...");
    // Calibration runs after a delay of 500. calibrate_horizon queues the clearing of this
    // message.
    tasks_add(calibrate_horizon, nullptr, 500, 0);
    return 0;
}

int comph_image_capture_exec(void)
{
    // Passes the value stored by comph_image_capture_hide_scopes, which is 0 until that property
    // has been set.
    imagecapture_ctrl_capture(_h.capture_hide_scopes);
    return 0;
}
