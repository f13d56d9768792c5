# Locates JUCE: Debian's installed package by default, or a JUCE source
# checkout given with -DWENDLE_JUCE_SOURCE_DIR=... (macOS and Windows builders).
set(WENDLE_JUCE_SOURCE_DIR "" CACHE PATH "JUCE source checkout to build against instead of the installed package")

if(WENDLE_JUCE_SOURCE_DIR)
    add_subdirectory("${WENDLE_JUCE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/JUCE" EXCLUDE_FROM_ALL)
else()
    find_package(JUCE 7.0.5 CONFIG REQUIRED)
endif()

# The JUCE modules the plug-in is built from. They are compiled once, into the
# plug-in's shared-code target; only the audio-processors module is compiled
# again, with the framework's plug-in hosting code, into WendlePluginHost
# (source/CMakeLists.txt). Tests and tools link one of the two and only need
# the modules' headers and availability flags, which wendle_juce_headers carries.
set(WENDLE_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_processors juce_audio_utils
    juce_dsp juce_audio_plugin_client)

add_library(wendle_juce_headers INTERFACE)
if(WENDLE_JUCE_SOURCE_DIR)
    target_include_directories(wendle_juce_headers INTERFACE "${WENDLE_JUCE_SOURCE_DIR}/modules")
else()
    target_include_directories(wendle_juce_headers INTERFACE "${JUCE_MODULES_DIR}")
endif()
foreach(module IN LISTS WENDLE_JUCE_MODULES)
    target_compile_definitions(wendle_juce_headers INTERFACE JUCE_MODULE_AVAILABLE_${module}=1)
endforeach()
target_compile_definitions(wendle_juce_headers INTERFACE
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_MODAL_LOOPS_PERMITTED=0)
