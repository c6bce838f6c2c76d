# Helpers for the project's corrected copies of JUCE files: each copy is made
# at configure time from the JUCE tree in use (the tree itself is never
# touched), and configuration stops when JUCE's text no longer matches, so a
# JUCE update cannot drop a correction silently.

# Replaces the one expected occurrence of FROM by TO in the variable named
# TEXT_VARIABLE; FILE_NAME names the JUCE file in the error message.
function(newtlark_replace_once text_variable file_name from to)
    string(FIND "${${text_variable}}" "${from}" position)
    if(position EQUAL -1)
        message(FATAL_ERROR "${file_name} does not contain the expected text; "
                            "review the project's correction for this JUCE version:\n${from}")
    endif()
    string(REPLACE "${from}" "${to}" replaced "${${text_variable}}")
    set(${text_variable} "${replaced}" PARENT_SCOPE)
endfunction()

# Writes TEXT to COPY unless it already holds it (so an unchanged copy keeps
# its time stamp and nothing rebuilds), and reconfigures when ORIGINAL changes.
function(newtlark_write_juce_copy copy original text)
    set(previous "")
    if(EXISTS "${copy}")
        file(READ "${copy}" previous)
    endif()
    if(NOT previous STREQUAL text)
        file(WRITE "${copy}" "${text}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}")
endfunction()

# Puts COPY in place of ORIGINAL among the sources that the JUCE library
# TARGET hands to the targets linking it; REVIEW names the project file to
# look at when a JUCE version no longer lists ORIGINAL.
function(newtlark_use_juce_copy_in target original copy review)
    get_target_property(sources ${target} INTERFACE_SOURCES)
    list(FIND sources "${original}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "JUCE's ${target} library does not list ${original}; "
                            "review ${review} for this JUCE version")
    endif()
    list(REMOVE_AT sources ${at})
    list(INSERT sources ${at} "${copy}")
    set_target_properties(${target} PROPERTIES INTERFACE_SOURCES "${sources}")
endfunction()
