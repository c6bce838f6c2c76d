# Reads the built LV2 bundle's data (manifest.ttl, dsp.ttl) and fails on what
# hosts and LV2 data checkers stumble over:
# - a label that is empty: the one preset would be listed as a nameless row;
# - a whole number where a float belongs (lv2:default 80 instead of 80.0);
# - no licence, or an e-mail address without mailto:;
# - a continuous parameter without its unit, or a switch or choice with one.
#   cmake -DBUNDLE=path/to/Newtlark.lv2 -P CheckLv2Data.cmake
set(problems)
macro(problem text)
    list(APPEND problems "${text}")
endmacro()

foreach(name manifest dsp)
    set(file "${BUNDLE}/${name}.ttl")
    if(NOT EXISTS "${file}")
        message(FATAL_ERROR "no ${file}")
    endif()
    file(READ "${file}" ${name})
endforeach()

# The one program is the bundle's only preset, and has a name.
string(REGEX MATCHALL "a pset:Preset" presets "${manifest}")
list(LENGTH presets preset_count)
string(REGEX MATCH "a pset:Preset[^.]*rdfs:label \"([^\"]*)\"" labelled "${manifest}")
if(NOT preset_count EQUAL 1)
    problem("manifest.ttl: ${preset_count} presets instead of the one program")
elseif(NOT CMAKE_MATCH_1 STREQUAL "Default")
    problem("manifest.ttl: the preset is labelled \"${CMAKE_MATCH_1}\", not \"Default\"")
endif()
foreach(name manifest dsp)
    string(FIND "${${name}}" "rdfs:label \"\"" empty)
    if(NOT empty EQUAL -1)
        problem("${name}.ttl: an empty rdfs:label")
    endif()
endforeach()

# Every parameter is a float: its default, range and scale point values are
# written with a decimal point or an exponent.
string(REGEX MATCHALL "(lv2:default|lv2:minimum|lv2:maximum|rdf:value) [^ ;\n\t]+" numbers "${dsp}")
list(LENGTH numbers number_count)
# 19 parameters with three values each, plus JUCE's enable and freewheel ports.
if(number_count LESS 57)
    problem("dsp.ttl: only ${number_count} default, minimum, maximum and scale point values")
endif()
foreach(entry IN LISTS numbers)
    if(NOT entry MATCHES " [-+]?([0-9]+\\.[0-9]*|[0-9]*\\.[0-9]+|[0-9.]+[eE][-+]?[0-9]+)$")
        problem("dsp.ttl: not a decimal: ${entry}")
    endif()
endforeach()
foreach(expected "lv2:minimum 80.0" "lv2:maximum 800.0" "lv2:default 300.0" "lv2:minimum -24.0" "lv2:maximum 6.0")
    string(FIND "${dsp}" "${expected}" at)
    if(at EQUAL -1)
        problem("dsp.ttl: no \"${expected}\"")
    endif()
endforeach()

# Each continuous parameter carries its unit, written out here so that a
# changed unit in the parameter table fails this check; switches and choices
# carry none.
set(expected_units
    time ms echo pc mix pc memory pc burn pc output db filterHp hz filterLp hz width pc jumpVol pc)
list(LENGTH expected_units unit_count)
math(EXPR last_unit "${unit_count} - 1")
foreach(i RANGE 0 ${last_unit} 2)
    math(EXPR j "${i} + 1")
    list(GET expected_units ${i} id)
    list(GET expected_units ${j} unit)
    string(FIND "${dsp}" "plug:${id}\n\ta lv2:Parameter ;\n\tunits:unit units:${unit} ;\n" at)
    if(at EQUAL -1)
        problem("dsp.ttl: parameter ${id} without units:${unit}")
    endif()
endforeach()
foreach(id pingPong sync glideDown glideUp glideDown2 glideDown3 glideUp2 glideUp3 squish)
    string(FIND "${dsp}" "plug:${id}\n\ta lv2:Parameter ;\n\tunits:unit" at)
    if(NOT at EQUAL -1)
        problem("dsp.ttl: switch or choice ${id} with a unit")
    endif()
endforeach()

if(NOT dsp MATCHES "doap:license <http://spdx.org/licenses/AGPL-3.0-or-later>")
    problem("dsp.ttl: no doap:license of AGPL-3.0-or-later")
endif()
if(NOT dsp MATCHES "foaf:mbox <mailto:[^>@]+@[^>]+>")
    problem("dsp.ttl: the maintainer's foaf:mbox is not a mailto: address")
endif()

if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "LV2 data problems in ${BUNDLE}:\n  ${text}")
endif()
message(STATUS "LV2 data of ${BUNDLE}: preset labelled, ${number_count} float values, licence and mailto: present")
