/*
 * Creates a 150x32 white box near the top of the screen, 168 pixels in from its right edge, with a
 * black rectangle inset by one pixel. The pointer doubles as the initialized flag.
 */
#include "app/controls/audio_meter_ctrl.h"

#include "brenmar/base/log.h"
#include "brenmar/gui/widgets.h"

namespace
{

widget_t *meter = nullptr;

} // namespace

int audio_meter_ctrl_init(void)
{
    if (meter) {
        LOGMSG(LOG_err, "audio-meter-ctrl: already initialized\n");
        return -1;
    }
    int w = 0, h = 0;
    widgets_get_screen_size(&w, &h);
    meter = widget_create(w - 168, 4, 150, 32);
    if (!meter)
        return -1;
    widget_set_bg_color(meter, 0xffffffff);
    widget_add_rectangle(meter, 1, 1, 148, 30, 0xff000000);
    return 0;
}

void audio_meter_ctrl_uninit(void)
{
    if (meter)
        widget_delete(meter);
    meter = nullptr;
}
