# Runs `newtlark-lv2host params` and checks that lilv finds the nineteen
# parameters with their display names.
#   cmake -DLV2HOST=... -DPLUGIN_URI=... -P CheckParameters.cmake
execute_process(COMMAND "${LV2HOST}" params "${PLUGIN_URI}"
    OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "newtlark-lv2host params failed (${result})")
endif()

set(expected
    "time:TIME" "echo:REPEATS" "mix:DRY/WET" "pingPong:PING PONG" "memory:MEMORY" "burn:BURN" "sync:SYNC"
    "glideDown:GLIDE DOWN" "glideUp:GLIDE UP" "glideDown2:GLIDE DOWN TWO" "glideDown3:GLIDE DOWN THREE"
    "glideUp2:GLIDE UP TWO" "glideUp3:GLIDE UP THREE" "output:OUTPUT" "filterHp:FILTER HIGH PASS"
    "filterLp:FILTER LOW PASS" "width:WIDTH" "squish:SQUISH" "jumpVol:Jump Vol")

string(REGEX MATCHALL "[^\n]+" lines "${listing}")
list(LENGTH lines count)
if(NOT count EQUAL 19)
    message(FATAL_ERROR "expected 19 parameters, lilv found ${count}:\n${listing}")
endif()
foreach(entry IN LISTS expected)
    string(REPLACE ":" ";" parts "${entry}")
    list(GET parts 0 symbol)
    list(GET parts 1 name)
    if(NOT listing MATCHES "${PLUGIN_URI}:${symbol}\t${name}\n")
        message(FATAL_ERROR "parameter ${symbol} (\"${name}\") missing:\n${listing}")
    endif()
endforeach()
message(STATUS "lilv lists the nineteen parameters by name")
