# Builds the VST3 wrapper against a copy of JUCE's juce_VST3Common.h that
# accepts output buses with more host channels than the bus layout has, and
# clears the surplus channels.
#
# Why: Ardour 7.3 asks for a mono output on mono tracks with strict I/O and
# keeps handing the plug-in two-channel output buffers, the count it read when
# it created the plug-in. JUCE 8.0.6 takes an output bus with more channels
# than its layout for a broken host and silences the whole bus, so the track
# was silent. With this copy the mono result reaches the first channel and the
# surplus channel is cleared.
#
# The copy is made at configure time from the JUCE tree in use (the tree
# itself is not touched) and shadows the original only for the VST3 wrapper,
# through an include folder placed first. Configuration stops if JUCE's text
# no longer matches, so a JUCE update cannot drop the change silently.

function(_newtlark_replace_once text_variable from to)
    string(FIND "${${text_variable}}" "${from}" position)
    if(position EQUAL -1)
        message(FATAL_ERROR "juce_VST3Common.h does not contain the expected text; "
                            "review cmake/Vst3ExtraOutputChannels.cmake for this JUCE version:\n${from}")
    endif()
    string(REPLACE "${from}" "${to}" replaced "${${text_variable}}")
    set(${text_variable} "${replaced}" PARENT_SCOPE)
endfunction()

function(newtlark_tolerate_extra_vst3_output_channels vst3_target juce_dir)
    set(original "${juce_dir}/modules/juce_audio_processors/format_types/juce_VST3Common.h")
    set(folder "${CMAKE_CURRENT_BINARY_DIR}/juce_overrides")
    set(copy "${folder}/juce_audio_processors/format_types/juce_VST3Common.h")
    file(READ "${original}" text)

    # Validation: an output bus may carry more host channels than its layout.
    _newtlark_replace_once(text
        [==[                                                  : actualVstChannels <= expectedJuceChannels;]==]
        [==[                                                  : true; // surplus host channels get silence]==])
    _newtlark_replace_once(text
        [==[        jassert (actualVstChannels == expectedJuceChannels);]==]
        [==[        jassert (isInput ? actualVstChannels == expectedJuceChannels : actualVstChannels >= expectedJuceChannels);]==])

    # Copying to the host: surplus output channels are cleared.
    _newtlark_replace_once(text
        [==[                // Every VST3 channel must have a JUCE channel counterpart
                jassert (static_cast<size_t> (bus.numChannels) <= mapping.size());

                if (mapping.isClientActive())
                {
                    for (size_t j = 0; j < static_cast<size_t> (bus.numChannels); ++j)
                    {
]==]
        [==[                if (mapping.isClientActive())
                {
                    for (size_t j = 0; j < static_cast<size_t> (bus.numChannels); ++j)
                    {
                        if (j >= mapping.size())
                        {
                            FloatVectorOperations::clear (getAudioBusPointer (detail::Tag<FloatType>{}, bus)[j],
                                                          (size_t) data.numSamples);
                            continue;
                        }

]==])

    set(previous "")
    if(EXISTS "${copy}")
        file(READ "${copy}" previous)
    endif()
    if(NOT previous STREQUAL text)
        file(WRITE "${copy}" "${text}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}")
    target_include_directories(${vst3_target} BEFORE PRIVATE "${folder}")
endfunction()
