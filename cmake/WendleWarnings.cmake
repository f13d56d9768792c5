# Compile options for the project's own sources. They are set per file, so the
# JUCE module sources compiled into the same targets keep the framework's flags.
function(wendle_own_sources)
    if(MSVC)
        set(options /W4 /fp:precise)
    else()
        # -ffp-contract=off: the signal path is specified with explicit
        # single/double roundings; no multiply-add may be fused across them.
        set(options -Wall -Wextra -ffp-contract=off)
    endif()
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "${options}")
endfunction()
