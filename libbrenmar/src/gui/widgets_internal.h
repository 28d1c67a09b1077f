// What the widget core shares with the image and font modules of the
// library: surfaces in the compose format and the checks and rendering
// every element source goes through.
#pragma once

#include <string>

#include "brenmar/gui/widgets.h"

// A w x h surface in the compose format (rows of exactly w words); NULL
// for an empty size or when out of memory.
SDL_Surface *widgets_new_surface(int w, int h);
// The same format around caller-owned pixel memory.
SDL_Surface *widgets_surface_from(void *pixels, int w, int h);
SDL_PixelFormat *widgets_pixel_format(void);
void widgets_premultiply_surface(SDL_Surface *surface);
// Logs "attempted to access null image" for NULL; true when NULL.
bool image_null_check(const image_t *image);
// The string rendered in the colour (its alpha ignored), premultiplied.
SDL_Surface *widgets_render_text(font_t *font, uint32_t color, const char *string);
// UTF-8 text as the font renderer can take it: well-formed, with what it
// cannot draw (malformed bytes, characters beyond its 16-bit range) as
// U+FFFD; "" for NULL.
std::string widgets_drawable_text(const char *string);
