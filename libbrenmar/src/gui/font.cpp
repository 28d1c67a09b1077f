// TrueType fonts, text measuring and texts cut with "..." to fit a width.
#include <cstring>
#include <new>
#include <string>

#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "widgets_internal.h"

namespace
{

constexpr size_t kTextMax = 2047; // characters of a cut text
const char kDots[] = "...";

bool measure(font_t *font, const char *string, int *w, int *h)
{
    int tw = 0, th = 0;
    if (TTF_SizeText(font->font, string, &tw, &th) != 0) {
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

int width_of(font_t *font, const std::string &s)
{
    int w = 0;
    measure(font, s.c_str(), &w, nullptr);
    return w;
}

// The string as shown in w_max pixels when cut at its end; `shown_w` its
// width (0 when emptied).
std::string cut_end(font_t *font, const char *string, int w_max, int *shown_w)
{
    std::string s(string, strnlen(string, kTextMax));
    int w = width_of(font, s);
    if (w <= w_max) {
        *shown_w = w;
        return s;
    }
    const int dots = width_of(font, kDots);
    for (;;) {
        if (s.size() < 2)
            break;
        s.pop_back();
        w = width_of(font, s);
        if (w + dots <= w_max) {
            *shown_w = w + dots;
            return s + kDots;
        }
    }
    *shown_w = 0;
    return std::string();
}

std::string cut_start(font_t *font, const char *string, int w_max)
{
    std::string s(string);
    if (width_of(font, s) <= w_max)
        return s.substr(0, kTextMax);
    const int dots = width_of(font, kDots);
    size_t first = 0;
    while (++first < s.size()) {
        if (width_of(font, s.substr(first)) + dots <= w_max)
            return (kDots + s.substr(first)).substr(0, kTextMax);
    }
    return std::string();
}

bool font_null_check(const font_t *font, int *w, int *h)
{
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
    measure(font, string ? string : "", w, h);
}

void font_get_dimensions_limit(font_t *font, const char *string, int *w, int *h, int w_max)
{
    if (font_null_check(font, w, h))
        return;
    if (!string)
        string = "";
    int shown = 0;
    cut_end(font, string, w_max, &shown);
    if (measure(font, string, nullptr, h) && w)
        *w = shown;
    else if (w)
        *w = 0;
}

element_t *widget_add_text_limit(widget_t *widget, int x, int y, int w_max, font_t *font, uint32_t color,
                                 const char *string)
{
    if (font_null_check(font, nullptr, nullptr))
        return nullptr;
    int shown = 0;
    std::string text = cut_end(font, string ? string : "", w_max, &shown);
    return widget_add_text(widget, x, y, font, color, text.c_str());
}

element_t *widget_add_text_limit_r(widget_t *widget, int x, int y, int w_max, font_t *font, uint32_t color,
                                   const char *string)
{
    if (font_null_check(font, nullptr, nullptr))
        return nullptr;
    std::string text = cut_start(font, string ? string : "", w_max);
    return widget_add_text(widget, x, y, font, color, text.c_str());
}
