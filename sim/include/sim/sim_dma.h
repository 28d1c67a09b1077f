// Memory the simulated hardware moves by itself: the capture port writing
// frames into the program's queued buffers, and the display reading the
// shown frames out to the panel. The program shares that memory with the
// devices as it does on the unit, through mappings and user pointers, with
// no lock of its own around it.
#pragma once

#include <cstddef>
#include <mutex>

// Held across each transfer of a whole frame, so that a transfer in one
// direction never sees half of one in the other: a screenshot shows a
// captured frame whole or not at all.
std::mutex &sim_dma_lock();

// Copies `n` bytes of frame memory the way the display's scan-out reads it:
// at any moment, beside the program's own drawing. On the unit the panel
// shows whatever the memory holds as it is read, so this read is no data
// race of the program's, and the race detector does not look at it. The
// program's own accesses stay checked.
void sim_dma_scanout(void *dst, const void *src, size_t n);
// The same read for a copy kept from an earlier read: brings `copy` up to
// the `n` bytes at `src` and tells whether they differed, so that a reader
// that keeps its copies learns what changed for the price of a compare.
bool sim_dma_scanout_changed(void *copy, const void *src, size_t n);
