#include "dsp/VariableDelayLine.h"

#include "dsp/LagrangeReads.h"
#include "dsp/PreciseMath.h"

#include <algorithm>
#include <cstring>

#if defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
#include <xmmintrin.h>
#endif

namespace
{
constexpr int cellsPerCacheLine = 64 / (int) sizeof (float);

void prefetchLineForWriting (const float* address) noexcept
{
#if defined(__GNUC__)
    __builtin_prefetch (address, 1, 3);
#elif defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
    _mm_prefetch (reinterpret_cast<const char*> (address), _MM_HINT_T0);
#else
    (void) address;
#endif
}

/** A pass's cells: input plus feedback times the lane's output, from cell
    first on, wrapping at the buffer's length.
*/
WENDLE_SIMD_CLONES void writeCells (float* __restrict cells,
                                    int length,
                                    int first,
                                    int count,
                                    const float* __restrict input,
                                    const float* __restrict feedback,
                                    const float* __restrict output) noexcept
{
    const int head = std::min (count, length - first);
    for (int i = 0; i < head; ++i)
        cells[first + i] = input[i] + feedback[i] * output[i];
    for (int i = head; i < count; ++i)
        cells[i - head] = input[i] + feedback[i] * output[i];
}
} // namespace

void VariableDelayLine::setLength (int numCells)
{
    if (numCells == length)
        return;

    length = numCells;
    storage.resize ((size_t) length + 3);
    firstSilentCell = length;
}

void VariableDelayLine::clear() noexcept
{
    // Up to seconds of cells: one call to the C library's fill in every build,
    // instrumented ones included, where a loop would be checked cell by cell.
    // The copy of the last cell comes first in the storage, the copies of the
    // first two last.
    if (storage.empty())
        return;
    std::memset (storage.data(), 0, ((size_t) firstSilentCell + 1) * sizeof (float));
    if (length > 0)
        storage[(size_t) length + 1] = storage[(size_t) length + 2] = 0.0f;
    firstSilentCell = 0;
}

void VariableDelayLine::noteWritten (int first, int count) noexcept
{
    firstSilentCell = first + count > length ? length : std::max (firstSilentCell, first + count);
}

void VariableDelayLine::write (int cell, float value) noexcept
{
    noteWritten (cell, 1);
    storage[(size_t) cell + 1] = value;

    // Keep the copies at both ends in step.
    if (cell == length - 1)
        storage[0] = value;
    else if (cell < 2)
        storage[(size_t) (length + 1 + cell)] = value;
}

void VariableDelayLine::writePass (int first,
                                   int count,
                                   const float* input,
                                   const float* feedback,
                                   const float* output) noexcept
{
    // Up to the buffer's end, then from its start, then the copies at both ends.
    noteWritten (first, count);
    float* cells = storage.data() + 1;
    writeCells (cells, length, first, count, input, feedback, output);

    storage[0] = cells[length - 1];
    cells[length] = cells[0];
    cells[length + 1] = cells[1];
}

void VariableDelayLine::prefetchForWriting (int first, int count) const noexcept
{
    // One address in every line from the first cell's to the last cell's.
    if (count <= 0)
        return;

    const float* cells = storage.data() + 1;
    for (int i = 0; i < count + cellsPerCacheLine; i += cellsPerCacheLine)
    {
        const int cell = first + std::min (i, count - 1);
        prefetchLineForWriting (cells + (cell >= length ? cell - length : cell));
    }
}

float VariableDelayLine::read (const DelayInterpolation::Interpolation& at) const noexcept
{
    return LagrangeReads::interpolate (storage.data(), at.index, at.weightBefore, at.weight0, at.weight1, at.weight2);
}

void VariableDelayLine::readPass (const int* indices,
                                  const double* const* weights,
                                  int count,
                                  float* output) const noexcept
{
    DelayInterpolation::readPass (storage.data(), (int) storage.size(), indices, weights, count, output);
}

void VariableDelayLine::copyCells (const VariableDelayLine& other, int first, int count) noexcept
{
    noteWritten (first, count);
    const int head = std::min (count, length - first);
    float* cells = storage.data() + 1;
    const float* from = other.storage.data() + 1;
    std::copy (from + first, from + first + head, cells + first);
    std::copy (from, from + count - head, cells);

    storage[0] = cells[length - 1];
    cells[length] = cells[0];
    cells[length + 1] = cells[1];
}

bool VariableDelayLine::sameCells (const VariableDelayLine& other, int first, int count) const noexcept
{
    return std::memcmp (
               storage.data() + first + 1, other.storage.data() + first + 1, sizeof (float) * (size_t) count) == 0;
}
