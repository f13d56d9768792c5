#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>

/** The editor's edits on their way to the host: a fixed-size queue written on
    the main thread and read by whichever call delivers events to the host next
    (process or flush, which never run at the same time). It never allocates
    or locks. An edit that finds the queue full is dropped and the reader is
    told to send every value again.
*/
class ParameterEditQueue
{
public:
    enum class Kind : uint8_t
    {
        value,
        gestureBegin,
        gestureEnd
    };

    struct Edit
    {
        Kind kind = Kind::value;
        uint32_t index = 0;
        double value = 0.0;
    };

    /** Writer side: adds an edit. */
    void push (const Edit& edit)
    {
        const auto scope = fifo.write (1);
        if (scope.blockSize1 == 0)
        {
            overflowed = true;
            return;
        }
        edits[(size_t) scope.startIndex1] = edit;
    }

    /** Reader side: hands the edits in order to deliver, which returns false
        when it could not take one; that one and those after it stay queued.
    */
    template <typename Deliver> void deliver (Deliver&& deliverEdit)
    {
        // Nearly every block has none: one load, and nothing written back.
        const auto numReady = fifo.getNumReady();
        if (numReady == 0)
            return;

        int start1, size1, start2, size2;
        fifo.prepareToRead (numReady, start1, size1, start2, size2);
        int delivered = 0;
        for (int i = 0; i < size1 + size2; ++i)
        {
            if (!deliverEdit (edits[(size_t) (i < size1 ? start1 + i : start2 + i - size1)]))
                break;
            ++delivered;
        }
        fifo.finishedRead (delivered);
    }

    /** Reader side: whether edits were lost since the last call. Looked at
        before it is cleared, so that the usual answer, no, takes no locked write.
    */
    bool takeOverflow()
    {
        return overflowed.load (std::memory_order_relaxed) && overflowed.exchange (false);
    }

    static constexpr int capacity = 1024;

private:
    juce::AbstractFifo fifo { capacity };
    std::array<Edit, capacity> edits {};
    std::atomic<bool> overflowed { false };
};
