/*
 * Starts the pooled CMEM allocator and the codec run time once per process, with later init calls
 * returning at once, and then allocates and frees buffers from those pools.
 */
#include "brenmar/codec/buffer_memory.h"

#include "brenmar/codec/codec_engine.h"

namespace
{

bool started;

CMEM_AllocParams pool_params()
{
    CMEM_AllocParams params = CMEM_DEFAULTPARAMS;
    params.type = CMEM_POOL;
    return params;
}

} // namespace

void buffer_memory_init(void)
{
    if (started)
        return;
    started = true;
    CMEM_init();
    CERuntime_init();
}

void *buffer_alloc(unsigned size)
{
    CMEM_AllocParams params = pool_params();
    return CMEM_alloc(size, &params);
}

int buffer_free(void *buffer, unsigned /*size*/)
{
    if (!buffer)
        return 0;
    CMEM_AllocParams params = pool_params();
    return CMEM_free(buffer, &params);
}
