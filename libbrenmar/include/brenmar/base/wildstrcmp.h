// Wildcard matching of file names ("*" matches any run of characters) and
// a directory search with it.
#pragma once

#include <cstddef>

// 0 when `text` matches `pattern`, -1 otherwise; at most three groups of
// "*". A non-zero `insensitive` compares letters without regard to case.
int wildstrcmp(const char *pattern, const char *text, int insensitive);
// The matcher with the number of "*" groups it accepts; a pattern with more
// groups never matches.
int wildstrcmp_w(const char *pattern, const char *text, int groups, int insensitive);

// Looks in `directory` for names matching `pattern` without regard to case.
// Returns 0 (none or no directory), 1 (one) or 2 (more than one); `name`
// holds the last match copied, always terminated, cut to `length` - 1.
int look_for_file(const char *directory, const char *pattern, char *name, size_t length);
