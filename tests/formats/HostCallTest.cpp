#include "formats/HostCall.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

// A call from a host's C entry point answers its result, or the failure value
// when it throws, whatever it throws; a call without a result just ends.
TEST (HostCall, AnExceptionEndsTheCallWithTheFailureValue)
{
    int answer = 0;
    EXPECT_EQ (hostCall (-1, [] { return 7; }), 7);
    EXPECT_EQ (hostCall (-1, []() -> int { throw std::bad_alloc(); }), -1);
    EXPECT_EQ (hostCall (nullptr, [&answer]() -> const void* { return &answer; }), &answer);
    EXPECT_EQ (hostCall (nullptr, []() -> const void* { throw std::runtime_error ("no"); }), nullptr);
    EXPECT_FALSE (hostCall (false, []() -> bool { throw 42; }));

    hostCall ([&answer] { answer = 1; });
    EXPECT_EQ (answer, 1);
    EXPECT_NO_THROW (hostCall (
        [&answer]
        {
            answer = 2;
            throw std::bad_alloc();
        }));
    EXPECT_EQ (answer, 2);
}
