/*
 * Loads a built plug-in bundle through JUCE's hosting classes and gives tests the means to set its
 * parameters and run audio through it. loadPlugin turns a format name into a format object and a
 * bundle path, scans the bundle and creates an instance from the first description found. The
 * format objects are shared by all loads, made on first use and kept until releaseFormats.
 * Parameter access by name goes through pluginParameters, so the bypass parameter is out of reach
 * there.
 */
#include "HostedPlugin.h"

#include <algorithm>

namespace newtlark::host
{
namespace
{
struct Formats
{
    juce::VST3PluginFormat vst3;
    juce::LV2PluginFormat lv2;
};

// Returns the owning pointer itself so that releaseFormats can empty it. A call after that builds
// new format objects, which would then outlive JUCE's shutdown.
std::unique_ptr<Formats>& formats()
{
    static std::unique_ptr<Formats> instance;
    if (instance == nullptr)
        instance = std::make_unique<Formats>();
    return instance;
}

juce::File artefactsFolder()
{
    return juce::File(juce::String::fromUTF8(NEWTLARK_ARTEFACTS_DIR));
}

juce::AudioPluginFormat* formatNamed(const juce::String& name)
{
    if (name == "VST3")
        return &formats()->vst3;
    if (name == "LV2")
        return &formats()->lv2;
    return nullptr;
}

// Any name other than "VST3" gets the LV2 path, so loadPlugin rejects unknown names first.
juce::File bundleFor(const juce::String& formatName)
{
    if (formatName == "VST3")
        return artefactsFolder().getChildFile("VST3/Newtlark.vst3");
    return artefactsFolder().getChildFile("LV2/Newtlark.lv2");
}
} // namespace

std::unique_ptr<juce::AudioPluginInstance> loadPlugin(const juce::String& formatName, double sampleRate,
                                                      int maximumBlockSize, juce::String& error)
{
    auto* format = formatNamed(formatName);
    if (format == nullptr)
    {
        error = "unknown format " + formatName;
        return nullptr;
    }

    const auto bundle = bundleFor(formatName);
    if (!bundle.exists())
    {
        error = "no bundle at " + bundle.getFullPathName();
        return nullptr;
    }

    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile(found, bundle.getFullPathName());
    if (found.isEmpty())
    {
        error = "the " + formatName + " scan found nothing in " + bundle.getFullPathName();
        return nullptr;
    }

    auto instance = format->createInstanceFromDescription(*found[0], sampleRate, maximumBlockSize, error);
    if (instance != nullptr)
        instance->enableAllBuses();
    return instance;
}

void releaseFormats()
{
    formats().reset();
}

std::vector<juce::AudioProcessorParameter*> pluginParameters(juce::AudioPluginInstance& instance)
{
    std::vector<juce::AudioProcessorParameter*> result;
    // Null when there is no bypass parameter, in which case nothing is left out.
    const auto* bypass = instance.getBypassParameter();
    for (auto* parameter : instance.getParameters())
        if (parameter != bypass)
            result.push_back(parameter);
    return result;
}

juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* parameter : pluginParameters(instance))
        if (parameter->getName(100) == name)
            return parameter;
    return nullptr;
}

bool setNormalised(juce::AudioPluginInstance& instance, const juce::String& name, float normalised)
{
    auto* parameter = findParameter(instance, name);
    if (parameter == nullptr)
        return false;
    parameter->setValueNotifyingHost(normalised);
    return true;
}

void processInBlocks(juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& audio,
                     const BlockSizeSource& nextBlockSize, const std::function<void()>& beforeBlock)
{
    // JUCE passes input and output in one buffer, so it needs the larger of the two channel
    // counts.
    const int channels = std::max(instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> block(std::max(channels, 1), 8192);
    juce::MidiBuffer midi;

    for (int start = 0; start < audio.getNumSamples();)
    {
        // At least 1, so the loop always advances, and cut to what is left: 24960 samples in
        // blocks of 512 end with one of 384.
        const int size = std::min(std::clamp(nextBlockSize(), 1, 8192), audio.getNumSamples() - start);
        // The last argument avoids reallocating when the size shrinks or grows within the 8192
        // reserved above.
        block.setSize(block.getNumChannels(), size, false, false, true);
        // Channels that audio lacks are not copied into, so they must not keep the previous
        // block's output.
        block.clear();
        for (int ch = 0; ch < std::min(block.getNumChannels(), audio.getNumChannels()); ++ch)
            block.copyFrom(ch, 0, audio, ch, start, size);

        if (beforeBlock)
            beforeBlock();
        midi.clear();
        instance.processBlock(block, midi);

        for (int ch = 0; ch < std::min(block.getNumChannels(), audio.getNumChannels()); ++ch)
            audio.copyFrom(ch, start, block, ch, 0, size);
        start += size;
    }
}
} // namespace newtlark::host
