// The Standalone program: JUCE's standalone window around the plug-in, fitted to small
// screens, with the "audio input is muted" notice only when there is an input to mute.
#include <juce_core/system/juce_TargetPlatform.h>

#if JucePlugin_Build_Standalone && JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include "StandaloneKeyboardFocus.h"
#include "StandaloneSettingsFile.h"
#include "UserFolders.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

// JUCE's window for stand-alone plug-ins is written to be included after the modules,
// inside the juce namespace's reach.
using namespace juce;
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
class NewtlarkStandaloneApp : public juce::JUCEApplication, private juce::ChangeListener
{
public:
    NewtlarkStandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = JucePlugin_Name;
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
        if (const auto home = warbler::userHomeFolder(); home != juce::File())
            options.folderName = home.getChildFile(".config").getFullPathName();
#endif
        checkSettingsFile(options);
        appProperties.setStorageParameters(options);
    }

    const juce::String getApplicationName() override
    {
        return JucePlugin_Name;
    }
    const juce::String getApplicationVersion() override
    {
        return JucePlugin_VersionString;
    }
    bool moreThanOneInstanceAllowed() override
    {
        return true;
    }
    void anotherInstanceStarted(const juce::String&) override {}

    void initialise(const juce::String&) override
    {
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        {
            reportNoDisplayAndQuit();
            return;
        }

        auto holder = std::make_unique<juce::StandalonePluginHolder>(appProperties.getUserSettings(), false);
        window = std::make_unique<juce::StandaloneFilterWindow>(
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId),
            std::move(holder));

        window->pluginHolder->deviceManager.addChangeListener(this);
        showInputNoticeOnlyWithAnInput();
        fitToScreen();
        window->setVisible(true);

        keyboardFocus = std::make_unique<warbler::StandaloneKeyboardFocus>(
            *window, [this] { return window->pluginHolder->processor->getActiveEditor(); });
    }

    void shutdown() override
    {
        keyboardFocus = nullptr;

        if (window != nullptr)
        {
            window->pluginHolder->deviceManager.removeChangeListener(this);

            // The muting was lifted only because there was nothing to mute: the stored
            // setting keeps a future input device muted.
            if (unmutedForLackOfInput)
                window->pluginHolder->getMuteInputValue().setValue(true);
        }

        window = nullptr;
        appProperties.saveIfNeeded();
        appProperties.closeFiles();
        if (throwAwaySettings != juce::File())
            throwAwaySettings.deleteRecursively();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay(100,
                                        []
                                        {
                                            if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                app->systemRequestedQuit();
                                        });
        }
        else
        {
            quit();
        }
    }

private:
    // Before JUCE's own reader ever sees the settings file: an unreadable one
    // is moved aside (and the user told so); one that cannot even be moved
    // is left alone and the settings of this run live in a file of their own.
    void checkSettingsFile(juce::PropertiesFile::Options& options)
    {
        const auto file = options.getDefaultFile();
        const auto check = warbler::setAsideUnreadableSettingsFile(file);
        if (const auto note = warbler::describeSettingsFileCheck(file, check); note.isNotEmpty())
            std::cerr << "newtlark-standalone: " << note << std::endl;
        if (check.outcome == warbler::SettingsFileCheck::Outcome::failed)
        {
            throwAwaySettings = juce::File::createTempFile("settings");
            throwAwaySettings.createDirectory();
            options.folderName = throwAwaySettings.getFullPathName();
        }
    }

    // Without a screen there is nothing to show: say so on one line and end at once,
    // instead of idling without a window.
    void reportNoDisplayAndQuit()
    {
        const auto* display = std::getenv("DISPLAY");
        std::cerr << "newtlark-standalone: cannot open a display (DISPLAY is "
                  << (display != nullptr ? "\"" + std::string(display) + "\"" : std::string("not set"))
                  << "); start it from a desktop session or under xvfb-run\n";
        setApplicationReturnValue(1);
        quit();
    }

    void changeListenerCallback(juce::ChangeBroadcaster*) override
    {
        showInputNoticeOnlyWithAnInput();
        fitToScreen();
    }

    bool hasAnInput() const
    {
        auto* device = window->pluginHolder->deviceManager.getCurrentAudioDevice();
        return device != nullptr && device->getActiveInputChannels().countNumberOfSetBits() > 0;
    }

    // Without an input device nothing can feed back, so the input is not muted and the
    // notice about it does not take 30 pixels of the window.
    void showInputNoticeOnlyWithAnInput()
    {
        auto muted = window->pluginHolder->getMuteInputValue();

        if (!hasAnInput() && (bool)muted.getValue())
        {
            unmutedForLackOfInput = true;
            muted.setValue(false);
        }
        else if (hasAnInput() && unmutedForLackOfInput)
        {
            unmutedForLackOfInput = false;
            muted.setValue(true);
        }
    }

    // The 760-pixel window and its title bar are taller than a 768-pixel screen's free area:
    // there the editor is shown scaled down to fit, and at full size everywhere else.
    void fitToScreen()
    {
        auto* editor = window->pluginHolder->processor->getActiveEditor();
        const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(window->getScreenBounds());

        if (editor == nullptr || display == nullptr)
            return;

        const float editorHeight = (float)editor->getHeight();
        const float frame = (float)window->getHeight() - editorHeight * editorScale; // title bar, notice
        const float room = (float)display->userArea.getHeight();
        const float fitting = juce::jlimit(0.5f, 1.0f, (room - frame) / editorHeight);

        if (!juce::approximatelyEqual(fitting, editorScale))
        {
            editorScale = fitting;
            editor->setScaleFactor(editorScale);
        }

        window->setTopLeftPosition(window->getX(), juce::jmax(display->userArea.getY(), window->getY()));
    }

    juce::File throwAwaySettings; // only while the real settings file cannot be used
    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
    std::unique_ptr<warbler::StandaloneKeyboardFocus> keyboardFocus; // after the window: goes first
    bool unmutedForLackOfInput = false;
    float editorScale = 1.0f;
};
} // namespace

START_JUCE_APPLICATION(NewtlarkStandaloneApp)

#endif
