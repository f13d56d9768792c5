# Install rules and the Debian package.
#
# Plug-in bundles go where Linux hosts look for them: for a user install
# (cmake --install build --prefix ~/.local) that is ~/.vst3, ~/.lv2 and ~/.clap;
# under any other prefix <prefix>/lib/vst3, <prefix>/lib/lv2 and <prefix>/lib/clap.
# The prefix may be given only at install time, so the choice is made then.
include(GNUInstallDirs)

# Installing and packaging take what the build produced; they never start a build themselves.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(CODE [[
    set(WENDLE_VST3_DESTINATION "lib/vst3")
    set(WENDLE_LV2_DESTINATION "lib/lv2")
    set(WENDLE_CLAP_DESTINATION "lib/clap")
    string(REGEX REPLACE "/+$" "" wendle_prefix "${CMAKE_INSTALL_PREFIX}")
    if(DEFINED ENV{HOME} AND wendle_prefix STREQUAL "$ENV{HOME}/.local")
        file(RELATIVE_PATH WENDLE_VST3_DESTINATION "${CMAKE_INSTALL_PREFIX}" "$ENV{HOME}/.vst3")
        file(RELATIVE_PATH WENDLE_LV2_DESTINATION "${CMAKE_INSTALL_PREFIX}" "$ENV{HOME}/.lv2")
        file(RELATIVE_PATH WENDLE_CLAP_DESTINATION "${CMAKE_INSTALL_PREFIX}" "$ENV{HOME}/.clap")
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

if(TARGET Wendle_CLAP)
    install(FILES "$<GENEX_EVAL:$<TARGET_PROPERTY:Wendle_CLAP,JUCE_PLUGIN_ARTEFACT_FILE>>"
            DESTINATION "\${WENDLE_CLAP_DESTINATION}"
            COMPONENT Wendle)
endif()

if(TARGET Wendle_Standalone)
    install(PROGRAMS "$<TARGET_FILE:Wendle_Standalone>" DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT Wendle)
endif()

if(TARGET wendle-render)
    install(TARGETS wendle-render RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT Wendle)
endif()

if(UNIX AND NOT APPLE)
    # The changelog's latest entry is the release being built.
    set(WENDLE_CHANGELOG_SOURCE "${CMAKE_SOURCE_DIR}/resources/linux/changelog")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${WENDLE_CHANGELOG_SOURCE}")
    foreach(field Version Timestamp)
        execute_process(
            COMMAND dpkg-parsechangelog -l "${WENDLE_CHANGELOG_SOURCE}" -S ${field}
            OUTPUT_VARIABLE changelog_${field}
            OUTPUT_STRIP_TRAILING_WHITESPACE
            COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
    if(NOT changelog_Version STREQUAL PROJECT_VERSION)
        message(FATAL_ERROR "resources/linux/changelog has no entry for ${PROJECT_VERSION} at the top "
                            "(its latest is ${changelog_Version})")
    endif()
    set(WENDLE_RELEASE_TIMESTAMP "${changelog_Timestamp}")

    include(WendleManPages)

    # The package's documentation: its copyright file and the changelog,
    # compressed as Debian keeps it, beside the manual pages.
    set(WENDLE_CHANGELOG "${CMAKE_BINARY_DIR}/doc/changelog.gz")
    add_custom_command(
        OUTPUT "${WENDLE_CHANGELOG}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/doc"
        COMMAND "${CMAKE_COMMAND}" -E copy "${WENDLE_CHANGELOG_SOURCE}" "${CMAKE_BINARY_DIR}/doc"
        COMMAND "${WENDLE_GZIP}" -9nf "${CMAKE_BINARY_DIR}/doc/changelog"
        DEPENDS "${WENDLE_CHANGELOG_SOURCE}"
        COMMENT "Compressing the changelog"
        VERBATIM)
    add_custom_target(WendleDocs ALL DEPENDS ${WENDLE_MAN_PAGES} "${WENDLE_CHANGELOG}")

    install(FILES ${WENDLE_MAN_PAGES} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT Wendle)
    install(FILES "${CMAKE_SOURCE_DIR}/resources/linux/copyright" "${WENDLE_CHANGELOG}"
            DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/wendle"
            COMPONENT Wendle)

    if(TARGET Wendle_Standalone)
        install(FILES "${CMAKE_SOURCE_DIR}/resources/linux/wendle.desktop"
                DESTINATION "${CMAKE_INSTALL_DATADIR}/applications"
                COMPONENT Wendle)
        install(FILES "${CMAKE_SOURCE_DIR}/resources/artwork/logo.svg"
                DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps"
                RENAME wendle.svg
                COMPONENT Wendle)
    endif()
endif()

set(CPACK_PACKAGE_NAME "wendle")
set(CPACK_PACKAGE_VENDOR "Wendle Audio")
set(CPACK_PACKAGE_CONTACT "Wendle Audio <hello@wendle.audio>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Stereo chorus effect (VST3, LV2, CLAP and standalone)")
# Wrapped as Debian wants it: lines of at most 80 columns, paragraphs apart.
set(CPACK_PACKAGE_DESCRIPTION [[
Wendle sweeps two modulated delay voices per channel with a pair of
low-frequency oscillators (sine, triangle or a random shape), blends them
with the dry signal, trims the level, and can soft-clip (Analog) and
brighten (Sheen) the result. Ten factory presets are built in.

This package contains the VST3, LV2 and CLAP plug-ins, the standalone
application Wendle and the command-line renderer wendle-render, which runs
WAV, AIFF and FLAC files through the effect.]])
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_GENERATOR "DEB")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "sound")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The binaries go in stripped; their symbols, and their debug information when
# the build has it (RelWithDebInfo), go to wendle-dbgsym_*.ddeb under
# /usr/lib/debug/.build-id, where debuggers look for them. A post-build script
# mends what CMake 3.25 gets wrong in that package.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/WendleDebugSymbolsPackage.cmake")
# The framework opens the X11 libraries at run time, so no link records them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxrandr2, libxinerama1, libxcursor1")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://wendle.audio")
include(CPack)
