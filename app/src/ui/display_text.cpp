/*
 * Turns storage paths into readable text, picks the message for full storage, reports a missing or
 * unusable SD card through a notice dialog, and writes aspect ratios as "N:1". Paths are split on
 * '/', and only the first part gets a friendly name. Parts are joined with " / " while the result
 * still fits the caller's buffer.
 */
#include "app/ui/display_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/sdcard.h"
#include "app/ui/confirm_ctrl.h"

namespace
{

constexpr size_t kPathMax = 4096;

std::string display_name(const std::string &component)
{
    if (component == "sdcard")
        return "SD Card";
    if (component == "internal")
        return "KT9";
    return component;
}

// Cuts the text to out_len - 1 bytes and ends it with a terminator; out_len must be at least 1.
void copy_out(const std::string &text, char *out, size_t out_len)
{
    size_t n = std::min(text.size(), out_len - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// `path` is `dir` or lies below it ("/media/sdcard2" is not the card).
bool under(const char *path, std::string_view dir)
{
    const std::string_view p(path);
    return p.starts_with(dir) && (p.size() == dir.size() || p[dir.size()] == '/');
}

} // namespace

void path_to_display_str(const char *path, char *out, size_t out_len)
{
    if (!out || out_len == 0)
        return;
    std::memset(out, 0, out_len);
    if (!path || !*path)
        return;
    // At most kPathMax bytes of the path are read.
    std::string copy(path, strnlen(path, kPathMax));
    std::vector<std::string> components;
    for (size_t pos = 0; pos < copy.size();) {
        size_t end = copy.find('/', pos);
        if (end == std::string::npos)
            end = copy.size();
        // Empty parts from leading, repeated or trailing slashes are skipped; a path of only
        // slashes gives "unknown".
        if (end > pos)
            components.push_back(copy.substr(pos, end - pos));
        pos = end + 1;
    }
    if (components.empty()) {
        copy_out("unknown", out, out_len);
        return;
    }
    std::string text = display_name(components[0]);
    size_t last_start = 0;
    for (size_t i = 1; i < components.size(); ++i) {
        std::string next = text + " / " + components[i];
        // The path stops at the first part that would leave fewer than two spare bytes in the
        // buffer, so deeper parts are dropped.
        if (next.size() + 2 >= out_len)
            break;
        last_start = text.size() + 3;
        text = std::move(next);
    }
    // The extension is removed only when the last dot lies in the last part kept. Example:
    // "sdcard/looks/warm.cube" becomes "SD Card / looks / warm".
    size_t dot = text.rfind('.');
    if (dot != std::string::npos && dot >= last_start)
        text.resize(dot);
    copy_out(text, out, out_len);
}

// Returns a message only for paths on or under the card's or the flash's mount point, and null for
// any other path or a null one.
const char *storage_full_text(const char *unit_path)
{
    if (!unit_path)
        return nullptr;
    if (under(unit_path, "/media/sdcard"))
        return "The SD card is full.";
    if (under(unit_path, "/media/flash"))
        return "The internal flash is full.";
    return nullptr;
}

void sdcard_show_unavailable(void)
{
    if (!sdcard_present())
        confirm_ctrl_notice("SD Card Not Found", "Please insert a formatted SD card.");
    else if (!sdcard_mounted())
        confirm_ctrl_notice("SD Card Not Usable", "Please insert a formatted SD card.");
}

// Keeps about three significant digits, with two decimals at most. Example: 16/9 is first printed
// as "1.78", which has one integer digit, so two decimals remain: "1.78:1". 2/1 gives "2.00",
// trimmed to "2:1". 1000/1 gets no decimals: "1000:1".
void ratio_to_str(char *out, size_t out_len, int numerator, int denominator)
{
    if (!out || out_len == 0)
        return;
    const double value = static_cast<double>(numerator) / denominator;
    char text[64];
    snprintf(text, sizeof(text), "%.2f", value);
    const char *point = std::strchr(text, '.');
    int integer_digits = point ? static_cast<int>(point - text) : static_cast<int>(std::strlen(text));
    int precision = std::max(0, 3 - integer_digits);
    snprintf(text, std::min(sizeof(text), out_len), "%.*f", precision, value);
    // Zeros are trimmed only when there is a decimal point, so "1000" keeps its zeros.
    if (std::strchr(text, '.')) {
        size_t n = std::strlen(text);
        while (n > 0 && text[n - 1] == '0')
            text[--n] = '\0';
        if (n > 0 && text[n - 1] == '.')
            text[--n] = '\0';
    }
    snprintf(out, out_len, "%s:1", text);
}
