# Uses ccache when present; a JUCE build is long and mostly unchanged between builds.
find_program(WENDLE_CCACHE ccache)
if(WENDLE_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_C_COMPILER_LAUNCHER "${WENDLE_CCACHE}" CACHE STRING "")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${WENDLE_CCACHE}" CACHE STRING "")
endif()
