/*
 * Decodes and steps through UTF-8 held in string_views. utf8_decode reads one sequence and rejects
 * overlong forms, surrogates and values above U+10FFFF; the cursor helpers move by its length, so
 * a bad byte counts as a one-byte step. utf8_sanitized copies text and puts one U+FFFD in place of
 * each bad byte and each code point above the caller's limit.
 */
#include "brenmar/base/utf8.h"

namespace
{

constexpr char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

} // namespace

long utf8_decode(std::string_view s, size_t *length)
{
    *length = s.empty() ? 0 : 1;
    if (s.empty())
        return -1;
    const auto *b = reinterpret_cast<const unsigned char *>(s.data());
    if (b[0] < 0x80)
        return b[0];
    size_t n;
    long cp, min;
    if ((b[0] & 0xE0) == 0xC0) {
        n = 2, cp = b[0] & 0x1F, min = 0x80;
    } else if ((b[0] & 0xF0) == 0xE0) {
        n = 3, cp = b[0] & 0x0F, min = 0x800;
    } else if ((b[0] & 0xF8) == 0xF0) {
        n = 4, cp = b[0] & 0x07, min = 0x10000;
    } else {
        return -1;
    }
    if (s.size() < n)
        return -1;
    for (size_t i = 1; i < n; ++i) {
        if (!continuation(b[i]))
            return -1;
        cp = (cp << 6) | (b[i] & 0x3F);
    }
    // For example, E0 80 80 decodes to 0, which is below the 0x800 minimum for three bytes, so
    // this overlong form is rejected.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return -1;
    *length = n;
    return cp;
}

size_t utf8_floor(std::string_view s, size_t at)
{
    if (at >= s.size())
        return s.size();
    // A sequence is at most 4 bytes: its lead is at most 3 bytes back.
    for (size_t back = 1; back <= 3 && back <= at && continuation(static_cast<unsigned char>(s[at])); ++back) {
        const size_t lead = at - back;
        if (continuation(static_cast<unsigned char>(s[lead])))
            continue;
        size_t n = 0;
        // The lead is taken only if its valid sequence reaches past at. For example, in C3 A9 with
        // at 1, the lead is 0 and n is 2, so the result is 0.
        if (utf8_decode(s.substr(lead), &n) >= 0 && lead + n > at)
            return lead;
        break;
    }
    return at;
}

size_t utf8_next(std::string_view s, size_t at)
{
    if (at >= s.size())
        return s.size();
    size_t n = 0;
    utf8_decode(s.substr(at), &n);
    return at + n;
}

size_t utf8_prev(std::string_view s, size_t at)
{
    if (at == 0)
        return 0;
    // Steps back one byte and then back to the lead of the sequence that byte belongs to; a
    // position beyond the end counts as the end.
    return utf8_floor(s, (at > s.size() ? s.size() : at) - 1);
}

std::string utf8_sanitized(std::string_view s, long max_code_point)
{
    std::string out;
    out.reserve(s.size());
    for (size_t at = 0; at < s.size();) {
        size_t n = 0;
        const long cp = utf8_decode(s.substr(at), &n);
        if (cp < 0 || cp > max_code_point)
            out += kReplacement;
        else
            out.append(s.substr(at, n));
        at += n;
    }
    return out;
}
