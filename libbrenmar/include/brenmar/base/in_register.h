// Keeps a constant out of the optimiser's sight on the unit, so that a hot
// loop holds it in a register. ARM applies a register mask together with a
// shifted operand, and a register multiplier in one multiply-accumulate;
// given the constant itself the compiler would instead split a mask that
// fits an immediate into a shift and an AND, or spread a multiplication
// into several shifts and adds. Elsewhere the constant stays visible.
#pragma once

#include <cstdint>

inline uint32_t in_register(uint32_t v)
{
#ifdef __arm__
    asm("" : "+r"(v));
#endif
    return v;
}
