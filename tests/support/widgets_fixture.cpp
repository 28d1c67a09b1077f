/*
 * Brings the frame buffer planes and the widget core up around each test on a simulated unit and
 * offers readers of what the core holds: the z-order, the pending dirty rectangles, pixels of the
 * compose surface and a gallery dump of the panel. The constructor tears down earlier planes, sets
 * them up with the picture at half the OSD size, starts the widgets and redraws once; the
 * destructor stops the widgets before deleting the fixture's images and the planes. Fonts are
 * cached per size for the whole process, and images made through image() belong to the fixture.
 */
#include "widgets_fixture.h"

#include <filesystem>
#include <map>

#include "brenmar/display/composite.h"
#include "brenmar/display/kt9_fb.h"
#include "panel_png.h"

namespace
{
const char kMonoFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
}

widgets_fixture::widgets_fixture(int osd_w, int osd_h, sim_clock::mode clock_mode) : sim_test(clock_mode)
{
    // Any planes from an earlier setup are torn down before the new sizes are set.
    kt9_fb_uninit();
    // The picture plane is half the OSD each way, e.g. 32 x 24 for the default 64 x 48 OSD.
    EXPECT_EQ(kt9_fb_init({osd_w, osd_h}, {osd_w / 2, osd_h / 2}), 0);
    EXPECT_EQ(widgets_init(), 0);
    // The first redraw sets the whole OSD; tests start after it.
    widgets_redraw();
}

widgets_fixture::~widgets_fixture()
{
    // The widget core goes down before the images it may still show are freed.
    widgets_uninit();
    for (image_t *i : images_)
        image_delete(i);
    kt9_fb_uninit();
}

font_t *widgets_fixture::mono(int size)
{
    // Fonts live for the process, as in the programs: never destroyed, so
    // the leak checker sees them still reachable at exit.
    static auto *fonts = new std::map<int, font_t>;
    auto it = fonts->find(size);
    if (it == fonts->end()) {
        // TTF_OpenFont needs SDL_ttf initialised; the check makes the first request do it once.
        if (TTF_WasInit() == 0)
            TTF_Init();
        // A failed open is cached too, as a font_t holding null, so later calls for that size
        // return nullptr without trying again.
        it = fonts->emplace(size, font_t{TTF_OpenFont(kMonoFont, size)}).first;
    }
    return it->second.font ? &it->second : nullptr;
}

int widgets_fixture::mono_advance(int size)
{
    int w = 0;
    // In a monospaced font the width of one "M" is the advance of every character.
    font_get_dimensions(mono(size), "M", &w, nullptr);
    return w;
}

image_t *widgets_fixture::solid_image(int w, int h, uint32_t color)
{
    auto *img = new image_t{};
    // The masks give 32-bit pixels with alpha in the top byte and red, green, blue below, the same
    // 0xAARRGGBB layout as `color`.
    img->surface = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);
    auto *p = static_cast<uint32_t *>(img->surface->pixels);
    std::fill(p, p + size_t(w) * h, color);
    // The colour is stored as given, so callers pass a value that is already premultiplied.
    img->premultiplied = 1;
    return img;
}

image_t *widgets_fixture::image(int w, int h, uint32_t color)
{
    // Kept so the destructor deletes it.
    images_.push_back(solid_image(w, h, color));
    return images_.back();
}

std::vector<uint32_t> widgets_fixture::surface_pixels(SDL_Surface *s)
{
    std::vector<uint32_t> out;
    for (int y = 0; y < s->h; ++y) {
        // Rows are copied one at a time, w pixels each, so the result holds exactly w*h pixels in
        // row order.
        auto *row = comp_surface_row(s, y);
        out.insert(out.end(), row, row + s->w);
    }
    return out;
}

std::vector<widget_t *> widgets_fixture::zorder()
{
    std::vector<widget_t *> out;
    for (linked_node_t *n = widgets_zorder()->head; n; n = n->next)
        out.push_back(static_cast<widget_t *>(n->data));
    return out;
}

std::vector<rect_t> widgets_fixture::dirty() const
{
    std::vector<rect_t> out;
    // A null dirty list gives an empty vector.
    if (const linked_list_t *l = widgets_dirty_rects())
        for (linked_node_t *n = l->head; n; n = n->next)
            out.push_back(*static_cast<rect_t *>(n->data));
    return out;
}

uint32_t widgets_fixture::pixel(int x, int y) const
{
    SDL_Surface *s = widgets_compose_surface();
    // x and y must lie within the compose surface; nothing here checks them.
    return comp_surface_row(s, y)[x];
}

void widgets_fixture::install_file(const std::string &host_source, const std::string &unit_path)
{
    std::string target = host(unit_path);
    std::filesystem::create_directories(std::filesystem::path(target).parent_path());
    std::filesystem::copy_file(host_source, target, std::filesystem::copy_options::overwrite_existing);
}

std::vector<uint32_t> widgets_fixture::gallery_dump(const std::string &name, const std::string &dir)
{
    // Redraws first, so the dump shows the widgets' current state.
    redraw();
    std::vector<uint32_t> panel;
    int w = 0, h = 0, osd_w = 0, osd_h = 0;
    // The dumped picture is compared with the OSD size the widget core reports.
    widgets_get_screen_size(&osd_w, &osd_h);
    EXPECT_TRUE(gallery_picture(sim(), name, dir, &w, &h, &panel)) << name;
    EXPECT_EQ(w, osd_w);
    EXPECT_EQ(h, osd_h);
    return panel;
}
