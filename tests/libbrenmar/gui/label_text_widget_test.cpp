/*
 * Tests the label and text widgets by calling their setters and then either reading back the
 * widget's element list or redrawing and reading screen pixels. Two fixture helpers split the
 * elements by how they hold a surface, and each keeps the widget's element order. Label cases
 * cover border geometry, where the background colour lives, alignment within insets, and cutting
 * text that is too wide. Text cases cover word wrap, the line limit, fitting the height and
 * aligned wrapped lines. The last test checks that a setter rebuilds only the elements it changes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brenmar/base/log.h"
#include "brenmar/gui/widget_label.h"
#include "brenmar/gui/widget_text.h"
#include "widgets_fixture.h"

namespace
{

// Holds an element's position and size so that whole element lists compare as vectors, and prints
// as "(x,y wxh)" in failure messages.
struct placed {
    int x, y, w, h;
    bool operator==(const placed &o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};
std::ostream &operator<<(std::ostream &os, const placed &p)
{
    return os << "(" << p.x << "," << p.y << " " << p.w << "x" << p.h << ")";
}

class label_text_widget_test : public widgets_fixture
{
protected:
    label_text_widget_test() : widgets_fixture(640, 480) {}

    // Text elements own their surface; rectangles have none; images share.
    static std::vector<placed> texts(widget_t *w)
    {
        std::vector<placed> out;
        for (int i = 0; i < widget_nelements(w); ++i) {
            element_t *e = widget_element(w, i);
            if (e->surface && e->surface_allocated)
                out.push_back({e->x, e->y, e->w, e->h});
        }
        return out;
    }
    static std::vector<placed> rectangles(widget_t *w)
    {
        std::vector<placed> out;
        for (int i = 0; i < widget_nelements(w); ++i) {
            element_t *e = widget_element(w, i);
            if (!e->surface)
                out.push_back({e->x, e->y, e->w, e->h});
        }
        return out;
    }
};

TEST_F(label_text_widget_test, BorderGeometryAndBackground)
{
    widget_t *l = label_widget_create(100, 40);
    label_widget_set_bg_color(l, 0xff112233);
    label_widget_set_border_color(l, 0xffffffff);
    label_widget_set_border_width(l, 2);
    // For 100x40 with border 2, the background shrinks to 100-4 by 40-4 at (2,2). The side columns
    // run the full height at x 0 and 98, and the top and bottom bars fit between them at y 0 and
    // 38.
    EXPECT_EQ(rectangles(l),
              (std::vector<placed>{{2, 2, 96, 36}, {0, 0, 2, 40}, {98, 0, 2, 40}, {2, 0, 96, 2}, {2, 38, 96, 2}}));
    // With a border, the colour is carried by the inner rectangle, so the widget's own bg_color is
    // 0; at border 0 it moves back to the widget.
    EXPECT_EQ(l->bg_color, 0u);
    label_widget_set_border_width(l, -1); // ignored
    // Still five rectangles: the border of 2 is kept.
    EXPECT_EQ(rectangles(l).size(), 5u);
    label_widget_set_border_width(l, 0);
    EXPECT_TRUE(rectangles(l).empty());
    EXPECT_EQ(l->bg_color, 0xff112233u);

    widget_move(l, 10, 10);
    widget_enable(l, 1);
    label_widget_set_border_width(l, 2);
    redraw();
    EXPECT_EQ(pixel(10, 10), 0xffffffffu);
    EXPECT_EQ(pixel(12, 12), 0xff112233u);
    // After the move to (10,10), (109,49) is the last pixel of the 100x40 box, which lies in the
    // bottom border.
    EXPECT_EQ(pixel(109, 49), 0xffffffffu);
}

TEST_F(label_text_widget_test, LabelTextAlignmentAndCutting)
{
    const int a = mono_advance();
    struct row {
        widget_h_align align;
        widget_insets insets;
        const char *text;
        int x;     // expected text x
        int width; // expected shown width
    };
    // The first two values act as left and right insets, 5 and 10, as the expected x values show.
    // With an advance of 8, centre x is 5 + (200-15-24)/2 = 85 and right x is 200-24-10 = 166.
    const widget_insets in = {5, 10, 4, 2};
    const row rows[] = {
        {WIDGET_H_ALIGN_LEFT, in, "ABC", 5, 3 * a},
        {WIDGET_H_ALIGN_CENTER, in, "ABC", 5 + (200 - 15 - 3 * a) / 2, 3 * a},
        {WIDGET_H_ALIGN_RIGHT, in, "ABC", 200 - 3 * a - 10, 3 * a},
        {WIDGET_H_ALIGN_LEFT, widget_insets_zero, "ABC", 0, 3 * a},
    };
    for (const row &r : rows) {
        widget_t *l = label_widget_create(200, 40);
        label_widget_set_label(l, mono(), r.align, r.insets, 0xffffffff, "%s", r.text);
        rect_t tr{};
        label_widget_get_text_rect(l, &tr);
        EXPECT_EQ(tr.orig.x, r.x) << r.align;
        EXPECT_EQ(tr.size.w, r.width);
        EXPECT_EQ(tr.orig.y, r.insets.top + (40 - r.insets.top - r.insets.bottom - tr.size.h) / 2);
        widget_delete(l);
    }

    // Too wide for the inset width: cut with "..." at the end, or at the
    // start with the reverse limit; a percent sign is only text.
    widget_t *l = label_widget_create(10 * a, 40);
    // The text goes in through "%s", so its percent signs are printed, not read as directives. At
    // 15 characters it is cut to the full 10-advance width, "..." included.
    label_widget_set_label(l, mono(), WIDGET_H_ALIGN_LEFT, widget_insets_zero, 0xffffffff, "%s", "%s%n/long/path/x");
    rect_t tr{};
    label_widget_get_text_rect(l, &tr);
    EXPECT_EQ(tr.size.w, 10 * a);
    label_widet_set_limit_reverse(l, 1);
    label_widget_set_label(l, mono(), WIDGET_H_ALIGN_LEFT, widget_insets_zero, 0xffffffff, "%s", "/a/long/path/x");
    label_widget_get_text_rect(l, &tr);
    EXPECT_EQ(tr.size.w, 10 * a);
    widget_delete(l);
}

TEST_F(label_text_widget_test, WordWrap)
{
    const int a = mono_advance();
    int th = 0;
    // th is the height of one line; wrapped lines are expected stacked at y = i*th.
    font_get_dimensions(mono(), "A", nullptr, &th);
    struct row {
        const char *name;
        std::string text;
        std::vector<int> line_chars; // characters per shown line, top first; -1 unchecked
    };
    // Each line holds only one word: 8 letters fit in 10 advances, but "WORDWORD WORDWORD" needs
    // 17. This gives one line per word; a 21st word goes past the 20-line limit.
    std::string twenty;
    for (int i = 0; i < 20; ++i)
        twenty += (i ? " " : "") + std::string("WORDWORD");
    const std::string twenty_one = twenty + " WORDWORD";
    const std::vector<row> rows = {
        {"fits on one line with a line feed", "AB\nC", {-1}},
        {"third word wraps", "AAA BBB CCC", {7, 3}},
        {"line feed ends a line", "AAAA\nBBBB CCCC", {4, 9}},
        {"line feed after the last space", "AAA BBB\nCCC", {7, 3}},
        {"long word split without loss", "ABCDEFGHIJKLMNOPQRSTUVWXY", {10, 10, 5}},
        {"twenty lines", twenty, std::vector<int>(20, 8)},
        {"twenty-first dropped", twenty_one, std::vector<int>(20, 8)},
    };
    for (const row &r : rows) {
        log_.clear();
        // The height of 10 is too small for the text; fit_height_to_text below is what makes the
        // height th times the number of lines.
        widget_t *t = text_widget_create(10 * a, 10);
        text_widget_set_text(t, mono(), WIDGET_H_ALIGN_LEFT, widget_insets_zero, 0xffffffff, "%s", r.text.c_str());
        std::vector<placed> lines = texts(t);
        ASSERT_EQ(lines.size(), r.line_chars.size()) << r.name;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (r.line_chars[i] >= 0) {
                EXPECT_EQ(lines[i].w, r.line_chars[i] * a) << r.name << " line " << i;
            }
            EXPECT_EQ(lines[i].y, int(i) * th) << r.name << " line " << i;
        }
        // The message about too few lines is expected only for the 21-word row.
        EXPECT_EQ(log_.has("not enough lines to display text: " + r.text + "\n"),
                  r.line_chars.size() == 20 && r.text == twenty_one)
            << r.name;
        text_widget_fit_height_to_text(t);
        int h = 0;
        widget_get_location(t, nullptr, nullptr, nullptr, &h);
        EXPECT_EQ(h, th * int(r.line_chars.size())) << r.name;
        widget_delete(t);
    }
}

TEST_F(label_text_widget_test, WrappedLinesFollowTheAlignment)
{
    const int a = mono_advance();
    widget_t *t = text_widget_create(10 * a, 10);
    const widget_insets in = {3, 4, 6, 8};
    text_widget_set_text(t, mono(), WIDGET_H_ALIGN_RIGHT, in, 0xffffffff, "%s", "AAA BBB CCC");
    std::vector<placed> lines = texts(t);
    ASSERT_EQ(lines.size(), 2u);
    // Right alignment puts each line's right edge at 10a minus the right inset 4. "AAA BBB" is 7a
    // wide and "CCC" is 3a wide.
    EXPECT_EQ(lines[0].x, 10 * a - 7 * a - 4);
    EXPECT_EQ(lines[1].x, 10 * a - 3 * a - 4);
    EXPECT_EQ(lines[0].y, 6);
    // Setting text again on the same widget must replace the two line elements, not add two more.
    text_widget_set_text(t, mono(), WIDGET_H_ALIGN_CENTER, in, 0xffffffff, "%s", "AAA BBB CCC");
    lines = texts(t);
    ASSERT_EQ(lines.size(), 2u) << "the old lines are gone";
    EXPECT_EQ(lines[1].x, (10 * a - 3 * a) / 2);
    widget_delete(t);
}

// Setters compare with what the widget shows: one that changes nothing
// touches no element and leaves nothing to redraw, and a change rebuilds
// only its own part.
TEST_F(label_text_widget_test, SettersRebuildOnlyWhatChanged)
{
    const int a = mono_advance();
    image_t *img = solid_image(10, 10, 0xff00ff00);
    image_t *other = solid_image(12, 12, 0xff0000ff);
    widget_t *l = label_widget_create(100, 40);
    widget_t *t = text_widget_create(10 * a, 40);
    // Applies the same values on every call, so a second call after a redraw must change nothing.
    auto set_all = [&] {
        label_widget_set_bg_color(l, 0xff112233);
        label_widget_set_border_color(l, 0xffffffff);
        label_widget_set_border_width(l, 2);
        label_widget_set_image(l, img);
        label_widget_set_label(l, mono(), WIDGET_H_ALIGN_CENTER, widget_insets_zero, 0xffffffff, "%s", "ABC");
        text_widget_set_bg_color(t, 0xff112233);
        text_widget_set_border_width(t, 1);
        text_widget_set_text(t, mono(), WIDGET_H_ALIGN_LEFT, widget_insets_zero, 0xffffffff, "%s", "AAA BBB CCC");
    };
    set_all();
    widget_enable(l, 1);
    widget_enable(t, 1);
    redraw();
    // The redraw must have emptied the dirty list, so the check after the second set_all sees only
    // what that call marked.
    ASSERT_TRUE(dirty().empty());
    set_all();
    EXPECT_TRUE(dirty().empty()) << "nothing changed";

    // A mark the kinds never set shows which elements were kept.
    auto mark = [&](widget_t *w) {
        for (int i = 0; i < widget_nelements(w); ++i)
            element_set_alpha(widget_element(w, i), 200);
    };
    auto kept = [&](widget_t *w) {
        std::vector<bool> out;
        for (int i = 0; i < widget_nelements(w); ++i)
            out.push_back(widget_element(w, i)->alpha == 200);
        return out;
    };
    // Elements bottom to top: background, four borders, image, text.
    mark(l);
    label_widget_set_label(l, mono(), WIDGET_H_ALIGN_CENTER, widget_insets_zero, 0xffffffff, "%s", "ABCD");
    // Only index 6, the text, was rebuilt for "ABCD".
    EXPECT_EQ(kept(l), (std::vector<bool>{true, true, true, true, true, true, false}));
    // With zero insets, "ABCD" is centred at (100-4a)/2. Only x and width are checked; y and
    // height come from the element itself.
    EXPECT_EQ(texts(l), (std::vector<placed>{{(100 - 4 * a) / 2, texts(l)[0].y, 4 * a, texts(l)[0].h}}));
    EXPECT_FALSE(dirty().empty());

    mark(l);
    label_widget_set_image(l, other);
    EXPECT_EQ(kept(l), (std::vector<bool>{true, true, true, true, true, false, true}))
        << "the text stays above the new image";
    // The rebuilt image element shares the new image's surface rather than copying it.
    EXPECT_EQ(widget_element(l, 5)->surface, other->surface);

    mark(l);
    label_widget_set_border_color(l, 0xff808080);
    // A border colour change rebuilds the background and the four borders, indexes 0 to 4.
    EXPECT_EQ(kept(l), (std::vector<bool>{false, false, false, false, false, true, true}))
        << "the content stays above the new frame";

    // A resize is taken up by the next setter, also with the same text.
    widget_set_size(l, 120, 40);
    label_widget_set_label(l, mono(), WIDGET_H_ALIGN_CENTER, widget_insets_zero, 0xffffffff, "%s", "ABCD");
    EXPECT_EQ(rectangles(l),
              (std::vector<placed>{{2, 2, 116, 36}, {0, 0, 2, 40}, {118, 0, 2, 40}, {2, 0, 116, 2}, {2, 38, 116, 2}}));
    EXPECT_EQ(texts(l)[0].x, (120 - 4 * a) / 2);

    mark(t);
    text_widget_set_text(t, mono(), WIDGET_H_ALIGN_LEFT, widget_insets_zero, 0xffffffff, "%s", "AAA BBB DDD");
    // Background, four borders of width 1, and the lines "AAA BBB" and "DDD": only the two line
    // elements are rebuilt.
    EXPECT_EQ(kept(t), (std::vector<bool>{true, true, true, true, true, false, false}));

    // The widgets go before the images, because an element can point at an image's surface.
    widget_delete(l);
    widget_delete(t);
    image_delete(img);
    image_delete(other);
}

} // namespace
