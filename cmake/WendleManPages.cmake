# Manual pages for the Standalone app and wendle-render, made at build time by
# help2man from the programs' own --help and --version, so they never drift
# from what the programs say. Both answer without a display, so the pages are
# made on headless build machines as well. They are dated by the release in
# the changelog (WENDLE_RELEASE_TIMESTAMP), not by the build, so that building
# again makes the same pages.
find_program(WENDLE_HELP2MAN help2man REQUIRED)
find_program(WENDLE_GZIP gzip REQUIRED)

set(WENDLE_MAN_DIR "${CMAKE_BINARY_DIR}/man")
set(WENDLE_MAN_INCLUDES "${CMAKE_SOURCE_DIR}/resources/linux/man")
set(WENDLE_MAN_PAGES)

# Writes <program>.1.gz for the executable target, with its one-line description.
function(wendle_add_man_page target program description)
    set(page "${WENDLE_MAN_DIR}/${program}.1")
    add_custom_command(
        OUTPUT "${page}.gz"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${WENDLE_MAN_DIR}"
        COMMAND "${CMAKE_COMMAND}" -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
            "SOURCE_DATE_EPOCH=${WENDLE_RELEASE_TIMESTAMP}"
            "${WENDLE_HELP2MAN}" --no-info --section=1 "--name=${description}"
            "--include=${WENDLE_MAN_INCLUDES}/${program}.h2m"
            "--include=${WENDLE_MAN_INCLUDES}/common.h2m"
            "--output=${page}" "$<TARGET_FILE:${target}>"
        COMMAND "${WENDLE_GZIP}" -9nf "${page}"
        DEPENDS ${target} "${WENDLE_MAN_INCLUDES}/${program}.h2m" "${WENDLE_MAN_INCLUDES}/common.h2m"
            "${WENDLE_CHANGELOG_SOURCE}"
        COMMENT "Writing the manual page ${program}(1)"
        VERBATIM)
    set(WENDLE_MAN_PAGES ${WENDLE_MAN_PAGES} "${page}.gz" PARENT_SCOPE)
endfunction()

if(TARGET Wendle_Standalone)
    wendle_add_man_page(Wendle_Standalone Wendle "stereo chorus effect as an application of its own")
endif()
if(TARGET wendle-render)
    wendle_add_man_page(wendle-render wendle-render "run audio files through the Wendle stereo chorus")
endif()
