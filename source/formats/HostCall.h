#pragma once

#include <type_traits>
#include <utility>

/** Runs a call that came through a host's C entry point. An exception must not
    unwind into the host's C code, which cannot handle it and usually ends the
    process; so any exception ends the call here instead, answered with the
    format's value for a failed call (nullptr, false, an error status).
*/
template <typename Function>
std::invoke_result_t<Function&> hostCall (std::invoke_result_t<Function&> failure, Function&& function) noexcept
{
    try
    {
        return function();
    }
    catch (...)
    {
        return failure;
    }
}

/** The same for a call that answers nothing: a failed one is simply left off. */
template <typename Function> void hostCall (Function&& function) noexcept
{
    static_assert (std::is_void_v<std::invoke_result_t<Function&>>, "a call with a result needs a failure value");
    try
    {
        function();
    }
    catch (...)
    {
    }
}
