#include "StandaloneSettingsFile.h"

#include "UntrustedXml.h"

#include <cstdio>
#include <sys/stat.h>

namespace warbler
{
namespace
{
// What JUCE writes there: a root, one VALUE element per setting, the audio
// device set-up nested one level deeper, and the plug-in's saved state as
// one base64 attribute (a state is at most a few hundred kilobytes).
constexpr XmlLimits standaloneSettingsXmlLimits { 4 << 20, 16, 256, 1024, 4096, 1024, 4096 };

bool isRegularFile(const juce::File& file)
{
    struct stat status
    {
    };
    return ::stat(file.getFullPathName().toRawUTF8(), &status) == 0 && S_ISREG(status.st_mode);
}

bool isPresent(const juce::File& file)
{
    struct stat status
    {
    };
    return ::lstat(file.getFullPathName().toRawUTF8(), &status) == 0;
}
} // namespace

SettingsFileCheck setAsideUnreadableSettingsFile(const juce::File& file)
{
    SettingsFileCheck check;
    if (!isPresent(file))
        return check;
    if (isRegularFile(file) && parseUntrustedXmlFile(file, standaloneSettingsXmlLimits) != nullptr)
    {
        check.outcome = SettingsFileCheck::Outcome::readable;
        return check;
    }

    const auto stamp = juce::Time::getCurrentTime().formatted("%Y%m%d-%H%M%S");
    check.backup =
        file.getSiblingFile(file.getFileNameWithoutExtension() + "-unreadable-" + stamp + file.getFileExtension())
            .getNonexistentSibling(false);
    // A rename moves a link or a FIFO itself, without opening it.
    check.outcome = std::rename(file.getFullPathName().toRawUTF8(), check.backup.getFullPathName().toRawUTF8()) == 0
                        ? SettingsFileCheck::Outcome::setAside
                        : SettingsFileCheck::Outcome::failed;
    return check;
}

juce::String describeSettingsFileCheck(const juce::File& file, const SettingsFileCheck& check)
{
    switch (check.outcome)
    {
    case SettingsFileCheck::Outcome::absent:
    case SettingsFileCheck::Outcome::readable:
        return {};
    case SettingsFileCheck::Outcome::setAside:
        return "could not read the settings in " + file.getFullPathName() + "; kept them as " +
               check.backup.getFileName() + " and started with the default settings";
    case SettingsFileCheck::Outcome::failed:
        return "could not read the settings in " + file.getFullPathName() +
               " nor move them aside; starting with the default settings, which will not be saved";
    }
    return {};
}
} // namespace warbler
