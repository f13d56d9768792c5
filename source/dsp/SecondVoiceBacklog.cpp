#include "dsp/SecondVoiceBacklog.h"

#include "dsp/VariableDelayLine.h"

#include <algorithm>

namespace
{
int wrapped (int cell, int length) noexcept
{
    return cell >= length ? cell - length : (cell < 0 ? cell + length : cell);
}
} // namespace

bool SecondVoiceBacklog::extend (int first, int count, int length) noexcept
{
    if (cellCount == 0)
    {
        firstCell = first;
        cellCount = count;
        return true;
    }

    if (wrapped (firstCell + cellCount, length) != first)
        return false;

    // A backlog of the whole buffer stays whole, its oldest cell moving on.
    const int total = cellCount + count;
    if (total > length)
        firstCell = wrapped (firstCell + total - length, length);
    cellCount = std::min (total, length);
    return true;
}

void SecondVoiceBacklog::bringWithinReach (VariableDelayLine& second,
                                           const VariableDelayLine& first,
                                           int writePosition,
                                           int count,
                                           int reach,
                                           int length) noexcept
{
    if (cellCount == 0)
        return;

    // Ages count back from the cell written last (age 0); the cells about to
    // be written, and those a read reaches ahead of them, are the oldest.
    const auto ageOf = [&] (int cell) { return wrapped (writePosition - 1 - cell, length); };
    const int oldestAge = ageOf (firstCell);
    const int newestAge = oldestAge - (cellCount - 1);

    // The newest cells, within reach behind the write position.
    if (newestAge < reach)
    {
        const int n = std::min (cellCount, reach - newestAge);
        second.copyCells (first, wrapped (firstCell + cellCount - n, length), n);
        cellCount -= n;
    }

    // The oldest cells, within reach ahead of it.
    const int aheadAge = length - count - reach;
    if (cellCount > 0 && oldestAge >= aheadAge)
    {
        const int n = std::min (cellCount, oldestAge - aheadAge + 1);
        second.copyCells (first, firstCell, n);
        firstCell = wrapped (firstCell + n, length);
        cellCount -= n;
    }
}
