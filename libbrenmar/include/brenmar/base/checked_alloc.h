// The allocations whose failure a call reports rather than ending the
// program (docs/architecture.md, "Out of memory"): those its stated result
// covers, and buffers whose size outside input chose.
#pragma once

#include <cstddef>
#include <new>

// Resizes `v` to `n` value-initialised elements; false, with `v` emptied
// and its memory given back, when the memory is not there.
template <class Vector> bool checked_resize(Vector &v, std::size_t n)
{
    try {
        v.resize(n);
        return true;
    } catch (const std::bad_alloc &) {
        Vector().swap(v);
        return false;
    }
}
