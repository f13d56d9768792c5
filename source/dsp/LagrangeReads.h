#pragma once

#include "dsp/PreciseMath.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

/** Reads of a delay line's storage with third-order Lagrange interpolation:
    a sample from the four cells from an index on, weighted in double
    precision and rounded to single precision.
*/
namespace LagrangeReads
{
/** One read: the four cells from index on, weighted and summed in order. */
WENDLE_ALWAYS_INLINE float interpolate (const float* storage,
                                        int index,
                                        double weightBefore,
                                        double weight0,
                                        double weight1,
                                        double weight2) noexcept
{
    const float* taps = storage + index;
    return (float) (weightBefore * taps[0] + weight0 * taps[1] + weight1 * taps[2] + weight2 * taps[3]);
}

/** Reads for samples [start, end): output[i] from the four cells from
    indices[i] on, weighted by weights[0 ... 3][i].
*/
WENDLE_ALWAYS_INLINE void oneByOne (const float* __restrict storage,
                                    const int* __restrict indices,
                                    const double* const* __restrict weights,
                                    int start,
                                    int end,
                                    float* __restrict output) noexcept
{
    for (int i = start; i < end; ++i)
        output[i] = interpolate (storage, indices[i], weights[0][i], weights[1][i], weights[2][i], weights[3][i]);
}

// Reads by permutation need GCC's vector extensions, shufflevector since GCC 12.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#define WENDLE_READS_BY_PERMUTATION 1
#else
#define WENDLE_READS_BY_PERMUTATION 0
#endif

#if WENDLE_READS_BY_PERMUTATION
template <int width> struct Vectors;

/** Eight samples: a window of sixteen cells, results as eight doubles. */
template <> struct Vectors<8>
{
    typedef float Window __attribute__ ((vector_size (64)));
    typedef std::int32_t Picks __attribute__ ((vector_size (64)));
    typedef float Samples __attribute__ ((vector_size (32)));
    typedef std::int32_t Offsets __attribute__ ((vector_size (32)));
    typedef double Values __attribute__ ((vector_size (64)));
};

/** Four samples: a window of eight cells, results as four doubles. */
template <> struct Vectors<4>
{
    typedef float Window __attribute__ ((vector_size (32)));
    typedef std::int32_t Picks __attribute__ ((vector_size (32)));
    typedef float Samples __attribute__ ((vector_size (16)));
    typedef std::int32_t Offsets __attribute__ ((vector_size (16)));
    typedef double Values __attribute__ ((vector_size (32)));
};

/** The reads of oneByOne for samples [0, count) in groups of width samples.
    Where a group's cells all lie within 2 width cells of a storage of
    storageSize cells, those are loaded at once and each of the four taps is
    picked out for every sample of the group by one permutation; the
    arithmetic per sample is that of interpolate. Other groups are read one
    by one. For functions built for AVX2 (width 4) or AVX-512 (width 8), where
    the permutation is one instruction.
*/
template <int width>
WENDLE_ALWAYS_INLINE void byPermutation (const float* __restrict storage,
                                         int storageSize,
                                         const int* __restrict indices,
                                         const double* const* __restrict weights,
                                         int count,
                                         float* __restrict output) noexcept
{
    using Window = typename Vectors<width>::Window;
    using Picks = typename Vectors<width>::Picks;
    using Samples = typename Vectors<width>::Samples;
    using Offsets = typename Vectors<width>::Offsets;
    using Values = typename Vectors<width>::Values;
    constexpr int windowLength = 2 * width;
    constexpr int reach = windowLength - 4;

    int i = 0;
    for (; i + width <= count; i += width)
    {
        const int first = std::min (indices[i], indices[i + width - 1]);
        Offsets offsets;
        std::memcpy (&offsets, indices + i, sizeof (offsets));
        offsets -= first;
        const Offsets outside = (offsets < 0) | (offsets > reach);
        std::uint64_t outsideBits[sizeof (Offsets) / 8];
        std::memcpy (outsideBits, &outside, sizeof (outside));
        std::uint64_t anyOutside = 0;
        for (auto bits : outsideBits)
            anyOutside |= bits;

        if (anyOutside != 0 || first < 0 || first > storageSize - windowLength)
        {
            oneByOne (storage, indices, weights, i, i + width, output);
            continue;
        }

        Window window;
        std::memcpy (&window, storage + first, sizeof (window));

        // The window's cells for the group's offsets, the offsets repeated to the window's width.
        Picks picks;
        if constexpr (width == 8)
            picks = __builtin_shufflevector (offsets, offsets, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7);
        else
            picks = __builtin_shufflevector (offsets, offsets, 0, 1, 2, 3, 0, 1, 2, 3);

        Values sum {};
        for (int tap = 0; tap < 4; ++tap)
        {
            const Window picked = __builtin_shuffle (window, picks + tap);
            Samples cells;
            if constexpr (width == 8)
                cells = __builtin_shufflevector (picked, picked, 0, 1, 2, 3, 4, 5, 6, 7);
            else
                cells = __builtin_shufflevector (picked, picked, 0, 1, 2, 3);
            Values tapWeights;
            std::memcpy (&tapWeights, weights[tap] + i, sizeof (tapWeights));
            const Values product = tapWeights * __builtin_convertvector(cells, Values);
            sum = tap == 0 ? product : sum + product;
        }

        const Samples result = __builtin_convertvector(sum, Samples);
        std::memcpy (output + i, &result, sizeof (result));
    }

    oneByOne (storage, indices, weights, i, count, output);
}
#endif
} // namespace LagrangeReads
