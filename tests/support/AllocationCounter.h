#pragma once

#include <cstddef>

/** Counts heap allocations (malloc, calloc, realloc, aligned allocations and
    everything built on them, such as operator new) made by the calling thread
    while a scope is open. Unavailable under sanitizers, which own the allocator.
*/
namespace AllocationCounter
{
bool isAvailable();

class Scope
{
public:
    Scope();
    ~Scope();

    int count() const;

    /** The size in bytes of the largest allocation counted. */
    size_t largestSize() const;
};
} // namespace AllocationCounter
