/*
 * Asks JUCE for the home and settings folders, but on Linux and BSD first tests HOME and goes to
 * the user database when it cannot be used. Both public functions make the same test, so they
 * agree on the home folder, and both return an empty File when the database gives no absolute
 * path.
 */
#include "UserFolders.h"

#if JUCE_LINUX || JUCE_BSD
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>
#endif

namespace warbler
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
bool homeIsUsable()
{
    const char* home = std::getenv("HOME");
    return home != nullptr && home[0] == '/';
}

juce::File homeFromUserDatabase()
{
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    // A user without an entry also returns 0, with found left null, so both are tested. The
    // strings of entry live in buffer, so the path must become a File before this function
    // returns.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return juce::File(juce::CharPointer_UTF8(found->pw_dir));
    return {};
}
} // namespace

juce::File userHomeFolder()
{
    return homeIsUsable() ? juce::File::getSpecialLocation(juce::File::userHomeDirectory) : homeFromUserDatabase();
}

juce::File userSettingsFolder()
{
    if (homeIsUsable())
        return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
    const auto home = homeFromUserDatabase();
    // An empty home is passed on as it is, since appending ".config" would hide the failure from
    // the caller.
    return home == juce::File() ? juce::File() : home.getChildFile(".config");
}
#else
juce::File userHomeFolder()
{
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory);
}

juce::File userSettingsFolder()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
}
#endif
} // namespace warbler
