#pragma once

#include "dsp/DelayInterpolation.h"

#include <vector>

/** One voice's circular delay buffer for one channel, written a cell or a
    pass at a time and read at any position with third-order Lagrange
    interpolation. The cells 0 ... L-1 lie at indices 1 ... L of the storage,
    with copies of cell L-1 at index 0 and of cells 0 and 1 at L+1 and L+2, so
    that the four interpolation neighbours of any cell lie next to each other.
*/
class VariableDelayLine
{
public:
    /** Sizes the buffer for numCells cells. Allocates; clear() silences it. */
    void setLength (int numCells);

    /** Silences every cell. Only the cells written since the last clear are
        touched: a host's reset or preparation soon after the last one then
        costs little, where the whole buffer holds seconds of cells.
    */
    void clear() noexcept;

    /** Sets one cell, and its copy at the other end. */
    void write (int cell, float value) noexcept;

    /** Sets count cells from first on, wrapping at the end, to input plus
        feedback times output, and the copies at both ends.
    */
    void writePass (int first, int count, const float* input, const float* feedback, const float* output) noexcept;

    /** Asks the processor to fetch the cache lines of count cells from first
        on ahead of their writes. A cell about to be written was last touched
        one buffer length (seconds) ago; while many instances process short
        blocks in turn, the processor's own prefetching loses track of the
        lanes' write streams, and each block would wait for its cells.
    */
    void prefetchForWriting (int first, int count) const noexcept;

    /** One read, at an interpolation of a read position. */
    float read (const DelayInterpolation::Interpolation& at) const noexcept;

    /** The reads of a pass whose interpolations are known: output[i] from the
        four cells from indices[i] on, weighted by weights[0 ... 3][i].
    */
    void readPass (const int* indices, const double* const* weights, int count, float* output) const noexcept;

    /** Sets count cells from first on, wrapping at the end, to another's, and the copies at both ends. */
    void copyCells (const VariableDelayLine& other, int first, int count) noexcept;

    /** Whether count cells from first on hold the same samples as another's, bit for bit. */
    bool sameCells (const VariableDelayLine& other, int first, int count) const noexcept;

private:
    /** Notes that cells first ... first + count - 1, wrapping at the end, may no longer be silent. */
    void noteWritten (int first, int count) noexcept;

    std::vector<float> storage;
    int length = 0;

    /** Every cell from this one on is silent. */
    int firstSilentCell = 0;
};
