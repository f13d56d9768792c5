// Which versions of the block loops this processor runs. The loader picks
// them at start-up by the same test as here; where the suite runs again as an
// older processor (under qemu-user), it says which versions it expects.

#include "dsp/PreciseMath.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace
{
/** The instruction set whose versions of the block loops run here: "avx512f", "avx2" or "default". */
const char* blockLoopVersions()
{
#if WENDLE_TARGET_VERSIONS
    if (__builtin_cpu_supports ("avx512f"))
        return "avx512f";
    if (__builtin_cpu_supports ("avx2"))
        return "avx2";
#endif
    return "default";
}
} // namespace

TEST (InstructionSet, BlockLoopsRunTheVersionsExpected)
{
    const char* running = blockLoopVersions();
    std::printf ("The block loops run their %s versions.\n", running);

    if (const char* expected = std::getenv ("WENDLE_EXPECTED_BLOCK_LOOPS"))
    {
        EXPECT_STREQ (running, expected);
    }
}
