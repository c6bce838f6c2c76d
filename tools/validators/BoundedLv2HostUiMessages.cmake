# Builds the validators' JUCE audio-processors module from a copy of JUCE
# 8.0.6's LV2 host in which the audio thread never grows the buffer of
# messages from a plug-in to its editor.
#
# JUCE's LV2 host forwards every event a plug-in writes to its output atom
# port to the plug-in's editor: processBlock appends each one to a vector that
# the message thread empties 60 times a second. The vector reserves 8192 bytes
# and grows when more is waiting, and it grows on the audio thread, inside
# processBlock. pluginval hosts LV2 plug-ins through this code and counts
# allocations per thread, so a plug-in that writes events (a JUCE plug-in
# reports its parameters after every restored state, one patch:Set of 88
# queued bytes each) failed "Allocations during process" whenever more came
# between two emptyings than the vector had held before (about nine prepares
# fill the reserved space): an allocation of the validator's own host,
# reported as the plug-in's.
#
# In the copy, a message that no longer fits in the reserved space is dropped
# and counted, as JUCE's host already drops a message when the message thread
# holds the buffer's lock at that moment; the next time the message thread
# empties the buffer it prints how many it dropped, so the validator's log
# shows it. The plug-in's own allocations are counted as before: only the
# host's vector stops growing on the audio thread.
#
# The copy (see the project's cmake/JuceTextPatch.cmake) replaces the module's
# own source among the sources that JUCE's juce_audio_processors library hands
# to the targets linking it; it is made for the validators' build only, never
# for the plug-in's.

include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/JuceTextPatch.cmake")

function(newtlark_bound_lv2_host_ui_messages juce_dir)
    newtlark_require_juce_version("${juce_dir}" 8.0.6 tools/validators/BoundedLv2HostUiMessages.cmake)

    set(module "${juce_dir}/modules/juce_audio_processors")
    set(folder "${CMAKE_CURRENT_BINARY_DIR}/juce_overrides/juce_audio_processors")

    set(host_original "${module}/format_types/juce_LV2PluginFormat.cpp")
    file(READ "${host_original}" host)
    string(REGEX REPLACE "#include \"([^\"]+)\"" "#include \"${module}/format_types/\\1\"" host "${host}")

    newtlark_replace_once(host juce_LV2PluginFormat.cpp
        [==[    void pushMessage (Header header, uint32_t size, const void* buffer) override
    {
        Write{} (mutex, [&]
        {
            const auto chars = toChars (FullHeader { header, size });
            const auto bufferAsChars = static_cast<const char*> (buffer);
            data.insert (data.end(), chars.begin(), chars.end());
            data.insert (data.end(), bufferAsChars, bufferAsChars + size);
        });
    }
]==]
        [==[    void pushMessage (Header header, uint32_t size, const void* buffer) override
    {
        Write{} (mutex, [&]
        {
            const auto chars = toChars (FullHeader { header, size });
            const auto bufferAsChars = static_cast<const char*> (buffer);

            // Written on the audio thread: growing the vector there would allocate.
            if constexpr (std::is_same_v<LockTraits, RealtimeWriteTrait>)
            {
                if (data.capacity() - data.size() < chars.size() + size)
                {
                    numDropped.fetch_add (1, std::memory_order_relaxed);
                    return;
                }
            }

            data.insert (data.end(), chars.begin(), chars.end());
            data.insert (data.end(), bufferAsChars, bufferAsChars + size);
        });
    }
]==])

    newtlark_replace_once(host juce_LV2PluginFormat.cpp
        [==[        Read{} (mutex, [&]
        {
            if (data.empty())
                return;
]==]
        [==[        Read{} (mutex, [&]
        {
            if (const auto dropped = numDropped.exchange (0, std::memory_order_relaxed); dropped != 0)
                std::cerr << "LV2 host: dropped " << dropped << " plug-in message(s) to the editor: more than "
                          << initialBufferSize << " bytes were waiting for the message thread\n";

            if (data.empty())
                return;
]==])

    newtlark_replace_once(host juce_LV2PluginFormat.cpp
        [==[    static constexpr auto initialBufferSize = 8192;
    SpinLock mutex;
    std::vector<char> data;
]==]
        [==[    static constexpr auto initialBufferSize = 8192;
    SpinLock mutex;
    std::vector<char> data;
    std::atomic<uint32_t> numDropped { 0 };
]==])

    newtlark_write_juce_copy("${folder}/juce_LV2PluginFormat.cpp" "${host_original}" "${host}")

    set(module_original "${module}/juce_audio_processors.cpp")
    file(READ "${module_original}" module_text)
    string(REGEX REPLACE "#include \"([^\"]+)\"" "#include \"${module}/\\1\"" module_text "${module_text}")
    newtlark_replace_once(module_text juce_audio_processors.cpp
        "#include \"${module}/format_types/juce_LV2PluginFormat.cpp\""
        "#include \"juce_LV2PluginFormat.cpp\"")
    newtlark_write_juce_copy("${folder}/juce_audio_processors.cpp" "${module_original}" "${module_text}")

    newtlark_use_juce_copy_in(juce_audio_processors "${module_original}" "${folder}/juce_audio_processors.cpp"
        tools/validators/BoundedLv2HostUiMessages.cmake)
endfunction()
