#pragma once

#include "AllocationCounter.h"

#include <iosfwd>

/** Counts what the audio thread must never do, made by the calling thread
    while a scope is open: heap allocations, mutex locks (and, among them, the
    ones that found the mutex held by another thread), and writes to files and
    sockets. The calls are interposed in the test executable, so a plug-in
    binary loaded into it is counted too. Unavailable under sanitizers, which
    interpose the same calls.
*/
namespace RealtimeCallCounter
{
bool isAvailable();

struct Counts
{
    int allocations = 0, locks = 0, lockWaits = 0, writes = 0;

    bool operator== (const Counts& other) const
    {
        return allocations == other.allocations && locks == other.locks && lockWaits == other.lockWaits &&
               writes == other.writes;
    }
};

std::ostream& operator<< (std::ostream& stream, const Counts& counts);

class Scope
{
public:
    Scope();
    ~Scope();

    Counts counts() const;

private:
    AllocationCounter::Scope allocations;
};
} // namespace RealtimeCallCounter
