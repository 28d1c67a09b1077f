// UTF-8, the encoding of every text of the system (file and look names,
// typed names, the configuration): where characters begin, so that a text
// is cut only between them, and a text made safe to hand to a renderer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The code point of the character at the start of `s` and its length in
// bytes; -1 with length 1 when the bytes there form no well-formed
// sequence (a stray or missing continuation, an overlong form, a surrogate,
// a value above U+10FFFF), and -1 with length 0 for an empty `s`.
long utf8_decode(std::string_view s, size_t *length);

// The boundary at or before byte `at` that does not split a well-formed
// sequence: `at` itself unless it falls inside one. Past the end: the size.
size_t utf8_floor(std::string_view s, size_t at);
// The boundary after the character that starts at `at` (at least `at` + 1,
// at most the size).
size_t utf8_next(std::string_view s, size_t at);
// The start of the character that ends at `at` (0 at the start).
size_t utf8_prev(std::string_view s, size_t at);

// `s` as well-formed UTF-8: every byte that starts no well-formed sequence,
// and every character above `max_code_point`, becomes U+FFFD.
std::string utf8_sanitized(std::string_view s, long max_code_point = 0x10FFFF);
