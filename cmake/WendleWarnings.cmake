# Compile options for the project's own sources. They are set per file, so the
# JUCE module sources compiled into the same targets keep the framework's flags.
# A source file's properties belong to a directory, and a target's build reads
# those of the directory that created it, so the options are set there: the
# plug-in's target is created at the top level while its sources are listed in
# source/. tests/scripts/check-compile-flags.py checks that they arrive.
#
#   wendle_own_sources(<target> <source>...)
function(wendle_own_sources target)
    if(NOT TARGET "${target}")
        message(FATAL_ERROR "wendle_own_sources: \"${target}\" is no target; name the target the sources are built in first")
    endif()
    if(MSVC)
        set(options /W4 /fp:precise)
    else()
        # -ffp-contract=off: the signal path is specified with explicit
        # single/double roundings; no multiply-add may be fused across them.
        set(options -Wall -Wextra -ffp-contract=off)
    endif()
    set_source_files_properties(${ARGN} TARGET_DIRECTORY "${target}" PROPERTIES COMPILE_OPTIONS "${options}")
endfunction()
