#pragma once

#include "dsp/LinearRamp.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

/** One smoother's values over a pass. While the smoother is settled they
    are one constant, written out only when it changes.
*/
struct PassValues
{
    /** Samples the voices evaluate together at most; longer blocks are processed in passes. */
    static constexpr int maximumLength = 128;

    float values[maximumLength];
    bool constant = false;

    float operator[] (int i) const noexcept
    {
        return values[i];
    }

    /** Takes the smoother's next count values. */
    void fill (LinearRamp& smoother, int count) noexcept;

    /** Takes the smoother's next count values, each divided by divisor. */
    void fillDivided (LinearRamp& smoother, int count, float divisor) noexcept;

    /** Takes another's values. */
    void copy (const PassValues& other) noexcept;

    /** Holds one value for the whole pass. */
    void hold (float value) noexcept
    {
        if (!constant || !sameBits (values[0], value))
            std::fill (std::begin (values), std::end (values), value);
        constant = true;
    }

    /** Whether two runs of count values are the same bit for bit. */
    bool sameAs (const PassValues& other, int count) const noexcept
    {
        if (constant && other.constant)
            return sameBits (values[0], other.values[0]);
        return std::memcmp (values, other.values, sizeof (float) * (size_t) count) == 0;
    }

private:
    static bool sameBits (float a, float b) noexcept
    {
        std::uint32_t bitsA, bitsB;
        std::memcpy (&bitsA, &a, sizeof (a));
        std::memcpy (&bitsB, &b, sizeof (b));
        return bitsA == bitsB;
    }

    template <typename Transform> void take (LinearRamp& smoother, int count, Transform transform) noexcept;
};
