/*
 * Combines four flags into what the waveform and RGB parade show. capture_hide hides both, and a
 * shown waveform is drawn either as an overlay or by the FPGA, never both. Each setter stores its
 * flag and reapplies. scope_visibility_reset only clears the flags and applies nothing.
 */
#include "app/controls/scope_visibility.h"

#include "app/scopes/overlays.h"
#include "brenmar/devices/fpga.h"

namespace
{

struct visibility {
    int capture_hide = 0;
    int waveform_on = 0;
    int waveform_overlay = 0;
    int rgb_parade_on = 0;
};

visibility v;

void apply_waveform()
{
    const bool shown = !v.capture_hide && v.waveform_on;
    if (shown && v.waveform_overlay)
        overlays_show(OVERLAY_WAVEFORM);
    else
        overlays_hide(OVERLAY_WAVEFORM);
    fpga_waveform(shown && !v.waveform_overlay ? 1 : 0);
}

void apply_rgb_parade() { fpga_rgb_parade(v.rgb_parade_on && !v.capture_hide ? 1 : 0); }

} // namespace

void scope_visibility_set_waveform(int on)
{
    v.waveform_on = on;
    apply_waveform();
}

void scope_visibility_set_waveform_overlay(int overlay)
{
    v.waveform_overlay = overlay;
    apply_waveform();
}

void scope_visibility_set_rgb_parade(int on)
{
    v.rgb_parade_on = on;
    apply_rgb_parade();
}

void scope_visibility_set_capture_hide(int hide)
{
    v.capture_hide = hide;
    apply_waveform();
    apply_rgb_parade();
}

void scope_visibility_reset(void) { v = visibility{}; }
