/*
 * A stretchable group header: a top image stretched to fill the widget above a fixed bottom image,
 * with an optional label image over both. Creation sizes the widget to the two images stacked.
 * set_height clamps the height and resizes, then layout rebuilds the stretched copy of the top
 * image and re-adds both images, raising the label so it stays above them. The stretched copy is
 * owned by the widget and freed on rebuild or in the destructor.
 */
#include "app/menu/widget_group_label.h"

#include <new>

#include "app/ui/widgets/widget_parts.h"
#include "brenmar/display/composite.h"
#include "brenmar/gui/widget_frame.h"

namespace
{

struct group_label_widget {
    image_t *top_source = nullptr, *bottom_source = nullptr;
    image_t *top_stretched = nullptr; // owned
    element_t *top = nullptr, *bottom = nullptr, *label = nullptr;
    ~group_label_widget()
    {
        if (top_stretched)
            image_delete(top_stretched);
    }
};

widget_handlers_t handlers = {nullptr, nullptr, widget_kind_free<group_label_widget>};

group_label_widget *of(widget_t *widget) { return widget_kind_of<group_label_widget>(widget, &handlers); }

// The source scaled to w x h by nearest pixels, with its premultiplied
// flag; NULL when it cannot be made.
image_t *stretched(image_t *source, int w, int h)
{
    SDL_Surface *from = source->surface;
    // Any empty target or source size gives NULL.
    if (w <= 0 || h <= 0 || !from || from->w <= 0 || from->h <= 0)
        return nullptr;
    SDL_PixelFormat *f = from->format;
    // The new surface takes the source's channel masks, so pixels copy across word for word.
    SDL_Surface *to = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, f->Rmask, f->Gmask, f->Bmask, f->Amask);
    if (!to)
        return nullptr;
    auto *image = new (std::nothrow) image_t{to, nullptr, source->premultiplied};
    if (!image) {
        SDL_FreeSurface(to);
        return nullptr;
    }
    for (int y = 0; y < h; ++y) {
        // Nearest source row is y * from->h / h, done in long long so the product cannot overflow
        // int. For from->h = 10 and h = 40, y = 25 reads row 6.
        const uint32_t *src = comp_surface_row(from, static_cast<int>(static_cast<long long>(y) * from->h / h));
        uint32_t *dst = comp_surface_row(to, y);
        for (int x = 0; x < w; ++x)
            dst[x] = src[static_cast<long long>(x) * from->w / w];
    }
    return image;
}

void layout(widget_t *widget, group_label_widget *g)
{
    int w = 0, h = 0, bh = 0;
    widget_get_location(widget, nullptr, nullptr, &w, &h);
    image_info(g->bottom_source, nullptr, &bh);
    widget_frame_remove(widget, &g->top);
    widget_frame_remove(widget, &g->bottom);
    // The old top element is removed before the image it showed is deleted.
    if (g->top_stretched)
        image_delete(g->top_stretched);
    // The top part fills the height left above the bottom image.
    g->top_stretched = stretched(g->top_source, w, h - bh);
    g->top = widget_parts_image(widget, 0, 0, g->top_stretched);
    g->bottom = widget_parts_image(widget, 0, h - bh, g->bottom_source);
    // Re-added images would otherwise cover the label.
    widget_frame_raise(g->label);
}

} // namespace

widget_t *group_label_widget_create(image_t *top_image, image_t *bottom_image)
{
    // Both images need surfaces, since their sizes fix the widget's first size.
    if (!top_image || !top_image->surface || !bottom_image || !bottom_image->surface)
        return nullptr;
    int tw = 0, th = 0, bh = 0;
    image_info(top_image, &tw, &th);
    image_info(bottom_image, nullptr, &bh);
    group_label_widget *g = nullptr;
    widget_t *widget = widget_frame_create(tw, th + bh, &handlers, &g);
    if (!widget)
        return nullptr;
    g->top_source = top_image;
    g->bottom_source = bottom_image;
    layout(widget, g);
    return widget;
}

void group_label_widget_set_label_image(widget_t *widget, image_t *image)
{
    group_label_widget *g = of(widget);
    // Setting the same surface again keeps the existing element.
    if (!g || (g->label && image && g->label->surface == image->surface))
        return;
    widget_frame_remove(widget, &g->label);
    g->label = widget_parts_image(widget, 0, 0, image);
}

void group_label_widget_set_height(widget_t *widget, int height)
{
    group_label_widget *g = of(widget);
    if (!g)
        return;
    int w = 0, h = 0, bh = 0;
    widget_get_location(widget, nullptr, nullptr, &w, &h);
    image_info(g->bottom_source, nullptr, &bh);
    // The height is clamped so the stretched top part is at least 10 pixels tall.
    if (height < bh + 10)
        height = bh + 10;
    // An unchanged height skips the rebuild.
    if (height == h)
        return;
    widget_set_size(widget, w, height);
    layout(widget, g);
}
