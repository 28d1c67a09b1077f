/*
 * Shows one system message at a time as a black one-line box near the bottom of the screen, over
 * an optional dimming layer. User input is blocked while a message is set. sysmsg_set records the
 * kind, title and message and marks the message pending. The box is built by sysmsg_activate, or
 * at once when a visible message is replaced. Once a terminal-kind message is set, info messages
 * and sysmsg_clear are refused until sysmsg_uninit resets the state. sysmsg_init must succeed,
 * with all its resources, before anything shows.
 */
#include "app/ui/sysmsg.h"

#include <initializer_list>
#include <string>

#include "brenmar/base/log.h"
#include "brenmar/gui/widget_label.h"
#include "brenmar/unit/event.h"

namespace
{

// Titles and messages are cut to these lengths when they are set.
constexpr size_t kTitleMax = 255;
constexpr size_t kMessageMax = 2047;
constexpr uint32_t kDimColor = 0x82000000;

struct sysmsg_state {
    bool initialised = false;
    sysmsg_resources *res = nullptr;
    int kind = SYSMSG_KIND_INFO;
    // Set by any terminal-kind message and cleared only when the whole state is reset.
    bool terminal = false;
    std::string title, message;
    // pending means a message is set but not drawn; active means its widgets exist.
    bool pending = false;
    bool active = false;
    // Read when the box is built. sysmsg_clear sets it back to true.
    bool dim = true;
    widget_t *dim_layer = nullptr, *box = nullptr, *title_label = nullptr, *message_label = nullptr;
};

sysmsg_state _s;

void sysmsg_dismiss()
{
    // Input is re-enabled first, even when nothing is on screen.
    event_ignore_user_input_set(0);
    if (!_s.active) {
        _s.pending = false;
        return;
    }
    // Pointers to the fields let each one be nulled after its widget is deleted.
    for (widget_t **w : {&_s.dim_layer, &_s.box, &_s.title_label, &_s.message_label}) {
        if (*w)
            widget_delete(*w);
        *w = nullptr;
    }
    _s.active = false;
}

widget_t *text_label(const std::string &text, int w, int h, uint32_t color)
{
    // Every label, the message included, uses title_font.
    widget_t *label = label_widget_create(w, h);
    label_widget_set_label(label, _s.res->title_font, WIDGET_H_ALIGN_LEFT, widget_insets_zero, color, "%s",
                           text.c_str());
    return label;
}

// The one-line layout of the information and terminal kinds; false for a
// kind without one.
bool sysmsg_show()
{
    // On failure, pending is left as it was.
    if (!_s.res || (_s.kind != SYSMSG_KIND_INFO && _s.kind != SYSMSG_KIND_TERMINAL))
        return false;
    const bool terminal = _s.kind == SYSMSG_KIND_TERMINAL;
    int sw = 0, sh = 0, tw = 0, th = 0, bw = 0, mw = 0;
    widgets_get_screen_size(&sw, &sh);
    font_get_dimensions(_s.res->title_font, _s.title.c_str(), &tw, &th);
    const bool has_message = !_s.message.empty();
    if (has_message) {
        font_get_dimensions(_s.res->title_font, " ", &bw, nullptr);
        font_get_dimensions(_s.res->title_font, _s.message.c_str(), &mw, nullptr);
    }
    // The width is the title, a space and the message, plus 64 of padding (32 on each side). For
    // example, 100 + 6 + 200 gives 370. The box's bottom edge lands at sh - 52.
    const int b = has_message ? tw + bw + mw + 64 : tw + 64;
    const int bx = (sw - b) / 2, by = sh - th - 84;

    _s.box = widget_create(bx, by, b, th + 32);
    widget_set_bg_color(_s.box, 0xff000000);
    widget_set_opaque(_s.box, 1);
    widget_enable(_s.box, 1);

    _s.title_label = text_label(_s.title, tw, th, terminal ? 0xffff0000 : 0xffffffff);
    widget_move(_s.title_label, bx + 32, by + 16);
    widget_enable(_s.title_label, 1);

    if (has_message) {
        // The message sits on the title's row and shares its height th.
        _s.message_label = text_label(_s.message, mw, th, terminal ? 0xffffffff : 0xffa0a0a0);
        widget_move(_s.message_label, bx + 32 + tw + bw, by + 16);
        widget_enable(_s.message_label, 1);
    }

    // The dimming layer is always created; _s.dim only decides whether it is enabled.
    _s.dim_layer = widget_create(0, 0, sw, sh);
    widget_set_bg_color(_s.dim_layer, kDimColor);
    widget_enable(_s.dim_layer, _s.dim);

    // Above everything that was there: dimming layer, box, message, title.
    widget_place_on_top(_s.dim_layer);
    widget_place_on_top(_s.box);
    if (_s.message_label)
        widget_place_on_top(_s.message_label);
    widget_place_on_top(_s.title_label);
    _s.pending = false;
    _s.active = true;
    return true;
}

void sysmsg_set(int kind, const char *title, const char *message)
{
    _s.kind = kind;
    // At most kTitleMax characters are copied; a null pointer becomes an empty string.
    _s.title.assign(title ? title : "", 0, kTitleMax);
    _s.message.assign(message ? message : "", 0, kMessageMax);
    if (kind == SYSMSG_KIND_TERMINAL)
        _s.terminal = true;
    // A visible message is replaced at once. The dismiss re-enables input, which is why input is
    // disabled again below.
    if (_s.active) {
        sysmsg_dismiss();
        if (!sysmsg_show())
            _s.pending = true;
    } else {
        _s.pending = true;
    }
    // Input stays ignored until the message is dismissed.
    event_ignore_user_input_set(1);
}

} // namespace

int sysmsg_init(sysmsg_resources *r)
{
    if (_s.initialised) {
        LOGMSG(LOG_warn, "sysmsg: already inited\n");
        return 0;
    }
    // All four resource pointers must be non-null.
    if (!r || !r->msg_font || !r->title_font || !r->ok_image) {
        LOGMSG(LOG_err, "sysmsg: resources missing\n");
        return -1;
    }
    _s = sysmsg_state{};
    _s.res = r;
    _s.initialised = true;
    return 0;
}

void sysmsg_uninit(void)
{
    if (!_s.initialised) {
        LOGMSG(LOG_warn, "sysmsg: not inited\n");
        return;
    }
    // Dismisses only when there is something on screen or pending to undo.
    if (_s.active || _s.pending)
        sysmsg_dismiss();
    _s = sysmsg_state{};
}

void sysmsg_set_info(const char *title, const char *message)
{
    LOGMSG(LOG_info, "sysmsg: info set: '%s': '%s'\n", title ? title : "", message ? message : "");
    if (_s.terminal) {
        LOGMSG(LOG_warn, "sysmsg: terminal message already set\n");
        return;
    }
    sysmsg_set(SYSMSG_KIND_INFO, title, message);
}

void sysmsg_set_terminal(void)
{
    LOGMSG(LOG_info, "sysmsg: terminal set\n");
    sysmsg_set(SYSMSG_KIND_TERMINAL, "Oops.", "A system error has occured. Please restart KT9.");
}

void sysmsg_set_upgrade(void)
{
    LOGMSG(LOG_info, "sysmsg: upgrade set\n");
    // Uses the terminal kind, so it too blocks later info messages and clears.
    sysmsg_set(SYSMSG_KIND_TERMINAL, "Upgrade.", "Restarting in upgrade mode...");
}

// Takes effect the next time a box is built; a visible layer is not changed.
void sysmsg_set_dim(int on) { _s.dim = on != 0; }

void sysmsg_clear(void)
{
    // A terminal message must stay in front of the user until the restart,
    // whoever clears after it.
    if (_s.terminal)
        return;
    _s.dim = true;
    if (_s.active || _s.pending)
        sysmsg_dismiss();
}

int sysmsg_is_pending(void) { return _s.pending ? 1 : 0; }

int sysmsg_is_active(void) { return _s.active ? 1 : 0; }

void sysmsg_activate(void)
{
    if (!_s.initialised)
        return;
    if (_s.active) {
        LOGMSG(LOG_err, "sysmsg already active\n");
        return;
    }
    // Does nothing when no message is pending.
    if (_s.pending)
        sysmsg_show();
}
