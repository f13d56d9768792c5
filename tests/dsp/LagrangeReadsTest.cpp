/*
 * Checks that the permuted Lagrange reads, compiled once for AVX2 with a group size of 4 and once
 * for AVX-512 with a group size of 8, give output bit-identical to LagrangeReads::oneByOne. Each
 * reader is tried on the same storage over a list of index patterns. The file only builds with
 * WENDLE_READS_BY_PERMUTATION on x86-64.
 */
#include "dsp/LagrangeReads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#if WENDLE_READS_BY_PERMUTATION && defined(__x86_64__)
namespace
{
using Reader = void (*) (const float*, int, const int*, const double* const*, int, float*);

// The target attribute lets the compiler use AVX2 instructions in this function alone, so it may
// only be called once __builtin_cpu_supports has confirmed the processor has them, as the test
// below does.
__attribute__ ((target ("avx2"))) void readWithAvx2 (const float* storage,
                                                     int storageSize,
                                                     const int* indices,
                                                     const double* const* weights,
                                                     int count,
                                                     float* output)
{
    LagrangeReads::byPermutation<4> (storage, storageSize, indices, weights, count, output);
}

__attribute__ ((target ("avx512f"))) void readWithAvx512 (const float* storage,
                                                          int storageSize,
                                                          const int* indices,
                                                          const double* const* weights,
                                                          int count,
                                                          float* output)
{
    LagrangeReads::byPermutation<8> (storage, storageSize, indices, weights, count, output);
}

// Each pattern keeps its index at most storageSize - 4, so its four cells end at index 299 or
// below.
constexpr int storageSize = 300;

/** Read indices of a pass, each with its four cells inside the storage. */
struct IndexPattern
{
    std::string description;
    int count;
    std::function<int (int)> index;
};

std::vector<IndexPattern> indexPatterns()
{
    // In "up to the storage's last four cells", i = 127 gives 300 - 4 - 127 + 127 = 296, whose
    // four cells are 296 to 299. The count of 37 is divisible by neither 4 nor 8, so both group
    // sizes leave a partial group. Taking scattered indices modulo storageSize - 3 keeps them at
    // 296 or below.
    std::vector<IndexPattern> patterns = {
        { "one cell a sample, the usual pace", 128, [] (int i) { return 20 + i; } },
        { "standing still", 64, [] (int) { return 100; } },
        { "backwards", 128, [] (int i) { return 250 - i; } },
        { "jumping back to the start (the ring's wrap)", 128, [] (int i) { return i < 45 ? 250 + i : i - 45; } },
        { "up to the storage's last four cells", 128, [] (int i) { return storageSize - 4 - 127 + i; } },
        { "a count no group size divides", 37, [] (int i) { return 3 + i; } },
        { "scattered", 128, [] (int i) { return (i * 7919) % (storageSize - 3); } },
    };

    // A delay that grows or shrinks moves the reads at other paces: a group's
    // cells then span more or less of the window, up to beyond it.
    for (int quarters = 1; quarters <= 9; ++quarters)
        patterns.push_back ({ "a pace of " + std::to_string (quarters) + "/4 cells a sample", 128, [quarters] (int i) {
                                 // Integer division sets the pace: with quarters = 3 the first
                                 // indices are 10, 10, 11, 12. The largest index, with quarters =
                                 // 9 and i = 127, is 10 + 1143 / 4 = 295, whose cells stay inside
                                 // the storage.
                                 return 10 + i * quarters / 4;
                             } });
    return patterns;
}

// The fixed seed makes every run draw the same storage and weights, so a failure reproduces.
void expectSameAsOneByOne (Reader reader, const char* name)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
    std::uniform_real_distribution<double> weight (-0.5, 1.2);

    std::vector<float> storage (storageSize);
    // Each cell is scaled by a power of ten from 10^-4 to 10^4, because random() % 9 - 4 spans -4
    // to 4. Reads therefore mix very different magnitudes.
    for (auto& cell : storage)
        cell = sample (random) * std::pow (10.0f, (float) (random() % 9) - 4.0f);

    for (const auto& pattern : indexPatterns())
    {
        std::vector<int> indices ((size_t) pattern.count);
        std::vector<double> tapWeights[4];
        for (int i = 0; i < pattern.count; ++i)
            indices[(size_t) i] = pattern.index (i);
        for (auto& tap : tapWeights)
            for (int i = 0; i < pattern.count; ++i)
                tap.push_back (weight (random));
        const double* weights[] = {
            tapWeights[0].data(), tapWeights[1].data(), tapWeights[2].data(), tapWeights[3].data()
        };

        // The output is pre-filled with -99 so that any sample the reader fails to write shows up
        // as a mismatch.
        std::vector<float> expected ((size_t) pattern.count), actual ((size_t) pattern.count, -99.0f);
        LagrangeReads::oneByOne (storage.data(), indices.data(), weights, 0, pattern.count, expected.data());
        reader (storage.data(), storageSize, indices.data(), weights, pattern.count, actual.data());

        // memcmp compares bit patterns, so +0 against -0 counts as a difference, unlike ==. The
        // ASSERT returns from this helper at the first mismatch, which skips the remaining
        // patterns for that reader.
        for (int i = 0; i < pattern.count; ++i)
            ASSERT_EQ (std::memcmp (&expected[(size_t) i], &actual[(size_t) i], sizeof (float)), 0)
                << name << ", " << pattern.description << ", sample " << i << ": " << actual[(size_t) i]
                << " instead of " << expected[(size_t) i];
    }
}
} // namespace

TEST (LagrangeReads, PermutedReadsMatchReadsOneByOneBitForBit)
{
    // When AVX-512 is missing, the AVX2 comparison still runs and its failures still count, but
    // the test is reported as skipped.
    if (__builtin_cpu_supports ("avx2"))
        expectSameAsOneByOne (readWithAvx2, "AVX2");
    if (__builtin_cpu_supports ("avx512f"))
        expectSameAsOneByOne (readWithAvx512, "AVX-512");
    else
        GTEST_SKIP() << "no AVX-512 on this processor";
}
#endif
