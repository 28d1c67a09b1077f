// Physically contiguous buffers for the JPEG coprocessor, and the one-time
// start of the contiguous-memory allocator and the codec run time.
#pragma once

// Starts CMEM, then the codec run time; later calls do nothing. Start-up
// calls it once, before any buffer or codec use.
void buffer_memory_init(void);

// A contiguous buffer of `size` bytes from the allocator's pools, or NULL.
// The caller frees it with buffer_free on every path.
void *buffer_alloc(unsigned size);
// CMEM's result: 0, or -1 for memory buffer_alloc did not give. NULL does
// nothing and gives 0.
int buffer_free(void *buffer, unsigned size);
