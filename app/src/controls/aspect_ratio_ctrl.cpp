/*
 * Shows a fixed-position label holding the current width:height ratio as text. Present draws and
 * enables the label, and dismiss hides it. The setters redraw only while the label is shown, so
 * values set while it is hidden appear at the next present. Init must run before present.
 */
#include "app/controls/aspect_ratio_ctrl.h"

#include "app/ui/display_text.h"
#include "brenmar/base/log.h"

namespace
{

constexpr int kX = 18, kY = 760, kW = 120, kH = 40;
constexpr uint32_t kWhite = 0xffffffff;

bool initialized = false;
bool shown = false;
font_t *text_font = nullptr;
widget_t *label = nullptr;
element_t *text = nullptr;
int width = 1, height = 1;

// Replaces the previous text element rather than editing it, and centres the new one within the
// label's height kH: a text 20 high sits at (40 - 20) / 2 = 10.
void render()
{
    char buffer[128];
    ratio_to_str(buffer, sizeof(buffer), width, height);
    if (text)
        widget_remove_element(label, text);
    text = nullptr;
    int tw = 0, th = 0;
    font_get_dimensions(text_font, buffer, &tw, &th);
    text = widget_add_text(label, 0, (kH - th) / 2, text_font, kWhite, buffer);
}

} // namespace

int aspect_ratio_ctrl_init(font_t *label_font)
{
    if (initialized) {
        LOGMSG(LOG_err, "aspect-ratio: already initialized\n");
        return -1;
    }
    text_font = label_font;
    label = widget_create(kX, kY, kW, kH);
    if (!label)
        return -1;
    initialized = true;
    return 0;
}

void aspect_ratio_ctrl_uninit(void)
{
    if (!initialized)
        return;
    widget_delete(label);
    label = nullptr;
    text = nullptr;
    shown = false;
    // Goes back to 1 and 1, the starting ratio.
    width = height = 1;
    initialized = false;
}

void aspect_ratio_ctrl_present(void)
{
    if (!initialized || shown)
        return;
    render();
    widget_enable(label, 1);
    shown = true;
}

void aspect_ratio_ctrl_dismiss(void)
{
    if (!initialized || !shown)
        return;
    widget_enable(label, 0);
    shown = false;
}

void aspect_ratio_ctrl_set_width(int w)
{
    width = w;
    if (shown)
        render();
}

void aspect_ratio_ctrl_set_height(int h)
{
    height = h;
    if (shown)
        render();
}
