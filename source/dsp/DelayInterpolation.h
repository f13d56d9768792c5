#pragma once

#include "dsp/PreciseMath.h"

/** Where a voice reads its buffer: the interpolation cells and weights of
    read positions, and the reads of a pass whose interpolations are known.
*/
namespace DelayInterpolation
{
/** The oscillator shape values (OscillatorShapes::shapeValues) differ from the C library's by far less than
    this, in milliseconds of delay. A delay this close to a rounding boundary
    of single precision is recomputed with the C library, so that the rounded
    delay is always the one the library's values give.
*/
constexpr double delayTolerance = 1.0e-12;

/** Interpolation of a read position, in cells: the index of the cell before
    the read position's cell (in the storage, whose index 0 holds cell L-1) and
    the third-order Lagrange weights of the four cells from there.
*/
struct Interpolation
{
    int index;
    double weightBefore, weight0, weight1, weight2;
};

WENDLE_ALWAYS_INLINE Interpolation interpolation (int length, double readPosition) noexcept
{
    int index = (int) readPosition;
    index -= (double) index > readPosition ? 1 : 0;
    const double fraction = readPosition - (double) index;
    index += index < 0 ? length : 0;
    index -= index >= length ? length : 0;

    // Lagrange polynomial through the nodes 1, 2, 3, 4, evaluated at d.
    const float d = (float) fraction + 2.0f;
    const double x = d;
    return { index,
             -(x - 2.0) * (x - 3.0) * (x - 4.0) / 6.0,
             (x - 1.0) * (x - 3.0) * (x - 4.0) / 2.0,
             -(x - 1.0) * (x - 2.0) * (x - 4.0) / 2.0,
             (x - 1.0) * (x - 2.0) * (x - 3.0) / 6.0 };
}

/** The reads of a pass whose interpolations are known: output[i] from the
    four cells from indices[i] on, in a storage of storageSize cells. Built
    for AVX-512, AVX2 and the baseline, picked for the machine at start-up.
*/
void readPass (const float* storage,
               int storageSize,
               const int* indices,
               const double* const* weights,
               int count,
               float* output) noexcept;

/** Read positions of a pass whose delays all reach back before the pass's
    first written cell, so that none depends on another: the interpolation
    index and weights of every sample. Marks in suspects the samples whose
    rounded delay the fast oscillator values may have changed, and returns
    how many there are.
*/
int interpolationsSideBySide (int length,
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
                              int* __restrict suspects) noexcept;
} // namespace DelayInterpolation
