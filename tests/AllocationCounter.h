#pragma once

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
};
} // namespace AllocationCounter
