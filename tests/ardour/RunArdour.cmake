# Runs one Ardour check in a private home: installs the bundles, the test
# signal script and a float WAV export preset, indexes the VST3 bundle with
# Ardour's scanner, creates a session and runs the check's Lua scripts.
#   -DFORMAT=VST3|LV2 -DWORK=folder
#   -DARDOUR_LUA=... -DARDOUR_NEW_SESSION=... -DVST3_SCANNER=...
#   -DVST3_BUNDLE=... -DLV2_BUNDLE=... -DTOOL=... -DHERE=this folder
file(REMOVE_RECURSE "${WORK}")
set(home "${WORK}/home")
file(MAKE_DIRECTORY "${home}/.config/ardour7/scripts" "${home}/.config/ardour7/export" "${home}/.vst3" "${home}/.lv2")

# No X server: JUCE would otherwise open display :0.
set(ENV{HOME} "${home}")
set(ENV{DISPLAY} ":9876")
set(ENV{LV2_PATH} "${home}/.lv2")
# The Lua scripts find their helpers through this.
set(ENV{NEWTLARK_ARDOUR_CHECKS} "${HERE}")

function(run)
    execute_process(COMMAND ${ARGV} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 240)
    message(STATUS "${ARGV}\n${out}")
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "failed (${result}): ${ARGV}\n${err}")
    endif()
endfunction()

# Ardour hides its Dummy backend unless told otherwise.
file(WRITE "${home}/.config/ardour7/config" [=[<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
</Ardour>
]=])
file(COPY "${HERE}/TestSignal.lua" DESTINATION "${home}/.config/ardour7/scripts")
file(COPY "${HERE}/FloatWav.preset" DESTINATION "${home}/.config/ardour7/export")
file(COPY "${VST3_BUNDLE}" DESTINATION "${home}/.vst3")
file(COPY "${LV2_BUNDLE}" DESTINATION "${home}/.lv2")

# Ardour trusts its VST3 index only when it is newer than the module; the
# scanner stamps the index with the module's time in whole seconds, so the
# copy is dated back first.
get_filename_component(vst3_name "${VST3_BUNDLE}" NAME)
file(GLOB_RECURSE vst3_files "${home}/.vst3/${vst3_name}/*")
execute_process(COMMAND touch -d "10 minutes ago" ${vst3_files})
run("${VST3_SCANNER}" -q -f "${home}/.vst3/${vst3_name}")

set(session "${WORK}/session")
run("${ARDOUR_NEW_SESSION}" -s 48000 -m 2 "${session}" session)

# The export steps reopen the saved session, so they also show that the
# plug-in's settings come back with it.
run("${ARDOUR_LUA}" "${HERE}/RenderSession.lua" build ${FORMAT} "${session}" "${WORK}")
# With a JUCE plug-in in the session, ardour7-lua sometimes dies of a corrupt
# heap at the end of an export (both formats; from one step in five to one in
# two, more on a busy machine; a minimal JUCE plug-in does the same, a session
# without plug-ins or with a plain C plug-in never; not yet found whether
# JUCE's runtime or Ardour is at fault, see the README's known issues and
# measure-export-crashes). Such a step is reported and run again from a fresh
# copy of the saved session, up to ten times, so that even at one crash in
# two a track's export fails all ten about once in a thousand. Each export
# opens its own copy, so that one step cannot change what the next one opens.
foreach(track mono stereo)
    set(done FALSE)
    foreach(attempt RANGE 1 10)
        file(REMOVE_RECURSE "${WORK}/session-${track}" "${WORK}/ardour-${FORMAT}-${track}.wav")
        file(COPY "${session}/" DESTINATION "${WORK}/session-${track}")
        set(step "${ARDOUR_LUA}" "${HERE}/RenderSession.lua" export ${FORMAT} "${WORK}/session-${track}" "${WORK}" ${track})
        execute_process(COMMAND ${step} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 240)
        message(STATUS "${step}\n${out}")
        if(out MATCHES "\nexported\n" AND EXISTS "${WORK}/ardour-${FORMAT}-${track}.wav")
            if(NOT result EQUAL 0)
                message(WARNING "ardour7-lua failed (${result}) while closing the session after the export:\n${err}")
            endif()
            set(done TRUE)
            break()
        endif()
        message(WARNING "ardour7-lua failed (${result}) before the export was complete, attempt ${attempt}:\n${err}")
    endforeach()
    if(NOT done)
        message(FATAL_ERROR "the ${track} export failed ten times")
    endif()
endforeach()

# A VST3 preset file saved and loaded through Ardour; a hang in the load
# (Ardour 7.3 waiting on its own lock) ends the step after a minute.
if(FORMAT STREQUAL "VST3")
    file(REMOVE_RECURSE "${WORK}/session-preset")
    file(COPY "${session}/" DESTINATION "${WORK}/session-preset")
    set(step "${ARDOUR_LUA}" "${HERE}/PresetFile.lua" "${WORK}/session-preset")
    execute_process(COMMAND ${step} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
    message(STATUS "${step}\n${out}")
    if(NOT out MATCHES "\ndone\n")
        message(FATAL_ERROR "loading a VST3 preset file failed (${result}):\n${err}")
    endif()
endif()

# The same settings on the tool's side, one ID=VALUE a line.
file(STRINGS "${WORK}/tool-settings.txt" lines)
set(settings)
foreach(line IN LISTS lines)
    list(APPEND settings --set "${line}")
endforeach()
foreach(input mono stereo mono-left)
    run("${TOOL}" render "${WORK}/in-${input}.wav" "${WORK}/tool-${input}.wav" ${settings})
endforeach()
run("${ARDOUR_LUA}" "${HERE}/Compare.lua" ${FORMAT} "${WORK}" 1e-5)
