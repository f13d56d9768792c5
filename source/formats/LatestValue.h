#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

/** The latest value that one thread publishes, read whole by others without
    a lock: a sequence count around the value's words. Storing is wait-free,
    so the audio thread can publish; a read that overlaps a store tries
    again, a few times at most.
*/
template <typename Value> class LatestValue
{
    static_assert (std::is_trivially_copyable_v<Value>, "the value is copied as bytes");

public:
    LatestValue() noexcept
    {
        store (Value {});
    }

    /** Publishes a value. One thread only. */
    void store (const Value& value) noexcept
    {
        Words copy {};
        std::memcpy (copy.data(), &value, sizeof (Value));

        // An odd count marks a store under way. Each word is released after
        // it, so a reader that sees any new word also sees the odd count.
        const auto count = sequence.load (std::memory_order_relaxed);
        sequence.store (count + 1, std::memory_order_relaxed);
        for (size_t i = 0; i < copy.size(); ++i)
            words[i].store (copy[i], std::memory_order_release);
        sequence.store (count + 2, std::memory_order_release);
    }

    /** Reads the latest value whole into value; false, leaving value as it
        was, where stores kept overlapping every attempt.
    */
    bool load (Value& value) const noexcept
    {
        for (int attempt = 0; attempt < maximumAttempts; ++attempt)
        {
            const auto before = sequence.load (std::memory_order_acquire);
            if ((before & 1) != 0)
                continue;

            Words copy;
            for (size_t i = 0; i < copy.size(); ++i)
                copy[i] = words[i].load (std::memory_order_acquire);

            if (sequence.load (std::memory_order_relaxed) == before)
            {
                std::memcpy (static_cast<void*> (&value), copy.data(), sizeof (Value));
                return true;
            }
        }
        return false;
    }

private:
    static constexpr int maximumAttempts = 16;
    using Words = std::array<uint64_t, (sizeof (Value) + sizeof (uint64_t) - 1) / sizeof (uint64_t)>;

    std::atomic<uint64_t> sequence { 0 };
    std::array<std::atomic<uint64_t>, std::tuple_size_v<Words>> words {};
};
