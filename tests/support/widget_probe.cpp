/*
 * Reads a widget's elements back by what their fields show: a filled rectangle has neither surface
 * nor ops, an image element points at its image's surface without owning it, a text owns its
 * surface and has no ops, and a custom element has ops with a draw hook. Every query walks the
 * elements in index order, so results keep that order. text_color and draw_custom look at pixels:
 * the first scans a text's surface, the second runs a custom draw into a fresh buffer.
 */
#include "widget_probe.h"

#include "brenmar/display/composite.h"

std::ostream &operator<<(std::ostream &os, const probe_rect &r)
{
    // Eight hex digits and the terminator fit in 16 bytes; %08x keeps leading zeros, so 0x00ff0000
    // prints as 00ff0000.
    char color[16];
    snprintf(color, sizeof(color), "%08x", r.color);
    return os << "(" << r.x << "," << r.y << " " << r.w << "x" << r.h << " " << color << ")";
}

namespace
{

std::vector<element_t *> elements(widget_t *widget)
{
    std::vector<element_t *> out;
    for (int i = 0; i < widget_nelements(widget); ++i)
        out.push_back(widget_element(widget, i));
    return out;
}

// A text owns the surface it was rendered into, while an image element only points at its image's
// surface; image_element tells the two apart by the same flag.
bool is_text(const element_t *e) { return e->surface && e->surface_allocated && !e->ops; }

} // namespace

std::vector<probe_rect> shown_rects(widget_t *widget)
{
    std::vector<probe_rect> out;
    // Only enabled elements with no surface and no ops count, so images, texts and custom-drawn
    // areas are all left out.
    for (element_t *e : elements(widget))
        if (!e->surface && !e->ops && e->enabled)
            out.push_back({e->x, e->y, e->w, e->h, e->bg_color});
    return out;
}

element_t *image_element(widget_t *widget, const image_t *image)
{
    // A null image matches nothing, so the result is nullptr rather than the first element without
    // a surface.
    for (element_t *e : elements(widget))
        if (image && e->surface == image->surface && !e->surface_allocated)
            return e;
    return nullptr;
}

bool image_shown(widget_t *widget, const image_t *image)
{
    element_t *e = image_element(widget, image);
    return e && e->enabled;
}

std::vector<element_t *> text_elements(widget_t *widget)
{
    std::vector<element_t *> out;
    for (element_t *e : elements(widget))
        if (is_text(e))
            out.push_back(e);
    return out;
}

std::vector<element_t *> shown_texts(widget_t *widget)
{
    std::vector<element_t *> out;
    for (element_t *e : text_elements(widget))
        if (e->enabled)
            out.push_back(e);
    return out;
}

uint32_t text_color(element_t *text)
{
    // The strict comparison keeps the first of equally opaque pixels, scanning rows top to bottom.
    uint32_t best = 0;
    for (int y = 0; y < text->surface->h; ++y) {
        const uint32_t *row = comp_surface_row(text->surface, y);
        for (int x = 0; x < text->surface->w; ++x)
            if ((row[x] >> 24) > (best >> 24))
                best = row[x];
    }
    const uint32_t a = best >> 24;
    // A fully transparent surface has no colour to report, so 0 comes back.
    if (a == 0)
        return 0;
    // Undoes premultiplication with rounding: for alpha 128 and a stored channel of 64, (64*255 +
    // 64)/128 = 128.
    auto un = [a](uint32_t c) { return (c * 255 + a / 2) / a; };
    return 0xff000000 | un((best >> 16) & 0xff) << 16 | un((best >> 8) & 0xff) << 8 | un(best & 0xff);
}

element_t *custom_element(widget_t *widget)
{
    for (element_t *e : elements(widget))
        if (e->ops && e->ops->draw)
            return e;
    return nullptr;
}

std::vector<uint32_t> draw_custom(element_t *element)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(element->w) * element->h, element->bg_color);
    element->ops->draw(element, pixels.data());
    return pixels;
}
