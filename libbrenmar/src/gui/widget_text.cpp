/*
 * Implements a multi-line text widget. Formatted text is compared with what the current lines were
 * built from. When it differs, the old line elements are removed and one text element per
 * non-empty line is added, and update stacks them under the frame's image. Text that measures
 * within the inner width becomes one line. Longer text is broken by wrap at spaces and newlines,
 * with words that are too wide split by characters, into at most kMaxLines lines of at most
 * kLineMax bytes. The height the text needs is kept in h, and text_widget_fit_height_to_text
 * applies it to the widget.
 */
#include "brenmar/gui/widget_text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "brenmar/base/log.h"
#include "brenmar/base/utf8.h"
#include "brenmar/gui/widget_frame.h"

namespace
{

// Cap on the lines wrap returns. Text left over after the twentieth line is dropped with an error
// log.
constexpr size_t kMaxLines = 20;
// Byte cap per line, counted in UTF-8 bytes and cut on character boundaries with utf8_floor.
constexpr size_t kLineMax = 255;

struct text_widget : widget_frame_style {
    // Size given at creation. w bounds the wrapping; h is then replaced by the height the current
    // text needs.
    int w = 0, h = 0;
    widget_frame_image image;
    // Top line first; NULL entries for empty lines. The line elements go
    // with the widget.
    linked_list_t *lines = linked_list_create();
    // What the lines were made from, while there are any.
    struct {
        // made stays false until text is first set, so the first set always builds, even for an
        // empty string with default settings.
        bool made = false;
        std::string text;
        font_t *font = nullptr;
        widget_h_align h_align = WIDGET_H_ALIGN_LEFT;
        widget_insets insets{};
        uint32_t color = 0;
    } source;

    ~text_widget() { linked_list_destroy(lines); }
};

widget_handlers_t text_handlers = {nullptr, nullptr, widget_kind_free<text_widget>};

text_widget *text_of(widget_t *widget) { return widget_kind_of<text_widget>(widget, &text_handlers); }

// The image element goes first, then each line from top to bottom, including the null entries for
// empty lines.
void update(widget_t *widget, text_widget *t)
{
    t->layout_frame(widget);
    std::vector<element_t *> content{t->image.element};
    for (linked_node_t *n = t->lines->head; n; n = n->next)
        content.push_back(static_cast<element_t *>(n->data));
    widget_frame_stack(widget, content);
}

using setters = widget_frame_setters<text_widget, &text_handlers, update>;

// All six settings must match, with the insets compared field by field. A matching call returns
// early, so setting the same text each frame costs only the formatting.
bool same_source(const text_widget &t, const std::string &text, font_t *font, widget_h_align h_align,
                 widget_insets insets, uint32_t color)
{
    const auto &s = t.source;
    return s.made && s.text == text && s.font == font && s.h_align == h_align && s.insets.left == insets.left &&
           s.insets.right == insets.right && s.insets.top == insets.top && s.insets.bottom == insets.bottom &&
           s.color == color;
}

int width_of(font_t *font, const std::string &s)
{
    int w = 0;
    font_get_dimensions(font, s.c_str(), &w, nullptr);
    return w;
}

// Breaks `text` into lines that fit `avail` pixels (see the header).
std::vector<std::string> wrap(font_t *font, const std::string &text, int avail)
{
    std::vector<std::string> lines;
    const size_t n = text.size();
    size_t pos = 0;
    // Each pass of the outer loop builds one line starting at pos and leaves pos at the start of
    // the next line.
    while (pos < n) {
        const size_t start = pos;
        std::string line;
        bool first = true;
        // The inner loop grows the line one word at a time. end is the next space or newline, and
        // the candidate is always the whole span from start to end, so the spaces between words
        // stay in the line.
        for (;;) {
            size_t end = text.find_first_of(" \n", pos);
            if (end == std::string::npos)
                end = n;
            // Only a line's first word is measured alone. A first word wider than avail cannot fit
            // even by itself, so it is cut by characters, and the rest starts the next line with
            // no separator consumed.
            if (first) {
                std::string word = text.substr(pos, end - pos);
                word.resize(utf8_floor(word, kLineMax));
                if (width_of(font, word) > avail) {
                    // As many whole characters as fit, at least one.
                    size_t k = word.size();
                    // Steps back one whole UTF-8 character at a time. The utf8_prev > 0 test stops
                    // at the first character, so pos always moves on by at least one character,
                    // even when that character alone is too wide.
                    while (utf8_prev(word, k) > 0 && width_of(font, word.substr(0, k)) > avail)
                        k = utf8_prev(word, k);
                    line = word.substr(0, k);
                    pos += k;
                    break;
                }
            }
            // Example: for "ab cd" where only "ab" fits, the first round takes "ab" and moves pos
            // past the space to 3. The second round measures "ab cd", which fails, and breaks with
            // line "ab", so the next line starts at "cd".
            const size_t len = end - start;
            // A span over kLineMax bytes is never measured. It falls through to the line-ending
            // code below as if it were too wide.
            if (len <= kLineMax) {
                std::string candidate = text.substr(start, len);
                if (width_of(font, candidate) <= avail) {
                    line = std::move(candidate);
                    pos = end;
                    if (pos >= n)
                        break;
                    // The separator after a fitting word is consumed. A newline ends the line, and
                    // so does a space at the very end of the text; any other space lets the next
                    // word be tried.
                    char sep = text[pos++];
                    if (sep == '\n' || pos >= n)
                        break;
                    first = false;
                    continue;
                }
            }
            if (first) {
                // Only a word of more than kLineMax bytes gets here.
                line = text.substr(start, utf8_floor(text.substr(start), kLineMax));
                LOGMSG(LOG_err, "line not long enought to hold single word: %s\n", text.c_str() + start);
                // pos moves past the long word's separator, so the word's bytes beyond kLineMax
                // are not carried to the next line.
                pos = end < n ? end + 1 : n;
            }
            // Otherwise the line ends before the space ahead of this word.
            break;
        }
        lines.push_back(std::move(line));
        // The loop stops early only when text remains. A twentieth line that ends exactly at the
        // end of the text is kept without a log.
        if (lines.size() == kMaxLines && pos < n) {
            LOGMSG(LOG_err, "not enough lines to display text: %s\n", text.c_str());
            break;
        }
    }
    return lines;
}

int aligned_x(widget_h_align h_align, widget_insets insets, int w, int line_w)
{
    if (h_align == WIDGET_H_ALIGN_CENTER)
        return (w - line_w) / 2;
    if (h_align == WIDGET_H_ALIGN_RIGHT)
        return w - line_w - insets.right;
    return insets.left;
}

} // namespace

widget_t *text_widget_create(int w, int h)
{
    text_widget *t = nullptr;
    widget_t *widget = widget_frame_create(w, h, &text_handlers, &t);
    // The record's line list comes from its member initializer and can be null; a widget without
    // it is deleted rather than returned.
    if (widget && !t->lines) {
        widget_delete(widget);
        return nullptr;
    }
    if (widget) {
        // Stores the creation size for wrapping, then lays out the still empty frame.
        t->w = w;
        t->h = h;
        update(widget, t);
    }
    return widget;
}

void text_widget_set_text(widget_t *widget, font_t *font, widget_h_align h_align, widget_insets insets, uint32_t color,
                          const char *format, ...)
{
    text_widget *t = text_of(widget);
    if (!t)
        return;
    va_list ap;
    va_start(ap, format);
    const std::string text = widget_frame_vformat(2047, format, ap);
    va_end(ap);
    // The check runs on the formatted text, so different format arguments that produce the same
    // string also return early.
    if (same_source(*t, text, font, h_align, insets, color))
        return;
    // All old line elements go before anything new is added. Null entries for empty lines are
    // popped but have nothing to remove.
    while (t->lines->head) {
        auto *e = static_cast<element_t *>(linked_list_pop(t->lines));
        if (e)
            widget_remove_element(widget, e);
    }
    // The source is recorded before the lines are built.
    t->source = {true, text, font, h_align, insets, color};
    // Width left for text. It can be zero or negative with large insets; wrap then puts one
    // character on each line.
    const int avail = t->w - insets.left - insets.right;
    int tw = 0, th = 0;
    font_get_dimensions(font, text.c_str(), &tw, &th);
    // When the whole text measures within avail it becomes a single element with no wrapping, and
    // h is one line height plus the vertical insets.
    if (tw <= avail) {
        t->h = insets.top + th + insets.bottom;
        // Empty text adds no element and no list entry; h still counts one line height.
        if (!text.empty()) {
            int x = aligned_x(h_align, insets, t->w, tw);
            linked_list_append(t->lines, widget_add_text(widget, x, insets.top, font, color, text.c_str()));
        }
        update(widget, t);
        return;
    }
    std::vector<std::string> lines = wrap(font, text, avail);
    // Every line counts, empty ones included, each th tall, where th is the height measured for
    // the whole text. Example: 3 lines, th 16, top and bottom insets 4 give h 56.
    t->h = insets.top + insets.bottom + th * static_cast<int>(lines.size());
    int y = insets.top;
    for (const std::string &line : lines) {
        element_t *e = nullptr;
        if (!line.empty())
            e = widget_add_text(widget, aligned_x(h_align, insets, t->w, width_of(font, line)), y, font, color,
                                line.c_str());
        // Null is appended for an empty line so that list order matches line order.
        linked_list_append(t->lines, e);
        y += th;
    }
    update(widget, t);
}

void text_widget_fit_height_to_text(widget_t *widget)
{
    text_widget *t = text_of(widget);
    if (!t)
        return;
    // Applies the height recorded by the last set_text; the width stays the creation width.
    widget_set_size(widget, t->w, t->h);
    update(widget, t);
}

void text_widget_set_image(widget_t *widget, image_t *image) { setters::image(widget, image); }
void text_widget_set_bg_color(widget_t *widget, uint32_t color) { setters::bg_color(widget, color); }
void text_widget_set_border_color(widget_t *widget, uint32_t color) { setters::border_color(widget, color); }
void text_widget_set_border_width(widget_t *widget, int width) { setters::border_width(widget, width); }
