/*
 * Matches names against patterns in which '*' stands for any run of characters and every other
 * character matches itself, optionally ignoring case; it returns 0 on a match and -1 otherwise.
 * look_for_file uses it to count matching entries of a directory.
 */
#include "brenmar/base/wildstrcmp.h"

#include <cctype>
#include <cstring>
#include <dirent.h>

#include "brenmar/base/platform.h"

namespace
{

constexpr int kDefaultGroups = 3;

bool same(char a, char b, int insensitive)
{
    if (!insensitive)
        return a == b;
    return toupper(static_cast<unsigned char>(a)) == toupper(static_cast<unsigned char>(b));
}

} // namespace

int wildstrcmp_w(const char *pattern, const char *text, int groups, int insensitive)
{
    // Each run of stars lowers groups by one when recursing, so with the default of 3 a pattern
    // with a fourth star group never matches.
    if (groups < 0)
        return -1;
    while (*pattern && *pattern != '*') {
        if (!*text || !same(*pattern, *text, insensitive))
            return -1;
        ++pattern;
        ++text;
    }
    if (!*pattern)
        return *text ? -1 : 0;
    // Consecutive stars count as one group.
    while (*pattern == '*')
        ++pattern;
    // Shortest skip first; each group costs one from the limit, which bounds
    // the backtracking.
    for (const char *rest = text;; ++rest) {
        if (wildstrcmp_w(pattern, rest, groups - 1, insensitive) == 0)
            return 0;
        if (!*rest)
            return -1;
    }
}

int wildstrcmp(const char *pattern, const char *text, int insensitive)
{
    return wildstrcmp_w(pattern, text, kDefaultGroups, insensitive);
}

int look_for_file(const char *directory, const char *pattern, char *name, size_t length)
{
    DIR *dir = plat_opendir(directory);
    if (!dir)
        return 0;
    int found = 0;
    // Stops at the second match, so the result is 0, 1, or 2 for several; name holds the last name
    // copied.
    while (found < 2) {
        struct dirent *entry = readdir(dir);
        if (!entry)
            break;
        // Directory names are always matched ignoring case.
        if (wildstrcmp(pattern, entry->d_name, 1) != 0)
            continue;
        // Names come from removable media: never leave the copy unterminated.
        if (name && length > 0) {
            strncpy(name, entry->d_name, length - 1);
            name[length - 1] = '\0';
        }
        ++found;
    }
    closedir(dir);
    return found;
}
