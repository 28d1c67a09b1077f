// TrueType fonts, text measuring and texts cut with "..." to fit a width.
// Texts are UTF-8; they are cut only between characters.
#include <cstring>
#include <new>
#include <string>

#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/base/utf8.h"
#include "widgets_internal.h"

namespace
{

// utf8_floor shortens a text to the last character boundary at or below this byte count.
constexpr size_t kTextMax = 2047; // bytes of a cut text
const char kDots[] = "...";

// `string` is drawable text (widgets_drawable_text).
bool measure(font_t *font, const char *string, int *w, int *h)
{
    // On failure both outputs are zeroed and false is returned, so callers can use the values
    // either way.
    int tw = 0, th = 0;
    if (TTF_SizeUTF8(font->font, string, &tw, &th) != 0) {
        LOGMSG(LOG_err, "failed to get font text size\n");
        if (w)
            *w = 0;
        if (h)
            *h = 0;
        return false;
    }
    if (w)
        *w = tw;
    if (h)
        *h = th;
    return true;
}

// 0 when measuring fails.
int width_of(font_t *font, const std::string &s)
{
    int w = 0;
    measure(font, s.c_str(), &w, nullptr);
    return w;
}

// The string as shown in w_max pixels when cut at its end; `shown_w` its
// width (0 when emptied). `string` is drawable text.
std::string cut_end(font_t *font, const std::string &string, int w_max, int *shown_w)
{
    // The text is capped at kTextMax bytes first. If it is still too wide, characters come off its
    // end one at a time until the rest plus "..." fits: with w_max 50 and dots 12 wide, the rest
    // must be at most 38. Each removed character costs one measure.
    std::string s = string.substr(0, utf8_floor(string, kTextMax));
    int w = width_of(font, s);
    if (w <= w_max) {
        *shown_w = w;
        return s;
    }
    const int dots = width_of(font, kDots);
    // At least one character stays before the dots.
    while (utf8_next(s, 0) < s.size()) {
        s.resize(utf8_prev(s, s.size()));
        w = width_of(font, s);
        if (w + dots <= w_max) {
            *shown_w = w + dots;
            return s + kDots;
        }
    }
    *shown_w = 0;
    return std::string();
}

// Keeps the end of the text: characters are dropped from the front until the tail plus "..." fits,
// and the result is then capped at kTextMax bytes. Empty when even the last character with the
// dots is too wide. The first width test uses the whole uncapped text.
std::string cut_start(font_t *font, const std::string &s, int w_max)
{
    if (width_of(font, s) <= w_max)
        return s.substr(0, utf8_floor(s, kTextMax));
    const int dots = width_of(font, kDots);
    for (size_t first = utf8_next(s, 0); first < s.size(); first = utf8_next(s, first)) {
        if (width_of(font, s.substr(first)) + dots <= w_max) {
            const std::string cut = kDots + s.substr(first);
            return cut.substr(0, utf8_floor(cut, kTextMax));
        }
    }
    return std::string();
}

bool font_null_check(const font_t *font, int *w, int *h)
{
    // Any missing font or TTF handle zeroes the outputs and logs a warning, and the caller returns
    // at once.
    if (font && font->font)
        return false;
    LOGMSG(LOG_warn, "attempted to access null font\n");
    if (w)
        *w = 0;
    if (h)
        *h = 0;
    return true;
}

} // namespace

font_t *font_load(const char *filename, int size)
{
    // Allocated without throwing; the caller owns the result. A null or empty path leaves a null
    // handle, and that failure path frees the font.
    auto *font = new (std::nothrow) font_t{};
    if (!font) {
        LOGMSG(LOG_err, "failed to allocate font\n");
        return nullptr;
    }
    std::string host = filename ? plat_host_path(filename) : std::string();
    font->font = host.empty() ? nullptr : TTF_OpenFont(host.c_str(), size);
    if (!font->font) {
        LOGMSG(LOG_err, "failed to load font '%s':%d: %s\n", filename ? filename : "", size, SDL_GetError());
        delete font;
        return nullptr;
    }
    return font;
}

void font_get_dimensions(font_t *font, const char *string, int *w, int *h)
{
    if (font_null_check(font, w, h))
        return;
    measure(font, widgets_drawable_text(string).c_str(), w, h);
}

void font_get_dimensions_limit(font_t *font, const char *string, int *w, int *h, int w_max)
{
    if (font_null_check(font, w, h))
        return;
    // The height comes from the full text, and the width from its cut form with the dots; *w is 0
    // when that height measure fails.
    const std::string text = widgets_drawable_text(string);
    int shown = 0;
    cut_end(font, text, w_max, &shown);
    if (measure(font, text.c_str(), nullptr, h) && w)
        *w = shown;
    else if (w)
        *w = 0;
}

element_t *widget_add_text_limit(widget_t *widget, int x, int y, int w_max, font_t *font, uint32_t color,
                                 const char *string)
{
    // A missing font adds no element and returns null.
    if (font_null_check(font, nullptr, nullptr))
        return nullptr;
    int shown = 0;
    std::string text = cut_end(font, widgets_drawable_text(string), w_max, &shown);
    return widget_add_text(widget, x, y, font, color, text.c_str());
}

element_t *widget_add_text_limit_r(widget_t *widget, int x, int y, int w_max, font_t *font, uint32_t color,
                                   const char *string)
{
    if (font_null_check(font, nullptr, nullptr))
        return nullptr;
    // Cut at the start, so the end of the text stays visible.
    std::string text = cut_start(font, widgets_drawable_text(string), w_max);
    return widget_add_text(widget, x, y, font, color, text.c_str());
}
