#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

/** A run of values each one increment on from the one before (oscillator
    phases, a linear glide), exactly as adding the increment one step at a
    time (and wrapping) gives them, but without a chain of dependent additions
    where the result allows.

    Within one binade [2^(e-1), 2^e) every float or double is a multiple of
    the same spacing, so value + increment rounds to value + q, with q the
    increment rounded to that spacing, unless the increment lies exactly
    halfway between two multiples. While the run stays inside the binade (and
    below the wrap), the value after n steps is start + n q, and both the
    product and the sum are exact.
*/
namespace PhaseRamp
{
/** The end of a run of values, and the step between neighbours where every
    step is the same (otherwise 0 with evenlySpaced false).
*/
template <typename Value> struct Run
{
    Value last;
    bool evenlySpaced;
    Value step;
};

/** Writes the count values after start, each one increment on, subtracting
    wrap from a value that exceeds it.
*/
template <typename Value>
inline Run<Value> advance (Value start, Value increment, Value wrap, int count, Value* values) noexcept
{
    static_assert (std::is_same_v<Value, float> || std::is_same_v<Value, double>);
    using Bits = std::conditional_t<std::is_same_v<Value, double>, std::uint64_t, std::uint32_t>;
    constexpr int mantissaBits = std::numeric_limits<Value>::digits - 1;
    constexpr int bias = std::numeric_limits<Value>::max_exponent - 1;

    auto bitsOf = [] (Value x)
    {
        Bits bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return bits;
    };
    auto fromBits = [] (Bits bits)
    {
        Value x;
        std::memcpy (&x, &bits, sizeof (x));
        return x;
    };

    // The binade's biased exponent: start must be a normal number, the
    // spacing (formed as a double) too, and the binade's end finite.
    const Bits exponent = bitsOf (start) >> mantissaBits;
    const int spacingExponent = (int) exponent - bias - mantissaBits;
    if (start > 0 && exponent >= 1 && spacingExponent > -1023 && (int) exponent < 2 * bias)
    {
        const Value binadeStart = fromBits (exponent << mantissaBits);
        const Value binadeEnd = fromBits ((exponent + 1) << mantissaBits);
        const std::uint64_t spacingBits = (std::uint64_t) (spacingExponent + 1023) << 52;
        double spacing;
        std::memcpy (&spacing, &spacingBits, sizeof (spacing));
        const double steps = (double) increment / spacing;

        // Adding and subtracting 1.5 * 2^52 rounds to the nearest integer, ties to even.
        constexpr double roundingShift = 6755399441055744.0;
        const double rounded = (steps + roundingShift) - roundingShift;
        const auto quantum = (Value) (rounded * spacing);
        const Value last = start + (Value) count * quantum;

        // Falling, the last value must stay above the binade's start: a sum
        // just below it would round to the finer spacing there.
        const bool insideBinade = quantum >= 0 ? last < binadeEnd : last > binadeStart;
        if (std::abs (steps) < 1.0e15 && std::abs (rounded - steps) != 0.5 && insideBinade && last <= wrap)
        {
            for (int i = 0; i < count; ++i)
                values[i] = start + (Value) (i + 1) * quantum;
            return { last, true, quantum };
        }
    }

    Value value = start;
    for (int i = 0; i < count; ++i)
    {
        value += increment;
        value -= value > wrap ? wrap : Value (0);
        values[i] = value;
    }
    return { value, false, Value (0) };
}
} // namespace PhaseRamp
