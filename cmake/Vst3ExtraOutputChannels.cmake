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
# The corrected header (see JuceTextPatch.cmake) is written beside the VST3
# wrapper's corrected copy (cmake/Vst3StateRestart.cmake), whose include of
# the header is pointed at it: only the wrapper sees the change, JUCE's own
# VST3 hosting code keeps the original.

include("${CMAKE_CURRENT_LIST_DIR}/JuceTextPatch.cmake")

# Writes the corrected juce_VST3Common.h into FOLDER and points the include in
# the wrapper text held in WRAPPER_VARIABLE at it.
function(newtlark_tolerate_extra_vst3_output_channels juce_dir folder wrapper_variable)
    newtlark_require_juce_version("${juce_dir}" 8.0.6 cmake/Vst3ExtraOutputChannels.cmake)
    set(original "${juce_dir}/modules/juce_audio_processors/format_types/juce_VST3Common.h")
    set(copy "${folder}/juce_VST3Common.h")
    file(READ "${original}" corrected_header)

    # Validation: an output bus may carry more host channels than its layout.
    newtlark_replace_once(corrected_header juce_VST3Common.h
        [==[                                                  : actualVstChannels <= expectedJuceChannels;]==]
        [==[                                                  : true; // surplus host channels get silence]==])
    newtlark_replace_once(corrected_header juce_VST3Common.h
        [==[        jassert (actualVstChannels == expectedJuceChannels);]==]
        [==[        jassert (isInput ? actualVstChannels == expectedJuceChannels : actualVstChannels >= expectedJuceChannels);]==])

    # Copying to the host: surplus output channels are cleared.
    newtlark_replace_once(corrected_header juce_VST3Common.h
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

    newtlark_write_juce_copy("${copy}" "${original}" "${corrected_header}")

    newtlark_replace_once(${wrapper_variable} juce_audio_plugin_client_VST3.cpp
        "#include <juce_audio_processors/format_types/juce_VST3Common.h>"
        "#include \"juce_VST3Common.h\" // corrected copy: surplus output channels")
    set(${wrapper_variable} "${${wrapper_variable}}" PARENT_SCOPE)
endfunction()
