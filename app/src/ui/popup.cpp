/*
 * Shows queued notices one at a time as a centred icon panel, a text panel, or both. Each notice
 * stays for kShowMs and then fades out over kFadeMs. popup_post appends a notice and shows the
 * front of the queue if nothing is showing. A repeating tick task fades the panels; when the fade
 * ends it removes them, forgets the notice, calls done with 0 and schedules popup_show_next after
 * kGapMs. popup_cancel drops a queued notice, tearing down its panels if it is the one shown, and
 * calls done with 1. All state lives in _p: popup_init must come first, and popup_uninit resets
 * it.
 */
#include "app/ui/popup.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "app/base/tasks.h"
#include "brenmar/base/platform.h"
#include "brenmar/gui/widget_text.h"

namespace
{

// All times are milliseconds measured with plat_monotonic_ms.
constexpr uint32_t kShowMs = 1500;
constexpr uint32_t kFadeMs = 200;
constexpr int kTickMs = 15;
constexpr int kGapMs = 200;
constexpr int kPanelWidth = 280;
constexpr uint32_t kPanelColor = 0xc8000000;

struct popup_state {
    bool initialised = false;
    popup_resources *res = nullptr;
    // A shown notice stays in the queue until its display ends or it is cancelled, so the front is
    // normally the one on screen.
    std::vector<popup_notice *> queue; // oldest first
    bool showing = false;
    popup_notice *shown = nullptr;
    uint32_t start_ms = 0;
    widget_t *icon_panel = nullptr, *text_panel = nullptr;
    // Null whenever no tick task runs. popup_show stops any running tick before it builds new
    // panels.
    task_t *tick = nullptr;
};

popup_state _p;

void remove_panels()
{
    for (widget_t *w : {_p.icon_panel, _p.text_panel})
        if (w)
            widget_delete(w);
    _p.icon_panel = _p.text_panel = nullptr;
}

void forget(popup_notice *n) { _p.queue.erase(std::remove(_p.queue.begin(), _p.queue.end(), n), _p.queue.end()); }

int popup_tick(void *);
void popup_show(popup_notice *n);

int popup_show_next(void *)
{
    // A notice posted during the gap, or from a done callback, is already
    // showing.
    if (_p.initialised && !_p.showing && !_p.queue.empty())
        popup_show(_p.queue.front());
    return 1;
}

int popup_tick(void *)
{
    const uint32_t t = plat_monotonic_ms() - _p.start_ms;
    if (t <= kShowMs)
        return 0;
    if (t <= kShowMs + kFadeMs) {
        // Alpha falls linearly from 255 to 0. For example, t = 1600 gives 255 - 25500/200 = 128.
        auto alpha = static_cast<uint8_t>(255 - (255 * (t - kShowMs)) / kFadeMs);
        for (widget_t *w : {_p.icon_panel, _p.text_panel})
            if (w)
                widget_set_alpha(w, alpha);
        return 0;
    }
    popup_notice *n = _p.shown;
    // Cleared first so that a show triggered later never stops this ending task.
    _p.tick = nullptr;
    remove_panels();
    _p.showing = false;
    _p.shown = nullptr;
    // Forgotten before done runs, so the callback sees a queue without this notice and may post
    // again.
    forget(n);
    if (n && n->done)
        n->done(0);
    tasks_add(popup_show_next, nullptr, kGapMs, 0);
    return 1;
}

void popup_show(popup_notice *n)
{
    if (_p.tick)
        tasks_stop(_p.tick);
    _p.tick = nullptr;
    remove_panels();

    int sw = 0, sh = 0, iw = 0, ih = 0;
    widgets_get_screen_size(&sw, &sh);
    // Any text, the empty one too, gets its panel below the icon.
    const bool has_text = n->text != nullptr;
    int icon_h = 0, text_h = 0;
    if (n->icon) {
        image_info(n->icon, &iw, &ih);
        // With text, the icon panel is the icon's height plus 70, and the image sits 10 px below
        // centre. For example, a 100 px icon gives a 170 px panel with the image at y 45. Without
        // text, the panel is kPanelWidth square.
        icon_h = has_text ? ih + 70 : kPanelWidth;
        _p.icon_panel = widget_create(0, 0, kPanelWidth, icon_h);
        widget_set_bg_color(_p.icon_panel, kPanelColor);
        widget_add_image(_p.icon_panel, (kPanelWidth - iw) / 2, (icon_h - ih) / 2 + (has_text ? 10 : 0), n->icon);
        widget_enable(_p.icon_panel, 1);
    }
    if (has_text) {
        _p.text_panel = text_widget_create(kPanelWidth, 100);
        text_widget_set_bg_color(_p.text_panel, kPanelColor);
        // One inset drops to 0 when an icon panel sits above the text.
        widget_insets insets = {35, 35, n->icon ? 0 : 35, 35};
        text_widget_set_text(_p.text_panel, _p.res ? _p.res->font : nullptr, WIDGET_H_ALIGN_CENTER, insets, 0xffffffff,
                             "%s", n->text);
        text_widget_fit_height_to_text(_p.text_panel);
        // The fitted height is read back so the text panel can be stacked under the icon panel.
        widget_get_location(_p.text_panel, nullptr, nullptr, nullptr, &text_h);
        widget_enable(_p.text_panel, 1);
    }
    // The pair is centred vertically. For example, sh 720, icon_h 170 and text_h 100 give top 225.
    const int x = (sw - kPanelWidth) / 2, top = (sh - icon_h - text_h) / 2;
    if (_p.icon_panel)
        widget_move(_p.icon_panel, x, top);
    if (_p.text_panel)
        widget_move(_p.text_panel, x, top + icon_h);

    _p.start_ms = plat_monotonic_ms();
    _p.shown = n;
    _p.showing = true;
    _p.tick = tasks_add(popup_tick, nullptr, kTickMs, 1);
}

} // namespace

int popup_init(popup_resources *r)
{
    // A second call keeps the existing state and resources.
    if (_p.initialised)
        return 0;
    _p = popup_state{};
    _p.res = r;
    _p.initialised = true;
    return 0;
}

void popup_uninit(void)
{
    if (!_p.initialised)
        return;
    if (_p.tick)
        tasks_stop(_p.tick);
    remove_panels();
    // Queued notices are dropped without their done callbacks being called.
    _p = popup_state{};
}

void popup_post(popup_notice *n)
{
    if (!_p.initialised || !n)
        return;
    // A notice posted twice is queued twice; forget later removes every copy.
    _p.queue.push_back(n);
    if (!_p.showing)
        popup_show(_p.queue.front());
}

void popup_cancel(popup_notice *n)
{
    // A notice that is not queued is ignored and gets no callback.
    if (!_p.initialised || std::find(_p.queue.begin(), _p.queue.end(), n) == _p.queue.end())
        return;
    // No next notice is scheduled here. The rest of the queue shows when popup_post next finds
    // nothing showing.
    if (_p.showing && _p.shown == n) {
        if (_p.tick)
            tasks_stop(_p.tick);
        _p.tick = nullptr;
        remove_panels();
        _p.showing = false;
        _p.shown = nullptr;
    }
    forget(n);
    if (n->done)
        n->done(1);
}

// Puts the panels back above widgets that were placed over them.
void popup_raise(void)
{
    if (!_p.showing)
        return;
    for (widget_t *w : {_p.icon_panel, _p.text_panel})
        if (w)
            widget_place_on_top(w);
}
