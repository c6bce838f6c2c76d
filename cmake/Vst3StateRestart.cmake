# Builds the VST3 plug-in from a copy of JUCE 8.0.6's VST3 wrapper in which
# the edit controller's setComponentState asks the host to re-read the
# parameter values through the wrapper's own restarter, which calls the host
# at once on JUCE's message thread and later from that thread otherwise.
# JUCE's original calls the host's restartComponent synchronously on
# whatever thread handed it the state.
#
# Why: Ardour 7.3 loads a VST3 preset file with its plug-in's process lock
# held, restores the state (setState, then setComponentState) and, on the
# kParamValuesChanged flag, takes that same lock again in restartComponent
# when it is not called from the audio thread: the synchronous call waited
# forever on Ardour's main thread. Ardour re-reads every parameter itself
# right after restoring the state, so its view loses nothing; the deferred
# call still reaches it, once the lock is free.
#
# The copy (see JuceTextPatch.cmake) replaces the original among the sources
# that JUCE's VST3 wrapper library hands to the plug-in's VST3 target. On
# macOS JUCE compiles the wrapper through a .mm file that includes the .cpp
# next to it, so both are copied there.

include("${CMAKE_CURRENT_LIST_DIR}/JuceTextPatch.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/Vst3ExtraOutputChannels.cmake")

function(newtlark_restart_vst3_from_message_thread juce_dir)
    newtlark_require_juce_version("${juce_dir}" 8.0.6 cmake/Vst3StateRestart.cmake)
    set(client "${juce_dir}/modules/juce_audio_plugin_client")
    set(original "${client}/juce_audio_plugin_client_VST3.cpp")
    set(folder "${CMAKE_CURRENT_BINARY_DIR}/juce_overrides/juce_audio_plugin_client")
    file(READ "${original}" text)
    newtlark_replace_once(text juce_audio_plugin_client_VST3.cpp
        [==[        audioProcessor->updateParameterMapping();

        if (auto* handler = getComponentHandler())
            handler->restartComponent (Vst::kParamValuesChanged | Vst::kParamIDMappingChanged);
]==]
        [==[        audioProcessor->updateParameterMapping();

        // Through the restarter: on JUCE's message thread at once, from any
        // other thread later, so that a host that holds a lock of its own
        // while restoring state is not called back under it.
        componentRestarter.restart (Vst::kParamValuesChanged | Vst::kParamIDMappingChanged);
]==])
    # The wrapper's second correction, in the header it includes.
    newtlark_tolerate_extra_vst3_output_channels("${juce_dir}" "${folder}" text)
    newtlark_write_juce_copy("${folder}/juce_audio_plugin_client_VST3.cpp" "${original}" "${text}")

    set(wrapper_source "${original}")
    if(APPLE)
        set(wrapper_source "${client}/juce_audio_plugin_client_VST3.mm")
        file(READ "${wrapper_source}" includer)
        newtlark_write_juce_copy("${folder}/juce_audio_plugin_client_VST3.mm" "${wrapper_source}" "${includer}")
    endif()
    get_filename_component(wrapper_name "${wrapper_source}" NAME)

    newtlark_use_juce_copy_in(juce_audio_plugin_client_VST3 "${wrapper_source}" "${folder}/${wrapper_name}"
        cmake/Vst3StateRestart.cmake)
endfunction()
