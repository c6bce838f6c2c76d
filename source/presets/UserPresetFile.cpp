#include "presets/UserPresetFile.h"

#include "UntrustedXml.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cmath>
#include <mutex>

namespace warbler
{
namespace
{
const juce::Identifier rootType { "WARBLER_USER_PRESETS" };
const juce::Identifier presetType { "PRESET" };
const juce::Identifier schemaVersionId { "schemaVersion" };
const juce::Identifier nameId { "name" };
const juce::Identifier lastSyncDivisionId { "lastSyncDivision" };
const juce::Identifier squishId { "squish" };
const juce::Identifier widthId { "width" };
const juce::Identifier jumpVolId { "jumpVol" };
const juce::Identifier filterHpId { "filterHp" };
const juce::Identifier filterLpId { "filterLp" };

constexpr int fileSchemaVersion = 13;
// Files up to this version stored burn as an on/off switch.
constexpr int lastSchemaWithSwitchedBurn = 7;
constexpr float burnSwitchThreshold = 0.5f;
constexpr float burnFullyOn = 100.0f;

constexpr int lockTimeoutMs = 3000;

juce::Identifier valueId(int index)
{
    return juce::Identifier("v" + juce::String(index));
}

enum class FileState
{
    absent,     // no path, no file, or a folder in its place
    readable,   // our root; the presets below are what it holds
    unreadable, // something is there that we cannot read: never overwrite it blindly
};

struct LoadedFile
{
    PresetList presets;
    FileState state = FileState::absent;
};

// A number attribute; absent, unparsable-to-finite or out-of-float values take
// the fallback so a hand-edited file cannot push NaN or infinity into a
// parameter.
float readNumber(const juce::ValueTree& tree, const juce::Identifier& id, float fallback)
{
    if (!tree.hasProperty(id))
        return fallback;
    const auto value = static_cast<float>(static_cast<double>(tree.getProperty(id)));
    return std::isfinite(value) ? value : fallback;
}

int readClampedInt(const juce::ValueTree& tree, const juce::Identifier& id, int fallback, int low, int high)
{
    if (!tree.hasProperty(id))
        return fallback;
    const auto value = tree.getProperty(id).toString().getLargeIntValue();
    return static_cast<int>(juce::jlimit<juce::int64>(low, high, value));
}

Preset readPreset(const juce::ValueTree& child, int schemaVersion)
{
    Preset preset;
    preset.name = child.getProperty(nameId).toString();
    preset.factory = false;
    preset.squish = readClampedInt(child, squishId, defaultPresetSquish, minPresetSquish, maxPresetSquish);
    preset.width = readNumber(child, widthId, defaultPresetWidth);
    preset.jumpVol = readNumber(child, jumpVolId, defaultPresetJumpVol);
    preset.filterHp = readNumber(child, filterHpId, defaultPresetFilterHp);
    preset.filterLp = readNumber(child, filterLpId, defaultPresetFilterLp);
    preset.lastSyncDivision = readClampedInt(child, lastSyncDivisionId, defaultPresetSyncDivision,
                                             minPresetSyncDivision, maxPresetSyncDivision);
    for (int j = 0; j < numPresetValues; ++j)
        preset.values[(size_t)j] = readNumber(child, valueId(j), 0.0f);

    if (schemaVersion <= lastSchemaWithSwitchedBurn)
    {
        auto& burn = preset.values[(size_t)burnValueIndex];
        burn = burn > burnSwitchThreshold ? burnFullyOn : 0.0f;
    }
    return preset;
}

LoadedFile loadFile(const juce::File& file)
{
    LoadedFile loaded;
    if (file.getFullPathName().isEmpty() || !file.exists() || file.isDirectory())
        return loaded;

    loaded.state = FileState::unreadable;
    const auto xml = parseUntrustedXmlFile(file, userPresetFileXmlLimits);
    if (xml == nullptr)
        return loaded;

    const auto root = juce::ValueTree::fromXml(*xml);
    if (!root.hasType(rootType))
        return loaded;

    loaded.state = FileState::readable;
    const int schemaVersion = root.getProperty(schemaVersionId, 0);
    for (const auto& child : root)
    {
        if (!child.hasType(presetType))
            continue;
        auto preset = readPreset(child, schemaVersion);
        if (preset.name.isNotEmpty())
            loaded.presets.add(std::move(preset));
    }
    return loaded;
}

juce::ValueTree makeFileTree(const PresetList& presets)
{
    juce::ValueTree root(rootType);
    root.setProperty(schemaVersionId, fileSchemaVersion, nullptr);
    for (const auto& preset : presets)
    {
        if (preset.factory)
            continue;
        juce::ValueTree child(presetType);
        child.setProperty(nameId, preset.name, nullptr);
        child.setProperty(lastSyncDivisionId, preset.lastSyncDivision, nullptr);
        child.setProperty(squishId, preset.squish, nullptr);
        child.setProperty(widthId, static_cast<double>(preset.width), nullptr);
        child.setProperty(jumpVolId, static_cast<double>(preset.jumpVol), nullptr);
        child.setProperty(filterHpId, static_cast<double>(preset.filterHp), nullptr);
        child.setProperty(filterLpId, static_cast<double>(preset.filterLp), nullptr);
        for (int j = 0; j < numPresetValues; ++j)
            child.setProperty(valueId(j), static_cast<double>(preset.values[(size_t)j]), nullptr);
        root.appendChild(child, nullptr);
    }
    return root;
}

// The file as found is something the user may still want (a hand edit gone
// wrong, a file from another program): keep it beside the new one.
bool moveAsideUnreadableFile(const juce::File& file)
{
    if (file.getSize() == 0)
        return true; // nothing to keep; the write below replaces it
    const auto stamp = juce::Time::getCurrentTime().formatted("%Y%m%d-%H%M%S");
    const auto backup =
        file.getSiblingFile(file.getFileNameWithoutExtension() + "-unreadable-" + stamp + file.getFileExtension())
            .getNonexistentSibling(false);
    return file.moveFileTo(backup);
}

// Writes through a hidden temporary file beside the target that then replaces
// it, so a reader never sees a half-written file.
bool replaceFileContent(const juce::File& file, const PresetList& presets)
{
    const auto xml = makeFileTree(presets).createXml();
    if (xml == nullptr)
        return false;

    file.getParentDirectory().createDirectory();
    juce::TemporaryFile temporary(file, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out(temporary.getFile());
        if (!out.openedOk())
            return false;
        xml->writeTo(out);
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

bool writeOver(const juce::File& file, FileState state, const PresetList& presets)
{
    if (file.getFullPathName().isEmpty() || file.isDirectory())
        return false;
    if (state == FileState::unreadable && !moveAsideUnreadableFile(file))
        return false;
    return replaceFileContent(file, presets);
}

// Serialises read-modify-write cycles on one file between plug-in instances:
// in this process through a mutex (the system lock is per process, so two
// windows in one host would not exclude each other), across processes through
// JUCE's named inter-process lock.
class UserPresetFileLock
{
public:
    explicit UserPresetFileLock(const juce::File& file)
        : inProcess(processMutex()),
          interProcess("NewtlarkUserPresets-" + juce::String::toHexString(file.getFullPathName().hashCode64()))
    {
        // Without the lock (another process stuck holding it) the change is
        // still written atomically; losing the user's click would be worse.
        entered = interProcess.enter(lockTimeoutMs);
    }

    ~UserPresetFileLock()
    {
        if (entered)
            interProcess.exit();
    }

private:
    static std::mutex& processMutex()
    {
        static std::mutex mutex;
        return mutex;
    }

    std::lock_guard<std::mutex> inProcess;
    juce::InterProcessLock interProcess;
    bool entered = false;

    JUCE_DECLARE_NON_COPYABLE(UserPresetFileLock)
};
} // namespace

juce::File defaultUserPresetFile()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Oxbend Plugins")
        .getChildFile("Warbler")
        .getChildFile("UserPresets.xml");
}

PresetList readUserPresets(const juce::File& file)
{
    return loadFile(file).presets;
}

UserPresetChange saveUserPreset(const juce::File& file, const Preset& preset)
{
    UserPresetFileLock lock(file);
    auto loaded = loadFile(file);

    auto toStore = preset;
    toStore.factory = false;
    if (toStore.name.isEmpty())
        toStore.name = firstFreeUserPresetName(makePresetList(loaded.presets));

    UserPresetChange change;
    change.userPresets = std::move(loaded.presets);
    change.index = storeUserPreset(change.userPresets, toStore);
    change.name = change.userPresets.getReference(change.index).name;
    change.written = writeOver(file, loaded.state, change.userPresets);
    return change;
}

UserPresetChange deleteUserPreset(const juce::File& file, const juce::String& name)
{
    UserPresetFileLock lock(file);
    auto loaded = loadFile(file);

    UserPresetChange change;
    change.userPresets = std::move(loaded.presets);
    if (removeUserPreset(change.userPresets, name))
        change.written = writeOver(file, loaded.state, change.userPresets);
    return change;
}

bool writeUserPresets(const juce::File& file, const PresetList& presets)
{
    UserPresetFileLock lock(file);
    return writeOver(file, loadFile(file).state, presets);
}

juce::String userPresetFileText(const PresetList& presets)
{
    const auto xml = makeFileTree(presets).createXml();
    return xml != nullptr ? xml->toString() : juce::String();
}
} // namespace warbler
