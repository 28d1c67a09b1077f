// The retained-mode drawing core of the on-screen display. Everything on
// the OSD is a widget: a screen rectangle in one z-ordered list (first =
// bottom) holding elements (images, filled rectangles, rendered texts and
// custom-drawn areas, first = bottom). Changes only record dirty screen
// rectangles; widgets_redraw, once per main-loop pass, regenerates what
// changed, composes the dirty rectangles into one straight-ARGB compose
// surface, hands them to the OSD renderer and waits for vertical sync.
//
// Also the resource side: images (image_t) and fonts (font_t), text
// measuring and texts cut with "..." to fit a width.
//
// Pixels are 32-bit words 0xAARRGGBB. Main thread only; no locks. A widget
// belongs to the module that created it; an image element only refers to
// its image_t, which must outlive it.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>
#include <cstdint>

#include "brenmar/base/linked_list.h"
#include "brenmar/display/rect.h"

typedef struct widget widget_t;
typedef struct element element_t;

// The operations of a widget kind; a NULL slot is skipped. `free` releases
// the kind's private data and runs before the elements are freed.
typedef struct widget_handlers {
    void (*set_focus)(widget_t *widget, int focus);
    void (*set_focusable)(widget_t *widget, int focusable);
    void (*free)(widget_t *widget);
} widget_handlers_t;

// Custom drawing: `pixels` are the element's w x h words, pre-filled with
// its bg_color, straight ARGB; the core premultiplies them afterwards.
typedef struct element_ops {
    void (*draw)(element_t *element, uint32_t *pixels);
} element_ops;

struct widget {
    SDL_Surface *surface; // backing surface (premultiplied), only when required, made when first drawn
    int surface_needed;   // the content needs the backing surface
    linked_list_t *elements;
    int x, y, w, h;
    uint32_t bg_color;
    int bg_color_set;
    int opaque;
    int alpha;
    int focused; // -1 never set
    int enabled;
    int regen_required;
    void *widget_data;
    widget_handlers_t *handlers;
};

struct element {
    widget_t *widget;
    SDL_Surface *surface;
    int surface_allocated;
    int x, y, w, h;
    int clip_w, clip_h;
    uint32_t bg_color;
    int premultiplied;
    int opaque;
    int alpha;
    int enabled;
    int redraw_required;
    element_ops *ops;
};

// A loaded picture in the compose format; premultiplied unless loaded with
// a flat alpha. Owned by the caller, never by the elements showing it.
typedef struct image {
    SDL_Surface *surface;
    void *pixdata; // pixel memory the surface was built around, or NULL
    int premultiplied;
} image_t;

// An open TrueType font at one point size; never freed.
typedef struct font {
    TTF_Font *font;
} font_t;

typedef struct widget_insets {
    int left, right, top, bottom;
} widget_insets;
extern const widget_insets widget_insets_zero;

enum widget_h_align {
    WIDGET_H_ALIGN_LEFT = 0,
    WIDGET_H_ALIGN_CENTER = 1,
    WIDGET_H_ALIGN_RIGHT = 2,
};
typedef enum widget_h_align widget_h_align;

// Module. widgets_init starts SDL, the compose surface at the OSD size and
// the TrueType library: 0 or -1. widgets_uninit deletes the remaining
// widgets without calling their kinds' free handlers.
int widgets_init(void);
void widgets_uninit(void);
void widgets_get_screen_size(int *w, int *h);
void widgets_set_flip(int hflip, int vflip);
void widgets_log_times_enable(int enable);
// Regenerates and composes what changed, renders it into the OSD plane and
// waits for vertical sync (also when nothing changed).
void widgets_redraw(void);
// What the next redraw will hand to the OSD renderer (rect_t entries), and
// the compose surface it reads: for tests and diagnostics. NULL before
// widgets_init.
const linked_list_t *widgets_dirty_rects(void);
// The widgets in z-order (widget_t entries, bottom first).
const linked_list_t *widgets_zorder(void);
SDL_Surface *widgets_compose_surface(void);

// Widgets. A NULL widget is logged and ignored.
widget_t *widget_create(int x, int y, int w, int h); // hidden, on top
void widget_delete(widget_t *widget);
void widget_enable(widget_t *widget, int enable);
int widget_get_enable(widget_t *widget);
void widget_move(widget_t *widget, int x, int y);
void widget_set_size(widget_t *widget, int w, int h);
void widget_get_location(widget_t *widget, int *x, int *y, int *w, int *h);
// Z-order moves mark nothing dirty.
void widget_place_on_top(widget_t *widget);
void widget_place_on_bottom(widget_t *widget);
void widget_place_on(widget_t *point, widget_t *mover); // mover directly above point
void widget_focus(widget_t *widget, int focus);
void widget_focusable(widget_t *widget, int focusable);
void widget_set_handlers(widget_t *widget, widget_handlers_t *handlers);
void widget_set_private(widget_t *widget, void *data);
void *widget_get_private(widget_t *widget);
void widget_set_bg_color(widget_t *widget, uint32_t color);
void widget_set_opaque(widget_t *widget, int opaque);
void widget_set_alpha(widget_t *widget, uint8_t alpha);
int widget_nelements(widget_t *widget);
element_t *widget_element(widget_t *widget, int index); // 0 = bottom
// Mirrors the backing surface, else the first element's surface (for an
// image that is the shared image itself), at that surface's own size.
void widget_flip(widget_t *widget, int hflip, int vflip);
// 0; -1 without a surface; -5 when the file cannot be written.
int widget_save_bmp(widget_t *widget, const char *path);

// Elements. Each addition goes on top of the widget's elements.
element_t *widget_add_rectangle(widget_t *widget, int x, int y, int w, int h, uint32_t color);
element_t *widget_add_image(widget_t *widget, int x, int y, image_t *image);
// The text as it stands, never a format; NULL for an empty text.
element_t *widget_add_text(widget_t *widget, int x, int y, font_t *font, uint32_t color, const char *string);
void element_set_text(element_t *element, font_t *font, uint32_t color, const char *string);
void element_set_ops(element_t *element, element_ops *ops);
void element_set_needs_redraw(element_t *element);
void element_enable(element_t *element, int enable);
int element_get_enable(element_t *element);
void element_move(element_t *element, int x, int y);
void element_set_clipping(element_t *element, int w, int h);
void element_set_alpha(element_t *element, uint8_t alpha);
void element_set_opaque(element_t *element, int opaque);
// Scales all four channels of the element's pixels by alpha / 255 for
// good (an image element changes the shared image).
void element_set_alpha_destructive(element_t *element, uint8_t alpha);
void element_place_on_top(element_t *element);
void element_place_on_bottom(element_t *element);
void widget_remove_element(widget_t *widget, element_t *element);
void element_get_location(element_t *element, int *x, int *y, int *w, int *h);
widget_t *element_widget(element_t *element);

// Images. Names ending in "jpg" or "jpeg" (any case, at least 5
// characters) go through the JPEG decoder, falling back to SDL_image;
// others through SDL_image. NULL on failure. A picture may have at most
// IMAGE_MAX_PIXELS pixels (a 3840 x 2160 frame: 32 MiB as a surface) and
// no side over IMAGE_MAX_SIDE; a larger one is refused by the size its
// header declares, before anything is allocated for it.
#define IMAGE_MAX_PIXELS (3840 * 2160)
#define IMAGE_MAX_SIDE 4096
image_t *image_load(const char *filename);
// Every pixel gets `alpha`, colour bytes unchanged, not premultiplied.
image_t *image_load_width_flat_alpha(const char *filename, uint8_t alpha);
// Why the last load gave NULL, for telling the user (main thread, as the
// loads).
enum image_failure {
    IMAGE_FAILURE_NONE = 0,
    IMAGE_FAILURE_FILE,    // no such file, or it cannot be read
    IMAGE_FAILURE_FORMAT,  // not a PNG, JPEG or TGA picture
    IMAGE_FAILURE_SIZE,    // more pixels than a picture may have
    IMAGE_FAILURE_DAMAGED, // its data does not decode
    IMAGE_FAILURE_MEMORY,
    IMAGE_FAILURE_COLOURS, // a colour model no loader shows right
};
int image_last_failure(void);
void image_delete(image_t *image);
void image_info(image_t *image, int *width, int *height);

// Fonts and texts. Strings are UTF-8 (a malformed byte shows as U+FFFD);
// cut texts end between characters. Failed measuring sets the outputs to 0.
font_t *font_load(const char *filename, int size);
void font_get_dimensions(font_t *font, const char *string, int *w, int *h);
// The width as widget_add_text_limit would show the string in w_max.
void font_get_dimensions_limit(font_t *font, const char *string, int *w, int *h, int w_max);
// The text cut at its end (or start, _r) with "..." to fit w_max pixels;
// NULL when nothing fits.
element_t *widget_add_text_limit(widget_t *widget, int x, int y, int w_max, font_t *font, uint32_t color,
                                 const char *string);
element_t *widget_add_text_limit_r(widget_t *widget, int x, int y, int w_max, font_t *font, uint32_t color,
                                   const char *string);
