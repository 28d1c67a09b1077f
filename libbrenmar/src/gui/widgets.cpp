/*
 * Keeps the global widget list in z-order, bottom first, where each widget holds an ordered list
 * of elements (filled rectangles, images, text and custom-drawn areas), and turns them into the
 * OSD picture. Changes flag a widget for regeneration, add its screen area to a list of dirty
 * rectangles, or both. widgets_redraw regenerates the flagged widgets' backing surfaces, composes
 * each dirty rectangle from all enabled widgets into a screen-sized compose surface, passes it to
 * osdfb_render, and empties the dirty list. All state lives in _local; widgets_init must succeed
 * before any widget can be created.
 */
#include "brenmar/gui/widgets.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/base/sdl_access.h"
#include "brenmar/base/utf8.h"
#include "brenmar/display/composite.h"
#include "brenmar/display/kt9_fb.h"
#include "brenmar/display/osdfb.h"
#include "widgets_internal.h"

const widget_insets widget_insets_zero = {0, 0, 0, 0};

namespace
{

// Sleep used in place of the vsync wait when that wait fails, giving roughly 60 frames a second.
constexpr unsigned kFramePeriodMs = 16;

struct widgets_local {
    // Screen-sized surface over compose_pixels, into which dirty rectangles are composed. SDL does
    // not own pixels it wraps this way, so widgets_uninit frees them separately.
    SDL_Surface *compose = nullptr;
    void *compose_pixels = nullptr;
    // The compose surface has never been drawn into: every pixel is 0.
    bool compose_zero = false;
    // All widgets, bottom of the z-order first. Composing follows list order, so later widgets
    // cover earlier ones.
    linked_list_t *widgets = nullptr;
    // Heap-allocated rect_t entries, none lying wholly inside another; emptied after each redraw
    // that finds any.
    linked_list_t *drects = nullptr;
    int log_times = 0;
    // Whole-screen flips passed to osdfb_render; a change to them marks the whole screen dirty.
    int vflip = 0;
    int hflip = 0;
    // Records what init started, so that uninit calls sdl_uninit only when sdl_init ran.
    bool sdl_started = false;
    bool ttf_started = false;
};

widgets_local _local;

// Returns true, after a warning, when widget is null, so callers write if (widget_null_check(w))
// return.
bool widget_null_check(const widget_t *widget)
{
    if (widget)
        return false;
    LOGMSG(LOG_warn, "attempted to access null widget\n");
    return true;
}

bool element_null_check(const element_t *element)
{
    if (element)
        return false;
    LOGMSG(LOG_warn, "attempted to access null element\n");
    return true;
}

// Takes the pointer by reference and always nulls it, so a later free or test of the same field
// finds no surface.
void free_surface(SDL_Surface *&surface)
{
    if (surface)
        SDL_FreeSurface(surface);
    surface = nullptr;
}

// Only a negative origin is clipped, to zero; right and bottom edges are not. Example: (-10, 5,
// 30, 20) becomes (0, 5, 20, 20).
void dirty_rect_add(int x, int y, int w, int h)
{
    // Before init and after uninit there is no list, and changes are not recorded.
    if (!_local.drects)
        return;
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        y = 0;
    }
    if (w <= 0 || h <= 0)
        return;
    const rect_t nr = {{x, y}, {w, h}};
    auto contains = [](const rect_t &a, const rect_t &b) {
        return a.orig.x <= b.orig.x && a.orig.y <= b.orig.y && a.orig.x + a.size.w >= b.orig.x + b.size.w &&
               a.orig.y + a.size.h >= b.orig.y + b.size.h;
    };
    // A new rectangle inside an existing one is dropped. Existing ones inside the new one are
    // replaced: the first is overwritten with it in place and any later ones are deleted.
    // Rectangles that only overlap stay separate entries.
    rect_t *overwritten = nullptr;
    for (linked_node_t *node = _local.drects->head; node;) {
        auto *r = static_cast<rect_t *>(node->data);
        linked_node_t *next = node->next;
        if (!overwritten && contains(*r, nr))
            return;
        if (contains(nr, *r)) {
            if (!overwritten) {
                *r = nr;
                overwritten = r;
            } else {
                linked_list_remove_node(_local.drects, node);
                delete r;
            }
        }
        node = next;
    }
    if (overwritten)
        return;
    auto *copy = new (std::nothrow) rect_t(nr);
    if (!copy) {
        LOGMSG(LOG_err, "failed to allocate dirty region memory\n");
        return;
    }
    linked_list_append(_local.drects, copy);
}

// A disabled widget adds nothing; widget_enable adds its area when it is shown or hidden.
void mark_dirty(const widget_t *widget)
{
    if (widget->enabled)
        dirty_rect_add(widget->x, widget->y, widget->w, widget->h);
}

// A change to an element that has no widget only updates the element's own fields.
void element_changed(element_t *element)
{
    widget_t *widget = element->widget;
    if (!widget)
        return;
    widget->regen_required = 1;
    mark_dirty(widget);
}

void free_dirty_rects()
{
    if (!_local.drects)
        return;
    while (void *r = linked_list_pop(_local.drects))
        delete static_cast<rect_t *>(r);
}

// The surface is freed only when this element made it. Image elements share the image's surface,
// which stays.
void element_free(element_t *element)
{
    if (element->surface_allocated)
        free_surface(element->surface);
    delete element;
}

// Frees the elements, the backing surface and the record of a widget
// already taken out of the widget list.
void widget_free(widget_t *widget)
{
    if (widget->elements) {
        while (void *e = linked_list_pop(widget->elements))
            element_free(static_cast<element_t *>(e));
        linked_list_destroy(widget->elements);
    }
    free_surface(widget->surface);
    delete widget;
}

// Whether the widget needs a backing surface is decided as its content
// changes; the surface itself is made when the widget is first drawn (or
// flipped or saved), so that the many widgets built at start and shown
// only later, or never, hold no pixels until then. Once needed, always
// needed, until the widget changes size.
void create_backing_surface_if_required(widget_t *widget)
{
    // Nothing left to decide once a surface is needed, or while the widget has no area.
    if (widget->surface_needed || widget->w <= 0 || widget->h <= 0)
        return;
    int n = linked_list_size(widget->elements);
    if (n == 0)
        return;
    // A single element that covers the widget exactly, with no widget colour set, is composed
    // straight from that element, so no backing surface is needed. Example: a 100x20 widget
    // holding only a 100x20 image at 0,0.
    if (n == 1) {
        auto *e = static_cast<element_t *>(widget->elements->head->data);
        if (!widget->bg_color_set && e->x == 0 && e->y == 0 && e->w == widget->w && e->h == widget->h)
            return;
    }
    widget->surface_needed = 1;
    // A new surface is empty until it is generated, whoever created it.
    widget->regen_required = 1;
}

// Makes the surface decided on earlier. If creation fails, surface stays null, and compose_rect
// falls back to a lone element or to the widget colour.
void make_backing_surface(widget_t *widget)
{
    if (!widget->surface_needed || widget->surface)
        return;
    widget->surface = widgets_new_surface(widget->w, widget->h);
    if (!widget->surface)
        LOGMSG(LOG_err, "widgets: failed to create widget surface\n");
    widget->regen_required = 1;
}

// Size and clip start equal, with full alpha and the element enabled. The element is in no list
// until element_attach.
element_t *element_new(widget_t *widget, int x, int y, int w, int h)
{
    auto *e = new (std::nothrow) element_t{};
    if (!e) {
        LOGMSG(LOG_err, "failed to alloc element memory\n");
        return nullptr;
    }
    e->widget = widget;
    e->x = x;
    e->y = y;
    e->w = e->clip_w = w;
    e->h = e->clip_h = h;
    e->alpha = 255;
    e->enabled = 1;
    return e;
}

// The new element goes on top of the others. The backing surface decision is made again because
// the element count and coverage changed.
element_t *element_attach(widget_t *widget, element_t *e)
{
    linked_list_append(widget->elements, e);
    create_backing_surface_if_required(widget);
    widget->regen_required = 1;
    mark_dirty(widget);
    return e;
}

// Multiplies colour by alpha in place. Run once per surface; the premultiplied flags on elements
// and images track which surfaces have had it.
void premultiply_surface(SDL_Surface *s)
{
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y) {
        auto *row = comp_surface_row(s, y);
        for (int x = 0; x < s->w; ++x)
            row[x] = comp_premultiply_pix(row[x]);
    }
    SDL_UnlockSurface(s);
}

void fill_surface(SDL_Surface *s, uint32_t color)
{
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y) {
        auto *row = comp_surface_row(s, y);
        for (int x = 0; x < s->w; ++x)
            row[x] = color;
    }
    SDL_UnlockSurface(s);
}

// Step a of the regeneration: custom elements whose drawing is due.
void redraw_custom_elements(widget_t *widget)
{
    for (linked_node_t *n = widget->elements->head; n; n = n->next) {
        auto *e = static_cast<element_t *>(n->data);
        // Only enabled custom elements that have a surface and a pending redraw are drawn. draw
        // gets the raw pixels after they are cleared to the element's bg colour, and the result is
        // premultiplied afterwards, so draw writes unpremultiplied colours.
        if (!e->enabled || !e->surface || !e->ops || !e->ops->draw || !e->redraw_required)
            continue;
        fill_surface(e->surface, e->bg_color);
        SDL_LockSurface(e->surface);
        e->ops->draw(e, static_cast<uint32_t *>(e->surface->pixels));
        SDL_UnlockSurface(e->surface);
        premultiply_surface(e->surface);
        e->premultiplied = 1;
        e->redraw_required = 0;
    }
}

// Custom elements are redrawn even without a backing surface, because a lone element is composed
// straight from its own surface.
void regenerate(widget_t *widget)
{
    redraw_custom_elements(widget);
    if (!widget->surface)
        return;
    // The backing surface is rebuilt from scratch: filled with the widget colour, then each
    // enabled element composed on top in list order, limited to clip_w by clip_h.
    fill_surface(widget->surface, widget->bg_color);
    for (linked_node_t *n = widget->elements->head; n; n = n->next) {
        auto *e = static_cast<element_t *>(n->data);
        if (!e->enabled)
            continue;
        int stomp = e->opaque && e->alpha == 255;
        if (e->surface)
            comp_surface(e->surface, widget->surface, e->x, e->y, 0, 0, e->clip_w, e->clip_h, e->alpha, stomp,
                         COMP_TYPE_PMULT_SRC_PMULT_DST_PMULT_OUT);
        else
            comp_color(e->bg_color, widget->surface, e->x, e->y, e->clip_w, e->clip_h, e->alpha, stomp, 1);
    }
}

// Clears the rectangle, then composes into it, bottom to top, each enabled widget with non-zero
// alpha that overlaps it, limited to the overlap. parts counts the pieces drawn, for the timing
// log.
void compose_rect(const rect_t &r, int &parts)
{
    // Only the first rectangle ever composed finds every pixel still 0: a
    // later one may overlap what an earlier one drew.
    if (_local.compose_zero)
        _local.compose_zero = false;
    else
        comp_color(0x00000000, _local.compose, r.orig.x, r.orig.y, r.size.w, r.size.h, 255, 1, 0);
    bool first = true;
    for (linked_node_t *n = _local.widgets->head; n; n = n->next) {
        auto *w = static_cast<widget_t *>(n->data);
        if (!w->enabled || w->alpha == 0)
            continue;
        // Example: a widget at 100,50 of size 200x40 and a dirty rect (150, 0, 400, 60) give x 150
        // to 300 and y 50 to 60, read from source offset 50,0.
        int x0 = std::max(w->x, r.orig.x), y0 = std::max(w->y, r.orig.y);
        int x1 = std::min(w->x + w->w, r.orig.x + r.size.w), y1 = std::min(w->y + w->h, r.orig.y + r.size.h);
        if (x1 <= x0 || y1 <= y0)
            continue;
        SDL_Surface *src = nullptr;
        int premultiplied = 1;
        uint32_t color = w->bg_color;
        // Source choice matches create_backing_surface_if_required: the backing surface when there
        // is one, else a lone element's surface or colour, else the widget colour alone.
        if (w->surface) {
            src = w->surface;
        } else if (linked_list_size(w->elements) == 1) {
            auto *e = static_cast<element_t *>(w->elements->head->data);
            if (e->surface) {
                src = e->surface;
                premultiplied = e->premultiplied;
            } else {
                color = e->bg_color;
            }
        }
        // The first widget drawn in a rectangle, or an opaque one at full alpha, is composed with
        // stomp set.
        int stomp = first || (w->opaque && w->alpha == 255);
        if (src)
            comp_surface(src, _local.compose, x0, y0, x0 - w->x, y0 - w->y, x1 - x0, y1 - y0, w->alpha, stomp,
                         premultiplied ? COMP_TYPE_PMULT_SRC_NONPMULT_DST_NONPMULT_OUT
                                       : COMP_TYPE_NONPMULT_SRC_NONPMULT_DST_NONPMULT_OUT);
        else
            comp_color(color, _local.compose, x0, y0, x1 - x0, y1 - y0, w->alpha, stomp, 0);
        ++parts;
        first = false;
    }
}

// Linear search of the z-order list; null before init or for a widget that is not in it.
linked_node_t *widget_node(widget_t *widget)
{
    return _local.widgets ? linked_list_find_data(_local.widgets, widget) : nullptr;
}

linked_node_t *element_node(element_t *element)
{
    return element->widget ? linked_list_find_data(element->widget->elements, element) : nullptr;
}

} // namespace

// 32-bit with alpha in the top byte, the same masks as widgets_pixel_format; null for an empty
// size.
SDL_Surface *widgets_new_surface(int w, int h)
{
    if (w <= 0 || h <= 0)
        return nullptr;
    return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);
}

// Wraps pixels the caller owns, rows packed at 4 bytes per pixel. The caller must keep them alive
// while the surface exists and free them after it.
SDL_Surface *widgets_surface_from(void *pixels, int w, int h)
{
    return SDL_CreateRGBSurfaceFrom(pixels, w, h, 32, w * 4, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);
}

// Built once on first use; used as the target when converting rendered text.
SDL_PixelFormat *widgets_pixel_format(void)
{
    static SDL_PixelFormat format = [] {
        SDL_PixelFormat f{};
        f.BitsPerPixel = 32;
        f.BytesPerPixel = 4;
        f.Rmask = 0x00FF0000;
        f.Gmask = 0x0000FF00;
        f.Bmask = 0x000000FF;
        f.Amask = 0xFF000000;
        f.Rshift = 16;
        f.Gshift = 8;
        f.Bshift = 0;
        f.Ashift = 24;
        f.alpha = 255;
        return f;
    }();
    return &format;
}

void widgets_premultiply_surface(SDL_Surface *surface) { premultiply_surface(surface); }

// Returns 0 at once when already set up. Each failure after sdl_init calls widgets_uninit, which
// undoes whatever was done, and returns -1.
int widgets_init(void)
{
    if (_local.compose)
        return 0;
    sdl_init();
    // The toolkit's start left the console in text mode.
    kt9_fb_console_graphics();
    _local.sdl_started = true;
    rect_size_t size{};
    // The compose surface takes the OSD's size; a zero size leaves it unmade, and init fails.
    osdfb_get_size(&size);
    // Memory fresh from the system is zero already, the transparent black
    // the first redraw would clear it to: the 4 MB are neither cleared at
    // creation (as the toolkit's own surfaces are) nor again at the first
    // redraw, two passes of a million stores each on the unit.
    if (size.w > 0 && size.h > 0)
        _local.compose_pixels = calloc(static_cast<size_t>(size.w) * static_cast<size_t>(size.h), 4);
    _local.compose = _local.compose_pixels ? widgets_surface_from(_local.compose_pixels, size.w, size.h) : nullptr;
    _local.compose_zero = true;
    if (!_local.compose) {
        LOGMSG(LOG_err, "Failed to create compose surface\n");
        widgets_uninit();
        return -1;
    }
    if (TTF_Init() != 0) {
        LOGMSG(LOG_err, "failed to initialise TTF subsystem: %s\n", SDL_GetError());
        widgets_uninit();
        return -1;
    }
    _local.ttf_started = true;
    // The lists come last. widget_create refuses while _local.widgets is null, so no widget can
    // exist unless init has succeeded.
    _local.widgets = linked_list_create();
    _local.drects = linked_list_create();
    if (!_local.widgets || !_local.drects) {
        widgets_uninit();
        return -1;
    }
    // The OSD planes start opaque; the first redraw sets every pixel, so
    // that the picture shows wherever no widget is.
    dirty_rect_add(0, 0, _local.compose->w, _local.compose->h);
    return 0;
}

// Each part is undone only if present, so this works after a partial init and when called again.
void widgets_uninit(void)
{
    if (_local.widgets) {
        // Widgets still up at the end go as widget_delete would take them,
        // their kind's private data included.
        while (auto *w = static_cast<widget_t *>(linked_list_pop(_local.widgets))) {
            if (w->handlers && w->handlers->free)
                w->handlers->free(w);
            widget_free(w);
        }
        linked_list_destroy(_local.widgets);
        _local.widgets = nullptr;
    }
    if (_local.drects) {
        // Rectangles that widget_free would have left are cleared here along with the rest.
        free_dirty_rects();
        linked_list_destroy(_local.drects);
        _local.drects = nullptr;
    }
    // The surface goes before the pixels it wraps.
    free_surface(_local.compose);
    free(_local.compose_pixels);
    _local.compose_pixels = nullptr;
    _local.compose_zero = false;
    // Fonts are never closed, so the TrueType library stays for the process.
    _local.ttf_started = false;
    if (_local.sdl_started)
        sdl_uninit();
    _local.sdl_started = false;
    // Flips are reset, so a later init starts unflipped.
    _local.vflip = _local.hflip = 0;
}

// Both are zero before init.
void widgets_get_screen_size(int *w, int *h)
{
    if (w)
        *w = _local.compose ? _local.compose->w : 0;
    if (h)
        *h = _local.compose ? _local.compose->h : 0;
}

void widgets_set_flip(int hflip, int vflip)
{
    // Unchanged flags do nothing. A change marks the whole screen dirty so that the next redraw
    // sends every pixel under the new flips.
    if (hflip == _local.hflip && vflip == _local.vflip)
        return;
    _local.hflip = hflip;
    _local.vflip = vflip;
    if (_local.compose)
        dirty_rect_add(0, 0, _local.compose->w, _local.compose->h);
}

void widgets_log_times_enable(int enable) { _local.log_times = enable; }

// Read-only views; each widgets_redraw that finds dirty rects empties the dirty list.
const linked_list_t *widgets_dirty_rects(void) { return _local.drects; }

const linked_list_t *widgets_zorder(void) { return _local.widgets; }

SDL_Surface *widgets_compose_surface(void) { return _local.compose; }

// Does work only when something is dirty; otherwise it just waits for the next frame. Widgets are
// regenerated first so that composing reads fresh backing surfaces, then the dirty rects are
// composed and rendered, and the list is freed only after rendering.
void widgets_redraw(void)
{
    if (_local.compose && _local.drects && _local.drects->head) {
        SDL_LockSurface(_local.compose);
        uint32_t t0 = _local.log_times ? plat_monotonic_ms() : 0;
        uint32_t t = t0;
        int regenerated = 0;
        // Every enabled, flagged widget is regenerated, even one outside all dirty rects. A
        // disabled widget keeps its flag until it is enabled.
        for (linked_node_t *n = _local.widgets->head; n; n = n->next) {
            auto *w = static_cast<widget_t *>(n->data);
            if (!w->enabled || !w->regen_required)
                continue;
            make_backing_surface(w);
            regenerate(w);
            w->regen_required = 0;
            ++regenerated;
        }
        uint32_t gen_ms = 0, comp_ms = 0, osd_ms = 0;
        if (_local.log_times) {
            gen_ms = plat_monotonic_ms() - t;
            LOGMSG(LOG_dbg, "gen-widgets: %dms (%d widgets)\n", static_cast<int>(gen_ms), regenerated);
            t = plat_monotonic_ms();
        }
        int parts = 0;
        for (linked_node_t *n = _local.drects->head; n; n = n->next)
            compose_rect(*static_cast<rect_t *>(n->data), parts);
        if (_local.log_times) {
            comp_ms = plat_monotonic_ms() - t;
            LOGMSG(LOG_dbg, "gen-comp:    %dms (%d widget parts)\n", static_cast<int>(comp_ms), parts);
            t = plat_monotonic_ms();
        }
        // The compose surface stays locked while osdfb_render reads its pixels.
        osdfb_render(static_cast<uint32_t *>(_local.compose->pixels), _local.drects, _local.vflip, _local.hflip);
        if (_local.log_times) {
            osd_ms = plat_monotonic_ms() - t;
            LOGMSG(LOG_dbg, "gen-osd:     %dms\n", static_cast<int>(osd_ms));
        }
        SDL_UnlockSurface(_local.compose);
        if (_local.log_times)
            LOGMSG(LOG_dbg, "gen-total:   %dms\n", static_cast<int>(gen_ms + comp_ms + osd_ms));
        free_dirty_rects();
    }
    // Without a display to pace it the caller's loop must not spin.
    if (osdfb_wait_vsync() != 0)
        plat_sleep_ms(kFramePeriodMs);
}

// New widgets go on top of the z-order and start disabled because the record is zeroed, so nothing
// is dirtied until widget_enable. focused starts at -1, so the first widget_focus call with either
// value reaches the handler.
widget_t *widget_create(int x, int y, int w, int h)
{
    auto *widget = new (std::nothrow) widget_t{};
    if (widget)
        widget->elements = linked_list_create();
    // Also fails before widgets_init, when there is no list, freeing whatever was made.
    if (!widget || !widget->elements || !_local.widgets) {
        if (widget)
            linked_list_destroy(widget->elements);
        delete widget;
        LOGMSG(LOG_err, "failed to allocate widget\n");
        return nullptr;
    }
    linked_list_append(_local.widgets, widget);
    widget->x = x;
    widget->y = y;
    widget->w = w;
    widget->h = h;
    widget->alpha = 255;
    widget->focused = -1;
    return widget;
}

// The kind's free handler runs while the widget is still intact, and mark_dirty reads its area
// before widget_free releases the record.
void widget_delete(widget_t *widget)
{
    if (!widget) {
        LOGMSG(LOG_dbg, "widgets: attempted to delete null widget\n");
        return;
    }
    linked_node_t *node = widget_node(widget);
    if (!node) {
        LOGMSG(LOG_warn, "widgets: attempted to delete unregistered widget\n");
        return;
    }
    linked_list_remove_node(_local.widgets, node);
    if (widget->handlers && widget->handlers->free)
        widget->handlers->free(widget);
    mark_dirty(widget);
    widget_free(widget);
}

// The area is added before the flag changes, and dirty_rect_add is called directly, because
// mark_dirty skips disabled widgets; this way both showing and hiding are recorded.
void widget_enable(widget_t *widget, int enable)
{
    if (widget_null_check(widget))
        return;
    enable = enable ? 1 : 0;
    if (enable == widget->enabled)
        return;
    dirty_rect_add(widget->x, widget->y, widget->w, widget->h);
    widget->enabled = enable;
}

int widget_get_enable(widget_t *widget)
{
    if (widget_null_check(widget))
        return 0;
    return widget->enabled;
}

// Both the old and the new area become dirty: the old one uncovers what lay beneath, and the new
// one is drawn.
void widget_move(widget_t *widget, int x, int y)
{
    if (widget_null_check(widget) || (widget->x == x && widget->y == y))
        return;
    mark_dirty(widget);
    widget->x = x;
    widget->y = y;
    mark_dirty(widget);
}

// Resizing drops the backing surface and the decision about it, marks the old and new areas dirty,
// then decides again for the new size.
void widget_set_size(widget_t *widget, int w, int h)
{
    if (widget_null_check(widget) || (widget->w == w && widget->h == h))
        return;
    free_surface(widget->surface);
    widget->surface_needed = 0;
    mark_dirty(widget);
    widget->w = w;
    widget->h = h;
    mark_dirty(widget);
    create_backing_surface_if_required(widget);
}

void widget_get_location(widget_t *widget, int *x, int *y, int *w, int *h)
{
    bool null = widget_null_check(widget);
    if (x)
        *x = null ? 0 : widget->x;
    if (y)
        *y = null ? 0 : widget->y;
    if (w)
        *w = null ? 0 : widget->w;
    if (h)
        *h = null ? 0 : widget->h;
}

// Changes z-order only; no area is marked dirty.
void widget_place_on_top(widget_t *widget)
{
    if (!widget) {
        LOGMSG(LOG_dbg, "widgets: attempted to place null widget\n");
        return;
    }
    if (linked_node_t *node = widget_node(widget))
        linked_list_move_to_end(_local.widgets, node);
}

void widget_place_on_bottom(widget_t *widget)
{
    if (!widget) {
        LOGMSG(LOG_dbg, "widgets: attempted to place null widget\n");
        return;
    }
    if (linked_node_t *node = widget_node(widget))
        linked_list_move_to_beginning(_local.widgets, node);
}

// Puts mover directly above point in the z-order; both must be registered. point's node is looked
// up again after mover is removed.
void widget_place_on(widget_t *point, widget_t *mover)
{
    if (!point || !mover) {
        LOGMSG(LOG_dbg, "widgets: attempted to place null widget\n");
        return;
    }
    if (point == mover)
        return;
    linked_node_t *mover_node = widget_node(mover);
    if (!mover_node || !widget_node(point))
        return;
    linked_list_remove_node(_local.widgets, mover_node);
    linked_list_insert_after(_local.widgets, widget_node(point), mover);
}

// Focus is normalised to 0 or 1, and the handler is told only on a change.
void widget_focus(widget_t *widget, int focus)
{
    if (widget_null_check(widget))
        return;
    focus = focus ? 1 : 0;
    if (focus == widget->focused)
        return;
    widget->focused = focus;
    if (widget->handlers && widget->handlers->set_focus)
        widget->handlers->set_focus(widget, focus);
}

void widget_focusable(widget_t *widget, int focusable)
{
    if (widget_null_check(widget))
        return;
    if (widget->handlers && widget->handlers->set_focusable)
        widget->handlers->set_focusable(widget, focusable);
}

void widget_set_handlers(widget_t *widget, widget_handlers_t *handlers)
{
    if (!widget_null_check(widget))
        widget->handlers = handlers;
}

void widget_set_private(widget_t *widget, void *data)
{
    if (!widget_null_check(widget))
        widget->widget_data = data;
}

void *widget_get_private(widget_t *widget) { return widget_null_check(widget) ? nullptr : widget->widget_data; }

// Once a colour is set, even a widget with a single full-size element needs its own surface,
// because composing straight from that element would leave out the widget colour. Setting 0 on a
// new widget returns early and leaves bg_color_set 0.
void widget_set_bg_color(widget_t *widget, uint32_t color)
{
    if (widget_null_check(widget) || widget->bg_color == color)
        return;
    widget->bg_color = color;
    widget->bg_color_set = 1;
    create_backing_surface_if_required(widget);
    widget->regen_required = 1;
    mark_dirty(widget);
}

// Opacity only changes how the widget is composed, so its area is dirtied without regenerating it.
void widget_set_opaque(widget_t *widget, int opaque)
{
    if (widget_null_check(widget) || widget->opaque == opaque)
        return;
    widget->opaque = opaque;
    mark_dirty(widget);
}

void widget_set_alpha(widget_t *widget, uint8_t alpha)
{
    if (widget_null_check(widget) || widget->alpha == alpha)
        return;
    widget->alpha = alpha;
    mark_dirty(widget);
}

int widget_nelements(widget_t *widget) { return widget_null_check(widget) ? 0 : linked_list_size(widget->elements); }

// Index counts from the bottom of the element list, starting at 0; an index out of range gives
// null.
element_t *widget_element(widget_t *widget, int index)
{
    if (widget_null_check(widget) || index < 0)
        return nullptr;
    linked_node_t *n = linked_list_node_at_index(widget->elements, static_cast<unsigned>(index));
    return n ? static_cast<element_t *>(n->data) : nullptr;
}

// Flips pixels in place, once: on the backing surface when there is one, else on the first
// element's surface. Regeneration rebuilds a backing surface from its elements, which replaces any
// flip made on it.
void widget_flip(widget_t *widget, int hflip, int vflip)
{
    if (widget_null_check(widget) || (!hflip && !vflip))
        return;
    make_backing_surface(widget);
    SDL_Surface *s = widget->surface;
    if (!s && widget->elements->head)
        s = static_cast<element_t *>(widget->elements->head->data)->surface;
    if (!s || s->w <= 0 || s->h <= 0)
        return;
    // The surface's own size: a text or image element need not match the
    // widget's.
    const int w = s->w, h = s->h;
    SDL_LockSurface(s);
    // The whole surface is copied first, row by row using pitch, because each output pixel reads a
    // mirrored position that may already have been overwritten.
    std::vector<uint32_t> copy(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        std::memcpy(&copy[static_cast<size_t>(y) * w], static_cast<uint8_t *>(s->pixels) + y * s->pitch,
                    static_cast<size_t>(w) * 4);
    for (int y = 0; y < h; ++y) {
        auto *dst = comp_surface_row(s, y);
        // Example: with h 10 and vflip, output row 0 reads copied row 9.
        const uint32_t *src = &copy[static_cast<size_t>(vflip ? h - 1 - y : y) * w];
        for (int x = 0; x < w; ++x)
            dst[x] = src[hflip ? w - 1 - x : x];
    }
    SDL_UnlockSurface(s);
}

// Uses the same surface choice as widget_flip. Returns -1 when there is no surface, and -5 when
// the path gives no host path or SDL fails to write.
int widget_save_bmp(widget_t *widget, const char *path)
{
    if (widget_null_check(widget))
        return -1;
    make_backing_surface(widget);
    SDL_Surface *s = widget->surface;
    if (!s && widget->elements->head)
        s = static_cast<element_t *>(widget->elements->head->data)->surface;
    if (!s)
        return -1;
    std::string host = plat_host_path(path);
    if (host.empty() || SDL_SaveBMP(s, host.c_str()) != 0) {
        LOGMSG(LOG_err, "failed to save to '%s': %s\n", path, SDL_GetError());
        return -5;
    }
    return 0;
}

element_t *widget_add_rectangle(widget_t *widget, int x, int y, int w, int h, uint32_t color)
{
    if (widget_null_check(widget))
        return nullptr;
    element_t *e = element_new(widget, x, y, w, h);
    if (!e)
        return nullptr;
    e->bg_color = color;
    return element_attach(widget, e);
}

bool image_null_check(const image_t *image)
{
    if (image)
        return false;
    LOGMSG(LOG_warn, "attempted to access null image\n");
    return true;
}

// The element borrows the image's surface (surface_allocated stays 0), so the image must outlive
// it. The element takes the image's size.
element_t *widget_add_image(widget_t *widget, int x, int y, image_t *image)
{
    if (widget_null_check(widget) || image_null_check(image) || !image->surface)
        return nullptr;
    element_t *e = element_new(widget, x, y, image->surface->w, image->surface->h);
    if (!e)
        return nullptr;
    e->surface = image->surface;
    e->premultiplied = image->premultiplied;
    return element_attach(widget, e);
}

// The string rendered in the colour's red, green and blue, premultiplied;
// NULL when rendering fails.
std::string widgets_drawable_text(const char *string)
{
    // SDL_ttf reads the bytes after a lead byte without looking for the end
    // of the string, and keeps characters in 16 bits.
    return string ? utf8_sanitized(string, 0xFFFF) : std::string();
}

// Renders with SDL_ttf's blended mode. Output that is not 4-byte ARGB with packed rows is
// converted to widgets_pixel_format, then premultiplied. The caller owns the returned surface.
SDL_Surface *widgets_render_text(font_t *font, uint32_t color, const char *string)
{
    // Red comes from bits 16 to 23, green from 8 to 15 and blue from 0 to 7; the top byte is not
    // used.
    SDL_Color c = {static_cast<Uint8>(color >> 16), static_cast<Uint8>(color >> 8), static_cast<Uint8>(color), 0};
    SDL_Surface *rendered = TTF_RenderUTF8_Blended(font->font, widgets_drawable_text(string).c_str(), c);
    if (!rendered)
        return nullptr;
    SDL_PixelFormat *f = rendered->format;
    if (f->BytesPerPixel != 4 || f->Rmask != 0x00FF0000 || f->Amask != 0xFF000000 ||
        rendered->pitch != rendered->w * 4) {
        SDL_Surface *converted = SDL_ConvertSurface(rendered, widgets_pixel_format(), SDL_SWSURFACE);
        SDL_FreeSurface(rendered);
        rendered = converted;
        if (!rendered)
            return nullptr;
    }
    premultiply_surface(rendered);
    return rendered;
}

// Empty strings are refused, which is why text widgets keep null entries for empty lines. The
// element owns the rendered surface.
element_t *widget_add_text(widget_t *widget, int x, int y, font_t *font, uint32_t color, const char *string)
{
    if (widget_null_check(widget))
        return nullptr;
    if (!string || !*string) {
        LOGMSG(LOG_err, "attempted to add empty text element\n");
        return nullptr;
    }
    if (!font) {
        LOGMSG(LOG_warn, "attempted to access null font\n");
        return nullptr;
    }
    SDL_Surface *s = widgets_render_text(font, color, string);
    if (!s) {
        LOGMSG(LOG_err, "failed to render text: %s\n", SDL_GetError());
        return nullptr;
    }
    element_t *e = element_new(widget, x, y, s->w, s->h);
    if (!e) {
        SDL_FreeSurface(s);
        return nullptr;
    }
    e->surface = s;
    e->surface_allocated = 1;
    e->premultiplied = 1;
    return element_attach(widget, e);
}

// Replaces the rendered text in place. Size and clipping take the new surface's size, dropping any
// earlier clipping. On failure the element is left unchanged.
void element_set_text(element_t *element, font_t *font, uint32_t color, const char *string)
{
    if (element_null_check(element))
        return;
    if (!string || !*string) {
        LOGMSG(LOG_err, "attempted to add empty text element\n");
        return;
    }
    if (!font) {
        LOGMSG(LOG_warn, "attempted to access null font\n");
        return;
    }
    SDL_Surface *s = widgets_render_text(font, color, string);
    if (!s) {
        LOGMSG(LOG_err, "failed to render text: %s\n", SDL_GetError());
        return;
    }
    if (element->surface_allocated)
        free_surface(element->surface);
    element->surface = s;
    element->surface_allocated = 1;
    element->premultiplied = 1;
    element->w = element->clip_w = s->w;
    element->h = element->clip_h = s->h;
    element_changed(element);
}

// Giving a draw op to an element without a surface makes one at the element's size, owned by the
// element and filled with its bg colour. Setting ops always requests a redraw.
void element_set_ops(element_t *element, element_ops *ops)
{
    if (element_null_check(element))
        return;
    element->ops = ops;
    if (ops && ops->draw && !element->surface) {
        element->surface = widgets_new_surface(element->w, element->h);
        if (element->surface) {
            element->surface_allocated = 1;
            fill_surface(element->surface, element->bg_color);
        }
    }
    element->redraw_required = 1;
    element_changed(element);
}

// Only elements with a draw op. The drawing happens in the next widgets_redraw, once the widget is
// enabled.
void element_set_needs_redraw(element_t *element)
{
    if (element_null_check(element) || !element->ops || !element->ops->draw)
        return;
    element->redraw_required = 1;
    element_changed(element);
}

void element_enable(element_t *element, int enable)
{
    if (element_null_check(element))
        return;
    enable = enable ? 1 : 0;
    if (element->enabled == enable)
        return;
    element->enabled = enable;
    element_changed(element);
}

int element_get_enable(element_t *element) { return element_null_check(element) ? 0 : element->enabled; }

void element_move(element_t *element, int x, int y)
{
    if (element_null_check(element) || (element->x == x && element->y == y))
        return;
    element->x = x;
    element->y = y;
    element_changed(element);
}

// Clipping is capped at the element's full size. Example: a 100x20 element set to 150,10 gets
// 100x10.
void element_set_clipping(element_t *element, int w, int h)
{
    if (element_null_check(element))
        return;
    w = std::min(w, element->w);
    h = std::min(h, element->h);
    if (element->clip_w == w && element->clip_h == h)
        return;
    element->clip_w = w;
    element->clip_h = h;
    element_changed(element);
}

void element_set_alpha(element_t *element, uint8_t alpha)
{
    if (element_null_check(element) || element->alpha == alpha)
        return;
    element->alpha = alpha;
    element_changed(element);
}

void element_set_opaque(element_t *element, int opaque)
{
    if (element_null_check(element) || element->opaque == opaque)
        return;
    element->opaque = opaque;
    element_changed(element);
}

// Scales all four channels of each stored pixel by alpha/255, permanently, so a premultiplied
// surface stays premultiplied. A borrowed image surface is changed too. Example: 0xFF804020 at
// alpha 128 becomes 0x80402010.
void element_set_alpha_destructive(element_t *element, uint8_t alpha)
{
    if (element_null_check(element) || !element->surface)
        return;
    SDL_Surface *s = element->surface;
    SDL_LockSurface(s);
    const int w = std::min(element->w, s->w), h = std::min(element->h, s->h);
    for (int y = 0; y < h; ++y) {
        auto *row = comp_surface_row(s, y);
        for (int x = 0; x < w; ++x) {
            uint32_t p = row[x], out = 0;
            for (int shift = 0; shift < 32; shift += 8)
                out |= (((p >> shift) & 0xff) * alpha / 255) << shift;
            row[x] = out;
        }
    }
    SDL_UnlockSurface(s);
    element_changed(element);
}

// Moves within the owning widget's element list; a redraw is requested only when the move call
// returns non-zero.
void element_place_on_top(element_t *element)
{
    if (element_null_check(element))
        return;
    if (linked_node_t *n = element_node(element); n && linked_list_move_to_end(element->widget->elements, n))
        element_changed(element);
}

void element_place_on_bottom(element_t *element)
{
    if (element_null_check(element))
        return;
    if (linked_node_t *n = element_node(element); n && linked_list_move_to_beginning(element->widget->elements, n))
        element_changed(element);
}

// Frees the element and any surface it made, so the pointer is invalid afterwards. The widget is
// flagged for regeneration and its area dirtied.
void widget_remove_element(widget_t *widget, element_t *element)
{
    if (widget_null_check(widget))
        return;
    if (!element) {
        LOGMSG(LOG_dbg, "widgets: attempted to remove null element\n");
        return;
    }
    linked_node_t *n = linked_list_find_data(widget->elements, element);
    if (!n) {
        LOGMSG(LOG_warn, "widgets: element to remove not found\n");
        return;
    }
    linked_list_remove_node(widget->elements, n);
    element_free(element);
    widget->regen_required = 1;
    mark_dirty(widget);
}

// Reports the element's full size, not its clipping.
void element_get_location(element_t *element, int *x, int *y, int *w, int *h)
{
    bool null = element_null_check(element);
    if (x)
        *x = null ? 0 : element->x;
    if (y)
        *y = null ? 0 : element->y;
    if (w)
        *w = null ? 0 : element->w;
    if (h)
        *h = null ? 0 : element->h;
}

widget_t *element_widget(element_t *element) { return element_null_check(element) ? nullptr : element->widget; }
