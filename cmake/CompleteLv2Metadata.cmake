# Adds to the LV2 data JUCE generates what JUCE 8.0.6 has no option for, and
# mends what it writes in a form LV2 data checkers reject. In dsp.ttl:
# - the plug-in class, so hosts file it under delays, and doap:Project, the
#   class its doap:maintainer and doap:release belong to;
# - the unit of each continuous parameter;
# - the licence (doap:license), which LV2 asks every plug-in to state;
# - the maintainer's e-mail as a mailto: address (JUCE writes the bare
#   address as an IRI, which readers resolve to a file path);
# - whole-number defaults, minima, maxima and scale point values as decimals
#   (80.0, not 80): the parameters are floats, and a bare 80 is an integer.
# In ui.ttl: ui:noUserResize is listed as a feature only and opts:interface as
# extension data only (JUCE lists each of them as both).
# In manifest.ttl: the state property the preset stores (the program index)
# is defined, with a label.
# Run after JUCE's manifest step:
#   cmake -DBUNDLE=path/to/Newtlark.lv2 -DUNITS=path/to/lv2-units.txt -P CompleteLv2Metadata.cmake
# Stops the build when JUCE's text no longer matches. Running it twice
# changes nothing.

# Replaces `from` by `to` in the variable `var`, once; fails unless `from` or
# (from an earlier run) `to` is there.
function(newtlark_mend var file from to)
    string(FIND "${${var}}" "${to}" done)
    if(NOT done EQUAL -1)
        return()
    endif()
    string(FIND "${${var}}" "${from}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${file}: JUCE's text has changed, no \"${from}\"")
    endif()
    string(REPLACE "${from}" "${to}" text "${${var}}")
    set(${var} "${text}" PARENT_SCOPE)
endfunction()

# ---- dsp.ttl
set(TTL "${BUNDLE}/dsp.ttl")
file(READ "${TTL}" text)

newtlark_mend(text "${TTL}" "\ta lv2:Plugin ;\n" "\ta lv2:DelayPlugin , doap:Project ;\n")

# Parameter ID and unit, one pair a line, as the parameter table defines them
# (written by the newtlark-lv2-units program).
if(NOT EXISTS "${UNITS}")
    message(FATAL_ERROR "no parameter units file \"${UNITS}\" (pass -DUNITS=...)")
endif()
file(STRINGS "${UNITS}" unit_lines)
set(units)
foreach(line IN LISTS unit_lines)
    if(NOT line MATCHES "^([A-Za-z0-9]+) ([a-z]+)$")
        message(FATAL_ERROR "${UNITS}: not an \"ID unit\" line: \"${line}\"")
    endif()
    list(APPEND units "${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}")
endforeach()
list(LENGTH units count)
if(count EQUAL 0)
    message(FATAL_ERROR "${UNITS}: no parameter units")
endif()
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

# The project's licence, as an SPDX identifier.
set(license "http://spdx.org/licenses/AGPL-3.0-or-later")
string(FIND "${text}" "doap:license" already)
if(already EQUAL -1)
    set(version_line "\tlv2:minorVersion ")
    string(FIND "${text}" "${version_line}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${TTL}: no lv2:minorVersion line to put the licence before")
    endif()
    string(REPLACE "${version_line}" "\tdoap:license <${license}> ;\n${version_line}" text "${text}")
endif()

string(REGEX MATCH "foaf:mbox <[^>]*>" mbox "${text}")
if(NOT mbox)
    message(FATAL_ERROR "${TTL}: no foaf:mbox of the maintainer")
endif()
if(NOT mbox MATCHES "^foaf:mbox <mailto:")
    string(REPLACE "foaf:mbox <" "foaf:mbox <mailto:" text "${text}")
endif()

# A number that is a whole token (followed by a blank, ';' or the end of the
# line) and has no point or exponent gets ".0".
string(REGEX REPLACE "((lv2:default|lv2:minimum|lv2:maximum|rdf:value) -?[0-9]+)([ \t;\n])" "\\1.0\\3"
    text "${text}")

file(WRITE "${TTL}" "${text}")

# ---- ui.ttl
set(TTL "${BUNDLE}/ui.ttl")
file(READ "${TTL}" text)
newtlark_mend(text "${TTL}"
    "\t\topts:interface ,\n\t\tui:noUserResize ,\n\t\tui:resize ;"
    "\t\topts:interface ,\n\t\tui:resize ;")
newtlark_mend(text "${TTL}"
    "\t\tui:noUserResize ,\n\t\topts:interface ,\n\t\topts:options ;"
    "\t\tui:noUserResize ,\n\t\topts:options ;")
file(WRITE "${TTL}" "${text}")

# ---- manifest.ttl
set(TTL "${BUNDLE}/manifest.ttl")
file(READ "${TTL}" text)
string(REGEX MATCH "state:state \\[ <([^>]+)> " used "${text}")
if(NOT used)
    message(FATAL_ERROR "${TTL}: no preset state property")
endif()
set(program_property "${CMAKE_MATCH_1}")
string(FIND "${text}" "<${program_property}>\n\ta rdf:Property" defined)
if(defined EQUAL -1)
    newtlark_mend(text "${TTL}" "@prefix rdfs:" "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n@prefix rdfs:")
    string(APPEND text
        "<${program_property}>\n"
        "\ta rdf:Property ;\n"
        "\trdfs:label \"program\" ;\n"
        "\trdfs:comment \"The index of the program that a preset selects.\" ;\n"
        "\trdfs:range xsd:int .\n")
endif()
file(WRITE "${TTL}" "${text}")
