# Install helpers shared by tools/ and packaging/.

# Installs SOURCE compressed as <name>.gz into DESTINATION (manual pages, the changelog);
# the compressed file is made at build time.
function(newtlark_install_gzipped source destination component)
    get_filename_component(name "${source}" NAME)
    set(compressed "${CMAKE_CURRENT_BINARY_DIR}/gzipped/${name}.gz")
    add_custom_command(OUTPUT "${compressed}"
        COMMAND "${CMAKE_COMMAND}" "-DINPUT=${source}" "-DOUTPUT=${compressed}"
                -P "${PROJECT_SOURCE_DIR}/cmake/GzipFile.cmake"
        DEPENDS "${source}" "${PROJECT_SOURCE_DIR}/cmake/GzipFile.cmake"
        COMMENT "Compressing ${name}"
        VERBATIM)
    string(MAKE_C_IDENTIFIER "newtlark_gzip_${name}" target)
    add_custom_target(${target} ALL DEPENDS "${compressed}")
    install(FILES "${compressed}" DESTINATION "${destination}" COMPONENT ${component})
endfunction()

# `cmake --install --strip` and cpack strip what install(TARGETS) installs; this does the
# same for a binary installed otherwise (a renamed program, a library inside a bundle).
# PATH is install-time code: it may use ${CMAKE_INSTALL_PREFIX} (escaped) and is taken
# under DESTDIR.
function(newtlark_strip_when_installing_stripped path component)
    install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
            execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\$ENV{DESTDIR}${path}\"
                            RESULT_VARIABLE newtlark_strip_status)
            if(NOT newtlark_strip_status EQUAL 0)
                message(FATAL_ERROR \"strip failed on \$ENV{DESTDIR}${path}\")
            endif()
        endif()" COMPONENT ${component})
endfunction()
