#pragma once

#include <cstdint>
#include <cstring>

/** Branch-free double-precision sine and exponential, each as precise as its
    use needs. Written as plain arithmetic and bit
    operations so that loops calling them vectorise: the signal path uses them
    where the C library's scalar calls would dominate its cost, and rounds
    their results to the precision the C library calls would have given.
*/
// Always inlined: a loop over a block vectorises only with the whole function in its body.
#if defined(__GNUC__)
#define WENDLE_ALWAYS_INLINE inline __attribute__ ((always_inline))
#elif defined(_MSC_VER)
#define WENDLE_ALWAYS_INLINE __forceinline
#else
#define WENDLE_ALWAYS_INLINE inline
#endif

// Loops over blocks that this marks are built three times, for AVX-512 (eight
// doubles a vector), AVX2 and the baseline instruction set; the loader picks
// one for the machine at start-up.
// Not under ThreadSanitizer, whose instrumented picker would run before the
// sanitizer's runtime is set up.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__) &&                           \
    !defined(__SANITIZE_THREAD__)
#define WENDLE_SIMD_CLONES __attribute__ ((target_clones ("avx512f", "avx2", "default")))
// Functions may also come in versions written for each of these, picked the same way.
#define WENDLE_TARGET_VERSIONS 1
#else
#define WENDLE_SIMD_CLONES
#define WENDLE_TARGET_VERSIONS 0
#endif

namespace PreciseMath
{
namespace detail
{
/** Adding and subtracting 1.5 * 2^52 rounds a double of magnitude below 2^51 to the nearest integer. */
constexpr double roundingShift = 6755399441055744.0;

WENDLE_ALWAYS_INLINE std::int64_t bitsOf (double x) noexcept
{
    std::int64_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}

WENDLE_ALWAYS_INLINE double fromBits (std::int64_t bits) noexcept
{
    double x;
    std::memcpy (&x, &bits, sizeof (x));
    return x;
}

/** value * 2^bits with two's complement wrap-around, as a shift of signed values does not promise. */
WENDLE_ALWAYS_INLINE std::int64_t shiftedLeft (std::int64_t value, int bits) noexcept
{
    return (std::int64_t) ((std::uint64_t) value << bits);
}

/** 2^k for an integer-valued k within the normal exponent range. */
WENDLE_ALWAYS_INLINE double powerOfTwo (double k) noexcept
{
    const std::int64_t exponent = bitsOf (k + roundingShift) - bitsOf (roundingShift);
    return fromBits (shiftedLeft (exponent + 1023, 52));
}
} // namespace detail

/** sin (x) and cos (x) for |x| below about 1e5, each within a few 1e-16 of the exact value. */
WENDLE_ALWAYS_INLINE void sinCos (double x, double& sine, double& cosine) noexcept
{
    using namespace detail;

    // pi / 2 in three parts (33, 33 and 53 bits), so k * part is exact for the
    // quadrant counts that occur here.
    constexpr double halfPi1 = 1.57079632673412561417e+00;
    constexpr double halfPi2 = 6.07710050650619224932e-11;
    constexpr double halfPi3 = 2.02226624879595063154e-21;
    constexpr double twoOverPi = 6.36619772367581382433e-01;

    const double shifted = x * twoOverPi + roundingShift;
    const double k = shifted - roundingShift;
    const std::int64_t quadrant = bitsOf (shifted) & 3;

    const double r = ((x - k * halfPi1) - k * halfPi2) - k * halfPi3;
    const double r2 = r * r;

    // Taylor series; on |r| <= pi / 4 the first omitted terms are below 1e-19.
    const double sinR =
        r +
        r * r2 *
            (-1.0 / 6.0 +
             r2 * (1.0 / 120.0 +
                   r2 * (-1.0 / 5040.0 + r2 * (1.0 / 362880.0 + r2 * (-1.0 / 39916800.0 +
                                                                      r2 * (1.0 / 6227020800.0 +
                                                                            r2 * (-1.0 / 1307674368000.0 +
                                                                                  r2 * (1.0 / 355687428096000.0))))))));
    const double cosR =
        1.0 +
        r2 * (-0.5 + r2 * (1.0 / 24.0 +
                           r2 * (-1.0 / 720.0 +
                                 r2 * (1.0 / 40320.0 + r2 * (-1.0 / 3628800.0 +
                                                             r2 * (1.0 / 479001600.0 +
                                                                   r2 * (-1.0 / 87178291200.0 +
                                                                         r2 * (1.0 / 20922789888000.0 +
                                                                               r2 * (-1.0 / 6402373705728000.0)))))))));

    // sin (r + k pi / 2) is sin r, cos r, -sin r, -cos r for k = 0, 1, 2, 3
    // (mod 4); cos (r + k pi / 2) is cos r, -sin r, -cos r, sin r.
    const std::int64_t swapMask = -(quadrant & 1);
    const std::int64_t sineBits = (bitsOf (cosR) & swapMask) | (bitsOf (sinR) & ~swapMask);
    const std::int64_t cosineBits = (bitsOf (sinR) & swapMask) | (bitsOf (cosR) & ~swapMask);
    sine = fromBits (sineBits ^ shiftedLeft (quadrant & 2, 62));
    cosine = fromBits (cosineBits ^ shiftedLeft ((quadrant + 1) & 2, 62));
}

/** sin (x) for |x| below about 1e5, within a few 1e-16 of the exact value. */
WENDLE_ALWAYS_INLINE double sin (double x) noexcept
{
    double sine, cosine;
    sinCos (x, sine, cosine);
    return sine;
}

/** e^x for -700 < x < 700, within about 2e-13 relative: for results that are
    rounded to single precision, whose rounding then differs from that of the
    exact value only for inputs within 2e-13 of a rounding boundary, a few in a
    million.
*/
WENDLE_ALWAYS_INLINE double expForSingle (double x) noexcept
{
    using namespace detail;

    constexpr double log2e = 1.44269504088896338700e+00;
    constexpr double ln2High = 6.93147180369123816490e-01;
    constexpr double ln2Low = 1.90821492927058770002e-10;

    const double k = (x * log2e + roundingShift) - roundingShift;
    const double r = (x - k * ln2High) - k * ln2Low;

    // Taylor series on |r| <= ln 2 / 2; the first omitted term is below 2.2e-13.
    // Evaluated by Estrin's scheme: pairs of terms, then pairs of pairs, so
    // that the longest chain of dependent operations is seven long, not twenty.
    const double r2 = r * r;
    const double r4 = r2 * r2;
    const double r8 = r4 * r4;
    const double terms01 = 1.0 + r;
    const double terms23 = 1.0 / 2.0 + r * (1.0 / 6.0);
    const double terms45 = 1.0 / 24.0 + r * (1.0 / 120.0);
    const double terms67 = 1.0 / 720.0 + r * (1.0 / 5040.0);
    const double terms89 = 1.0 / 40320.0 + r * (1.0 / 362880.0);
    const double terms0123 = terms01 + r2 * terms23;
    const double terms4567 = terms45 + r2 * terms67;
    const double terms8910 = terms89 + r2 * (1.0 / 3628800.0);
    const double p = (terms0123 + r4 * terms4567) + r8 * terms8910;
    return p * powerOfTwo (k);
}

} // namespace PreciseMath
