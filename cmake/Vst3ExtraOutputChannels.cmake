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
# The copy (see JuceTextPatch.cmake) shadows the original only for the VST3
# wrapper, through an include folder placed first.

include("${CMAKE_CURRENT_LIST_DIR}/JuceTextPatch.cmake")

function(newtlark_tolerate_extra_vst3_output_channels vst3_target juce_dir)
    newtlark_require_juce_version("${juce_dir}" 8.0.6 cmake/Vst3ExtraOutputChannels.cmake)
    set(original "${juce_dir}/modules/juce_audio_processors/format_types/juce_VST3Common.h")
    set(folder "${CMAKE_CURRENT_BINARY_DIR}/juce_overrides")
    set(copy "${folder}/juce_audio_processors/format_types/juce_VST3Common.h")
    file(READ "${original}" text)

    # Validation: an output bus may carry more host channels than its layout.
    newtlark_replace_once(text juce_VST3Common.h
        [==[                                                  : actualVstChannels <= expectedJuceChannels;]==]
        [==[                                                  : true; // surplus host channels get silence]==])
    newtlark_replace_once(text juce_VST3Common.h
        [==[        jassert (actualVstChannels == expectedJuceChannels);]==]
        [==[        jassert (isInput ? actualVstChannels == expectedJuceChannels : actualVstChannels >= expectedJuceChannels);]==])

    # Copying to the host: surplus output channels are cleared.
    newtlark_replace_once(text juce_VST3Common.h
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

    newtlark_write_juce_copy("${copy}" "${original}" "${text}")
    target_include_directories(${vst3_target} BEFORE PRIVATE "${folder}")
endfunction()
