# Helpers for the project's corrected copies of JUCE files: each copy is made
# at configure time from the JUCE tree in use (the tree itself is never
# touched), and configuration stops when JUCE's version or text is not the
# one a correction was written for, so a JUCE update cannot drop or misplace
# a correction silently.

# Stops the configuration unless the JUCE tree in JUCE_DIR is version VERSION
# (such as 8.0.6); REVIEW names the project file that holds the correction.
function(newtlark_require_juce_version juce_dir version review)
    set(header "${juce_dir}/modules/juce_core/system/juce_StandardHeader.h")
    file(STRINGS "${header}" lines REGEX "^#define JUCE_(MAJOR_VERSION|MINOR_VERSION|BUILDNUMBER) +[0-9]+")
    set(found "")
    foreach(part MAJOR_VERSION MINOR_VERSION BUILDNUMBER)
        set(number "?")
        foreach(line IN LISTS lines)
            if(line MATCHES "^#define JUCE_${part} +([0-9]+)")
                set(number "${CMAKE_MATCH_1}")
            endif()
        endforeach()
        list(APPEND found "${number}")
    endforeach()
    list(JOIN found "." found)
    if(NOT found STREQUAL version)
        message(FATAL_ERROR "${review} corrects JUCE ${version}, but ${juce_dir} is JUCE ${found}: "
                            "review the correction against this JUCE version before building with it")
    endif()
endfunction()

# Replaces the one expected occurrence of FROM by TO in the variable named
# TEXT_VARIABLE; FILE_NAME names the JUCE file in the error message. Text that
# occurs more than once is as wrong as text that is missing: the correction
# was written for a single place.
function(newtlark_replace_once text_variable file_name from to)
    set(rest "${${text_variable}}")
    string(FIND "${rest}" "${from}" position)
    if(position EQUAL -1)
        message(FATAL_ERROR "${file_name} does not contain the expected text; "
                            "review the project's correction for this JUCE version:\n${from}")
    endif()
    string(LENGTH "${from}" length)
    math(EXPR after "${position} + ${length}")
    string(SUBSTRING "${rest}" 0 ${position} before_text)
    string(SUBSTRING "${rest}" ${after} -1 after_text)
    string(FIND "${after_text}" "${from}" again)
    if(NOT again EQUAL -1)
        message(FATAL_ERROR "${file_name} contains the expected text more than once; "
                            "review the project's correction for this JUCE version:\n${from}")
    endif()
    set(${text_variable} "${before_text}${to}${after_text}" PARENT_SCOPE)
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
