#pragma once

class VariableDelayLine;

/** The cells of a channel's second voice that it has left unwritten because
    they equal the first voice's, which writes the same input and feedback of
    the same output while the two voices agree: one circular run of cells,
    oldest first. A read of the second voice reaches only the cells near the
    write position; those are copied over from the first voice before the
    second voice is used, the most recent at once and the oldest as the write
    position comes round to them, so no block pays for more than a pass's
    reach of them.
*/
class SecondVoiceBacklog
{
public:
    /** Forgets every cell, as when both buffers are silenced. */
    void clear() noexcept
    {
        cellCount = 0;
    }

    /** Takes on the count cells from first on, which the second voice leaves
        unwritten, where they continue the backlog (or start one). False where
        they do not; the second voice must write them itself.
    */
    bool extend (int first, int count, int length) noexcept;

    /** Copies from the first voice's buffer every cell of the backlog within
        reach cells before the write position first, or before the end of the
        coming pass of count cells from there, and drops them from the backlog.
    */
    void bringWithinReach (VariableDelayLine& second,
                           const VariableDelayLine& first,
                           int writePosition,
                           int count,
                           int reach,
                           int length) noexcept;

private:
    /** The oldest cell left unwritten, and how many from there on. */
    int firstCell = 0;
    int cellCount = 0;
};
