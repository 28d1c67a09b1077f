/*
 * Shows a modal box that lists the version strings of the FPGA image, the MSP430, the display and
 * the system release and revision, centred over a full-screen dimming widget. verinfo_ctrl_init
 * must first store a font, because present draws nothing without one. present builds both widgets
 * and pushes a responder. While the box is shown, that responder answers every event with 1, and a
 * scroll left, scroll right or release event closes the box. close_screen removes the responder,
 * deletes both widgets and clears `shown`. uninit closes the box if it is shown and then forgets
 * the font.
 */
#include "app/controls/verinfo_ctrl.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "app/ui/response_ctrl.h"
#include "app/ui/widgets/widget_box.h"
#include "brenmar/devices/msp430.h"
#include "brenmar/unit/version.h"

namespace
{

constexpr uint32_t kLabelColour = 0xffffffff;
constexpr uint32_t kValueColour = 0xffaaaaaa;
constexpr uint32_t kBoxColour = 0xff333333;
constexpr uint32_t kDimColour = 0x82000000;

int handle_event(struct event *e);

responder_t verinfo_responder = {"verinfo", EVENT_CATEGORY_USER_INPUT, nullptr, 0, handle_event};

font_t *text_font = nullptr;
bool shown = false;
widget_t *box = nullptr;
widget_t *dim = nullptr;

// The version file's line keeps its line end; the font has no glyph for it
// and would draw a box after the revision.
void drop_line_end(char *text)
{
    size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r'))
        text[--n] = '\0';
}

int text_width(const char *text)
{
    int w = 0, h = 0;
    font_get_dimensions(text_font, text, &w, &h);
    return w;
}

void close_screen()
{
    response_ctrl_remove_responder(&verinfo_responder);
    // The loop runs over references so that each pointer is set back to null after deletion. A
    // failed creation in present also comes here, with either pointer possibly still null.
    for (widget_t *&w : {std::ref(box), std::ref(dim)}) {
        if (w)
            widget_delete(w);
        w = nullptr;
    }
    shown = false;
}

int handle_event(struct event *e)
{
    if (!shown)
        return 0;
    if (e->type == EVENT_SCROLL_LEFT || e->type == EVENT_SCROLL_RIGHT || e->type == EVENT_RELEASE)
        close_screen();
    return 1;
}

} // namespace

int verinfo_ctrl_init(font_t *font)
{
    if (!font)
        return -1;
    text_font = font;
    return 0;
}

void verinfo_ctrl_uninit(void)
{
    if (shown)
        close_screen();
    text_font = nullptr;
}

int verinfo_ctrl_is_shown(void) { return shown ? 1 : 0; }

void verinfo_ctrl_present(void)
{
    // A second present while the box is shown does nothing.
    if (!text_font || shown)
        return;
    char fpga[256], msp[256], oled[256], release[256], git[256];
    version_get_fpga(fpga, sizeof(fpga));
    version_get_msp430(msp, sizeof(msp));
    version_get_oled(oled, sizeof(oled));
    version_get_system_friendly(0, release, sizeof(release));
    version_get_system_git(0, git, sizeof(git));
    drop_line_end(release);
    drop_line_end(git);
    const bool has_oled = msp430_display_panel_type_get() == MSP430_DISPLAY_PANEL_TYPE_OLED;

    int fw = 0, h = 0;
    // The layout uses the line height h measured here.
    font_get_dimensions(text_font, "filler", &fw, &h);
    int widest = 0;
    for (const char *t :
         {"Image Engine", "Hardware Interface", "Display", "System", "Release", static_cast<const char *>(fpga),
          static_cast<const char *>(msp), static_cast<const char *>(oled), static_cast<const char *>(release),
          static_cast<const char *>(git)})
        widest = std::max(widest, text_width(t));
    // The box is the widest text plus 80. The black inner rectangle starts at x = 3 and is widest
    // + 74 = width − 6 wide, so it is inset 3 px on both sides. For example, widest = 200 gives a
    // 280 box and a 274 rectangle.
    const int width = widest + 80;
    // Each label/value pair takes 2h + 18 and adds one more pair when a display version is shown.
    // With h = 20 the height is 288 without the Display pair and 346 with it.
    const int height = has_oled ? 10 * h + 146 : 8 * h + 128;

    int sw = 0, sh = 0;
    widgets_get_screen_size(&sw, &sh);
    box = box_widget_create(width, height);
    dim = widget_create(0, 0, sw, sh);
    if (!box || !dim) {
        close_screen();
        return;
    }
    widget_move(box, (sw - width) / 2, (sh - height) / 2);
    box_widget_set_bg_color(box, kBoxColour);
    widget_add_rectangle(box, 3, 3, widest + 74, height - 6, 0xff000000);
    widget_set_opaque(box, 1);

    struct line {
        const char *text;
        uint32_t colour;
        int y;
    };
    // The Display pair takes the System pair's unshifted rows, and System moves down one pair.
    // Within each pair the value sits h + 4 below its label.
    const int shift = has_oled ? 2 * h + 18 : 0;
    std::vector<line> lines = {{"Release", kLabelColour, 30},
                               {release, kValueColour, h + 34},
                               {"Image Engine", kLabelColour, 2 * h + 48},
                               {fpga, kValueColour, 3 * h + 52},
                               {"Hardware Interface", kLabelColour, 4 * h + 66},
                               {msp, kValueColour, 5 * h + 70},
                               {"System", kLabelColour, 6 * h + 84 + shift},
                               {git, kValueColour, 7 * h + 88 + shift}};
    if (has_oled) {
        lines.push_back({"Display", kLabelColour, 6 * h + 84});
        lines.push_back({oled, kValueColour, 7 * h + 88});
    }
    // Each line is centred on its own measured width.
    for (const line &l : lines)
        widget_add_text(box, (width - text_width(l.text)) / 2, l.y, text_font, l.colour, l.text);

    widget_set_bg_color(dim, kDimColour);
    widget_enable(box, 1);
    widget_enable(dim, 1);
    // The dimmer right under the box: everything but the box is dimmed.
    widget_place_on_top(dim);
    widget_place_on(dim, box);
    // The responder is pushed only after both widgets exist, and `shown` is set last.
    response_ctrl_push_responder(&verinfo_responder);
    shown = true;
}
