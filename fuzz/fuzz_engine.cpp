// The block engine against the per-sample reference engine: arbitrary bytes
// read as a stream of preparations, parameter changes and blocks of input.

#include "EngineStream.h"
#include "ReferenceEngine.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    // One engine for the whole run keeps its five-second delay lines from being
    // allocated and faulted in again for every input; a reset after each input
    // returns it to the state of a new one, so that inputs stay independent.
    static ChorusEngine engine;
    static ReferenceEngine reference;

    reference.renew();
    const auto outcome = EngineStream::run (data, size, engine, reference);
    engine.reset();

    if (!outcome.agrees)
    {
        std::fprintf (stderr, "fuzz_engine: %s\n", outcome.failure.c_str());
        std::abort();
    }
    return 0;
}
