/*
 * Shows one of two full-screen guide images. Init builds a hidden widget for each. The style picks
 * the plain guide (0) or the maker guide (1), and present, dismiss and set_style keep at most one
 * enabled.
 */
#include "app/controls/falsecolor_ctrl.h"

#include "brenmar/base/log.h"

namespace
{

bool initialized = false;
bool shown = false;
// Always 0 or 1, the index into guides. set_style stores it even before init, so a later present
// uses it.
int style = 0;
widget_t *guides[2] = {};

void hide_both()
{
    for (widget_t *g : guides)
        widget_enable(g, 0);
}

void delete_both()
{
    for (widget_t *&g : guides) {
        if (g)
            widget_delete(g);
        // Nulled so that a half-built failed init or a later uninit deletes nothing twice.
        g = nullptr;
    }
}

} // namespace

int falsecolor_ctrl_init(const falsecolor_ctrl_init_t *init)
{
    if (initialized) {
        LOGMSG(LOG_err, "falsecolor-ctrl: already initialized\n");
        return -1;
    }
    if (!init || !init->guide || !init->maker_guide)
        return -1;
    int w = 0, h = 0;
    widgets_get_screen_size(&w, &h);
    image_t *images[2] = {init->guide, init->maker_guide};
    for (int i = 0; i < 2; ++i) {
        guides[i] = widget_create(0, 0, w, h);
        if (!guides[i] || !widget_add_image(guides[i], 0, 0, images[i])) {
            delete_both();
            return -1;
        }
    }
    initialized = true;
    return 0;
}

void falsecolor_ctrl_uninit(void)
{
    if (!initialized)
        return;
    delete_both();
    shown = false;
    style = 0;
    initialized = false;
}

void falsecolor_ctrl_present(void)
{
    if (!initialized || shown)
        return;
    widget_enable(guides[style ? 1 : 0], 1);
    shown = true;
}

void falsecolor_ctrl_dismiss(void)
{
    if (!initialized || !shown)
        return;
    hide_both();
    shown = false;
}

void falsecolor_ctrl_set_style(int new_style)
{
    style = new_style ? 1 : 0;
    if (!initialized || !shown)
        return;
    hide_both();
    widget_enable(guides[style], 1);
}
