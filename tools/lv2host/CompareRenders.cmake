# Renders one plucked phrase through the command-line tool and through the
# LV2 bundle (via newtlark-lv2host) with the same settings, for each block
# size, and requires the same samples.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

function(run)
    execute_process(COMMAND ${ARGV} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    message(STATUS "${ARGV}\n${out}${err}")
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "failed (${result}): ${ARGV}")
    endif()
endfunction()

# Two plucked notes, one per side, then room for the repeats to ring out.
# The phrase starts after 0.6 s of silence: the tool applies its settings
# before preparing the processor, while JUCE's LV2 wrapper prepares at
# instantiation and receives the settings with the first block, so the
# smoothed controls glide from their defaults for some tens of milliseconds.
# Over silence that glide leaves no trace.
run("${SOX}" -n -r 48000 -b 24 -c 2 "${WORK}/in.wav"
    synth 0.35 pluck 220 pluck 330 fade 0 0.35 0.1 gain -6 pad 0.6 1.4)

set(settings
    time=330 echo=62 mix=45 pingPong=1 memory=20 burn=35 width=72 squish=1
    filterHp=120 filterLp=9000 glideDown2=1 jumpVol=80 output=-2)

set(tool_args)
set(host_args)
foreach(setting IN LISTS settings)
    list(APPEND tool_args --set "${setting}")
    list(APPEND host_args --set "${setting}")
endforeach()

foreach(block 512 97)
    # --tail 0: the LV2 host renders exactly the input's length.
    run("${TOOL}" render "${WORK}/in.wav" "${WORK}/tool-${block}.wav" --tail 0 --block ${block} ${tool_args})
    run("${LV2HOST}" render urn:oxbend:newtlark "${WORK}/in.wav" "${WORK}/lv2-${block}.wav" --block ${block}
        ${host_args})
    run("${LV2HOST}" compare "${WORK}/tool-${block}.wav" "${WORK}/lv2-${block}.wav" 1e-5)
endforeach()

# With the defaults there is nothing to glide: the two must agree bit for bit
# from the first sample, phrase at the very start.
run("${SOX}" -n -r 44100 -b 16 -c 2 "${WORK}/in-direct.wav" synth 0.3 pluck 196 pluck 294 pad 0 1.0)
run("${TOOL}" render "${WORK}/in-direct.wav" "${WORK}/tool-defaults.wav" --tail 0)
run("${LV2HOST}" render urn:oxbend:newtlark "${WORK}/in-direct.wav" "${WORK}/lv2-defaults.wav")
run("${LV2HOST}" compare "${WORK}/tool-defaults.wav" "${WORK}/lv2-defaults.wav" 0)
