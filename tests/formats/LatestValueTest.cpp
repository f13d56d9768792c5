#include "formats/LatestValue.h"
#include "ThreadSanitizerBuild.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

namespace
{
/** Words that a store writes all alike, so that a torn read shows; not a whole number of words long. */
struct Stamped
{
    std::array<uint64_t, 9> words {};
    uint32_t tail = 0;

    bool isWhole() const
    {
        for (const auto word : words)
            if (word != words[0])
                return false;
        return tail == (uint32_t) words[0];
    }
};
} // namespace

// A reader on another thread gets each value whole, never parts of two, and
// never an older value after a newer one, while the writer stores without
// pause; once the writer is done, the last value.
TEST (LatestValue, ReadersGetWholeValuesInOrderWhileTheWriterStores)
{
    LatestValue<Stamped> latest;
    Stamped value;
    ASSERT_TRUE (latest.load (value));
    EXPECT_EQ (value.words[0], 0u);

    const int minimumReads = threadSanitizerBuild ? 2000 : 20000;
    constexpr uint64_t minimumStores = 100000;
    constexpr uint64_t mostStores = 1u << 30;
    std::atomic<int> reads { 0 };
    std::atomic<uint64_t> stored { 0 };
    std::atomic<bool> done { false };
    std::thread writer (
        [&]
        {
            Stamped next;
            for (uint64_t stamp = 1; (stamp <= minimumStores || reads.load() < minimumReads) && stamp < mostStores;
                 ++stamp)
            {
                next.words.fill (stamp);
                next.tail = (uint32_t) stamp;
                latest.store (next);
                stored = stamp;
            }
            done = true;
        });

    uint64_t lastSeen = 0;
    int torn = 0, backwards = 0, given = 0;
    while (!done.load())
    {
        Stamped read;
        if (!latest.load (read))
            continue;
        ++reads;
        torn += read.isWhole() ? 0 : 1;
        backwards += read.words[0] < lastSeen ? 1 : 0;
        lastSeen = read.words[0];
        ++given;
    }
    writer.join();

    EXPECT_EQ (torn, 0);
    EXPECT_EQ (backwards, 0);
    EXPECT_GT (given, 0);
    ASSERT_TRUE (latest.load (value));
    EXPECT_EQ (value.words[0], stored.load());
    EXPECT_TRUE (value.isWhole());
}
