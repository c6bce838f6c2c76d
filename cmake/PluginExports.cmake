# Limits what a plug-in library exports to its format's entry points, listed in
# a linker version script in cmake/exports/. JUCE already compiles its own code
# with hidden visibility, but the embedded resources (BinaryData::) and every
# libstdc++ template the code instantiates (typeinfo, vtables and members of
# std:: classes, which libstdc++ marks visible) would otherwise be exported too.
# A host that loads two JUCE plug-ins then holds two sets of the same names,
# and a plug-in's own references to them may bind to the other library's copy.
#
# GNU ld, gold and lld take version scripts on ELF systems; Apple's linker
# has no such option (the macOS bundles rely on JUCE's visibility settings), so
# the script is only applied on Linux.

set(NEWTLARK_EXPORT_MAPS "${CMAKE_CURRENT_LIST_DIR}/exports")

# TARGET: a plug-in format target; MAP: lv2 or vst3 (cmake/exports/MAP.map).
function(newtlark_export_entry_points_only target map)
    if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
        return()
    endif()
    set(script "${NEWTLARK_EXPORT_MAPS}/${map}.map")
    target_link_options(${target} PRIVATE "LINKER:--version-script=${script}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${script}")

    # The built library is checked against the script with nm -D, as the
    # package check does for the packaged one.
    find_program(NEWTLARK_NM_FOR_EXPORTS nm)
    if(NEWTLARK_BUILD_TESTS AND NEWTLARK_NM_FOR_EXPORTS)
        add_test(NAME exports.${map}
            COMMAND "${PROJECT_SOURCE_DIR}/packaging/check-exports" "$<TARGET_FILE:${target}>" "${script}")
        set_tests_properties(exports.${map} PROPERTIES LABELS exports)
    endif()
endfunction()
