/*
 * Replaces glibc's C allocation functions with wrappers that record, for the one thread that
 * opened a Scope, how many allocations it makes and the largest size requested. Each wrapper then
 * passes the call to glibc's own __libc_ functions. Counting is compiled in only for glibc builds
 * without address, thread or memory sanitizers; otherwise isAvailable returns false and nothing is
 * recorded. A Scope resets the counters and claims the current thread, and its destructor stops
 * counting, so only one scope can be open at a time.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstddef>
#include <pthread.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define WENDLE_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define WENDLE_COUNT_ALLOCATIONS 0
#endif
#endif

#if !defined(WENDLE_COUNT_ALLOCATIONS) && defined(__GLIBC__)
#define WENDLE_COUNT_ALLOCATIONS 1
#endif

namespace
{
std::atomic<bool> counting { false };
std::atomic<pthread_t> countedThread {};
std::atomic<int> allocations { 0 };
std::atomic<size_t> largestAllocation { 0 };

[[maybe_unused]] void noteAllocation (size_t size)
{
    // The thread check keeps allocations by other threads, such as an audio thread, out of the
    // count.
    if (counting.load (std::memory_order_relaxed) && pthread_equal (pthread_self(), countedThread.load()))
    {
        allocations.fetch_add (1);
        if (size > largestAllocation.load())
            largestAllocation = size;
    }
}
} // namespace

#if WENDLE_COUNT_ALLOCATIONS
// Interpose the C allocator: the framework allocates through malloc directly
// as well as through operator new, which ends here too.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);

    void* malloc (size_t size)
    {
        noteAllocation (size);
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        // The count is the full byte size, count times size.
        noteAllocation (count * size);
        return __libc_calloc (count, size);
    }

    void* realloc (void* pointer, size_t size)
    {
        noteAllocation (size);
        return __libc_realloc (pointer, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        noteAllocation (size);
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        noteAllocation (size);
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : 12; // ENOMEM
    }
}
#endif

namespace AllocationCounter
{
bool isAvailable()
{
    return WENDLE_COUNT_ALLOCATIONS != 0;
}

Scope::Scope()
{
    // The counters are reset and the thread is set before counting is switched on, so the first
    // counted allocation already sees the right thread and zeroed totals.
    allocations = 0;
    largestAllocation = 0;
    countedThread = pthread_self();
    counting = true;
}

Scope::~Scope()
{
    counting = false;
}

int Scope::count() const
{
    return allocations.load();
}

size_t Scope::largestSize() const
{
    return largestAllocation.load();
}
} // namespace AllocationCounter
