/*
 * Works out where a voice reads its delay storage and performs those reads. readPass hands a
 * pass's known indices and weights to interpolateReads. When target versions and permutation reads
 * are both enabled, interpolateReads has AVX-512, AVX2 and default builds, and the compiler picks
 * one for the machine. Otherwise only the one-by-one build exists. interpolationsSideBySide turns
 * each sample's shape values, centre, depth and mix into a delay. From the delay it derives a
 * storage index and four Lagrange weights, and it flags delays lying near a single-precision
 * rounding boundary.
 */
#include "dsp/DelayInterpolation.h"

#include "dsp/LagrangeReads.h"
#include "dsp/OscillatorShapes.h"

namespace DelayInterpolation
{
namespace
{
/** The reads of a pass whose interpolations are known: output[i] from the
    four cells from indices[i] on, in a storage of storageSize cells. Built
    for AVX-512, AVX2 and the baseline, picked for the machine at start-up.
*/
#if WENDLE_TARGET_VERSIONS && WENDLE_READS_BY_PERMUTATION
__attribute__ ((target ("avx512f"))) void interpolateReads (const float* __restrict storage,
                                                            int storageSize,
                                                            const int* __restrict indices,
                                                            const double* const* __restrict weights,
                                                            int count,
                                                            float* __restrict output) noexcept
{
    LagrangeReads::byPermutation<8> (storage, storageSize, indices, weights, count, output);
}

__attribute__ ((target ("avx2"))) void interpolateReads (const float* __restrict storage,
                                                         int storageSize,
                                                         const int* __restrict indices,
                                                         const double* const* __restrict weights,
                                                         int count,
                                                         float* __restrict output) noexcept
{
    LagrangeReads::byPermutation<4> (storage, storageSize, indices, weights, count, output);
}

__attribute__ ((target ("default")))
#endif
void interpolateReads (const float* __restrict storage,
                       int,
                       const int* __restrict indices,
                       const double* const* __restrict weights,
                       int count,
                       float* __restrict output) noexcept
{
    // The baseline reads sample by sample and needs no storage size, so that parameter is left
    // unnamed.
    LagrangeReads::oneByOne (storage, indices, weights, 0, count, output);
}
} // namespace

void readPass (const float* storage,
               int storageSize,
               const int* indices,
               const double* const* weights,
               int count,
               float* output) noexcept
{
    interpolateReads (storage, storageSize, indices, weights, count, output);
}

WENDLE_SIMD_CLONES int interpolationsSideBySide (int length,
                                                 double sampleRate,
                                                 int firstCell,
                                                 int count,
                                                 const double* __restrict mainShape,
                                                 const double* __restrict fastShape,
                                                 const float* __restrict centre,
                                                 const float* __restrict depth,
                                                 const float* __restrict lfoMix,
                                                 int* __restrict indices,
                                                 double* __restrict weightsBefore,
                                                 double* __restrict weights0,
                                                 double* __restrict weights1,
                                                 double* __restrict weights2,
                                                 int* __restrict suspects) noexcept
{
    int numSuspects = 0;
    for (int i = 0; i < count; ++i)
    {
        // Wraps the written cell at most once, so firstCell must lie below length and count must
        // not exceed length; with length 1000, firstCell 998 and i 3, the cell is 1.
        const int cell = firstCell + i >= length ? firstCell + i - length : firstCell + i;

        // The delay is formed in double precision so that it is rounded only once, to the float on
        // the next line.
        const double delayExact = (double) centre[i] + (double) depth[i] * OscillatorShapes::modulation (
                                                                               lfoMix[i], mainShape[i], fastShape[i]);
        const auto delayMs = (float) delayExact;
        // A sample is suspect when shifting the exact delay by delayTolerance either way rounds to
        // different floats, so a float boundary lies within the tolerance.
        suspects[i] = (float) (delayExact - delayTolerance) != (float) (delayExact + delayTolerance) ? 1 : 0;
        numSuspects += suspects[i];

        // The rounded float delay sets the position. At 48000 Hz a 10 ms delay reaches 480 cells
        // back, so cell 100 reads at -380, which interpolation wraps by length.
        const double readPosition = (double) cell - (double) delayMs * sampleRate / 1000.0;
        const auto at = interpolation (length, readPosition);
        indices[i] = at.index;
        weightsBefore[i] = at.weightBefore;
        weights0[i] = at.weight0;
        weights1[i] = at.weight1;
        weights2[i] = at.weight2;
    }
    // A caller can skip the library recomputation altogether when this is zero.
    return numSuspects;
}
} // namespace DelayInterpolation
