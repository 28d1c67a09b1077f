/*
 * Draws a 40-pixel strip of look badges: the screen look's icon and name at the left end, and the
 * output look's name and icon at the right end. look_ctrl notices reach
 * lookstat_ctrl_look_changed, where update_slot compares each tracker with look_ctrl's current
 * values and stamps a change time. refresh then rebuilds both names from the trackers, the margins
 * and the display flags. A changed badge shows even with its display flag off, with a fading white
 * copy over its name. fade_task redraws on kTickMs ticks until kShowMs has passed. Margins set
 * from outside push the icons inward and can cap each name at the screen's middle.
 */
#include "app/controls/lookstat_ctrl.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "app/base/tasks.h"
#include "app/color/look_ctrl.h"
#include "app/looks/lookstore_ctrl.h"
#include "brenmar/base/platform.h"

namespace
{

constexpr int kStripHeight = 40;
constexpr int kIconMargin = 14;
constexpr int kNameGap = 10;
constexpr int kNameBoxWidth = 450;
constexpr int kNameRoom = 440;
constexpr uint32_t kGrey = 0xFF666666;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kHighlightMs = 1500;
constexpr uint32_t kShowMs = 3000;
constexpr int kTickMs = 15;

// Last seen values for one look slot. `changed` and `change_time` mark a fresh change, which keeps
// the badge up and highlighted.
struct tracker {
    int slot = 0;
    // 0 hides either badge. refresh shows the screen name for 1, and "Unsaved Look" for 2 when the
    // look is not empty.
    int state = 0;
    std::string path;
    int enabled = 1;
    int empty = 0;
    int linked = 0;
    int changed = 0;
    uint32_t change_time = 0;
};

struct name_box {
    widget_t *widget = nullptr;
    element_t *grey = nullptr;
    element_t *white = nullptr;
};

struct lookstat_state {
    bool initialised = false;
    lookstat_ctrl_resources *res = nullptr;
    tracker screen, output;
    // The caller's requests to keep each badge shown; without them a badge shows only while its
    // change is fresh.
    int screen_display = 0, output_display = 0;
    int margin_left = 0, margin_right = 0; // the strip's ends others stand on
    widget_t *screen_icon = nullptr, *linked_icon = nullptr, *output_icon = nullptr;
    name_box screen_name, output_name;
    task_t *task = nullptr;
};

lookstat_state _l;

// A missing image gives zero size, so its widget is created zero-sized.
void image_size(image_t *image, int *w, int *h)
{
    *w = *h = 0;
    if (image)
        image_info(image, w, h);
}

// An icon centred in the strip at `x`, sized to its image.
widget_t *icon_widget(image_t *image, int x)
{
    int w, h;
    image_size(image, &w, &h);
    widget_t *widget = widget_create(x, (kStripHeight - h) / 2, w, h);
    if (image)
        widget_add_image(widget, 0, 0, image);
    return widget;
}

int icon_width(widget_t *icon)
{
    int x, y, w, h;
    widget_get_location(icon, &x, &y, &w, &h);
    return w;
}

int icon_x(widget_t *icon)
{
    int x, y, w, h;
    widget_get_location(icon, &x, &y, &w, &h);
    return x;
}

// The white copy fades in from 200 ms to 500 ms after the change and out
// again by 1500 ms.
uint8_t highlight_alpha(uint32_t elapsed)
{
    if (elapsed < 200)
        return 0;
    // Traced: 200 ms gives (51000 - 51000) / 300 = 0 and 500 ms gives 76500 / 300 = 255, so the
    // fade-in is linear.
    if (elapsed <= 500)
        return static_cast<uint8_t>((elapsed * 255 - 51000) / 300);
    // add_names calls this only with elapsed below kHighlightMs, so the subtraction stays
    // positive. 1000 ms gives 500 * 255 / 1000 = 127 and 1499 ms gives 0.
    return static_cast<uint8_t>((kHighlightMs - elapsed) * 255 / 1000);
}

bool update_slot(tracker &t)
{
    bool changed = false;
    int state = look_ctrl_get_look_state(t.slot);
    char path[kLookPathMax];
    look_ctrl_get_look_path(t.slot, path, sizeof(path));
    if (state != t.state || t.path != path)
        changed = true;

    int linked = look_ctrl_get_looks_linked();
    if (linked != t.linked) {
        // A link switch matters to the screen badge whenever it holds a look. It matters to the
        // output badge only when that slot holds a look and the link is now off, because refresh
        // hides the output badge while linked.
        if (t.slot == LOOK_TARGET_SCREEN ? state != 0 : state != 0 && !linked)
            changed = true;
        t.linked = linked;
    }
    if (t.slot == LOOK_TARGET_SCREEN) {
        int enabled = look_ctrl_get_screen_look_enabled();
        if (enabled != t.enabled)
            changed = true;
        t.enabled = enabled;
    }
    // `linked`, `enabled` and `empty` are stored even when nothing changed. State and path are
    // stored only on a change, but any difference in them already sets `changed`.
    int empty = look_ctrl_look_is_empty(t.slot);
    if (empty != t.empty)
        changed = true;
    t.empty = empty;

    if (changed) {
        t.state = state;
        t.path = path;
        t.changed = 1;
        t.change_time = plat_monotonic_ms();
    }
    return changed;
}

void clear_names(name_box &box)
{
    for (element_t **e : {&box.grey, &box.white}) {
        if (*e)
            widget_remove_element(box.widget, *e);
        *e = nullptr;
    }
}

// The grey name and, while the change is fresh, its white copy, at the
// left of the box and centred in the strip.
void add_names(name_box &box, const tracker &t, const std::string &text, int room)
{
    font_t *font = _l.res->font;
    box.grey = widget_add_text_limit(box.widget, 0, 0, room, font, kGrey, text.c_str());
    // h starts at 0, so without a grey element the white copy sits at half the strip's height.
    int x, y, w, h = 0;
    if (box.grey) {
        element_get_location(box.grey, &x, &y, &w, &h);
        element_move(box.grey, 0, (kStripHeight - h) / 2);
    }
    uint32_t elapsed = plat_monotonic_ms() - t.change_time;
    // Only a fresh change gets the white copy. Its alpha is fixed at this refresh, and fade_task's
    // ticks rebuild it with the next value.
    if (t.changed && elapsed < kHighlightMs) {
        box.white = widget_add_text_limit(box.widget, 0, (kStripHeight - h) / 2, room, font, kWhite, text.c_str());
        if (box.white)
            element_set_alpha(box.white, highlight_alpha(elapsed));
    }
}

// Room for a name whose icon takes `icon_room` pixels from its end of the
// strip: up to kNameRoom pixels of that end, and, while the ends are taken
// by others, no further than the middle, so that the two names never meet.
// `from_end` is where the name starts, counted from its own end.
int name_room(int icon_room, int from_end, int screen_w)
{
    // E.g. with an icon at x 14 that is 30 wide and no margins: 440 - 44 = 396 pixels. With a
    // 100-pixel left margin on an 800-wide screen, name_x is 154, so the cap is 400 - 10 - 154 =
    // 236.
    const int room = kNameRoom - icon_room;
    if (_l.margin_left == 0 && _l.margin_right == 0)
        return room;
    return std::min(room, screen_w / 2 - kNameGap - from_end);
}

// The icons stand kIconMargin inside the strip's free part.
void place_icons()
{
    int screen_w = 0, screen_h = 0;
    widgets_get_screen_size(&screen_w, &screen_h);
    // Both screen icons share one place; refresh enables only one of them.
    for (widget_t *icon : {_l.screen_icon, _l.linked_icon})
        if (icon)
            widget_move(icon, _l.margin_left + kIconMargin, icon->y);
    // The output icon's right edge stays kIconMargin inside the right margin.
    if (_l.output_icon)
        widget_move(_l.output_icon, screen_w - _l.margin_right - icon_width(_l.output_icon) - kIconMargin,
                    _l.output_icon->y);
}

// The whole display path: the name box cuts it to its room with "...".
// A shorter buffer would leave out a name that does not fit it whole, and
// the badge would show only the store.
std::string display_path(const tracker &t)
{
    std::string text(kLookPathMax, '\0');
    lookstore_ctrl_get_display_path(t.path.c_str(), 0, text.data(), text.size());
    text.resize(text.find('\0'));
    return text;
}

void refresh()
{
    int screen_w = 0, screen_h = 0;
    widgets_get_screen_size(&screen_w, &screen_h);
    const tracker &s = _l.screen, &o = _l.output;
    // The screen badge needs the screen look enabled and either a saved look (state 1) or a
    // non-empty unsaved one (state 2). The output badge is hidden while looks are linked, which is
    // when the screen badge uses the linked icon.
    bool screen_shown = (_l.screen_display || s.changed) && s.enabled && (s.state == 1 || (s.state == 2 && !s.empty));
    bool output_shown = (_l.output_display || o.changed) && o.state != 0 && !o.linked;

    // Names are rebuilt on every refresh, since their text, room and highlight alpha can all
    // change.
    clear_names(_l.screen_name);
    clear_names(_l.output_name);

    if (screen_shown) {
        std::string text = s.state == 2 ? "Unsaved Look" : display_path(s);
        widget_t *icon = s.linked ? _l.linked_icon : _l.screen_icon;
        widget_t *other = s.linked ? _l.screen_icon : _l.linked_icon;
        int ix = icon_x(icon), iw = icon_width(icon);
        const int name_x = ix + iw + kNameGap;
        widget_move(_l.screen_name.widget, name_x, 0);
        // The icon's room counts from the left margin to the icon's right edge.
        add_names(_l.screen_name, s, text, name_room(ix - _l.margin_left + iw, name_x, screen_w));
        widget_enable(icon, 1);
        widget_enable(other, 0);
        widget_enable(_l.screen_name.widget, 1);
    } else {
        widget_enable(_l.screen_icon, 0);
        widget_enable(_l.linked_icon, 0);
        widget_enable(_l.screen_name.widget, 0);
    }

    if (output_shown) {
        int ix = icon_x(_l.output_icon);
        const int edge = screen_w - _l.margin_right;
        // Trace: on a 1920-wide screen with no margins and a 30-wide icon at 1876, the icon room
        // is 1920 - 1876 = 44, giving 396 pixels. The distance from the right edge to the name's
        // end is 1920 - 1866 = 54.
        add_names(_l.output_name, o, display_path(o), name_room(edge - ix, screen_w - (ix - kNameGap), screen_w));
        // The name ends beside the icon.
        int x, y, text_w = 0, h;
        if (_l.output_name.grey)
            element_get_location(_l.output_name.grey, &x, &y, &text_w, &h);
        widget_move(_l.output_name.widget, ix - kNameGap - text_w, 0);
        widget_enable(_l.output_name.widget, 1);
        widget_enable(_l.output_icon, 1);
    } else {
        widget_enable(_l.output_name.widget, 0);
        widget_enable(_l.output_icon, 0);
    }
}

// Clears each change older than kShowMs (3000 ms) and redraws. It returns 0 while any change is
// still fresh. On the tick that returns 1 it forgets the task, so start_task can add a new one.
int fade_task(void *)
{
    uint32_t now = plat_monotonic_ms();
    for (tracker *t : {&_l.screen, &_l.output})
        if (t->changed && now - t->change_time > kShowMs)
            t->changed = 0;
    refresh();
    if (_l.screen.changed || _l.output.changed)
        return 0;
    _l.task = nullptr;
    return 1;
}

void start_task()
{
    // Only one task at a time: a later change just restamps its tracker, and the running task
    // picks that up.
    if (!_l.task)
        _l.task = tasks_add(fade_task, nullptr, kTickMs, 1);
}

void delete_widget(widget_t *&w)
{
    if (w)
        widget_delete(w);
    w = nullptr;
}

} // namespace

int lookstat_ctrl_init(lookstat_ctrl_resources *resources)
{
    if (_l.initialised)
        return 0;
    // A null argument gets empty resources, which give zero-size icons.
    static lookstat_ctrl_resources none = {};
    _l.res = resources ? resources : &none;
    _l.screen = tracker{};
    _l.screen.slot = LOOK_TARGET_SCREEN;
    // Enabled and linked start from the current values, so neither reads as a change at the first
    // update_slot. State, path and `empty` start blank, so any look already set does read as a
    // change.
    _l.screen.enabled = look_ctrl_get_screen_look_enabled();
    _l.screen.linked = look_ctrl_get_looks_linked();
    _l.output = tracker{};
    _l.output.slot = LOOK_TARGET_OUTPUT;
    _l.output.linked = look_ctrl_get_looks_linked();

    int screen_w = 0, screen_h = 0;
    widgets_get_screen_size(&screen_w, &screen_h);
    _l.screen_icon = icon_widget(_l.res->screen_icon, kIconMargin);
    _l.linked_icon = icon_widget(_l.res->linked_icon, kIconMargin);
    int ow, oh;
    image_size(_l.res->output_icon, &ow, &oh);
    // Right-aligned at first; place_icons below applies any margins set before init.
    _l.output_icon = icon_widget(_l.res->output_icon, screen_w - ow - kIconMargin);
    _l.screen_name.widget = widget_create(0, 0, kNameBoxWidth, kStripHeight);
    _l.output_name.widget = widget_create(0, 0, kNameBoxWidth, kStripHeight);
    _l.initialised = true;
    place_icons();

    bool changed = update_slot(_l.screen);
    changed = update_slot(_l.output) || changed;
    if (changed) {
        refresh();
        start_task();
    }
    look_ctrl_add_listener(lookstat_ctrl_look_changed, nullptr);
    return 0;
}

void lookstat_ctrl_uninit(void)
{
    if (!_l.initialised)
        return;
    look_ctrl_remove_listener(lookstat_ctrl_look_changed);
    // The fade task is stopped before the widgets it redraws are deleted.
    if (_l.task)
        tasks_stop(_l.task);
    _l.task = nullptr;
    _l.screen.changed = _l.output.changed = 0;
    _l.screen.path.clear();
    _l.output.path.clear();
    for (widget_t **w :
         {&_l.screen_icon, &_l.linked_icon, &_l.output_icon, &_l.screen_name.widget, &_l.output_name.widget})
        delete_widget(*w);
    _l.screen_name = name_box{};
    _l.output_name = name_box{};
    // Display flags and margins are reset too, so they must be set again after the next init.
    _l.screen_display = _l.output_display = 0;
    _l.margin_left = _l.margin_right = 0;
    _l.initialised = false;
}

void lookstat_ctrl_set_screen_display(int on)
{
    _l.screen_display = on;
    if (_l.initialised)
        refresh();
}

void lookstat_ctrl_set_output_display(int on)
{
    _l.output_display = on;
    if (_l.initialised)
        refresh();
}

void lookstat_ctrl_set_margins(int left, int right)
{
    // Negative margins count as 0 and an unchanged pair does nothing. Margins set before init are
    // kept for it.
    left = std::max(left, 0);
    right = std::max(right, 0);
    if (left == _l.margin_left && right == _l.margin_right)
        return;
    _l.margin_left = left;
    _l.margin_right = right;
    if (!_l.initialised)
        return;
    place_icons();
    refresh();
}

void lookstat_ctrl_look_changed(void *)
{
    if (!_l.initialised)
        return;
    bool changed = update_slot(_l.screen);
    changed = update_slot(_l.output) || changed;
    // Redrawn on every notice: a change that is not highlighted (the link
    // switched on while the screen holds no look) still hides a side.
    refresh();
    if (changed)
        start_task();
}
