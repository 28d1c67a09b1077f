#include <gmock/gmock.h>

#include <algorithm>
#include <vector>

#include "brenmar/base/log.h"
#include "brenmar/display/composite.h"
#include "brenmar/display/kt9_fb.h"
#include "brenmar/gui/widgets.h"
#include "sim/models/sim_display.h"
#include "widgets_fixture.h"

namespace
{

using ::testing::ElementsAre;

rect_t R(int x, int y, int w, int h) { return {{x, y}, {w, h}}; }

class widgets_test : public widgets_fixture
{
protected:
    // A shown widget of one colour, already drawn, so that only what the
    // test does next is dirty.
    widget_t *shown(int x, int y, int w, int h, uint32_t color)
    {
        widget_t *wd = widget_create(x, y, w, h);
        widget_set_bg_color(wd, color);
        widget_enable(wd, 1);
        return wd;
    }
};

TEST_F(widgets_test, DirtyRectanglesAreClippedAtTopLeftAndMergedByContainment)
{
    struct step {
        rect_t widget;
        std::vector<rect_t> list_after;
    };
    // Each widget is shown in turn; the list is what the next redraw hands
    // to the OSD renderer.
    const std::vector<step> steps = {
        {R(-10, -5, 30, 20), {R(0, 0, 20, 15)}},                                     // top-left overhang cut
        {R(-40, 5, 30, 10), {R(0, 0, 20, 15)}},                                      // wholly off screen: none
        {R(2, 2, 5, 5), {R(0, 0, 20, 15)}},                                          // inside: nothing added
        {R(30, 0, 10, 10), {R(0, 0, 20, 15), R(30, 0, 10, 10)}},                     // apart: appended
        {R(15, 10, 10, 10), {R(0, 0, 20, 15), R(30, 0, 10, 10), R(15, 10, 10, 10)}}, // overlap: side by side
        {R(0, 0, 60, 30), {R(0, 0, 60, 30)}},                                        // covers all: one left
        {R(50, 20, 30, 30), {R(0, 0, 60, 30), R(50, 20, 30, 30)}},                   // beyond right: not cut
    };
    for (const step &s : steps) {
        shown(s.widget.orig.x, s.widget.orig.y, s.widget.size.w, s.widget.size.h, 0xff00ff00);
        EXPECT_EQ(dirty(), s.list_after) << "after showing " << s.widget.orig.x << "," << s.widget.orig.y;
    }
}

TEST_F(widgets_test, NewRectangleReplacesTheFirstItCoversInPlace)
{
    shown(0, 0, 4, 4, 0xff000000);
    shown(20, 0, 4, 4, 0xff000000);
    shown(10, 0, 4, 4, 0xff000000);
    shown(20, 20, 4, 4, 0xff000000);
    // Covers the second and third: it takes the second's place.
    shown(8, 0, 20, 6, 0xff000000);
    EXPECT_THAT(dirty(), ElementsAre(R(0, 0, 4, 4), R(8, 0, 20, 6), R(20, 20, 4, 4)));
}

TEST_F(widgets_test, HideMoveAndChangesOfHiddenWidgetsMarkTheRightAreas)
{
    widget_t *below = shown(0, 0, 40, 40, 0xff0000ff);
    widget_t *top = shown(10, 10, 8, 8, 0xffff0000);
    redraw();
    EXPECT_EQ(pixel(12, 12), 0xffff0000u);

    widget_move(top, 20, 30);
    EXPECT_THAT(dirty(), ElementsAre(R(10, 10, 8, 8), R(20, 30, 8, 8)));
    redraw();
    EXPECT_EQ(pixel(12, 12), 0xff0000ffu) << "the old place shows the widget below";
    EXPECT_EQ(pixel(21, 31), 0xffff0000u);

    widget_enable(top, 0);
    EXPECT_THAT(dirty(), ElementsAre(R(20, 30, 8, 8)));
    redraw();
    EXPECT_EQ(pixel(21, 31), 0xff0000ffu);

    // A hidden widget's changes mark nothing; showing it shows them.
    element_t *e = widget_add_rectangle(top, 0, 0, 4, 4, 0xff00ff00);
    widget_set_bg_color(top, 0xffffff00);
    EXPECT_TRUE(dirty().empty());
    EXPECT_EQ(top->regen_required, 1);
    redraw();
    EXPECT_EQ(top->regen_required, 1) << "a hidden widget is not regenerated";
    widget_enable(top, 1);
    redraw();
    EXPECT_EQ(pixel(21, 31), 0xff00ff00u);
    EXPECT_EQ(pixel(26, 36), 0xffffff00u);
    (void)e;
    (void)below;

    // A z-order move alone does not repaint.
    widget_place_on_top(below);
    EXPECT_TRUE(dirty().empty());
    redraw();
    EXPECT_EQ(pixel(21, 31), 0xff00ff00u);
}

TEST_F(widgets_test, BackingSurfaceOnlyWhenTheContentDoesNotCoverTheWidgetAlone)
{
    image_t *img = solid_image(10, 6, 0xff112233);
    struct row {
        const char *what;
        std::function<void(widget_t *)> fill;
        bool surface;
    };
    const std::vector<row> rows = {
        {"no element", [](widget_t *) {}, false},
        {"one exact image", [&](widget_t *w) { widget_add_image(w, 0, 0, img); }, false},
        {"one image moved", [&](widget_t *w) { widget_add_image(w, 1, 0, img); }, true},
        {"one smaller rectangle", [](widget_t *w) { widget_add_rectangle(w, 0, 0, 4, 4, 0xff000000); }, true},
        {"background colour set",
         [&](widget_t *w) {
             widget_add_image(w, 0, 0, img);
             widget_set_bg_color(w, 0xff000000);
         },
         true},
        {"background colour 0 on a new widget", [](widget_t *w) { widget_set_bg_color(w, 0); }, false},
        {"two elements",
         [&](widget_t *w) {
             widget_add_image(w, 0, 0, img);
             widget_add_rectangle(w, 0, 0, 2, 2, 0xff000000);
         },
         true},
    };
    for (const row &r : rows) {
        widget_t *w = widget_create(0, 0, 10, 6);
        r.fill(w);
        // Decided now, made only when the widget is first drawn: a widget
        // never shown holds no pixels.
        EXPECT_EQ(w->surface, nullptr) << r.what;
        redraw();
        EXPECT_EQ(w->surface, nullptr) << r.what << ", hidden";
        widget_enable(w, 1);
        redraw();
        EXPECT_EQ(w->surface != nullptr, r.surface) << r.what;
        widget_delete(w);
    }
    image_delete(img);
}

TEST_F(widgets_test, SurfaceMadeOnFirstDrawShowsWhatWasBuiltWhileHidden)
{
    // Built hidden in several steps, then shown: the first drawing has every
    // step, as when the surface was there all along.
    redraw();
    const uint32_t screen = pixel(10, 10);
    widget_t *w = widget_create(10, 10, 8, 4);
    widget_set_bg_color(w, 0xff0000ff);
    widget_add_rectangle(w, 0, 0, 4, 4, 0xffff0000);
    widget_add_rectangle(w, 6, 0, 2, 4, 0xff00ff00);
    redraw();
    EXPECT_EQ(pixel(10, 10), screen) << "hidden: nothing drawn";
    widget_enable(w, 1);
    redraw();
    ASSERT_NE(w->surface, nullptr);
    EXPECT_EQ(pixel(10, 10), 0xffff0000u);
    EXPECT_EQ(pixel(14, 11), 0xff0000ffu);
    EXPECT_EQ(pixel(17, 13), 0xff00ff00u);

    // A new size drops the surface; the next drawing makes one again.
    widget_set_size(w, 9, 4);
    EXPECT_EQ(w->surface, nullptr);
    redraw();
    ASSERT_NE(w->surface, nullptr);
    EXPECT_EQ(pixel(18, 13), 0xff0000ffu);
    widget_delete(w);
}

TEST_F(widgets_test, SingleCoveringElementIsComposedFromItsOwnSurface)
{
    image_t *img = solid_image(10, 6, 0xff112233);
    widget_t *w = widget_create(4, 4, 10, 6);
    element_t *e = widget_add_image(w, 0, 0, img);
    widget_enable(w, 1);
    redraw();
    EXPECT_EQ(pixel(5, 5), 0xff112233u);
    // Without a backing surface the element's own flags play no part.
    element_enable(e, 0);
    redraw();
    EXPECT_EQ(pixel(5, 5), 0xff112233u);
    widget_delete(w);
    image_delete(img);
}

TEST_F(widgets_test, CompositionSkipsAlphaZeroScalesTheFirstAndStompsOpaque)
{
    widget_t *base = shown(0, 0, 32, 32, 0xff0000ff);
    widget_t *half = shown(0, 0, 8, 8, 0xffff0000);
    widget_set_alpha(half, 128);
    widget_t *hidden = shown(0, 0, 8, 8, 0xff00ff00);
    widget_set_alpha(hidden, 0);
    redraw();
    // Red at alpha 128 over opaque blue, the green widget skipped.
    uint32_t p = pixel(2, 2);
    EXPECT_EQ(p >> 24, 255u);
    EXPECT_NEAR(int((p >> 16) & 0xff), 128, 1);
    EXPECT_NEAR(int(p & 0xff), 127, 1);
    EXPECT_EQ((p >> 8) & 0xff, 0u);

    // Drawn first into a cleared rectangle, the half-transparent widget is
    // copied with its alpha scaled, not blended with the cleared black.
    widget_enable(base, 0);
    redraw();
    EXPECT_EQ(pixel(2, 2), 0x80ff0000u);
    EXPECT_EQ(pixel(20, 20), 0x00000000u);

    // An opaque widget at full alpha replaces what is below it.
    widget_t *glass = shown(16, 16, 8, 8, 0x40ffffff);
    widget_t *solid = shown(16, 16, 8, 8, 0xff00ff00);
    widget_set_opaque(solid, 1);
    widget_enable(base, 1);
    redraw();
    EXPECT_EQ(pixel(18, 18), 0xff00ff00u);
    (void)glass;
}

TEST_F(widgets_test, ElementsAreComposedInOrderWithTheirAlpha)
{
    widget_t *w = widget_create(0, 0, 16, 16);
    widget_set_bg_color(w, 0xff000000);
    widget_add_rectangle(w, 0, 0, 8, 8, 0xffff0000);
    element_t *top = widget_add_rectangle(w, 4, 4, 8, 8, 0xff0000ff);
    element_set_alpha(top, 128);
    widget_enable(w, 1);
    redraw();
    EXPECT_EQ(pixel(1, 1), 0xffff0000u);
    uint32_t mixed = pixel(5, 5);
    EXPECT_NEAR(int((mixed >> 16) & 0xff), 127, 1);
    EXPECT_NEAR(int(mixed & 0xff), 128, 1);
    EXPECT_EQ(pixel(10, 10) & 0x00ffffff, 0x80u);
    EXPECT_EQ(pixel(14, 14), 0xff000000u);
}

TEST_F(widgets_test, CustomElementsDrawOnRequestOnly)
{
    static int draws;
    draws = 0;
    static element_ops ops = {[](element_t *e, uint32_t *pixels) {
        ++draws;
        pixels[0] = 0xffffffff;
        pixels[e->w * e->h - 1] = 0x80ff0000;
    }};
    widget_t *w = widget_create(0, 0, 8, 8);
    element_t *e = widget_add_rectangle(w, 0, 0, 8, 8, 0xff000000);
    element_set_ops(e, &ops);
    widget_enable(w, 1);
    redraw();
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(pixel(0, 0), 0xffffffffu);
    EXPECT_EQ(pixel(7, 7), 0x80ff0000u) << "premultiplied after drawing, straight on screen";
    EXPECT_EQ(pixel(3, 3), 0xff000000u);
    widget_move(w, 1, 0);
    redraw();
    EXPECT_EQ(draws, 1);
    element_set_needs_redraw(e);
    redraw();
    EXPECT_EQ(draws, 2);
}

TEST_F(widgets_test, RedrawWithNothingDirtyStillWaitsForVsync)
{
    auto display = sim_display_of(sim());
    redraw();
    uint64_t before = display->vsyncs();
    widgets_redraw();
    EXPECT_EQ(display->vsyncs(), before + 1);
}

TEST_F(widgets_test, FlipUsesTheFlippedSurfacesOwnSize)
{
    // A widget made to the size of its one text, which then grows: no
    // backing surface, and the flip works on the text's surface at its size.
    int tw = 0, th = 0;
    font_get_dimensions(mono(), "AB", &tw, &th);
    widget_t *w = widget_create(0, 0, tw, th);
    element_t *e = widget_add_text(w, 0, 0, mono(), 0xffffffff, "AB");
    ASSERT_EQ(w->surface, nullptr);
    element_set_text(e, mono(), 0xffffffff, "WIDE TEXT");
    ASSERT_GT(e->surface->w, tw);
    std::vector<uint32_t> before = surface_pixels(e->surface);
    widget_flip(w, 1, 0);
    std::vector<uint32_t> after = surface_pixels(e->surface);
    const int sw = e->surface->w;
    for (int y = 0; y < e->surface->h; ++y)
        for (int x = 0; x < sw; ++x)
            ASSERT_EQ(after[size_t(y) * sw + x], before[size_t(y) * sw + (sw - 1 - x)]) << x << "," << y;
    widget_flip(w, 1, 0);
    EXPECT_EQ(surface_pixels(e->surface), before);

    // No surface at all: nothing happens.
    widget_t *empty = widget_create(0, 0, 4, 4);
    widget_flip(empty, 1, 1);
    widget_delete(empty);
}

TEST_F(widgets_test, NullHandlesAreLoggedAndIgnored)
{
    log_level_enable(LOG_dbg);
    widget_enable(nullptr, 1);
    EXPECT_TRUE(log_.has("attempted to access null widget\n"));
    element_move(nullptr, 1, 1);
    EXPECT_TRUE(log_.has("attempted to access null element\n"));
    EXPECT_EQ(widget_add_image(widget_create(0, 0, 1, 1), 0, 0, nullptr), nullptr);
    EXPECT_TRUE(log_.has("attempted to access null image\n"));
    widget_delete(nullptr);
    EXPECT_TRUE(log_.has("widgets: attempted to delete null widget\n"));
    widget_t stray{};
    widget_delete(&stray);
    EXPECT_TRUE(log_.has("widgets: attempted to delete unregistered widget\n"));
    EXPECT_EQ(widget_add_text(widget_create(0, 0, 1, 1), 0, 0, mono(), 0xffffffff, ""), nullptr);
    EXPECT_TRUE(log_.has("attempted to add empty text element\n"));
}

TEST_F(widgets_test, DeleteCallsTheKindsFreeAndRepaintsTheArea)
{
    static int freed;
    freed = 0;
    static widget_handlers_t handlers = {nullptr, nullptr, [](widget_t *) { ++freed; }};
    widget_t *w = shown(2, 2, 6, 6, 0xffffffff);
    widget_set_handlers(w, &handlers);
    redraw();
    widget_delete(w);
    EXPECT_EQ(freed, 1);
    EXPECT_THAT(dirty(), ElementsAre(R(2, 2, 6, 6)));
    redraw();
    EXPECT_EQ(pixel(3, 3), 0u);
}

TEST_F(widgets_test, PlaceOnPutsTheMoverDirectlyAbove)
{
    widget_t *a = shown(0, 0, 4, 4, 0xffff0000);
    widget_t *b = shown(0, 0, 4, 4, 0xff00ff00);
    widget_t *c = shown(0, 0, 4, 4, 0xff0000ff);
    widget_place_on(a, c); // a, c, b
    redraw();
    EXPECT_EQ(pixel(1, 1), 0xff00ff00u);
    widget_place_on_bottom(b); // b, a, c
    widget_move(b, 0, 0);
    widget_set_bg_color(b, 0xff00ff01); // marks the area
    redraw();
    EXPECT_EQ(pixel(1, 1), 0xff0000ffu);
}

} // namespace

namespace
{

class widgets_start_test : public sim_test
{
};

TEST_F(widgets_start_test, TheFirstRedrawSetsTheWholeOsd)
{
    ASSERT_EQ(kt9_fb_init({64, 48}, {32, 24}), 0);
    ASSERT_EQ(widgets_init(), 0);
    const linked_list_t *l = widgets_dirty_rects();
    ASSERT_NE(l->head, nullptr);
    EXPECT_EQ(*static_cast<rect_t *>(l->head->data), (rect_t{{0, 0}, {64, 48}}));
    widgets_redraw();
    // Fully transparent everywhere: the picture shows through.
    auto *blend = static_cast<uint8_t *>(kt9_fb_current_frame(FB_BLEND, nullptr, nullptr, nullptr));
    EXPECT_EQ(std::count(blend, blend + 64 * 48 / 2, 0), 64 * 48 / 2);
    widgets_uninit();
    kt9_fb_uninit();
}

TEST_F(widgets_start_test, AfterTheFirstRedrawAnAreaLeftUncoveredIsClearedAgain)
{
    ASSERT_EQ(kt9_fb_init({64, 48}, {32, 24}), 0);
    ASSERT_EQ(widgets_init(), 0);
    SDL_Surface *s = widgets_compose_surface();
    auto px = [&](int x, int y) { return comp_surface_row(s, y)[x]; };
    widget_t *w = widget_create(8, 8, 16, 16);
    widget_set_bg_color(w, 0x80ff0000);
    widget_enable(w, 1);
    widgets_redraw();
    EXPECT_EQ(px(0, 0), 0u) << "transparent where no widget is";
    const uint32_t drawn = px(10, 10);
    EXPECT_EQ(drawn >> 24, 0x80u);

    // Moved by less than its size: two overlapping areas to compose, the
    // one it left transparent again.
    widget_move(w, 12, 12);
    widgets_redraw();
    EXPECT_EQ(px(10, 10), 0u);
    EXPECT_EQ(px(14, 14), drawn);
    EXPECT_EQ(px(26, 26), drawn);
    widgets_uninit();
    kt9_fb_uninit();
}

} // namespace
