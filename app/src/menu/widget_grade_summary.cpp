/*
 * A panel that sums up a grade in up to five cells, one each for shadows, midtones, highlights,
 * overall and saturation, each an icon over a short text; only changed cells are shown. The widget
 * starts at 1x1 with all icons hidden. Each set_grade call drops the old texts and rectangles,
 * builds the new texts, then resizes the widget to fit as many 50-pixel cells as there are
 * changes, packed from the left.
 */
#include "app/menu/widget_grade_summary.h"

#include <string>

#include "app/ui/widgets/widget_parts.h"
#include "brenmar/gui/widget_frame.h"

namespace
{

constexpr int kCells = 5, kCellW = 50, kH = 56;

struct grade_summary_widget {
    font_t *font = nullptr;
    element_t *icons[kCells] = {};
    element_t *texts[kCells] = {};
    widget_rects rects;
};

widget_handlers_t handlers = {nullptr, nullptr, widget_kind_free<grade_summary_widget>};

// The direction of a colour push by hue sector: 0 blue, 1 cyan, 2 green,
// 3 yellow, 4 red, 5 magenta.
const char *const kSectorNames[6] = {"blu", "cyn", "grn", "yl", "red", "mg"};

std::string range_text(const look_lumarange_adj_t &r)
{
    std::string text;
    if (r.colorbal_strength != 0) {
        // Sectors are 60 degrees wide and centred on multiples of 60: hue 330..29 gives 0, 30..89
        // gives 1, and so on. For example, hue 100 gives (100 + 30) / 60 = 2, "grn".
        int sector = r.colorbal_hue >= 330 ? (r.colorbal_hue - 330) / 60 : (r.colorbal_hue + 30) / 60;
        // A hue from a look file is not checked against 0..359.
        sector = sector < 0 ? 0 : sector > 5 ? 5 : sector;
        // The sign of the strength gives the leading + or -.
        text += r.colorbal_strength > 0 ? '+' : '-';
        text += kSectorNames[sector];
    }
    if (r.luma != 0) {
        if (!text.empty())
            text += ", ";
        // Luma shows only its direction, > or <.
        text += r.luma > 0 ? ">" : "<";
    }
    return text;
}

} // namespace

widget_t *grade_summary_widget_create(font_t *font, image_t *shadows_icon, image_t *midtones_icon,
                                      image_t *highlights_icon, image_t *overall_icon, image_t *saturation_icon)
{
    grade_summary_widget *g = nullptr;
    widget_t *widget = widget_frame_create(1, 1, &handlers, &g);
    if (!widget)
        return nullptr;
    g->font = font;
    int i = 0;
    for (image_t *icon : {shadows_icon, midtones_icon, highlights_icon, overall_icon, saturation_icon}) {
        g->icons[i] = widget_parts_image(widget, 0, 0, icon);
        widget_parts_show(g->icons[i++], 0);
    }
    return widget;
}

void grade_summary_widget_set_grade(widget_t *widget, const look_gradenode_t *grade)
{
    auto *g = widget_kind_of<grade_summary_widget>(widget, &handlers);
    if (!g || !grade)
        return;
    const look_lumarange_adj_t *ranges[4] = {&grade->shadows, &grade->midtones, &grade->highlights, &grade->overall};
    std::string texts[kCells];
    int shown = 0;
    for (int i = 0; i < 4; ++i) {
        texts[i] = range_text(*ranges[i]);
        shown += !texts[i].empty();
    }
    if (grade->saturation != 0) {
        texts[4].assign(1, grade->saturation > 0 ? '>' : '<');
        ++shown;
    }
    g->rects.clear(widget);
    // All old text elements are removed before any new one is made.
    for (element_t *&text : g->texts)
        widget_frame_remove(widget, &text);
    if (shown == 0) {
        // Nothing to sum up: no panel, and no icon left over it.
        for (element_t *icon : g->icons)
            widget_parts_show(icon, 0);
        return;
    }
    // Each cell is 50 wide, less 2 overall; three changed cells give w = 148.
    const int w = kCellW * shown - 2;
    widget_set_size(widget, w, kH);
    g->rects.set(widget, widget_parts_box(0, 0, w, kH, 1, 0x7f000000, 0x7fffffff));
    int k = 0;
    for (int i = 0; i < kCells; ++i) {
        // A range cell with only its hue set has no text and counts as unchanged.
        const bool changed = !texts[i].empty();
        widget_parts_show(g->icons[i], changed);
        if (!changed)
            continue;
        if (g->icons[i])
            element_move(g->icons[i], 9 + kCellW * k, 8);
        const int tw = widget_parts_text_width(g->font, texts[i]);
        widget_parts_text(widget, &g->texts[i], 24 + kCellW * k - tw / 2, 40, 0, g->font, 0xffffffff, texts[i]);
        ++k;
    }
}
