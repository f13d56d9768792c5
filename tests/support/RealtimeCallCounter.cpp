/*
 * Counts mutex locks and file or socket writes made by one chosen thread. It does this by defining
 * pthread_mutex_lock, pthread_mutex_trylock, write and send in the executable itself, so calls
 * resolve here first, and each forwards to the C library's own function found with
 * dlsym(RTLD_NEXT). A Scope records the calling thread, zeroes the shared counters and switches
 * counting on until it is destroyed. Allocations come from the AllocationCounter scope it holds.
 * The interposers are compiled only on glibc without sanitizers.
 */
#include "RealtimeCallCounter.h"

#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <ostream>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define WENDLE_COUNT_REALTIME_CALLS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define WENDLE_COUNT_REALTIME_CALLS 0
#endif
#endif

#if !defined(WENDLE_COUNT_REALTIME_CALLS) && defined(__GLIBC__)
// Reached only where no sanitizer set the switch to 0 and the C library is glibc.
#define WENDLE_COUNT_REALTIME_CALLS 1
#endif

namespace
{
// Process-wide state shared by every Scope: one set of counters and one counted thread, so opening
// a Scope while another is open resets the counts both report.
std::atomic<bool> counting { false };
std::atomic<pthread_t> countedThread {};
std::atomic<int> locks { 0 }, lockWaits { 0 }, writes { 0 };

[[maybe_unused]] bool isCountedThread()
{
    // The flag is read first, so while no Scope is open the thread is never compared.
    return counting.load (std::memory_order_relaxed) && pthread_equal (pthread_self(), countedThread.load());
}

using LockFunction = int (*) (pthread_mutex_t*);
using WriteFunction = ssize_t (*) (int, const void*, size_t);
using SendFunction = ssize_t (*) (int, const void*, size_t, int);
std::atomic<LockFunction> nextLock {}, nextTrylock {};
std::atomic<WriteFunction> nextWrite {};
std::atomic<SendFunction> nextSend {};

/** The C library's own function behind one of ours, looked up on first use.
    No static guard, which could lock: two threads looking it up at once find
    the same. The look-up takes only the loader's internal locks, so it never
    comes back here.
*/
template <typename Function> Function next (std::atomic<Function>& slot, const char* name)
{
    auto function = slot.load (std::memory_order_relaxed);
    if (function == nullptr)
    {
        function = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
        slot.store (function, std::memory_order_relaxed);
    }
    return function;
}
} // namespace

#if WENDLE_COUNT_REALTIME_CALLS
extern "C"
{
    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        const auto lock = next (nextLock, "pthread_mutex_lock");
        if (!isCountedThread())
            return lock (mutex);

        locks.fetch_add (1);
        // Tries without blocking first, to learn whether another thread holds the mutex. The
        // library's trylock is called directly rather than the one below, so one lock counts once.
        // Any result but EBUSY, whether success or an error, is returned as it is.
        const auto result = next (nextTrylock, "pthread_mutex_trylock") (mutex);
        if (result != EBUSY)
            return result;
        lockWaits.fetch_add (1);
        return lock (mutex);
    }

    int pthread_mutex_trylock (pthread_mutex_t* mutex)
    {
        if (isCountedThread())
            locks.fetch_add (1);
        return next (nextTrylock, "pthread_mutex_trylock") (mutex);
    }

    ssize_t write (int file, const void* data, size_t size)
    {
        if (isCountedThread())
            writes.fetch_add (1);
        return next (nextWrite, "write") (file, data, size);
    }

    ssize_t send (int socket, const void* data, size_t size, int flags)
    {
        if (isCountedThread())
            writes.fetch_add (1);
        return next (nextSend, "send") (socket, data, size, flags);
    }
}
#endif

namespace RealtimeCallCounter
{
bool isAvailable()
{
    return WENDLE_COUNT_REALTIME_CALLS != 0 && AllocationCounter::isAvailable();
}

Scope::Scope()
{
    // Counters are zeroed and the thread stored before counting is switched on, so no call counted
    // in this scope sees the previous scope's thread or totals.
    locks = lockWaits = writes = 0;
    countedThread = pthread_self();
    counting = true;
}

Scope::~Scope()
{
    counting = false;
}

std::ostream& operator<< (std::ostream& stream, const Counts& counts)
{
    return stream << counts.allocations << " allocations, " << counts.locks << " locks (" << counts.lockWaits
                  << " waited for), " << counts.writes << " writes";
}

Counts Scope::counts() const
{
    return { allocations.count(), locks.load(), lockWaits.load(), writes.load() };
}
} // namespace RealtimeCallCounter
