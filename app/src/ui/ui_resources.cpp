// The UI core's fonts and the images of the on-screen controls, loaded once
// and kept; the start-up logo; the letterbox bars; the display switch.
#include "app/ui/ui_resources.h"

#include <map>
#include <string>

#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/devices/msp430.h"
#include "brenmar/display/kt9_fb.h"
#include "brenmar/unit/hw_types.h"

namespace
{

const char kFontFile[] = "../graphics/futura-medium-bt.ttf";
const char kLogoFile[] = "../graphics/startup_logo.jpg";
// The picture's height when no video plane is open.
constexpr int kDefaultPictureLines = 720;

// Kept for the life of the process, also across in-process restarts.
font_t *font20;
font_t *font24;
font_t *font30;

std::map<std::string, image_t *> images;

// Alive from logo_display until the end of start-up.
image_t *logo_image;
widget_t *logo_widget;

} // namespace

void ui_resources_load_fonts(void)
{
    if (font20 || font24 || font30)
        return;
    font20 = font_load(kFontFile, 20);
    font24 = font_load(kFontFile, 24);
    font30 = font_load(kFontFile, 30);
}

font_t *ui_resources_font(int size)
{
    switch (size) {
    case 20: return font20;
    case 24: return font24;
    case 30: return font30;
    default: return nullptr;
    }
}

image_t *ui_resources_image(const char *path)
{
    if (!path)
        return nullptr;
    auto found = images.find(path);
    if (found != images.end())
        return found->second;
    image_t *image = image_load(path);
    if (image)
        images.emplace(path, image);
    return image;
}

void ui_resources_release(void)
{
    for (auto &[path, image] : images)
        image_delete(image);
    images.clear();
}

void display_enable(int enable)
{
    if (hw_get_model() == HW_MODEL_OLED)
        msp430_oled_panel_enable(enable);
    else
        msp430_backlight_enable(enable);
}

void logo_display(void)
{
    LOGMSG(LOG_info, "displaying logo...\n");
    uint32_t start = plat_monotonic_ms();
    logo_image = image_load(kLogoFile);
    if (logo_image) {
        int sw = 0, sh = 0, iw = 0, ih = 0;
        widgets_get_screen_size(&sw, &sh);
        image_info(logo_image, &iw, &ih);
        logo_widget = widget_create((sw - iw) / 2, (sh - ih) / 2, iw, ih);
        widget_add_image(logo_widget, 0, 0, logo_image);
        widget_enable(logo_widget, 1);
        widgets_redraw();
    }
    display_enable(1);
    LOGMSG(LOG_dbg, "logo display: %dmsec\n", static_cast<int>(plat_monotonic_ms() - start));
}

void logo_remove(void)
{
    if (logo_widget)
        widget_delete(logo_widget);
    logo_widget = nullptr;
    if (logo_image)
        image_delete(logo_image);
    logo_image = nullptr;
}

void letterbox_bars_show(void)
{
    int sw = 0, sh = 0;
    widgets_get_screen_size(&sw, &sh);
    // The video plane is centred on the screen and as tall as the input's
    // picture (720, 768 or 800 lines): the bars cover only the lines it
    // leaves, so that no line of the picture is hidden.
    int picture_h = kDefaultPictureLines;
    if (!kt9_fb_memory(FB_VIDEO_0, nullptr, nullptr, &picture_h, nullptr))
        picture_h = kDefaultPictureLines;
    const int h = (sh - picture_h) / 2;
    if (h <= 0)
        return;
    for (widget_t *bar : {widget_create(0, 0, sw, h), widget_create(0, sh - h, sw, h)}) {
        widget_set_bg_color(bar, 0xff000000);
        widget_set_opaque(bar, 1);
        widget_enable(bar, 1);
    }
}
