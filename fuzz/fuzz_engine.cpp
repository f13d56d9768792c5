// The block engine against the per-sample reference engine: arbitrary bytes
// read as a stream of preparations, parameter changes and blocks of input.

#include "EngineStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const auto outcome = EngineStream::run (data, size);
    if (!outcome.agrees)
    {
        std::fprintf (stderr, "fuzz_engine: %s\n", outcome.failure.c_str());
        std::abort();
    }
    return 0;
}
