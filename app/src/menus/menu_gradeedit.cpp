/*
 * Edits one grade node of a look through a column of controls. There is a range selector, then a
 * colour wheel and a luma scroll for each tonal range, a saturation level shown only on the
 * Overall range, then Enable and back, each driven through its own ops table. One focus pointer
 * walks the controls vector in creation order and skips hidden entries. Edits write straight into
 * the node's adjustments, and commit() asks for a curve redraw and calls the change callback.
 * gradeedit_menu_register must run before the menu controller calls gradeedit_init, and
 * gradeedit_menu_set_node must give a node before showing; hiding drops the node again.
 */
#include "app/menus/menu_gradeedit.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "app/color/lut_bypass.h"
#include "app/menu/menu.h"
#include "app/menu/menu_style.h"
#include "app/menu/widget_colorbalance.h"
#include "app/menu/widget_imagelevel.h"
#include "app/menu/widget_imagescroll.h"
#include "app/ui/widgets/widget_button.h"
#include "app/ui/widgets/widget_parts.h"
#include "brenmar/base/log.h"

namespace
{

// Range indices 0..3 index kRangeNames, range_adj's table and the indicator images alike. Index 3
// (kOverall) is the only range that also gets the saturation control.
constexpr int kRanges = 4;
constexpr int kOverall = 3;
constexpr const char *kRangeNames[kRanges] = {"Shadows", "Midtones", "Highlights", "Overall"};
constexpr int kHelpScreen = 10;
constexpr int kCurveX = 10, kCurveY = 50, kCurveSize = 190;
constexpr int kStrengthLimit = 100;
constexpr int kLumaLimit = 80;
constexpr int kSamples = 33; // grey ramp positions of the curve preview

struct gradeedit_control;

// Every control kind fills all seven entries, and the calls below never test them for null, so a
// new kind needs a real function in each slot; kBackOps uses nothing_to_update for that reason.
struct gradeedit_control_ops {
    void (*set_visible)(gradeedit_control *c, int visible);
    void (*move)(gradeedit_control *c, int x, int y);
    void (*set_focus)(gradeedit_control *c, int focus);
    void (*handle_event)(gradeedit_control *c, const struct event *e);
    void (*refresh_visibility)(gradeedit_control *c);
    void (*update_from_node)(gradeedit_control *c);
    void (*destroy)(gradeedit_control *c);
};

struct gradeedit_control {
    widget_t *widget = nullptr;
    int visible = 1;
    int navigable = 1; // 0: the control takes the scrolls itself
    int x = 0, y = 0;
    const gradeedit_control_ops *ops = nullptr;
    int range = -1; // tonal range of a per-range control, -1 for the others
    // Set by a release and cleared by the next one; while set, scrolls change the value instead of
    // moving the focus.
    int editing = 0;
};

// The one editor instance. focus points into controls, so every path that clears controls resets
// it too.
struct gradeedit_state {
    gradeedit_skin_t skin{};
    bool registered = false;
    // Null between hide and the next set_node; readers go through grade() or test it first.
    look_node_t *node = nullptr;
    gradeedit_change_fn change = nullptr;
    int range = 0;
    std::vector<std::unique_ptr<gradeedit_control>> controls;
    gradeedit_control *focus = nullptr;
    widget_t *curve = nullptr;
    element_t *curve_element = nullptr;
    // One image per range, of which update_view enables only the current range's.
    widget_t *indicators[kRanges] = {};
    bool shown = false;
};

gradeedit_state _g;
const rect_t kCurveRect = {{kCurveX, kCurveY}, {kCurveSize, kCurveSize}};

// Yields null for a missing or non-grade node, so each control then shows zero values and ignores
// edits.
look_gradenode_t *grade()
{
    return _g.node && _g.node->type == LOOK_NODE_GRADE ? static_cast<look_gradenode_t *>(_g.node->payload) : nullptr;
}

look_lumarange_adj_t *range_adj(int range)
{
    look_gradenode_t *g = grade();
    if (!g)
        return nullptr;
    // Same order as kRangeNames, so range 1 gives midtones.
    look_lumarange_adj_t *r[kRanges] = {&g->shadows, &g->midtones, &g->highlights, &g->overall};
    return range >= 0 && range < kRanges ? r[range] : nullptr;
}

// Hues read from a file may lie anywhere; the wheel shows 0..359.
int normal_hue(int hue)
{
    hue %= 360;
    return hue < 0 ? hue + 360 : hue;
}

// Maps the stored -100..100 onto the 0..100 level, e.g. stored 40 shows as 70 and stored -100 as
// 0.
int shown_saturation(int saturation) { return std::clamp(saturation / 2 + 50, 0, 100); }

void update_view();

void redraw_if_shown()
{
    if (_g.shown)
        update_view();
}

// Every value change ends here: the curve element is marked for redraw first, then the owner hears
// of the node through the callback.
void commit()
{
    if (_g.curve_element)
        element_set_needs_redraw(_g.curve_element);
    if (_g.change && _g.node)
        _g.change(_g.node);
}

// Walks from the focused control by direction (-1 or +1), passing over hidden controls; at either
// end nothing changes, so focus never wraps.
void move_focus(int direction)
{
    auto &list = _g.controls;
    auto it = std::find_if(list.begin(), list.end(), [](const auto &c) { return c.get() == _g.focus; });
    if (it == list.end())
        return;
    const long at = it - list.begin();
    for (long i = at + direction; i >= 0 && i < static_cast<long>(list.size()); i += direction)
        if (list[i]->visible) {
            _g.focus = list[i].get();
            redraw_if_shown();
            return;
        }
}

// ---- the operations every control shares ----

void widget_visible(gradeedit_control *c, int visible) { widget_enable(c->widget, visible); }
void widget_moved(gradeedit_control *c, int x, int y)
{
    c->x = x, c->y = y;
    widget_move(c->widget, x, y);
}
void widget_focused(gradeedit_control *c, int focus) { widget_focus(c->widget, focus); }
void always_visible(gradeedit_control *c) { c->visible = 1; }
// Per-range controls show only while their range is selected; controls with range -1 use
// always_visible instead.
void visible_on_own_range(gradeedit_control *c) { c->visible = c->range == _g.range; }
void delete_widget(gradeedit_control *c)
{
    widget_delete(c->widget);
    c->widget = nullptr;
}

// ---- range selector ----

void selector_update(gradeedit_control *c)
{
    button_widget_set_label(c->widget, 0, _g.skin.label_font, WIDGET_H_ALIGN_LEFT, {10, 10, 0, 0}, 0xffffffff, "%s",
                            kRangeNames[_g.range]);
}

// Each release advances the range 0, 1, 2, 3, then back to 0, relabels the button and recomputes
// every control's visibility before redrawing.
void selector_event(gradeedit_control *c, const struct event *e)
{
    if (e->type != EVENT_RELEASE)
        return;
    _g.range = (_g.range + 1) % kRanges;
    selector_update(c);
    for (auto &control : _g.controls)
        control->ops->refresh_visibility(control.get());
    redraw_if_shown();
}

const gradeedit_control_ops kSelectorOps = {widget_visible, widget_moved,    widget_focused, selector_event,
                                            always_visible, selector_update, delete_widget};

// ---- colour wheel ----

void wheel_update(gradeedit_control *c)
{
    // Display values are normalised and clamped without writing back, so the node keeps an
    // out-of-range value until the user edits it.
    const look_lumarange_adj_t *r = range_adj(c->range);
    colorbalance_widget_set_hue(c->widget, r ? normal_hue(r->colorbal_hue) : 0);
    colorbalance_widget_set_strength(c->widget,
                                     r ? std::clamp(r->colorbal_strength, -kStrengthLimit, kStrengthLimit) : 0);
}

// Not editing, the wheel has two stops, hue and strength: a scroll toward an unselected stop
// selects it, and a scroll past it leaves the wheel.
void wheel_event(gradeedit_control *c, const struct event *e)
{
    const int selected = colorbalance_widget_get_selected(c->widget);
    if (e->type == EVENT_RELEASE) {
        // The release toggles editing on the same wheel; the selected stop is kept.
        c->editing = !c->editing;
        colorbalance_widget_set_adjusting(c->widget, c->editing);
        return;
    }
    if (e->type != EVENT_SCROLL_LEFT && e->type != EVENT_SCROLL_RIGHT)
        return;
    const int dir = e->type == EVENT_SCROLL_LEFT ? -1 : 1;
    // Left heads for hue and right for strength; when that stop is already selected, the scroll
    // moves the focus instead.
    if (!c->editing) {
        const int toward = dir < 0 ? COLORBALANCE_SELECT_HUE : COLORBALANCE_SELECT_STRENGTH;
        if (selected == toward)
            move_focus(dir);
        else
            colorbalance_widget_select(c->widget, toward);
        return;
    }
    look_lumarange_adj_t *r = range_adj(c->range);
    if (!r)
        return;
    // A signed step whose size comes from menu_scroll_accelerate for this event's time, between 1
    // and 10 as requested.
    const int step = dir * menu_scroll_accelerate(e->msec, 1, 10);
    if (selected == COLORBALANCE_SELECT_HUE) {
        // The inner normal_hue fixes a stored value from a file and the outer one wraps the sum,
        // e.g. 355 + 10 = 365 becomes 5, and -30 read from a file becomes 330 before the step.
        r->colorbal_hue = normal_hue(normal_hue(r->colorbal_hue) + step);
        colorbalance_widget_set_hue(c->widget, r->colorbal_hue);
    } else if (selected == COLORBALANCE_SELECT_STRENGTH) {
        // Strength saturates at ±kStrengthLimit instead of wrapping like hue.
        r->colorbal_strength = std::clamp(r->colorbal_strength + step, -kStrengthLimit, kStrengthLimit);
        colorbalance_widget_set_strength(c->widget, r->colorbal_strength);
    } else {
        return;
    }
    commit();
}

const gradeedit_control_ops kWheelOps = {widget_visible,       widget_moved, widget_focused, wheel_event,
                                         visible_on_own_range, wheel_update, delete_widget};

// ---- luma level ----

void luma_update(gradeedit_control *c)
{
    const look_lumarange_adj_t *r = range_adj(c->range);
    imagescroll_widget_set_value(c->widget, r ? std::clamp(r->luma, -100, 100) : 0);
}

// The level controls' input: a release toggles editing, a scroll moves
// the focus unless editing. The signed step to apply, or 0 when the event
// is spent.
int level_step(gradeedit_control *c, const struct event *e, void (*set_adjusting)(widget_t *, int))
{
    if (e->type == EVENT_RELEASE) {
        c->editing = !c->editing;
        set_adjusting(c->widget, c->editing);
        return 0;
    }
    if (e->type != EVENT_SCROLL_LEFT && e->type != EVENT_SCROLL_RIGHT)
        return 0;
    const int dir = e->type == EVENT_SCROLL_LEFT ? -1 : 1;
    if (!c->editing) {
        move_focus(dir);
        return 0;
    }
    // Only reached while editing, so a nonzero return always means "apply this step".
    return dir * menu_scroll_accelerate(e->msec, 1, 10);
}

void luma_event(gradeedit_control *c, const struct event *e)
{
    const int step = level_step(c, e, imagescroll_widget_set_adjusting);
    look_lumarange_adj_t *r = range_adj(c->range);
    if (!step || !r)
        return;
    // Edits keep luma within ±kLumaLimit even though a stored value outside that range is accepted
    // for display.
    r->luma = std::clamp(r->luma + step, -kLumaLimit, kLumaLimit);
    imagescroll_widget_set_value(c->widget, r->luma);
    commit();
}

const gradeedit_control_ops kLumaOps = {widget_visible,       widget_moved, widget_focused, luma_event,
                                        visible_on_own_range, luma_update,  delete_widget};

// ---- saturation ----

void saturation_update(gradeedit_control *c)
{
    const look_gradenode_t *g = grade();
    imagelevel_widget_set_level(c->widget, shown_saturation(g ? g->saturation : 0));
}

void saturation_event(gradeedit_control *c, const struct event *e)
{
    const int step = level_step(c, e, imagelevel_widget_set_adjusting);
    look_gradenode_t *g = grade();
    if (!step || !g)
        return;
    // The step applies in shown units, which are then doubled back, e.g. stored 41 shows as 70, a
    // +1 step gives 71 and stores 42; after an edit the stored value is always even.
    const int shown = std::clamp(shown_saturation(g->saturation) + step, 0, 100);
    g->saturation = (shown - 50) * 2;
    imagelevel_widget_set_level(c->widget, shown);
    commit();
}

const gradeedit_control_ops kSaturationOps = {widget_visible,       widget_moved,      widget_focused, saturation_event,
                                              visible_on_own_range, saturation_update, delete_widget};

// ---- "Enable" ----

void enable_update(gradeedit_control *c)
{
    // With no node the button shows the "on" image.
    button_widget_set_image(c->widget, 0, !_g.node || _g.node->enabled ? _g.skin.enable_on : _g.skin.enable_off);
}

void enable_event(gradeedit_control *c, const struct event *e)
{
    // The toggle needs a node, since the flag lives on it.
    if (e->type != EVENT_RELEASE || !_g.node)
        return;
    _g.node->enabled = !_g.node->enabled;
    enable_update(c);
    commit();
}

const gradeedit_control_ops kEnableOps = {widget_visible, widget_moved,  widget_focused, enable_event,
                                          always_visible, enable_update, delete_widget};

// ---- back ----

void back_event(gradeedit_control *, const struct event *e)
{
    // A release hands control back to the look editor by its controller name.
    if (e->type == EVENT_RELEASE)
        menu_controller_set_active("lookedit_menu");
}

void nothing_to_update(gradeedit_control *) {}

const gradeedit_control_ops kBackOps = {widget_visible, widget_moved,      widget_focused, back_event,
                                        always_visible, nothing_to_update, delete_widget};

// ---- the curve preview ----

// Adds `color` at `coverage` (0..255) to a pixel: each channel saturates on
// its own, so coinciding curves mix to yellow, cyan, magenta or white.
void add_pixel(uint32_t *pixels, int w, int h, int x, int y, uint32_t color, int coverage)
{
    // Pixels off the buffer and zero coverage are dropped, so callers may draw lines that leave
    // the area.
    if (x < 0 || y < 0 || x >= w || y >= h || coverage <= 0)
        return;
    uint32_t &dst = pixels[y * w + x];
    // The existing alpha weights the existing channels, and coverage weights the added colour.
    const int a = static_cast<int>(dst >> 24);
    const int alpha = std::min(255, a + coverage);
    uint32_t out = static_cast<uint32_t>(alpha) << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        const int have = static_cast<int>((dst >> shift) & 0xff) * a / 255;
        const int add = static_cast<int>((color >> shift) & 0xff) * coverage / 255;
        const int sum = std::min(255, have + add);
        // alpha is at least coverage, which is above zero here, so the division is defined; e.g.
        // full red over full green gives 0xffffff00.
        out |= static_cast<uint32_t>(std::min(255, sum * 255 / alpha)) << shift;
    }
    dst = out;
}

// Xiaolin Wu's anti-aliased line with a 16-bit error accumulator: each
// step splits 8 bits of coverage between the two pixels nearest the line.
void wu_line(uint32_t *px, int w, int h, int x0, int y0, int x1, int y1, uint32_t color)
{
    // Ordering by y makes the y step always +1, so only x needs a direction.
    if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    add_pixel(px, w, h, x0, y0, color, 255);
    int dx = x1 - x0;
    int dy = y1 - y0;
    const int xdir = dx < 0 ? -1 : 1;
    dx = dx < 0 ? -dx : dx;
    // Horizontal, vertical and 45° lines need no blending and are drawn as solid pixels, e.g. dy =
    // 0 steps x by xdir only.
    if (dy == 0 || dx == 0 || dx == dy) {
        const int sx = dy == 0 || dx == dy ? xdir : 0, sy = dy == 0 ? 0 : 1;
        for (int n = std::max(dx, dy); n > 0; n--) {
            x0 += sx, y0 += sy;
            add_pixel(px, w, h, x0, y0, color, 255);
        }
        return;
    }
    // The accumulator holds the fraction of the minor axis; its wrap past 0xffff marks a whole
    // pixel step.
    uint16_t acc = 0;
    if (dy > dx) {
        // dx < dy here, so the ratio is below 65536 and fits 16 bits, e.g. dx = 1 and dy = 4 give
        // 16384 and weights 64, 128, 192 over the three inner rows.
        const auto adj = static_cast<uint16_t>((static_cast<uint32_t>(dx) << 16) / static_cast<uint32_t>(dy));
        while (--dy) {
            const uint16_t before = acc;
            acc = static_cast<uint16_t>(acc + adj);
            if (acc <= before)
                x0 += xdir;
            y0++;
            // The top 8 bits of the fraction split 255 coverage between the nearer and the farther
            // pixel.
            const int weight = acc >> 8;
            add_pixel(px, w, h, x0, y0, color, 255 - weight);
            add_pixel(px, w, h, x0 + xdir, y0, color, weight);
        }
    } else {
        const auto adj = static_cast<uint16_t>((static_cast<uint32_t>(dy) << 16) / static_cast<uint32_t>(dx));
        while (--dx) {
            const uint16_t before = acc;
            acc = static_cast<uint16_t>(acc + adj);
            if (acc <= before)
                y0++;
            x0 += xdir;
            const int weight = acc >> 8;
            add_pixel(px, w, h, x0, y0, color, 255 - weight);
            add_pixel(px, w, h, x0, y0 + 1, color, weight);
        }
    }
    add_pixel(px, w, h, x1, y1, color, 255);
}

// Runs when the curve element redraws, which commit() and gradeedit_menu_set_node request; with no
// grade node the element stays as it was.
void draw_curve_element(element_t *element, uint32_t *pixels)
{
    const look_gradenode_t *g = grade();
    if (g)
        gradeedit_draw_curves_into(g, pixels, element->w, element->h);
}

element_ops kCurveOps = {draw_curve_element};

// ---- view ----

void update_view()
{
    // The areas given to lut_bypass are rebuilt from scratch each time: the curve square plus the
    // current rectangle of each visible control.
    lut_bypass_clear_rects();
    lut_bypass_add_rect(&kCurveRect);
    for (auto &c : _g.controls) {
        if (!c->visible)
            continue;
        rect_t r{};
        widget_get_location(c->widget, &r.orig.x, &r.orig.y, &r.size.w, &r.size.h);
        lut_bypass_add_rect(&r);
    }
    lut_bypass_update();
    // With no focus yet, the first control (the range selector) takes it.
    if (!_g.focus && !_g.controls.empty())
        _g.focus = _g.controls.front().get();
    for (auto &c : _g.controls) {
        c->ops->set_visible(c.get(), c->visible);
        c->ops->set_focus(c.get(), c.get() == _g.focus);
    }
    for (int r = 0; r < kRanges; r++)
        widget_enable(_g.indicators[r], r == _g.range);
}

// Returns null for a null widget, which makes gradeedit_init's ok chain fail. The control is
// placed and given its visibility for the current _g.range before it joins the focus order.
gradeedit_control *add_control(widget_t *widget, const gradeedit_control_ops *ops, int x, int y, int navigable,
                               int range)
{
    if (!widget)
        return nullptr;
    auto c = std::make_unique<gradeedit_control>();
    c->widget = widget;
    c->ops = ops;
    c->navigable = navigable;
    c->range = range;
    ops->move(c.get(), x, y);
    ops->refresh_visibility(c.get());
    _g.controls.push_back(std::move(c));
    return _g.controls.back().get();
}

widget_t *framed_button(int w, int h)
{
    widget_t *b = button_widget_create(w, h);
    if (b) {
        menu_style_button(b);
        button_widget_set_border_width(b, 0, 1);
        button_widget_set_border_color(b, 0, 0xffffffff);
    }
    return b;
}

// Destroys every control through its ops, then the curve and indicators; gradeedit_init calls it
// first so that a second init leaves nothing behind.
void destroy_widgets()
{
    for (auto &c : _g.controls)
        c->ops->destroy(c.get());
    _g.controls.clear();
    _g.focus = nullptr;
    widget_delete(_g.curve);
    _g.curve = nullptr;
    _g.curve_element = nullptr;
    for (auto &w : _g.indicators) {
        widget_delete(w);
        w = nullptr;
    }
}

// ---- controller slots ----

int gradeedit_init()
{
    // Creation order is focus order: selector, then for each range its wheel and luma scroll
    // (saturation before them on Overall), then Enable and back, twelve controls in all.
    destroy_widgets();
    _g.range = 0;
    const gradeedit_skin_t &s = _g.skin;
    widget_t *selector = framed_button(200, 40);
    button_widget_set_image(selector, 0, s.adjust);
    bool ok = add_control(selector, &kSelectorOps, 1080, 0, 1, -1) != nullptr;
    if (ok)
        selector_update(_g.controls.back().get());
    for (int r = 0; ok && r < kRanges; r++) {
        if (r == kOverall)
            ok = add_control(imagelevel_widget_create(IMAGELEVEL_SATURATION, s.value_font), &kSaturationOps, 1030, 50,
                             0, r);
        widget_t *wheel = ok ? colorbalance_widget_create(s.value_font, s.wheel_bg, s.hue_guide, s.hue_guide_active,
                                                          s.strength_guide, s.strength_guide_active, s.wheel_point)
                             : nullptr;
        if (wheel)
            colorbalance_widget_select(wheel, COLORBALANCE_SELECT_HUE);
        // Once ok turns false no further widget is created; those already made are freed by the
        // failure branch below.
        ok = ok && add_control(wheel, &kWheelOps, 1080, 50, 0, r);
        ok = ok && add_control(imagescroll_widget_create(s.value_font), &kLumaOps, 1230, 50, 0, r);
    }
    widget_t *enable = ok ? framed_button(190, 36) : nullptr;
    if (enable)
        button_widget_set_label(enable, 0, s.label_font, WIDGET_H_ALIGN_LEFT, {10, 10, 0, 0}, 0xffffffff, "Enable");
    ok = ok && add_control(enable, &kEnableOps, 1080, 200, 1, -1);
    widget_t *back = ok ? framed_button(50, 36) : nullptr;
    button_widget_set_image(back, 0, s.back);
    ok = ok && add_control(back, &kBackOps, 1080, 246, 1, -1);
    // Loads each control from the node present at init time, which may be none.
    for (auto &c : _g.controls)
        c->ops->update_from_node(c.get());

    // The curve widget carries an optional background image and a rectangle whose drawing
    // kCurveOps takes over.
    _g.curve = ok ? widget_create(kCurveX, kCurveY, kCurveSize, kCurveSize) : nullptr;
    if (_g.curve) {
        if (s.curves)
            widget_add_image(_g.curve, 0, 0, s.curves);
        _g.curve_element = widget_add_rectangle(_g.curve, 0, 0, kCurveSize, kCurveSize, 0);
        element_set_ops(_g.curve_element, &kCurveOps);
    }
    image_t *marks[kRanges] = {s.shadows, s.midtones, s.highlights, s.overall};
    // All four indicators share one position; update_view shows the current range's alone.
    for (int r = 0; r < kRanges; r++) {
        _g.indicators[r] = widget_parts_image_widget(marks[r], 40, 40);
        widget_move(_g.indicators[r], 1035, 5);
    }
    if (!ok || !_g.curve || !_g.curve_element) {
        LOGMSG(LOG_err, "gradeedit: failed to create the editor's widgets\n");
        destroy_widgets();
        return -1;
    }
    return 0;
}

void gradeedit_deinit()
{
    destroy_widgets();
    _g.node = nullptr;
    _g.shown = false;
}

// Showing twice does nothing; the flag gates every later redraw_if_shown.
void gradeedit_show()
{
    if (_g.shown)
        return;
    menu_show_tips(kHelpScreen);
    menu_set_title("Look Designer");
    widget_enable(_g.curve, 1);
    _g.shown = true;
    update_view();
}

void gradeedit_hide()
{
    if (!_g.shown)
        return;
    menu_set_title(nullptr);
    menu_set_hint(nullptr);
    widget_enable(_g.curve, 0);
    for (auto &c : _g.controls)
        c->ops->set_visible(c.get(), 0);
    for (auto *w : _g.indicators)
        widget_enable(w, 0);
    lut_bypass_clear_rects();
    lut_bypass_update();
    // The node lives in the look editor's copy, which is rebuilt while the
    // editor is away.
    _g.node = nullptr;
    _g.shown = false;
}

// Each time the editor is opened it starts on Shadows with the default focus; the selector is
// relabelled since the range changed.
void gradeedit_set_defaults()
{
    _g.focus = nullptr;
    _g.range = 0;
    for (auto &c : _g.controls) {
        c->ops->refresh_visibility(c.get());
        if (c->ops == &kSelectorOps)
            selector_update(c.get());
    }
    redraw_if_shown();
}

int gradeedit_may_close() { return 0; }

// Every event is consumed while a control has focus. On navigable controls scrolls move the focus
// here, and all other events go to the control itself.
int gradeedit_handle_event(const struct event *e)
{
    gradeedit_control *c = _g.focus;
    if (!c)
        return 0;
    if (c->navigable && (e->type == EVENT_SCROLL_LEFT || e->type == EVENT_SCROLL_RIGHT))
        move_focus(e->type == EVENT_SCROLL_LEFT ? -1 : 1);
    else
        c->ops->handle_event(c, e);
    return 1;
}

void gradeedit_set_alpha(int) {}

menu_controller_t gradeedit_ctrl = {"gradeedit_menu", "Edit Grade",        gradeedit_init,         gradeedit_deinit,
                                    gradeedit_show,   gradeedit_hide,      gradeedit_set_defaults, nullptr,
                                    nullptr,          gradeedit_may_close, gradeedit_handle_event, nullptr,
                                    nullptr,          gradeedit_set_alpha};

} // namespace

// The skin is copied, so the caller's struct need not outlive the call; registration counts only
// if the menu finds this controller under its name afterwards.
int gradeedit_menu_register(const gradeedit_skin_t *skin)
{
    if (_g.registered)
        return 0;
    _g.skin = skin ? *skin : gradeedit_skin_t{};
    menu_register_controller(&gradeedit_ctrl);
    _g.registered = menu_find_controller("gradeedit_menu") == &gradeedit_ctrl;
    return _g.registered ? 0 : -1;
}

void gradeedit_menu_unregister(void)
{
    if (!_g.registered)
        return;
    menu_unregister_controller(&gradeedit_ctrl);
    _g.registered = false;
    _g.change = nullptr;
}

// Non-grade nodes are refused and the current node kept; null clears the node, and then the
// controls show zeros.
void gradeedit_menu_set_node(look_node_t *node)
{
    if (node && node->type != LOOK_NODE_GRADE) {
        LOGMSG(LOG_err, "gradeedit: attemped to set non grade node\n");
        return;
    }
    _g.node = node;
    if (_g.curve_element)
        element_set_needs_redraw(_g.curve_element);
    for (auto &c : _g.controls)
        c->ops->update_from_node(c.get());
}

void gradeedit_menu_set_change_callback(gradeedit_change_fn callback) { _g.change = callback; }

// Also usable outside the menu: it draws the red, green and blue response of the grade over a grey
// ramp into a w×h pixel buffer, adding to what is there.
void gradeedit_draw_curves_into(const look_gradenode_t *g, uint32_t *pixels, int w, int h)
{
    if (!g || !pixels || w < 2 || h < 2)
        return;
    int xs[kSamples];
    int levels[3][kSamples]; // red, green, blue heights
    for (int k = 0; k < kSamples; k++) {
        // Samples spread evenly over the width, e.g. w = 190 puts sample 32 at x = 189.
        xs[k] = k * (w - 1) / (kSamples - 1);
        int32_t bgr[3];
        // k = 32 gives 32 × 522240 = 16711680, the 0xff0000 top of the clamp below, so the ramp
        // covers the whole clamped range.
        bgr[0] = bgr[1] = bgr[2] = k * 522240;
        look_gradenode_apply(bgr, g);
        // A strong grade may leave the 8-bit range; the curve stays inside.
        for (int c = 0; c < 3; c++) {
            const int64_t v = std::clamp<int64_t>(bgr[c], 0, 0xff0000);
            // bgr index c fills row 2 - c, so red lands in row 0; 0xff0000 / 256 = 65280 maps to
            // height h - 1.
            levels[2 - c][k] = static_cast<int>((h - 1) * (v / 256) / 65280);
        }
    }
    static constexpr uint32_t kColors[3] = {0xffff0000, 0xff00ff00, 0xff0000ff};
    for (int k = 0; k < kSamples - 1; k++)
        for (int n = 0; n < 3; n++) {
            // The channel drawn first shifts by one each segment, so no channel is always drawn
            // first where curves overlap.
            const int ch = (k % 3 + n) % 3;
            // Heights are flipped so that larger outputs sit higher.
            wu_line(pixels, w, h, xs[k], h - 1 - levels[ch][k], xs[k + 1], h - 1 - levels[ch][k + 1], kColors[ch]);
        }
}
