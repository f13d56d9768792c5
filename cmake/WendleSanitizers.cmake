# Builds everything with the sanitizers named in WENDLE_SANITIZERS, for example
# "address,undefined" or "thread". The flags are set for the whole build, so the
# JUCE modules compiled into the plug-in's shared code are instrumented as well
# as our own sources, and every executable and plug-in binary carries the runtime.
set(WENDLE_SANITIZERS "" CACHE STRING "Sanitizers to build with, e.g. address,undefined or thread (empty: none)")

if(WENDLE_SANITIZERS)
    if(MSVC)
        message(FATAL_ERROR "WENDLE_SANITIZERS is supported with GCC and Clang only")
    endif()
    # Frame pointers keep the reports' stack traces complete and cheap to take.
    add_compile_options(-fsanitize=${WENDLE_SANITIZERS} -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${WENDLE_SANITIZERS})
endif()
