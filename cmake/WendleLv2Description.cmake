# Corrects the LV2 description that the framework's generator writes into the
# bundle after each link of the LV2 target (see fix-lv2-description.py). The
# generator is itself a POST_BUILD step added by juce_add_plugin, and CMake runs
# a target's POST_BUILD steps in the order they were added, so this has to be
# included after juce_add_plugin. Installing and packaging copy the bundle as
# built, so they carry the corrected files.
if(TARGET Wendle_LV2)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    add_custom_command(TARGET Wendle_LV2 POST_BUILD
        COMMAND Python3::Interpreter "${CMAKE_CURRENT_LIST_DIR}/fix-lv2-description.py"
            "$<GENEX_EVAL:$<TARGET_PROPERTY:Wendle_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>"
        VERBATIM)
    # A change to the script relinks the target, so the bundle gets the new fixes.
    set_property(TARGET Wendle_LV2 APPEND PROPERTY LINK_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/fix-lv2-description.py")
endif()
