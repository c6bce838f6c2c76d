# cmake -P tests/cmake/JuceTextPatchTests.cmake: the corrections' text
# replacement takes exactly one occurrence, and the version gate names both
# versions. Each failing case runs in a child CMake, since FATAL_ERROR ends
# the process.
cmake_minimum_required(VERSION 3.22)
set(patch "${CMAKE_CURRENT_LIST_DIR}/../../cmake/JuceTextPatch.cmake")
include("${patch}")

set(text "alpha [beta]; gamma\\delta")
newtlark_replace_once(text test.cpp "[beta]; gamma" "BETA;GAMMA")
if(NOT text STREQUAL "alpha BETA;GAMMA\\delta")
    message(FATAL_ERROR "one occurrence: got \"${text}\"")
endif()

set(scratch "${CMAKE_CURRENT_BINARY_DIR}/juce-text-patch-tests")
file(MAKE_DIRECTORY "${scratch}/juce/modules/juce_core/system")
file(WRITE "${scratch}/juce/modules/juce_core/system/juce_StandardHeader.h"
    "#define JUCE_MAJOR_VERSION      8\n#define JUCE_MINOR_VERSION      0\n#define JUCE_BUILDNUMBER        7\n")

function(expect_failure name script expected)
    file(WRITE "${scratch}/${name}.cmake" "include(\"${patch}\")\n${script}\n")
    execute_process(COMMAND "${CMAKE_COMMAND}" -P "${scratch}/${name}.cmake"
        RESULT_VARIABLE result ERROR_VARIABLE errors OUTPUT_QUIET)
    if(result EQUAL 0)
        message(FATAL_ERROR "${name}: expected the configuration to stop")
    endif()
    # CMake wraps long messages, so compare with every run of white space as one space.
    string(REGEX REPLACE "[ \t\r\n]+" " " errors "${errors}")
    string(FIND "${errors}" "${expected}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${name}: expected \"${expected}\" in:\n${errors}")
    endif()
endfunction()

expect_failure(missing "set(t \"abc\")\nnewtlark_replace_once(t x.cpp \"zzz\" \"y\")" "does not contain the expected text")
expect_failure(twice "set(t \"ab ab\")\nnewtlark_replace_once(t x.cpp \"ab\" \"y\")" "more than once")
expect_failure(version "newtlark_require_juce_version(\"${scratch}/juce\" 8.0.6 Example.cmake)"
    "corrects JUCE 8.0.6, but ${scratch}/juce is JUCE 8.0.7")

execute_process(COMMAND "${CMAKE_COMMAND}" -E rm -rf "${scratch}")
message(STATUS "JUCE text patch: all cases behave")
