/*
 * Drives the updater's screen from one controller that holds the fonts and images, the title and
 * subtitle labels, the current view and an error message. It moves between entries of
 * ui_ctrl_view_table by running the old entry's cleanup and then the new one's setup. ui_init
 * clears the video plane, loads resources and builds the title before entering the "none" view;
 * ui_uninit undoes this and resets the views. Events and ticks go to whichever view is current,
 * and the tick carries a monotonic millisecond clock. Views call back in for the subtitle, the
 * centred text box and the shared resources.
 */
#include "updater/kt9-updater/ui_ctrl.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/display/kt9_fb.h"
#include "brenmar/display/memset32.h"
#include "brenmar/gui/widget_label.h"
#include "brenmar/gui/widget_text.h"
#include "updater/kt9-updater/ui_views.h"

namespace
{

constexpr int kScreenW = 1280, kScreenH = 800;
constexpr int kLabelMaxW = 600;
constexpr int kTitleY = 60, kSubtitleY = 160;
constexpr int kBoxW = 500, kBoxInset = 20;
constexpr uint32_t kWhite = 0xffffffff;
constexpr uint32_t kBlack = 0xff000000;
constexpr uint32_t kSubtitleFg = 0xffdddddd;

const char kFontFile[] = "/kt9/resources//futura-medium-bt.ttf";
const char kAffirmFile[] = "/kt9/resources//confirm_affirmative.png";
const char kNegativeFile[] = "/kt9/resources//confirm_negative.png";
const char kDeselectFile[] = "/kt9/resources//confirm_deselected.png";
const char kTitleText[] = "KT9 Update";

struct controller {
    bool initialised = false;
    const ui_ctrl_view *current = nullptr;
    // Counts the moves, so that a move can tell whether a nested one
    // happened while its setup ran.
    unsigned moves = 0;
    // The fonts here are shared with later inits; the images belong to this controller and are
    // released by free_images.
    ui_resources r{};
    widget_t *title = nullptr;
    widget_t *subtitle = nullptr;
    char errormsg[1024] = "";
};
controller ui;

// Fonts live for the process (the font module never frees them), so a
// second ui_init reuses them.
font_t *font_once(font_t **slot, int size)
{
    if (!*slot)
        *slot = font_load(kFontFile, size);
    return *slot;
}

void free_images()
{
    // Each pointer is nulled after deletion, so a second call or a later load starts from empty
    // slots. The fonts are never freed here.
    for (image_t **image : {&ui.r.affirm, &ui.r.negative, &ui.r.deselect}) {
        if (*image)
            image_delete(*image);
        *image = nullptr;
    }
}

bool load_resources()
{
    // These static slots make each font load once per process, while the images are loaded again
    // on every call.
    static font_t *fonts[3] = {};
    ui.r.title = font_once(&fonts[0], 54);
    ui.r.subtitle = font_once(&fonts[1], 28);
    ui.r.std = font_once(&fonts[2], 21);
    ui.r.affirm = image_load(kAffirmFile);
    ui.r.negative = image_load(kNegativeFile);
    ui.r.deselect = image_load(kDeselectFile);
    // Any one of the six missing counts as failure. The caller then frees whichever images did
    // load.
    return ui.r.title && ui.r.subtitle && ui.r.std && ui.r.affirm && ui.r.negative && ui.r.deselect;
}

// A one-line label as wide as its text (at most 600), centred across the
// screen with its top at y.
widget_t *centred_label(font_t *font, const char *text, int y, uint32_t fg, uint32_t bg)
{
    int w = 0, h = 0;
    font_get_dimensions(font, text, &w, &h);
    w = std::min(w, kLabelMaxW);
    // Clamping to at least 1 keeps the widget size nonzero for empty text or a failed measurement.
    // Text 800 wide is clipped to 600, and its left edge lands at (1280-600)/2 = 340.
    widget_t *label = label_widget_create(std::max(w, 1), std::max(h, 1));
    if (!label)
        return nullptr;
    label_widget_set_bg_color(label, bg);
    label_widget_set_label(label, font, WIDGET_H_ALIGN_CENTER, widget_insets_zero, fg, "%s", text);
    widget_move(label, (kScreenW - w) / 2, y);
    widget_enable(label, 1);
    return label;
}

void clear_video_plane()
{
    int size = 0;
    // size is in bytes, so dividing by 4 gives the count of 32-bit words to fill with black.
    if (void *plane = kt9_fb_memory(FB_VIDEO_0, &size, nullptr, nullptr, nullptr))
        memset32(plane, rgb2yuv(0, 0, 0), static_cast<size_t>(size) / 4);
}

unsigned long long monotonic_msec()
{
    struct timespec ts {
    };
    plat_clock_gettime(CLOCK_MONOTONIC, &ts);
    // Example: 2 s and 500000000 ns gives 2000 + 500 = 2500 ms.
    return static_cast<unsigned long long>(ts.tv_sec) * 1000ull +
           static_cast<unsigned long long>(ts.tv_nsec) / 1000000ull;
}

} // namespace

uint32_t rgb2yuv(int r, int g, int b)
{
    const auto y = static_cast<uint32_t>(static_cast<int>(0.299 * r + 0.587 * g + 0.114 * b));
    const auto u = static_cast<uint32_t>(static_cast<int>(-0.168736 * r - 0.331264 * g + 0.5 * b + 128));
    const auto v = static_cast<uint32_t>(static_cast<int>(0.5 * r - 0.418688 * g - 0.081312 * b + 128));
    // Y, U and V are packed into one word with U in the low byte, then Y, then V, with Y again in
    // the top byte. For black, y=0 and u=v=128, which gives 0x00800080.
    return u | y << 8 | v << 16 | y << 24;
}

int ui_init(void)
{
    // A second call while initialised does nothing and reports success.
    if (ui.initialised)
        return 0;
    LOGMSG(LOG_dbg, "ui_init called..\n");
    clear_video_plane();
    if (!load_resources()) {
        LOGMSG(LOG_err, "failed to load UI resources\n");
        free_images();
        return -1;
    }
    ui.title = centred_label(ui.r.title, kTitleText, kTitleY, kWhite, kBlack);
    if (!ui.title) {
        LOGMSG(LOG_err, "failed to create UI widgets\n");
        free_images();
        return -1;
    }
    // This is set before the first move so that the ui_uninit on the failure path below still
    // tears down the title and images.
    ui.initialised = true;
    ui.current = nullptr;
    if (ui_move_to_view(UI_CTRL_VIEW_NONE) != 0) {
        LOGMSG(LOG_err, "failed to move to default view\n");
        ui_uninit();
        return -1;
    }
    return 0;
}

void ui_uninit(void)
{
    if (!ui.initialised)
        return;
    // Moving to "none" runs the current view's cleanup, so its widgets go before the shared images
    // and labels they were drawn with.
    ui_move_to_view(UI_CTRL_VIEW_NONE);
    for (widget_t **w : {&ui.title, &ui.subtitle}) {
        if (*w)
            widget_delete(*w);
        *w = nullptr;
    }
    free_images();
    ui.current = nullptr;
    ui.initialised = false;
    ui_views_reset();
}

int ui_move_to_view(int view)
{
    // Views come from code, but a bad number must not index past the table.
    if (view < 0 || view >= UI_CTRL_VIEW_COUNT)
        return -1;
    const ui_ctrl_view *old = ui.current;
    // Cleared first: a move from inside the cleanup must not clean up the
    // same view a second time.
    ui.current = nullptr;
    if (old && old->cleanup)
        old->cleanup();
    const ui_ctrl_view *next = &ui_ctrl_view_table[view];
    ui.current = next;
    // If setup itself calls ui_move_to_view, the counter changes, and the check below can tell the
    // nested move happened.
    const unsigned move = ++ui.moves;
    if (next->setup && next->setup() < 0) {
        LOGMSG(LOG_err, "failed to setup \"%s\" view\n", next->name);
        // A view the setup moved on to stays current.
        if (ui.moves == move)
            ui.current = nullptr;
        return -1;
    }
    LOGMSG(LOG_dbg, "ui: moved to view \"%s\"\n", ui.current ? ui.current->name : "none");
    return 0;
}

// The view number is the entry's index in the table, found by pointer difference; -1 means no
// view.
int ui_current_view(void) { return ui.current ? static_cast<int>(ui.current - ui_ctrl_view_table) : -1; }

void ui_handle_event(struct event *e)
{
    if (!ui.initialised)
        return;
    if (!ui.current) {
        LOGMSG(LOG_err, "ui: no view to handle key\n");
        return;
    }
    if (!ui.current->handle_event) {
        LOGMSG(LOG_dbg, "ui: view \"%s\" doesn't handle keys\n", ui.current->name);
        return;
    }
    ui.current->handle_event(e);
}

void ui_tick(void)
{
    if (ui.current && ui.current->tick)
        ui.current->tick(monotonic_msec());
}

void ui_errormsg_set(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    // Messages longer than 1023 bytes are cut to fit, and the buffer always ends with a
    // terminator.
    vsnprintf(ui.errormsg, sizeof(ui.errormsg), format, ap);
    va_end(ap);
}

const char *ui_errormsg_get(void) { return ui.errormsg; }

void ui_views_subtitle_set(const char *text) { ui_views_subtitle_set_color(text, kSubtitleFg, kBlack); }

void ui_views_subtitle_set_color(const char *text, uint32_t fg, uint32_t bg)
{
    if (ui.subtitle)
        widget_delete(ui.subtitle);
    // A null text or a missing subtitle font leaves no subtitle at all, not an empty label.
    ui.subtitle = ui.r.subtitle && text ? centred_label(ui.r.subtitle, text, kSubtitleY, fg, bg) : nullptr;
}

widget_t *ui_views_subtitle(void) { return ui.subtitle; }

const ui_resources *ui_r(void) { return &ui.r; }

widget_t *ui_views_text_box(const char *text)
{
    // The box starts 1 pixel high and is fitted to its text afterwards. Its height is only known
    // after that step, which is when it is centred. Example: height 200 places it at x 390, y 300.
    widget_t *box = text_widget_create(kBoxW, 1);
    if (!box)
        return nullptr;
    text_widget_set_border_color(box, kWhite);
    text_widget_set_border_width(box, 1);
    text_widget_set_text(box, ui.r.std, WIDGET_H_ALIGN_CENTER, {kBoxInset, kBoxInset, kBoxInset, kBoxInset}, kWhite,
                         "%s", text);
    text_widget_fit_height_to_text(box);
    int x = 0, y = 0, w = 0, h = 0;
    widget_get_location(box, &x, &y, &w, &h);
    widget_move(box, (kScreenW - w) / 2, (kScreenH - h) / 2);
    widget_enable(box, 1);
    return box;
}
