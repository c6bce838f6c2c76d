# Adds to the LV2 description JUCE generates (dsp.ttl) what JUCE 8.0.6 has no
# option for: the plug-in class, so hosts file it under delays, and the unit
# of each continuous parameter. Run after JUCE's manifest step:
#   cmake -DTTL=path/to/dsp.ttl -P CompleteLv2Metadata.cmake
# Stops the build when JUCE's text no longer matches.
file(READ "${TTL}" text)

set(plain_class "\ta lv2:Plugin ;\n")
string(FIND "${text}" "${plain_class}" at)
if(at EQUAL -1)
    string(FIND "${text}" "lv2:DelayPlugin" done)
    if(done EQUAL -1)
        message(FATAL_ERROR "${TTL}: no plug-in class line to extend")
    endif()
else()
    string(REPLACE "${plain_class}" "\ta lv2:DelayPlugin ;\n" text "${text}")
endif()

# Parameter ID and unit, as the processor defines them.
set(units
    time ms echo pc mix pc memory pc burn pc output db filterHp hz filterLp hz width pc jumpVol pc)
list(LENGTH units count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET units ${i} id)
    list(GET units ${j} unit)
    set(header "plug:${id}\n\ta lv2:Parameter ;\n")
    string(FIND "${text}" "${header}\tunits:unit" already)
    if(NOT already EQUAL -1)
        continue()
    endif()
    string(FIND "${text}" "${header}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${TTL}: no parameter ${id}")
    endif()
    string(REPLACE "${header}" "${header}\tunits:unit units:${unit} ;\n" text "${text}")
endforeach()

file(WRITE "${TTL}" "${text}")
