// Fill of 32-bit words: one UYVY pixel pair, or one ARGB pixel, per word.
#pragma once

#include <cstddef>
#include <cstdint>

// Stores `value` into `count` consecutive words at `dst`.
void memset32(void *dst, uint32_t value, size_t count);
