#include "presets/UserPresetFile.h"

#include "ParameterIds.h"
#include "UntrustedXml.h"
#include "UserFolders.h"
#include "presets/PresetName.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace warbler
{
namespace
{
const juce::Identifier rootType { "WARBLER_USER_PRESETS" };
const juce::Identifier presetType { "PRESET" };
const juce::Identifier schemaVersionId { "schemaVersion" };
const juce::Identifier nameId { "name" };
const juce::Identifier lastSyncDivisionId { "lastSyncDivision" };
const juce::Identifier squishId { parameterId::squish };
const juce::Identifier widthId { parameterId::width };
const juce::Identifier jumpVolId { parameterId::jumpVol };
const juce::Identifier filterHpId { parameterId::filterHp };
const juce::Identifier filterLpId { parameterId::filterLp };

constexpr int fileSchemaVersion = 13;
// Files up to this version stored burn as an on/off switch.
constexpr int lastSchemaWithSwitchedBurn = 7;
constexpr float burnSwitchThreshold = 0.5f;
constexpr float burnFullyOn = 100.0f;

juce::Identifier valueId(int index)
{
    return juce::Identifier("v" + juce::String(index));
}

enum class FileState
{
    absent,     // no path, no file, or a folder in its place
    readable,   // our root; the presets below are what it holds
    unreadable, // a file we cannot read: never overwrite it without a backup
    notAFile,   // a device, a pipe or a socket: never read, written or moved
};

struct LoadedFile
{
    PresetList presets;
    FileState state = FileState::absent;
};

struct FileBytes
{
    juce::MemoryBlock bytes;
    FileState state = FileState::absent;
};

// Reads a regular file of at most maxUserPresetFileBytes. Opened without
// blocking, so a pipe with no writer cannot stall the window; checked on the
// open descriptor, so what is read is what was checked.
FileBytes readBoundedRegularFile(const juce::File& file)
{
    FileBytes result;
    const int descriptor = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
    {
        if (errno != ENOENT && errno != ENOTDIR)
            result.state = FileState::unreadable;
        return result;
    }

    struct stat info
    {
    };
    if (::fstat(descriptor, &info) != 0)
        result.state = FileState::unreadable;
    else if (S_ISDIR(info.st_mode))
        result.state = FileState::absent;
    else if (!S_ISREG(info.st_mode))
        result.state = FileState::notAFile;
    else if (info.st_size > maxUserPresetFileBytes)
        result.state = FileState::unreadable;
    else
    {
        // Read one byte past the bound, so a file that grew since fstat is seen.
        result.bytes.setSize((size_t)maxUserPresetFileBytes + 1);
        size_t total = 0;
        bool failed = false;
        while (total < result.bytes.getSize())
        {
            const auto got =
                ::read(descriptor, static_cast<char*>(result.bytes.getData()) + total, result.bytes.getSize() - total);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
            {
                failed = got < 0;
                break;
            }
            total += (size_t)got;
        }
        result.bytes.setSize(total);
        result.state = failed || total > (size_t)maxUserPresetFileBytes ? FileState::unreadable : FileState::readable;
    }
    ::close(descriptor);
    return result;
}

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
    // Cleaned, so that a name an earlier version or a hand edit stored is written back as read.
    preset.name = cleanPresetName(child.getProperty(nameId).toString()).name;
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
    if (file.getFullPathName().isEmpty())
        return loaded;

    const auto read = readBoundedRegularFile(file);
    loaded.state = read.state;
    if (read.state != FileState::readable)
        return loaded;

    loaded.state = FileState::unreadable;
    const auto xml = parseUntrustedXmlFileData(read.bytes, userPresetFileXmlLimits);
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
        child.setProperty(nameId, cleanPresetName(preset.name).name, nullptr);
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

// A SAVE into a symlinked preset file writes through the link: the file
// replaced is the one the link names (a dangling link names the file to make).
juce::File writeTargetOf(const juce::File& file)
{
    struct stat info
    {
    };
    if (::lstat(file.getFullPathName().toRawUTF8(), &info) != 0 || !S_ISLNK(info.st_mode))
        return file;
    if (char* resolved = ::realpath(file.getFullPathName().toRawUTF8(), nullptr))
    {
        juce::File target(juce::String::fromUTF8(resolved));
        ::free(resolved);
        return target;
    }
    return file.getLinkedTarget();
}

// The file as found is something the user may still want (a hand edit gone
// wrong, a file from another program): keep it beside the new one. A second
// name for the same file (or a copy) leaves the preset file in place until
// the rename replaces it, so a reader never finds it missing.
bool keepUnreadableFile(const juce::File& file)
{
    if (file.getSize() == 0)
        return true; // nothing to keep; the write below replaces it
    const auto stamp = juce::Time::getCurrentTime().formatted("%Y%m%d-%H%M%S");
    const auto backup =
        file.getSiblingFile(file.getFileNameWithoutExtension() + "-unreadable-" + stamp + file.getFileExtension())
            .getNonexistentSibling(false);
    if (::link(file.getFullPathName().toRawUTF8(), backup.getFullPathName().toRawUTF8()) == 0)
        return true;
    return file.copyFileTo(backup);
}

juce::String temporaryPrefixFor(const juce::File& file)
{
    return "." + file.getFileName() + ".tmp-";
}

// Only a writer holding the lock makes temporaries, so any found while we
// hold it were left by a writer that died mid-write. The second pattern is
// the hidden temporary of earlier versions, which wrote through JUCE's
// TemporaryFile.
void removeStaleTemporaries(const juce::File& file)
{
    const auto folder = file.getParentDirectory();
    for (const auto& pattern : { temporaryPrefixFor(file) + "*",
                                 "." + file.getFileNameWithoutExtension() + "_temp*" + file.getFileExtension() })
        for (const auto& stale :
             folder.findChildFiles(juce::File::findFiles, false, pattern, juce::File::FollowSymlinks::no))
            stale.deleteFile();
}

bool writeAll(int descriptor, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto written = ::write(descriptor, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= (size_t)written;
    }
    return true;
}

// Writes a temporary beside the target, flushes it to disk and renames it
// over the target: one atomic step, so the file is always either the old or
// the new text. Any failure (a full disk, a read-only folder) leaves the
// target as it was and removes the temporary.
bool replaceFileText(const juce::File& file, const juce::String& text)
{
    const auto temporary = file.getSiblingFile(temporaryPrefixFor(file) + juce::String(::getpid()) + "-" +
                                               juce::String::toHexString(juce::Random::getSystemRandom().nextInt64()));
    const auto temporaryPath = temporary.getFullPathName();
    const int descriptor =
        ::open(temporaryPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (descriptor < 0)
        return false;

    const auto utf8 = text.toUTF8();
    bool ok = writeAll(descriptor, utf8.getAddress(), utf8.sizeInBytes() - 1);
    ok = ::fsync(descriptor) == 0 && ok;
    ok = ::close(descriptor) == 0 && ok;
    ok = ok && ::rename(temporaryPath.toRawUTF8(), file.getFullPathName().toRawUTF8()) == 0;
    if (!ok)
        ::unlink(temporaryPath.toRawUTF8());
    return ok;
}

juce::StringArray namesOf(const PresetList& presets)
{
    juce::StringArray names;
    for (const auto& preset : presets)
        names.add(preset.name);
    return names;
}

// JUCE's createDirectory gives up when another writer creates one of the
// parent folders at the same moment (as two windows' first saves do), so it is
// tried again while the folder is still missing.
void makeFolder(const juce::File& folder)
{
    for (int attempt = 0; attempt < 4 && !folder.isDirectory(); ++attempt)
        folder.createDirectory();
}

// Only a regular file (or none yet) can be replaced; a folder, device or pipe
// in the file's place is left alone and no lock is made beside it.
bool canReplace(const juce::File& target)
{
    struct stat info
    {
    };
    if (::stat(target.getFullPathName().toRawUTF8(), &info) != 0)
        return errno == ENOENT;
    return S_ISREG(info.st_mode);
}

// Whether the reader takes `text` back. The bounds on names and on the number
// of presets keep every file the program makes far inside the reader's
// bounds; this last check makes sure no file is ever written that would then
// show no presets at all.
bool readsBack(const juce::String& text)
{
    return isAcceptableXmlDocument(text.toRawUTF8(), text.getNumBytesAsUTF8(), userPresetFileXmlLimits);
}

// One writer's turn at the file: resolved through a link, locked, re-read.
class LockedUserFile
{
public:
    LockedUserFile(const juce::File& file, int lockWaitMs) : target(writeTargetOf(file))
    {
        if (file.getFullPathName().isEmpty() || !canReplace(target))
            return;                              // failed
        makeFolder(target.getParentDirectory()); // a failure shows as a lock that cannot be taken
        lock.emplace(target, lockWaitMs);
        // Replaced in one rename, so this read is whole even without the lock.
        loaded = loadFile(target);
        refusal = lock->getOutcome();
    }

    bool isReady() const noexcept { return refusal == UserPresetWrite::written; }
    UserPresetWrite getRefusal() const noexcept { return refusal; }
    const LoadedFile& current() const noexcept { return loaded; }

    bool replaceWith(const PresetList& userPresets) const
    {
        jassert(isReady());
        removeStaleTemporaries(target);
        const auto text = userPresetFileText(userPresets);
        if (!readsBack(text))
            return false;
        if (loaded.state == FileState::unreadable && !keepUnreadableFile(target))
            return false;
        return replaceFileText(target, text);
    }

    bool isLockBlocked() const noexcept { return lock.has_value() && lock->isBlocked(); }

private:
    juce::File target;
    std::optional<UserPresetFileLock> lock;
    LoadedFile loaded;
    UserPresetWrite refusal = UserPresetWrite::failed;
};
} // namespace

UserPresetFileLock::UserPresetFileLock(const juce::File& presetFile, int waitMs)
{
    const auto lockFile = lockFileFor(presetFile);
    if (lockFile.getFullPathName().isEmpty())
        return;
    const auto path = lockFile.getFullPathName().toRawUTF8();
    descriptor = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (descriptor < 0 && errno == EACCES)
        descriptor = ::open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW); // flock needs no write access
    if (descriptor < 0)
    {
        struct stat info
        {
        };
        blocked = ::lstat(path, &info) == 0 && !S_ISREG(info.st_mode);
        return; // failed: never write unprotected
    }

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32)juce::jmax(0, waitMs);
    for (;;)
    {
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0)
        {
            outcome = UserPresetWrite::written;
            return;
        }
        if (errno == EINTR)
            continue;
        outcome = errno == EWOULDBLOCK ? UserPresetWrite::busy : UserPresetWrite::failed;
        if (outcome == UserPresetWrite::failed || juce::Time::getMillisecondCounter() >= deadline)
            break;
        juce::Thread::sleep(5);
    }
    ::close(descriptor);
    descriptor = -1;
}

UserPresetFileLock::~UserPresetFileLock()
{
    if (descriptor >= 0)
        ::close(descriptor); // releases the flock
}

juce::File UserPresetFileLock::lockFileFor(const juce::File& presetFile)
{
    if (presetFile.getFullPathName().isEmpty())
        return {};
    return presetFile.getSiblingFile("." + presetFile.getFileName() + ".lock");
}

UserPresetEdit UserPresetEdit::store(const Preset& preset)
{
    UserPresetEdit edit;
    edit.kind = Kind::store;
    edit.preset = preset;
    edit.preset.name = cleanPresetName(preset.name).name;
    edit.preset.factory = false;
    edit.preset.unsaved = false;
    return edit;
}

UserPresetEdit UserPresetEdit::remove(const PresetList& shownUserPresets, int position)
{
    UserPresetEdit edit;
    edit.kind = Kind::remove;
    edit.position = position;
    edit.shownNames = namesOf(shownUserPresets);
    if (juce::isPositiveAndBelow(position, shownUserPresets.size()))
        edit.name = shownUserPresets.getReference(position).name;
    return edit;
}

int applyUserPresetEdit(PresetList& userPresets, const UserPresetEdit& edit)
{
    if (edit.kind == UserPresetEdit::Kind::store)
    {
        auto toStore = edit.preset;
        const bool appends = toStore.name.isEmpty() || findPresetIndex(userPresets, toStore.name) < 0;
        if (appends && userPresets.size() >= maxUserPresets)
            return -1;
        if (toStore.name.isEmpty())
            toStore.name = firstFreeUserPresetName(makePresetList(userPresets));
        return storeUserPreset(userPresets, toStore);
    }

    const bool listAsShown = namesOf(userPresets) == edit.shownNames;
    if (listAsShown && juce::isPositiveAndBelow(edit.position, userPresets.size()) &&
        userPresets.getReference(edit.position).name == edit.name)
    {
        userPresets.remove(edit.position);
        return edit.position;
    }

    int occurrence = 0;
    for (int i = 0; i < juce::jmin(edit.position, edit.shownNames.size()); ++i)
        if (edit.shownNames[i] == edit.name)
            ++occurrence;
    return removeUserPreset(userPresets, edit.name, occurrence);
}

juce::File defaultUserPresetFile()
{
    return userSettingsFolder().getChildFile("Oxbend Plugins").getChildFile("Warbler").getChildFile("UserPresets.xml");
}

UserPresetEditResult applyUserPresetEdits(PresetList& userPresets, const std::vector<UserPresetEdit>& edits,
                                          bool markStoredUnsaved)
{
    UserPresetEditResult result;
    for (const auto& edit : edits)
    {
        const int index = applyUserPresetEdit(userPresets, edit);
        if (index < 0)
        {
            if (edit.kind == UserPresetEdit::Kind::store)
                ++result.refusedStores;
            continue;
        }
        result.changed = true;
        if (edit.kind == UserPresetEdit::Kind::store)
        {
            result.lastStored = index;
            userPresets.getReference(index).unsaved = markStoredUnsaved;
        }
        else if (index == result.lastStored)
            result.lastStored = -1;
        else if (index < result.lastStored)
            --result.lastStored;
    }
    return result;
}

PresetList readUserPresets(const juce::File& file)
{
    return loadFile(file).presets;
}

UserPresetChange applyUserPresetEdits(const juce::File& file, const std::vector<UserPresetEdit>& edits, int lockWaitMs)
{
    UserPresetChange change;
    const LockedUserFile locked(file, lockWaitMs);
    change.userPresets = locked.current().presets;
    change.lockBlocked = locked.isLockBlocked();
    if (!locked.isReady())
    {
        change.outcome = locked.getRefusal();
        return change;
    }

    auto edited = change.userPresets;
    const auto result = applyUserPresetEdits(edited, edits, false);
    change.refusedStores = result.refusedStores;
    if (!result.changed)
    {
        change.outcome = UserPresetWrite::unchanged;
        return change;
    }
    if (!locked.replaceWith(edited))
        return change; // failed

    change.userPresets = std::move(edited);
    change.index = result.lastStored;
    if (change.index >= 0)
        change.name = change.userPresets.getReference(change.index).name;
    change.outcome = UserPresetWrite::written;
    return change;
}

UserPresetChange saveUserPreset(const juce::File& file, const Preset& preset, int lockWaitMs)
{
    return applyUserPresetEdits(file, { UserPresetEdit::store(preset) }, lockWaitMs);
}

UserPresetChange deleteUserPreset(const juce::File& file, const juce::String& name, int lockWaitMs)
{
    UserPresetEdit edit;
    edit.kind = UserPresetEdit::Kind::remove;
    edit.name = name;
    return applyUserPresetEdits(file, { edit }, lockWaitMs);
}

bool writeUserPresets(const juce::File& file, const PresetList& presets, int lockWaitMs)
{
    const LockedUserFile locked(file, lockWaitMs);
    return locked.isReady() && locked.replaceWith(presets);
}

juce::String userPresetFileText(const PresetList& presets)
{
    const auto xml = makeFileTree(presets).createXml();
    return xml != nullptr ? xml->toString() : juce::String();
}
} // namespace warbler
