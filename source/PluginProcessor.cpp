#include "PluginProcessor.h"

#include "ParameterIds.h"
#include "PluginEditor.h"
#include "UntrustedXml.h"
#include "dsp/FilterCorners.h"
#include "presets/PresetName.h"

#include <cmath>

namespace parameterId = warbler::parameterId;

namespace
{
// The type of the parameter tree and the root tag of saved states. Restoring compares a block's
// tag with it, so changing this text makes existing sessions unreadable.
const juce::Identifier stateType { "WARBLER" };
// This tag and the "id" and "value" attributes below are the names JUCE's parameter tree gives its
// own children. The repair code must use the same ones, or the children it appends would not be
// recognised as parameters.
const juce::Identifier paramTag { "PARAM" };
const juce::Identifier idAttribute { "id" };
const juce::Identifier valueAttribute { "value" };
const juce::Identifier schemaVersionAttribute { "schemaVersion" };
const juce::Identifier lastSyncDivisionAttribute { "lastSyncDivision" };
// Kept as a property of the live parameter tree, so it is saved and restored with the parameters
// and needs no code of its own there.
const juce::Identifier currentPresetNameProperty { "currentPresetName" };

// The XML state block starts with these bytes ("VC2!" read little-endian).
constexpr juce::uint32 stateMagic = 0x21324356;
// Four magic bytes followed by a four-byte little-endian text length, the layout that JUCE's
// copyXmlToBinary writes when the state is saved.
constexpr size_t stateHeaderBytes = 8;

// How often a SAVE or DELETE the user preset file could not take yet is tried again.
constexpr int pendingPresetRetryPeriodMs = 1000;

// Burn was an on/off switch before schema 8; such states store 0 or 1.
constexpr int firstSchemaWithContinuousBurn = 8;

// Both filter corners share this range. The conversions ignore the limits passed to them and use
// the filter scale functions, so the limits given here must match the ends of that scale.
juce::NormalisableRange<float> logFrequencyRange()
{
    return { (float)warbler::lowestFilterFrequency, (float)warbler::highestFilterFrequency,
             [](float, float, float normalised) { return warbler::filterScaleFrequency(normalised); },
             [](float, float, float value) { return warbler::filterScaleProportion(value); } };
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter(const warbler::ParameterSpec& entry)
{
    const juce::ParameterID id { entry.id };
    switch (entry.kind)
    {
    case warbler::ParameterKind::linear:
        return std::make_unique<juce::AudioParameterFloat>(
            id, entry.name, juce::NormalisableRange<float> { entry.start, entry.end, entry.step }, entry.defaultValue);
    case warbler::ParameterKind::logFrequency:
        return std::make_unique<juce::AudioParameterFloat>(id, entry.name, logFrequencyRange(), entry.defaultValue);
    case warbler::ParameterKind::toggle:
        return std::make_unique<juce::AudioParameterBool>(id, entry.name, entry.defaultValue > 0.5f);
    case warbler::ParameterKind::choice:
        break;
    }
    juce::StringArray choices;
    for (int i = 0; i < entry.choiceCount; ++i)
        choices.add(entry.choices[(size_t)i]);
    return std::make_unique<juce::AudioParameterChoice>(id, entry.name, choices, (int)entry.defaultValue);
}

// The upper limit is also used to index syncDivisionQuarters, so it must not exceed that table's
// last index, 8.
int clampSyncDivision(int division)
{
    return juce::jlimit(WarblerProcessor::minSyncDivision, WarblerProcessor::maxSyncDivision, division);
}

// Reads the XML of a state block. Unlike a plain signed read of the length
// field, a length beyond the block (however large) is cut at the block's end.
std::unique_ptr<juce::XmlElement> readStateXml(const void* data, int sizeInBytes)
{
    // The signed comparison also turns away negative sizes, which would become huge once cast to
    // size_t below. A block holding just the header has no text to parse.
    if (data == nullptr || sizeInBytes <= (int)stateHeaderBytes)
        return nullptr;

    if (juce::ByteOrder::littleEndianInt(data) != stateMagic)
        return nullptr;

    const auto declaredLength = (size_t)juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(data, 4));
    if (declaredLength == 0)
        return nullptr;

    const auto available = (size_t)sizeInBytes - stateHeaderBytes;
    // For a 508-byte block, 500 bytes are available: a declared length of 300 reads 300, while one
    // of 4000000000 reads 500.
    const auto textLength = std::min(declaredLength, available);
    const auto* text = static_cast<const char*>(data) + stateHeaderBytes;
    return warbler::parseUntrustedXml(text, textLength, warbler::savedStateXmlLimits);
}

void repairLegacyState(juce::ValueTree& state)
{
    const int schemaVersion = state.getProperty(schemaVersionAttribute, 0);

    // Parameters that older versions may not have written; they get their defaults.
    static const char* const earlyIds[] = { parameterId::memory,     parameterId::burn,     parameterId::sync,
                                            parameterId::glideDown,  parameterId::glideUp,  parameterId::glideDown2,
                                            parameterId::glideDown3, parameterId::glideUp2, parameterId::glideUp3,
                                            parameterId::output };
    bool present[std::size(earlyIds)] = {};

    for (auto child : state)
    {
        const auto id = child.getProperty(idAttribute).toString();

        for (size_t i = 0; i < std::size(earlyIds); ++i)
            if (id == earlyIds[i])
                present[i] = true;

        if (id == parameterId::burn && schemaVersion < firstSchemaWithContinuousBurn)
        {
            const double oldBurn = child.getProperty(valueAttribute, 0.0);
            child.setProperty(valueAttribute, oldBurn > 0.5 ? 100.0 : 0.0, nullptr);
        }
    }

    auto appendParam = [&state](const char* id, double value)
    {
        juce::ValueTree param { paramTag };
        param.setProperty(idAttribute, id, nullptr);
        param.setProperty(valueAttribute, value, nullptr);
        state.appendChild(param, nullptr);
    };

    for (size_t i = 0; i < std::size(earlyIds); ++i)
        if (!present[i])
            appendParam(earlyIds[i], warbler::parameterDefault(earlyIds[i]));

    // Parameters added later still, which a state either has or lacks (no old form to mend).
    static const char* const laterIds[] = { parameterId::squish, parameterId::width, parameterId::jumpVol,
                                            parameterId::filterHp, parameterId::filterLp };

    for (const auto* id : laterIds)
        if (!state.getChildWithProperty(idAttribute, id).isValid())
            appendParam(id, warbler::parameterDefault(id));
}

// Keeps of a restored tree only what this program writes: the three root
// attributes, and one "PARAM" child (the first) per parameter with its "id"
// and its "value" as a number. A restored state is saved again with the next
// project, and anything else a foreign or crafted state brought along (junk
// children, long texts that JUCE's writer escapes into references) could make
// that saved state larger than its reader takes, losing every setting.
void keepOnlyWhatTheStateHolds(juce::ValueTree& state, const juce::AudioProcessorValueTreeState& parameters)
{
    for (int i = state.getNumProperties(); --i >= 0;)
    {
        const auto name = state.getPropertyName(i);
        if (name != schemaVersionAttribute && name != lastSyncDivisionAttribute && name != currentPresetNameProperty)
            state.removeProperty(name, nullptr);
    }
    if (state.hasProperty(currentPresetNameProperty))
    {
        const auto name = warbler::cleanPresetName(state.getProperty(currentPresetNameProperty).toString()).name;
        if (name.isNotEmpty())
            state.setProperty(currentPresetNameProperty, name, nullptr);
        else
            state.removeProperty(currentPresetNameProperty, nullptr);
    }

    juce::StringArray seen;
    for (int i = 0; i < state.getNumChildren();)
    {
        auto child = state.getChild(i);
        const auto id = child.getProperty(idAttribute).toString();
        if (!child.hasType(paramTag) || parameters.getParameter(id) == nullptr || seen.contains(id))
        {
            state.removeChild(i, nullptr);
            continue;
        }
        seen.add(id);
        for (int k = child.getNumProperties(); --k >= 0;)
        {
            const auto name = child.getPropertyName(k);
            if (name != idAttribute && name != valueAttribute)
                child.removeProperty(name, nullptr);
        }
        child.setProperty(idAttribute, id, nullptr);
        if (child.hasProperty(valueAttribute))
            child.setProperty(valueAttribute, (double)child.getProperty(valueAttribute), nullptr);
        ++i;
    }
}
} // namespace

WarblerProcessor::WarblerProcessor()
    : AudioProcessor(BusesProperties()
                         .withInput("Input", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameters(*this, nullptr, stateType, layout())
{
    setLatencySamples(0);

    for (size_t i = 0; i < warbler::parameterCount; ++i)
        raw.values[i] = parameters.getRawParameterValue(warbler::parameterTable[i].id);

    parameters.addParameterListener(parameterId::sync, this);
    // The parameter tree's listener list sets up its iteration storage, on the
    // heap, the first time it calls its listeners. Hosts deliver parameter
    // changes inside the audio callback, so make that first call here.
    if (auto* sync = parameters.getParameter(parameterId::sync))
        sync->sendValueChangedMessageToListeners(sync->getValue());
}

WarblerProcessor::~WarblerProcessor()
{
    // The listener goes before the members are destroyed, so no callback can reach a
    // half-destroyed processor.
    parameters.removeParameterListener(parameterId::sync, this);
}

juce::AudioProcessorValueTreeState::ParameterLayout WarblerProcessor::layout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout result;

    for (const auto& entry : warbler::parameterTable)
        result.add(makeParameter(entry));

    return result;
}

const juce::String WarblerProcessor::getName() const
{
    return "Newtlark";
}

namespace
{
// A quarter note at 120 BPM, for when no usable tempo is known.
constexpr double fallbackQuarterMs = 500.0;
// These limits matter most for synced times: a half note at 30 BPM is 4000 ms and is cut to 3000,
// and a 1/32 at 400 BPM is 18.75 ms and is raised to 20.
constexpr double minDelayMs = 20.0;
constexpr double maxDelayMs = 3000.0;
constexpr float silentOutputDb = -100.0f;
constexpr double outputRampSeconds = 0.02;
constexpr float neutralWidthPercent = 50.0f;

// Parameter percent as 0..1; anything that is not a number counts as 0.
double unitFromPercent(float percent)
{
    // Clamping alone would let a NaN through, because every comparison with it is false.
    if (!std::isfinite(percent))
        return 0.0;
    return juce::jlimit(0.0, 1.0, (double)percent / 100.0);
}

bool isOn(const std::atomic<float>* value)
{
    return value->load() > 0.5f;
}

// Rounded choice index; a value that is not a number selects the first choice.
int choiceIndex(float value)
{
    // Rounding a non-finite value to an integer has no defined result, hence the check. The index
    // is not limited to the valid choices here; callers do that.
    return std::isfinite(value) ? (int)std::lround(value) : 0;
}

// OUTPUT level as a gain; at or below -100 dB (and for anything that is not a number) the output is silent.
float outputLevelGain(float db)
{
    if (!std::isfinite(db) || !(db > silentOutputDb))
        return 0.0f;
    // Decibels to amplitude: 0 dB gives 1, 6 dB about 2 and -24 dB about 0.063.
    return std::pow(10.0f, 0.05f * db);
}

// The editor keeps the glide buttons exclusive; this order settles automation that turns several on.
int glideModeFromToggles(const WarblerProcessor::RawParameterValues& raw)
{
    if (isOn(raw.get<parameterId::glideDown3>()))
        return 3;
    if (isOn(raw.get<parameterId::glideDown2>()))
        return 2;
    if (isOn(raw.get<parameterId::glideUp3>()))
        return 6;
    if (isOn(raw.get<parameterId::glideUp2>()))
        return 5;
    if (isOn(raw.get<parameterId::glideDown>()))
        return 1;
    if (isOn(raw.get<parameterId::glideUp>()))
        return 4;
    return 0;
}
} // namespace

void WarblerProcessor::prepareToPlay(double sampleRate, int)
{
    // The play head may only be asked inside processBlock: the synced delay is prepared at the last known tempo
    // and the first block puts it at the host's.
    updateEngineControls(nullptr);
    warbler::prepareTapeEcho(engine, sampleRate, warbler::kernelRequestFromEnvironment());
    delayAwaitsHostTempo = true;

    // The ramp length follows the host's own rate, not the engine's clamped one.
    outputGain.setLength(sampleRate, outputRampSeconds);
    outputGain.snapTo(outputLevelGain(raw.get<parameterId::output>()->load()));
}

void WarblerProcessor::releaseResources() {}

void WarblerProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;

    update();
    midi.clear();
    outputGain.setTarget(outputLevelGain(raw.get<parameterId::output>()->load()));

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    if (numChannels <= 0 || numSamples <= 0)
        return;
    settleDelayAfterPrepare();

    float* left = buffer.getWritePointer(0);
    float* right = numChannels >= 2 ? buffer.getWritePointer(1) : nullptr;

    if (right != nullptr)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float gain = outputGain.next();
            const auto out = engine.process(left[i], right[i]);
            left[i] = gain * out.left;
            right[i] = gain * out.right;
        }
        return;
    }

    // Mono: the same sample feeds both sides of the engine and the left result is kept.
    for (int i = 0; i < numSamples; ++i)
    {
        const float gain = outputGain.next();
        const float x = left[i];
        left[i] = gain * engine.process(x, x).left;
    }
}

void WarblerProcessor::settleDelayAfterPrepare()
{
    if (!delayAwaitsHostTempo)
        return;
    delayAwaitsHostTempo = false;
    // No sample has run since preparing, so nothing is heard yet from the time that preparation chose: a tempo
    // that differs from it takes effect at once instead of through the crossfade of a later change.
    if (engine.synced)
        warbler::settleDelayAtTarget(engine);
}

void WarblerProcessor::update()
{
    updateEngineControls(getPlayHead());
}

void WarblerProcessor::updateEngineControls(juce::AudioPlayHead* hostPlayHead)
{
    const int syncIndex = choiceIndex(raw.get<parameterId::sync>()->load());
    const bool synced = syncIndex >= 1;

    double timeMs;
    if (synced)
    {
        const int division = std::min(syncIndex, maxSyncDivision);
        lastSyncDivision.store(division);

        if (hostPlayHead != nullptr)
            if (const auto position = hostPlayHead->getPosition())
                if (const auto bpm = position->getBpm())
                    if (std::isfinite(*bpm) && *bpm > 1.0)
                        lastBpm = *bpm;

        const double quarterMs = std::isfinite(lastBpm) && lastBpm > 1.0 ? 60000.0 / lastBpm : fallbackQuarterMs;
        timeMs = quarterMs * warbler::syncDivision(division).quarters;
    }
    else
    {
        timeMs = raw.get<parameterId::time>()->load();
    }
    engine.delayTarget = std::isfinite(timeMs) ? juce::jlimit(minDelayMs, maxDelayMs, timeMs) / 1000.0 : 0.02;

    const float jumpVol = raw.get<parameterId::jumpVol>()->load();
    engine.glideDepth = std::isfinite(jumpVol) ? juce::jlimit(0.0, 1.0, (double)jumpVol / 100.0) : 1.0;

    constexpr int lastSquishMode = warbler::parameterSpec(parameterId::squish).choiceCount - 1;
    engine.squishMode = juce::jlimit(0, lastSquishMode, choiceIndex(raw.get<parameterId::squish>()->load()));

    // Width and ping-pong only mean something with two output channels.
    const bool stereoOut = getTotalNumOutputChannels() == 2;
    const float width = stereoOut ? raw.get<parameterId::width>()->load() : neutralWidthPercent;
    engine.widthTarget = std::isfinite(width) ? juce::jlimit(0.0, 1.0, (double)width / 100.0) : 0.5;

    const auto corners = warbler::sanitiseFilterCorners(raw.get<parameterId::filterHp>()->load(),
                                                        raw.get<parameterId::filterLp>()->load());
    engine.hpFrequency = corners.highPass;
    engine.lpFrequency = corners.lowPass;
    engine.hpLogFrequency = std::log(corners.highPass);
    engine.lpLogFrequency = std::log(corners.lowPass);

    // Leaving sync while idle: the free glide starts from the synced time.
    if (!synced && engine.synced && engine.fadePosition >= 1.0)
        engine.delayCurrent = engine.fadeTo;
    engine.synced = synced;

    engine.echoTarget = unitFromPercent(raw.get<parameterId::echo>()->load());
    engine.mixTarget = unitFromPercent(raw.get<parameterId::mix>()->load());
    engine.memoryTarget = unitFromPercent(raw.get<parameterId::memory>()->load());
    engine.burnTarget = unitFromPercent(raw.get<parameterId::burn>()->load());

    engine.pingPongTarget = stereoOut && raw.get<parameterId::pingPong>()->load() > 0.5f ? 1.0 : 0.0;
    engine.glideMode = glideModeFromToggles(raw);
}

double WarblerProcessor::getTailLengthSeconds() const
{
    // A fixed figure that does not follow TIME or REPEATS; it tells the host how long echoes may
    // sound after the input stops.
    return 60.0;
}

bool WarblerProcessor::acceptsMidi() const
{
    return false;
}

bool WarblerProcessor::producesMidi() const
{
    return false;
}

bool WarblerProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* WarblerProcessor::createEditor()
{
    // The caller takes ownership of the editor.
    return new WarblerEditor(*this);
}

bool WarblerProcessor::hasEditor() const
{
    return true;
}

int WarblerProcessor::getNumPrograms()
{
    // JUCE expects at least one program, even from a plug-in that does not use them.
    return 1;
}

int WarblerProcessor::getCurrentProgram()
{
    return 0;
}

void WarblerProcessor::setCurrentProgram(int) {}

// The one program needs a name of its own: VST3 hosts and validators reject
// a program list entry without one, and the LV2 wrapper turns it into a
// preset that hosts would list as a blank row.
const juce::String WarblerProcessor::getProgramName(int)
{
    return "Default";
}

void WarblerProcessor::changeProgramName(int, const juce::String&) {}

void WarblerProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    juce::ValueTree state;
    {
        const juce::ScopedLock nameLock(presetNameLock);
        state = parameters.copyState();
    }
    state.setProperty(schemaVersionAttribute, stateSchemaVersion, nullptr);

    const auto syncIndex = (int)std::lround(raw.get<parameterId::sync>()->load());
    const int division = syncIndex >= 1 ? std::min(syncIndex, maxSyncDivision) : lastSyncDivision.load();
    state.setProperty(lastSyncDivisionAttribute, division, nullptr);

    writeMissingParameterValues(state);

    if (auto xml = state.createXml())
        copyXmlToBinary(*xml, destData);
}

// JUCE writes a parameter's "value" into its tree child only once the value
// has changed since the child was made, so after restoring a state that lacked
// a parameter the child stands without one. Saved states always carry every
// value, so they never depend on a reader's defaults.
void WarblerProcessor::writeMissingParameterValues(juce::ValueTree& state) const
{
    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        if (ranged == nullptr)
            continue;
        auto child = state.getChildWithProperty(idAttribute, ranged->getParameterID());
        // Parameters report a normalised 0 to 1, but states hold plain units: a WIDTH of 0.5 is
        // written as 50.
        if (child.isValid() && !child.hasProperty(valueAttribute))
            child.setProperty(valueAttribute, ranged->convertFrom0to1(ranged->getValue()), nullptr);
    }
}

// A "value" of "nan" or "inf" would reach the parameter unclamped; such
// values fall back to the parameter's default like a missing one.
void WarblerProcessor::replaceNonFiniteValues(juce::ValueTree& state) const
{
    for (auto child : state)
    {
        auto* parameter = parameters.getParameter(child.getProperty(idAttribute).toString());
        // Children with an unknown id are left alone, and so are those without a value.
        if (parameter == nullptr || !child.hasProperty(valueAttribute))
            continue;
        if (!std::isfinite((double)child.getProperty(valueAttribute)))
            child.setProperty(valueAttribute, parameter->convertFrom0to1(parameter->getDefaultValue()), nullptr);
    }
}

void WarblerProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    const auto xml = readStateXml(data, sizeInBytes);
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase(stateType.toString()))
        return;

    auto newState = juce::ValueTree::fromXml(*xml);
    if (!newState.isValid())
        return;

    keepOnlyWhatTheStateHolds(newState, parameters);
    repairLegacyState(newState);
    replaceNonFiniteValues(newState);

    const int storedDivision = newState.getProperty(lastSyncDivisionAttribute, defaultSyncDivision);
    lastSyncDivision.exchange(clampSyncDivision(storedDivision));

    const juce::ScopedLock nameLock(presetNameLock);
    parameters.replaceState(newState);
}

bool WarblerProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    // Input and output must match, which leaves mono to mono and stereo to stereo.
    return layouts.getMainInputChannelSet() == output;
}

void WarblerProcessor::setCurrentPresetName(const juce::String& text)
{
    const auto name = warbler::cleanPresetName(text).name;
    const juce::ScopedLock nameLock(presetNameLock);
    auto root = parameters.state;
    if (name.isNotEmpty())
        root.setProperty(currentPresetNameProperty, name, nullptr);
    else
        root.removeProperty(currentPresetNameProperty, nullptr);
}

warbler::PresetTarget WarblerProcessor::presetTarget()
{
    // The callbacks capture this processor, so the returned target must not outlive it.
    return { parameters, lastSyncDivision, [this](const juce::String& name) { setCurrentPresetName(name); },
             [this] { return getCurrentPresetName(); } };
}

warbler::PresetLibrary& WarblerProcessor::userPresetLibrary(const juce::File& userFile)
{
    if (presetLibrary == nullptr || presetLibrary->getUserFile() != userFile)
        presetLibrary = std::make_unique<warbler::PresetLibrary>(userFile);
    return *presetLibrary;
}

void WarblerProcessor::retryPendingPresetChangesSoon()
{
    if (presetLibrary != nullptr && presetLibrary->hasPendingChanges() && !presetRetryTimer.isTimerRunning())
        presetRetryTimer.startTimer(pendingPresetRetryPeriodMs);
}

void WarblerProcessor::setPendingPresetRetry(std::function<void()> retry)
{
    windowPresetRetry = std::move(retry);
}

void WarblerProcessor::retryPendingPresetChanges()
{
    if (windowPresetRetry)
        windowPresetRetry();
    else if (presetLibrary != nullptr)
        presetLibrary->retryPending(presetTarget());

    if (presetLibrary == nullptr || !presetLibrary->hasPendingChanges())
        presetRetryTimer.stopTimer();
}

juce::String WarblerProcessor::getCurrentPresetName() const
{
    const juce::ScopedLock nameLock(presetNameLock);
    // A missing property converts to an empty string, meaning no current preset.
    return parameters.state.getProperty(currentPresetNameProperty).toString();
}

void WarblerProcessor::parameterChanged(const juce::String&, float newValue)
{
    // The listener is registered for sync alone, so the id needs no check. Choice 0, free mode, is
    // ignored to keep the last division: going from 6 to 0 leaves 6 remembered.
    if (std::isfinite(newValue) && newValue > 0.5f)
        lastSyncDivision.exchange(clampSyncDivision((int)std::lround(newValue)));
}

// The entry point through which JUCE's plug-in wrappers create the processor; the caller owns the
// result.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new WarblerProcessor();
}
