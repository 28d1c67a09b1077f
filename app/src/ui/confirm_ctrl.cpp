/*
 * A modal dialog with one to three options, drawn over a dimmed screen. While it is shown it
 * pushes a responder that takes all user input: scrolling moves the selection with wrap-around,
 * and a push then a release closes the dialog with the selected option. All state lives in one
 * global record. confirm_ctrl_init must run first, and only the request pointer is kept, so the
 * request must stay alive until its done callback runs. Listeners are told both when a dialog
 * opens and when it closes.
 */
#include "app/ui/confirm_ctrl.h"

#include <initializer_list>
#include <vector>

#include "app/base/listeners.h"
#include "app/ui/response_ctrl.h"
#include "app/ui/widgets/widget_box.h"
#include "app/ui/widgets/widget_button.h"
#include "brenmar/base/log.h"
#include "brenmar/gui/widget_text.h"

namespace
{

constexpr int kMaxOptions = 3;

struct listener {
    confirm_ctrl_listener_fn callback;
    void *user;
    // remove_first matches by callback alone, so equality matters only to the listeners container.
    bool operator==(const listener &) const = default;
};

struct confirm_state {
    confirm_ctrl_resources *res = nullptr;
    listeners<listener> told;
    widget_t *dim = nullptr, *box = nullptr, *title = nullptr, *message = nullptr;
    widget_t *buttons[kMaxOptions] = {nullptr, nullptr, nullptr};
    // Pointer to the caller's request; it is valid only while presenting.
    const confirm_ctrl_request *req = nullptr;
    int selected = 0;
    bool presenting = false;
    // Set by a push seen while the dialog is up; only after that does a release close it.
    bool armed = false;
};

confirm_state _c;

int confirm_ctrl_handle_event(struct event *e);

responder_t confirm_responder = {"confirm-ctrl", EVENT_CATEGORY_USER_INPUT, nullptr, 0, confirm_ctrl_handle_event};

void notify_listeners()
{
    _c.told.notify([](const listener &l) { l.callback(l.user); });
}

void focus_selected()
{
    for (int i = 0; i < kMaxOptions; ++i)
        if (_c.buttons[i])
            widget_focus(_c.buttons[i], i == _c.selected);
}

// Text is 420 wide with its height fitted to the text; that height goes back through *height for
// the layout.
widget_t *text_block(font_t *font, const char *text, int *height)
{
    widget_t *w = text_widget_create(420, 100);
    text_widget_set_text(w, font, WIDGET_H_ALIGN_CENTER, widget_insets_zero, 0xffffffff, "%s", text ? text : "");
    text_widget_fit_height_to_text(w);
    widget_get_location(w, nullptr, nullptr, nullptr, height);
    widget_enable(w, 1);
    return w;
}

// The state is cleared before listeners and done run. The done callback can therefore present a
// new dialog at once, and it gets the index of the chosen option.
void close_dialog()
{
    response_ctrl_remove_responder(&confirm_responder);
    for (widget_t **w : {&_c.dim, &_c.box, &_c.title, &_c.message, &_c.buttons[0], &_c.buttons[1], &_c.buttons[2]}) {
        if (*w)
            widget_delete(*w);
        *w = nullptr;
    }
    const confirm_ctrl_request *req = _c.req;
    _c.presenting = false;
    _c.req = nullptr;
    notify_listeners();
    if (req && req->done)
        req->done(_c.selected);
}

int confirm_ctrl_handle_event(struct event *e)
{
    // While presenting, the event is consumed (returns 1) even when it is not one the dialog acts
    // on.
    if (!_c.presenting || !_c.req)
        return 0;
    const int count = _c.req->count;
    switch (e->type) {
    case EVENT_SCROLL_LEFT:
        // Example: with three options, scrolling left from 0 gives (0 + 2) % 3 = 2.
        _c.selected = (_c.selected + count - 1) % count;
        focus_selected();
        break;
    case EVENT_SCROLL_RIGHT:
        _c.selected = (_c.selected + 1) % count;
        focus_selected();
        break;
    case EVENT_PUSH: _c.armed = true; break;
    case EVENT_RELEASE:
        // The release of the push that opened the dialog does not choose.
        if (_c.armed)
            close_dialog();
        break;
    default: break;
    }
    return 1;
}

} // namespace

int confirm_ctrl_init(confirm_ctrl_resources *r)
{
    if (!r)
        return -1;
    _c.res = r;
    // Clears listeners left from before.
    _c.told.clear();
    return 0;
}

// Removes the widgets and resets the whole state, listeners included; a shown dialog's done
// callback is not called.
void confirm_ctrl_uninit(void)
{
    if (_c.presenting) {
        response_ctrl_remove_responder(&confirm_responder);
        for (widget_t *w : {_c.dim, _c.box, _c.title, _c.message, _c.buttons[0], _c.buttons[1], _c.buttons[2]})
            if (w)
                widget_delete(w);
    }
    _c = confirm_state{};
}

int confirm_ctrl_present(const confirm_ctrl_request *req)
{
    if (_c.presenting) {
        LOGMSG(LOG_err, "confirm_ctrl: already presenting\n");
        return -1;
    }
    // The option count is checked against the three button slots before anything else about the
    // request.
    if (req && req->count > kMaxOptions) {
        LOGMSG(LOG_err, "confirm_ctrl: too many options\n");
        return -1;
    }
    if (!req || req->count < 1 || !req->options || req->default_option < 0 || req->default_option >= req->count) {
        LOGMSG(LOG_err, "confirm_ctrl: invalid options\n");
        return -1;
    }
    if (!_c.res) {
        LOGMSG(LOG_err, "confirm_ctrl: not initialized\n");
        return -1;
    }
    // What the user was asked, for the log: dialogs leave no other trace.
    LOGMSG(LOG_dbg, "confirm_ctrl: presenting \"%s\": \"%s\"\n", req->title ? req->title : "",
           req->message ? req->message : "");
    _c.req = req;
    _c.selected = req->default_option;
    int sw = 0, sh = 0, th = 0, mh = 0;
    widgets_get_screen_size(&sw, &sh);

    _c.title = text_block(_c.res->title_font, req->title, &th);
    _c.message = text_block(_c.res->msg_font, req->message, &mh);
    for (int i = 0; i < req->count; ++i) {
        widget_t *b = button_widget_create(124, 36);
        button_widget_set_bg_color(b, 1, _c.res->accent_color);
        button_widget_set_border_width(b, 0, 3);
        button_widget_set_border_color(b, 0, 0xff333333);
        button_widget_set_border_color(b, 1, 0xffffffff);
        button_widget_set_label(b, 0, _c.res->option_font, WIDGET_H_ALIGN_CENTER, widget_insets_zero, 0xffffffff, "%s",
                                req->options[i] ? req->options[i] : "");
        widget_enable(b, 1);
        _c.buttons[i] = b;
    }
    // The box is 480 wide and title height + message height + 200 tall, centred on the screen.
    const int x = (sw - 480) / 2, y = (sh - th - mh - 200) / 2;
    _c.box = box_widget_create(480, th + mh + 200);
    box_widget_set_border_width(_c.box, 3);
    box_widget_set_border_color(_c.box, 0xff333333);
    widget_set_opaque(_c.box, 1);
    widget_move(_c.box, x, y);
    widget_enable(_c.box, 1);

    _c.dim = widget_create(0, 0, sw, sh);
    widget_set_bg_color(_c.dim, 0x82000000);
    widget_enable(_c.dim, 1);

    widget_move(_c.title, x + 30, y + 34);
    widget_move(_c.message, x + 30, y + th + 66);
    // Buttons are 124 wide and placed every 148. Example: with two buttons the offset is (504 -
    // 296) / 2 = 104, so they span 104–228 and 252–376, centred on 240 in the box.
    for (int i = 0; i < req->count; ++i)
        widget_move(_c.buttons[i], x + (504 - 148 * req->count) / 2 + 148 * i, y + th + mh + 130);
    focus_selected();
    confirm_ctrl_raise();

    response_ctrl_push_responder(&confirm_responder);
    // armed starts false so that the push which opened the dialog cannot close it.
    _c.armed = false;
    _c.presenting = true;
    notify_listeners();
    return 0;
}

int confirm_ctrl_notice(const char *title, const char *text)
{
    static const char *const kOk[] = {"OK"};
    // One record serves every notice: it must not change under a dialog
    // that is still shown, which may be the last notice itself.
    static confirm_ctrl_request notice;
    if (_c.presenting) {
        LOGMSG(LOG_err, "confirm_ctrl: already presenting\n");
        return -1;
    }
    // The notice has one "OK" option, selects it by default, and has no done callback.
    notice = {title, text, kOk, 1, 0, nullptr};
    return confirm_ctrl_present(&notice);
}

const confirm_ctrl_request *confirm_ctrl_presented(void) { return _c.presenting ? _c.req : nullptr; }

int confirm_ctrl_is_presenting(void) { return _c.presenting ? 1 : 0; }

// Does nothing until a dialog has been built. It stacks the dim layer on top, the box on the dim
// layer and the contents on the box. When presenting it re-pushes the responder, so the dialog
// again gets input first.
void confirm_ctrl_raise(void)
{
    if (!_c.dim)
        return;
    widget_place_on_top(_c.dim);
    widget_place_on(_c.dim, _c.box);
    for (widget_t *w : {_c.title, _c.message, _c.buttons[0], _c.buttons[1], _c.buttons[2]})
        if (w)
            widget_place_on(_c.box, w);
    if (_c.presenting) {
        response_ctrl_remove_responder(&confirm_responder);
        response_ctrl_push_responder(&confirm_responder);
    }
}

int confirm_ctrl_add_listener(confirm_ctrl_listener_fn callback, void *user)
{
    if (!callback)
        return -1;
    _c.told.add({callback, user});
    return 0;
}

// Removes only the first entry with that callback, whatever its user pointer.
void confirm_ctrl_remove_listener(confirm_ctrl_listener_fn callback)
{
    _c.told.remove_first([&](const listener &l) { return l.callback == callback; });
}
