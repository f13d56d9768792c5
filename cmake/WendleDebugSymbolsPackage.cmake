# Run by CPack once it has written the packages (CPACK_POST_BUILD_SCRIPTS).
# CMake 3.25 writes the debug-symbol package's md5sums with the build machine's
# absolute staging paths instead of the paths dpkg installs, and gives the
# package no documentation. This rebuilds it with correct sums, non-executable
# debug files and /usr/share/doc/<name>-dbgsym linked to the main package's
# documentation, as Debian's own -dbgsym packages have them. It is compressed
# like the main package (gzip), which is much quicker than dpkg-deb's xz for the
# hundreds of megabytes of debug information a RelWithDebInfo build has.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(NOT package MATCHES "/([^/_]+)-dbgsym_[^/]*\\.ddeb$")
        continue()
    endif()
    set(main_package "${CMAKE_MATCH_1}")
    set(root "${package}.root")
    file(REMOVE_RECURSE "${root}")
    execute_process(COMMAND dpkg-deb --raw-extract "${package}" "${root}" COMMAND_ERROR_IS_FATAL ANY)

    file(GLOB_RECURSE debug_files LIST_DIRECTORIES false RELATIVE "${root}" "${root}/usr/*")
    list(SORT debug_files)
    set(sums "")
    foreach(debug_file IN LISTS debug_files)
        file(MD5 "${root}/${debug_file}" sum)
        string(APPEND sums "${sum}  ${debug_file}\n")
        file(CHMOD "${root}/${debug_file}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endforeach()
    file(WRITE "${root}/DEBIAN/md5sums" "${sums}")

    file(MAKE_DIRECTORY "${root}/usr/share/doc")
    file(CREATE_LINK "${main_package}" "${root}/usr/share/doc/${main_package}-dbgsym" SYMBOLIC)

    execute_process(COMMAND dpkg-deb -Zgzip --root-owner-group --build "${root}" "${package}"
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE "${root}")
endforeach()

# CPack gives the main package maintainer scripts that run ldconfig whenever a
# shared object lies in or one level under /usr/lib, as the CLAP plug-in does
# in /usr/lib/clap. That is no library the dynamic linker looks up, and the
# scripts do nothing else, so they are taken out again.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(NOT package MATCHES "\\.deb$")
        continue()
    endif()
    set(root "${package}.root")
    file(REMOVE_RECURSE "${root}")
    execute_process(COMMAND dpkg-deb --raw-extract "${package}" "${root}" COMMAND_ERROR_IS_FATAL ANY)

    set(changed FALSE)
    foreach(script postinst postrm)
        if(NOT EXISTS "${root}/DEBIAN/${script}")
            continue()
        endif()
        file(READ "${root}/DEBIAN/${script}" text)
        string(REGEX REPLACE "#![^\n]*\n|set -e|if \\[ \"\\$1\" = \"[a-z]+\" \\]; then|ldconfig|fi|[ \t\n]" "" rest "${text}")
        if(rest STREQUAL "")
            file(REMOVE "${root}/DEBIAN/${script}")
            set(changed TRUE)
        endif()
    endforeach()

    if(changed)
        execute_process(COMMAND dpkg-deb -Zgzip --root-owner-group --build "${root}" "${package}"
                        OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    endif()
    file(REMOVE_RECURSE "${root}")
endforeach()
