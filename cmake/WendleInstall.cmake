# Install rules and the Debian package.
#
# Plug-in bundles go where Linux hosts look for them: for a user install
# (cmake --install build --prefix ~/.local) that is ~/.vst3 and ~/.lv2; under
# any other prefix <prefix>/lib/vst3 and <prefix>/lib/lv2. The prefix may be
# given only at install time, so the choice is made then.
include(GNUInstallDirs)

# Installing and packaging take what the build produced; they never start a build themselves.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(CODE [[
    set(WENDLE_VST3_DESTINATION "lib/vst3")
    set(WENDLE_LV2_DESTINATION "lib/lv2")
    string(REGEX REPLACE "/+$" "" wendle_prefix "${CMAKE_INSTALL_PREFIX}")
    if(DEFINED ENV{HOME} AND wendle_prefix STREQUAL "$ENV{HOME}/.local")
        file(RELATIVE_PATH WENDLE_VST3_DESTINATION "${CMAKE_INSTALL_PREFIX}" "$ENV{HOME}/.vst3")
        file(RELATIVE_PATH WENDLE_LV2_DESTINATION "${CMAKE_INSTALL_PREFIX}" "$ENV{HOME}/.lv2")
    endif()
]] COMPONENT Wendle)

if(TARGET Wendle_VST3)
    install(DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:Wendle_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
            DESTINATION "\${WENDLE_VST3_DESTINATION}"
            USE_SOURCE_PERMISSIONS
            COMPONENT Wendle)
endif()

if(TARGET Wendle_LV2)
    install(DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:Wendle_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>"
            DESTINATION "\${WENDLE_LV2_DESTINATION}"
            USE_SOURCE_PERMISSIONS
            COMPONENT Wendle)
endif()

if(TARGET Wendle_Standalone)
    install(PROGRAMS "$<TARGET_FILE:Wendle_Standalone>" DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT Wendle)
endif()

if(TARGET wendle-render)
    install(TARGETS wendle-render RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT Wendle)
endif()

if(UNIX AND NOT APPLE AND TARGET Wendle_Standalone)
    install(FILES "${CMAKE_SOURCE_DIR}/resources/linux/wendle.desktop"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/applications"
            COMPONENT Wendle)
    install(FILES "${CMAKE_SOURCE_DIR}/resources/artwork/logo.svg"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps"
            RENAME wendle.svg
            COMPONENT Wendle)
endif()

set(CPACK_PACKAGE_NAME "wendle")
set(CPACK_PACKAGE_VENDOR "Wendle Audio")
set(CPACK_PACKAGE_CONTACT "Wendle Audio <hello@wendle.audio>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Stereo chorus effect (VST3, LV2 and standalone)")
set(CPACK_PACKAGE_DESCRIPTION
    "Wendle sweeps two modulated delay voices per channel, blends them with the dry signal, trims, optionally soft-clips and brightens the result. It comes as a VST3 and an LV2 plug-in, a standalone app and the command-line renderer wendle-render.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_GENERATOR "DEB")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "sound")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The framework opens the X11 libraries at run time, so no link records them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxrandr2, libxinerama1, libxcursor1")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://wendle.audio")
include(CPack)
