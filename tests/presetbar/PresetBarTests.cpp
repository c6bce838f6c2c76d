// The preset row of a real editor on a real processor, driven through its components as the
// user would: choosing entries, stepping with "<" and ">", SAVE and DELETE, and reopening.
#include "EditorSnapshot.h"
#include "ParameterIds.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "presets/FactoryPresets.h"
#include "presets/Preset.h"
#include "presets/PresetRecall.h"
#include "presets/UserPresetFile.h"
#include "support/HostRecorder.h"
#include "support/MessageLoop.h"
#include "support/TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace parameterId = warbler::parameterId;

namespace
{
const juce::String factoryMarker = juce::String::charToString((juce::juce_wchar)0x25cf) + " ";
const juce::String userMarker = juce::String::charToString((juce::juce_wchar)0x25cb) + " ";
constexpr int factoryCount = warbler::numFactoryPresets;

// One open plug-in window: the editor of a processor and handles on its preset row.
class Window
{
public:
    explicit Window(WarblerProcessor& p) : processor(p), editor(p.createEditorIfNeeded()) {}

    ~Window()
    {
        if (editor != nullptr)
            processor.editorBeingDeleted(editor.get());
    }

    juce::ComboBox& box() const
    {
        for (auto* child : editor->getChildren())
            if (auto* combo = dynamic_cast<juce::ComboBox*>(child))
                return *combo;
        throw std::runtime_error("no preset box");
    }

    juce::TextButton& button(const juce::String& text) const
    {
        for (auto* child : editor->getChildren())
            if (auto* textButton = dynamic_cast<juce::TextButton*>(child))
                if (textButton->getButtonText() == text)
                    return *textButton;
        throw std::runtime_error("no button " + text.toStdString());
    }

    juce::Component* childTitled(const juce::String& title) const
    {
        for (auto* child : editor->getChildren())
            if (child->getTitle() == title)
                return child;
        return nullptr;
    }

    juce::ToggleButton& squishButton(const juce::String& mode) const
    {
        for (auto* child : editor->getChildren())
            if (auto* toggle = dynamic_cast<juce::ToggleButton*>(child))
                if (toggle->getTitle() == "SQUISH " + mode)
                    return *toggle;
        throw std::runtime_error("no squish button " + mode.toStdString());
    }

    // Runs the button's click handler the way a mouse click ends up doing, on this thread.
    void press(const juce::String& text) const { button(text).onClick(); }

    // The user picks an entry from the drop-down (the box reports the change at once).
    void choose(int itemId) const { box().setSelectedId(itemId, juce::sendNotificationSync); }

    // The user types into the box's text field and presses return.
    void type(const juce::String& text) const { box().setText(text, juce::sendNotificationSync); }

    juce::StringArray entryTexts() const
    {
        juce::StringArray texts;
        for (int i = 0; i < box().getNumItems(); ++i)
            texts.add(box().getItemText(i));
        return texts;
    }

    WarblerProcessor& processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

float rawValue(WarblerProcessor& processor, const char* id)
{
    return processor.parameters.getRawParameterValue(id)->load();
}

juce::String storedPresetName(WarblerProcessor& processor)
{
    return processor.parameters.state.getProperty("currentPresetName").toString();
}

juce::StringArray namesIn(const juce::File& file)
{
    juce::StringArray names;
    for (const auto& preset : warbler::readUserPresets(file))
        names.add(preset.name);
    return names;
}

// Every editor opened in a test keeps its user presets in a private folder.
class PresetBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = makePrivateTestFolder("newtlark-presetbar-test");
        ASSERT_TRUE(folder.isDirectory());
        file = folder.getChildFile("Oxbend Plugins").getChildFile("Warbler").getChildFile("UserPresets.xml");
        scopedFile = std::make_unique<WarblerEditor::ScopedUserPresetFile>(file);
    }

    void TearDown() override
    {
        scopedFile.reset();
        folder.deleteRecursively();
    }

    std::unique_ptr<Window> open(WarblerProcessor& p) const { return std::make_unique<Window>(p); }

    // A user file holding presets saved by another window, each with a distinct TIME.
    void writeUserFile(const juce::StringArray& names) const
    {
        warbler::PresetList presets;
        for (int i = 0; i < names.size(); ++i)
        {
            warbler::Preset preset;
            preset.name = names[i];
            preset.values[0] = 200.0f + 10.0f * (float)i;
            presets.add(preset);
        }
        ASSERT_TRUE(warbler::writeUserPresets(file, presets));
    }

    juce::File folder;
    juce::File file;
    std::unique_ptr<WarblerEditor::ScopedUserPresetFile> scopedFile;
    WarblerProcessor processor;
};

TEST_F(PresetBarTest, WithoutAUserFileTheMenuHoldsTheFactoryPresetsAndShowsPresets)
{
    auto window = open(processor);
    auto& box = window->box();

    ASSERT_EQ(box.getNumItems(), factoryCount);
    for (int j = 0; j < factoryCount; ++j)
    {
        EXPECT_EQ(box.getItemId(j), j + 1);
        EXPECT_EQ(box.getItemText(j), factoryMarker + juce::String::fromUTF8(warbler::factoryPresets[(size_t)j].name));
    }
    EXPECT_EQ(box.getItemText(0), factoryMarker + "01 HELLO POND");
    EXPECT_EQ(box.getSelectedId(), 0);
    EXPECT_EQ(box.getText(), "");
    EXPECT_EQ(box.getTextWhenNothingSelected(), "PRESETS");
    EXPECT_TRUE(box.isTextEditable());
    EXPECT_FALSE(window->button("DELETE").isEnabled());
    EXPECT_FALSE(file.exists()) << "opening a window writes nothing";
}

TEST_F(PresetBarTest, UserPresetsFollowTheFactoryEntriesInFileOrder)
{
    writeUserFile({ "ZEBRA", "ALPHA" });
    auto window = open(processor);

    const auto texts = window->entryTexts();
    ASSERT_EQ(texts.size(), factoryCount + 2);
    EXPECT_EQ(texts[factoryCount], userMarker + "ZEBRA");
    EXPECT_EQ(texts[factoryCount + 1], userMarker + "ALPHA");
    EXPECT_EQ(window->box().getItemId(factoryCount + 1), factoryCount + 2);
}

TEST_F(PresetBarTest, StepButtonsWrapAroundAndApplyAtOnce)
{
    writeUserFile({ "LAST ONE" });
    const int count = factoryCount + 1;

    struct Case
    {
        int startId; // 0: nothing selected
        const char* button;
        int expectedId;
    };
    const Case cases[] {
        { 0, ">", 1 },     { 0, "<", count },         { 1, ">", 2 },   { 1, "<", count },
        { count, ">", 1 }, { count, "<", count - 1 }, { 20, "<", 19 }, { 20, ">", 21 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.startId) + " " + c.button);
        WarblerProcessor fresh;
        auto window = open(fresh);
        if (c.startId > 0)
            window->choose(c.startId);
        fresh.setCurrentPresetName({});

        window->press(c.button);

        const int index = c.expectedId - 1;
        EXPECT_EQ(window->box().getSelectedId(), c.expectedId);
        const auto expectedName =
            index < factoryCount ? juce::String::fromUTF8(warbler::factoryPresets[(size_t)index].name) : "LAST ONE";
        EXPECT_EQ(window->box().getText(), (index < factoryCount ? factoryMarker : userMarker) + expectedName);
        EXPECT_EQ(storedPresetName(fresh), expectedName) << "applied before the click returned";
        EXPECT_EQ(window->button("DELETE").isEnabled(), index >= factoryCount);
    }
}

// What the recall writes to the parameters is the recall's own test; here: the window recalls
// the entry it shows, and lights its lamps, TIME SYNC and DELETE from it.
TEST_F(PresetBarTest, ChoosingAnEntryRecallsItAndRefreshesTheLampsTimeSyncAndDelete)
{
    auto window = open(processor);
    auto* timeSync = dynamic_cast<juce::ToggleButton*>(window->childTitled("TIME SYNC"));
    ASSERT_NE(timeSync, nullptr);

    for (int index = 0; index < factoryCount; ++index)
    {
        const auto& row = warbler::factoryPresets[(size_t)index];
        SCOPED_TRACE(row.name);
        // A remembered division no row uses, so a row that leaves it alone would show.
        processor.lastSyncDivision.store(row.lastSyncDivision == 1 ? 2 : 1);

        window->choose(index + 1);

        EXPECT_EQ(storedPresetName(processor), juce::String::fromUTF8(row.name));
        // A synced row's own division wins over the stored one as soon as the display refreshes.
        const int sync = juce::roundToInt(row.values[warbler::syncValueIndex]);
        EXPECT_EQ(processor.lastSyncDivision.load(), sync >= 1 ? sync : row.lastSyncDivision);
        EXPECT_EQ(timeSync->getToggleState(), sync >= 1);

        EXPECT_EQ(window->squishButton("SOFT").getToggleState(), row.squish == 1);
        EXPECT_EQ(window->squishButton("SQUISH").getToggleState(), row.squish == 2);
        EXPECT_EQ(window->squishButton("SQUASH").getToggleState(), row.squish == 3);
        EXPECT_FALSE(window->button("DELETE").isEnabled()) << "factory presets cannot be deleted";
    }
}

// A user preset in free time: the window's time refresh keeps the division it recalled.
TEST_F(PresetBarTest, ChoosingAUserPresetKeepsItsDivisionLightsItsLampAndAllowsDelete)
{
    warbler::Preset mine;
    mine.name = "MINE";
    mine.values[0] = 512.0f; // free time, sync "FREE"
    mine.lastSyncDivision = 7;
    mine.squish = 2;
    ASSERT_TRUE(warbler::writeUserPresets(file, { mine }));
    auto window = open(processor);

    window->choose(factoryCount + 1);

    EXPECT_EQ(processor.lastSyncDivision.load(), 7);
    EXPECT_TRUE(window->squishButton("SQUISH").getToggleState());
    EXPECT_TRUE(window->button("DELETE").isEnabled());
    EXPECT_EQ(storedPresetName(processor), "MINE");
}

// The order of the recall's writes and gestures is the recall's own test; here: the window's
// refreshes (squish lamps, time display) add no writes or gestures of their own, so the host
// sees exactly what a recall without a window sends.
TEST_F(PresetBarTest, ChoosingAnEntrySendsTheHostNothingBeyondTheRecall)
{
    writeUserFile({ "MINE" });
    auto window = open(processor);

    for (int itemId : { 3, 10, factoryCount + 1 })
    {
        SCOPED_TRACE(itemId);
        WarblerProcessor bare;
        HostRecorder withoutWindow(bare, HostRecorder::Values::hidden);
        const auto entries = warbler::makePresetList(warbler::readUserPresets(file));
        warbler::applyPreset(bare.presetTarget(), entries.getReference(itemId - 1));

        HostRecorder host(processor, HostRecorder::Values::hidden);
        window->choose(itemId);

        ASSERT_FALSE(withoutWindow.events.empty());
        EXPECT_EQ(host.events, withoutWindow.events);
    }
}

// Which name SAVE picks, what it captures and what reaches the file are the preset list's,
// the library's and the file's own tests; here: the window hands SAVE what its box shows,
// then shows and selects the saved entry, names the preset after it and allows DELETE.
TEST_F(PresetBarTest, SaveShowsAndSelectsTheSavedEntry)
{
    struct Case
    {
        const char* label;
        int chooseId;      // 0: nothing chosen
        const char* typed; // nullptr: leave the box as it is
        const char* savedName;
        int savedId;
    };
    const int appended = factoryCount + 3;
    const Case cases[] {
        { "unedited factory entry: a fresh name", 5, nullptr, "USER 1", appended },
        { "nothing selected, empty box: a fresh name", 0, nullptr, "USER 1", appended },
        { "unedited user entry: overwritten in place", factoryCount + 2, nullptr, "SECOND", factoryCount + 2 },
        { "its name in other case: overwritten, taking that case", 0, "second", "second", factoryCount + 2 },
        { "a typed name, spaces dropped", 0, "  NIGHT TAPE  ", "NIGHT TAPE", appended },
        { "a factory name: a user preset", 0, "01 hello pond", "01 hello pond", appended },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        writeUserFile({ "FIRST", "SECOND" });
        WarblerProcessor fresh;
        auto window = open(fresh);
        if (c.chooseId > 0)
            window->choose(c.chooseId);
        if (c.typed != nullptr)
            window->type(c.typed);

        window->press("SAVE");

        EXPECT_EQ(window->box().getSelectedId(), c.savedId);
        EXPECT_EQ(window->box().getText(), userMarker + c.savedName);
        EXPECT_EQ(window->box().getNumItems(), std::max(c.savedId, factoryCount + 2));
        EXPECT_EQ(window->entryTexts()[c.savedId - 1], userMarker + c.savedName);
        EXPECT_EQ(storedPresetName(fresh), c.savedName);
        EXPECT_TRUE(window->button("DELETE").isEnabled());
    }
}

TEST_F(PresetBarTest, TypedTextThatNamesNoEntryDisablesDelete)
{
    writeUserFile({ "MINE" });
    auto window = open(processor);
    window->choose(factoryCount + 1);
    ASSERT_TRUE(window->button("DELETE").isEnabled());
    const auto timeBefore = rawValue(processor, parameterId::time);

    window->type("SOMETHING NEW");

    EXPECT_FALSE(window->button("DELETE").isEnabled());
    EXPECT_EQ(rawValue(processor, parameterId::time), timeBefore) << "nothing recalled";
    EXPECT_EQ(storedPresetName(processor), "MINE");
}

TEST_F(PresetBarTest, DeleteRemovesOnlyTheSelectedUserPreset)
{
    writeUserFile({ "FIRST", "SECOND" });
    auto window = open(processor);

    // A factory entry, or nothing at all, is never deleted, even if the handler runs.
    window->choose(2);
    EXPECT_FALSE(window->button("DELETE").isEnabled());
    window->press("DELETE");
    window->type("");
    window->press("DELETE");
    EXPECT_EQ(namesIn(file), juce::StringArray({ "FIRST", "SECOND" }));
    EXPECT_EQ(window->box().getNumItems(), factoryCount + 2);

    window->choose(factoryCount + 1);
    ASSERT_TRUE(window->button("DELETE").isEnabled());
    window->press("DELETE");

    EXPECT_EQ(namesIn(file), juce::StringArray({ "SECOND" }));
    EXPECT_EQ(window->entryTexts()[factoryCount], userMarker + "SECOND");
    EXPECT_EQ(window->box().getNumItems(), factoryCount + 1);
    EXPECT_EQ(window->box().getSelectedId(), 0);
    EXPECT_EQ(window->box().getText(), "") << "the box shows PRESETS";
    EXPECT_FALSE(processor.parameters.state.hasProperty("currentPresetName"));
    EXPECT_FALSE(window->button("DELETE").isEnabled());
}

TEST_F(PresetBarTest, AReopenedWindowSelectsTheStoredNameWithDeleteDisabled)
{
    writeUserFile({ "Night Tape", "01 HELLO POND" });

    struct Case
    {
        const char* storedName;
        int expectedId;
    };
    const Case cases[] {
        { "Night Tape", factoryCount + 1 },
        { "NIGHT TAPE", factoryCount + 1 },
        { "01 hello pond", 1 }, // the factory entry comes first
        { "NOT THERE", 0 },
        { "", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.storedName);
        processor.setCurrentPresetName(c.storedName);
        auto window = open(processor);
        EXPECT_EQ(window->box().getSelectedId(), c.expectedId);
        EXPECT_FALSE(window->button("DELETE").isEnabled());
    }
}

TEST_F(PresetBarTest, SavingAFactoryNameThenReopeningSelectsTheFactoryEntry)
{
    {
        auto window = open(processor);
        window->type(juce::String::fromUTF8(warbler::factoryPresets[1].name).toLowerCase());
        window->press("SAVE");
        EXPECT_EQ(window->box().getSelectedId(), factoryCount + 1) << "the saved user entry is selected";
    }

    auto reopened = open(processor);
    EXPECT_EQ(reopened->box().getSelectedId(), 2);
    EXPECT_EQ(reopened->box().getNumItems(), factoryCount + 1);
}

TEST_F(PresetBarTest, TwoWindowsSavingInTurnKeepBothPresets)
{
    WarblerProcessor other;
    auto first = open(processor);
    auto second = open(other);

    first->type("FROM FIRST");
    first->press("SAVE");
    second->type("FROM SECOND");
    second->press("SAVE");

    EXPECT_EQ(namesIn(file), juce::StringArray({ "FROM FIRST", "FROM SECOND" }));
    EXPECT_TRUE(second->entryTexts().contains(userMarker + "FROM FIRST"));
    EXPECT_EQ(second->box().getText(), userMarker + "FROM SECOND");

    first->type("FIRST AGAIN");
    first->press("SAVE");

    EXPECT_EQ(namesIn(file), juce::StringArray({ "FROM FIRST", "FROM SECOND", "FIRST AGAIN" }));
    const auto firstTexts = first->entryTexts();
    EXPECT_TRUE(firstTexts.contains(userMarker + "FROM SECOND"));
    EXPECT_EQ(first->box().getText(), userMarker + "FIRST AGAIN");
    EXPECT_EQ(first->box().getSelectedId(), factoryCount + 3);

    // A delete in one window keeps what the other saved meanwhile.
    second->type("SECOND LATE");
    second->press("SAVE");
    first->choose(factoryCount + 1);
    first->press("DELETE");
    EXPECT_EQ(namesIn(file), juce::StringArray({ "FROM SECOND", "FIRST AGAIN", "SECOND LATE" }));
    EXPECT_EQ(first->box().getNumItems(), factoryCount + 3);
}

TEST_F(PresetBarTest, SaveOverABrokenFileKeepsItAsABackup)
{
    const juce::String broken = "<WARBLER_USER_PRESETS schemaVersion=\"13\"><PRESET name=\"HALF";
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE(file.replaceWithText(broken));

    auto window = open(processor);
    EXPECT_EQ(window->box().getNumItems(), factoryCount);
    window->press("SAVE");

    EXPECT_EQ(namesIn(file), juce::StringArray({ "USER 1" }));
    const auto backups = file.getParentDirectory().findChildFiles(juce::File::findFiles, false, "UserPresets-*.xml",
                                                                  juce::File::FollowSymlinks::no);
    ASSERT_EQ(backups.size(), 1);
    EXPECT_EQ(backups[0].loadFileAsString(), broken);
}

} // namespace

namespace
{
// The bar as drawn: a selected user entry shows its white-circle text where "PRESETS" was.
TEST_F(PresetBarTest, SnapshotShowsTheSelectedUserEntryInTheBox)
{
    writeUserFile({ "NIGHT TAPE" });
    const auto boxArea = juce::Rectangle<int>(74, 18, 198, 23);
    const auto render = [this](const juce::String& storedName)
    {
        processor.setCurrentPresetName(storedName);
        const auto png = folder.getChildFile("snapshot-" + juce::String(storedName.hashCode()) + ".png");
        EXPECT_TRUE(warbler::writeEditorSnapshot(processor, png));
        if (const auto* keep = std::getenv("NEWTLARK_PRESETBAR_SNAPSHOT"); keep != nullptr && storedName.isNotEmpty())
            png.copyFileTo(juce::File(keep));
        return juce::ImageFileFormat::loadFrom(png);
    };

    const auto none = render({});
    const auto selected = render("NIGHT TAPE");
    ASSERT_TRUE(none.isValid() && selected.isValid());

    int differing = 0;
    for (int y = boxArea.getY(); y < boxArea.getBottom(); ++y)
        for (int x = boxArea.getX(); x < boxArea.getRight(); ++x)
            differing += none.getPixelAt(x, y) != selected.getPixelAt(x, y) ? 1 : 0;
    EXPECT_GT(differing, 50) << "the box text changed";
}

// The label below the menu that tells the user a change is still waiting for the file.
juce::Label* visibleStatus(const Window& window)
{
    for (auto* child : window.editor->getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            if (label->isVisible() && label->getText().containsIgnoreCase("sav"))
                return label;
    return nullptr;
}

TEST_F(PresetBarTest, ASaveTheFileCannotTakeYetIsMarkedToldAndWrittenLater)
{
    writeUserFile({ "THEIRS" });
    auto window = open(processor);
    EXPECT_EQ(visibleStatus(*window), nullptr);

    auto otherWindow = std::make_unique<warbler::UserPresetFileLock>(file, 0); // busy elsewhere
    ASSERT_TRUE(otherWindow->isHeld());
    window->type("MINE");
    window->press("SAVE");

    EXPECT_EQ(namesIn(file), juce::StringArray({ "THEIRS" }));
    EXPECT_EQ(window->box().getText(), userMarker + "MINE *");
    EXPECT_EQ(window->entryTexts()[factoryCount + 1], userMarker + "MINE *");
    EXPECT_EQ(storedPresetName(processor), "MINE");
    EXPECT_TRUE(window->button("DELETE").isEnabled());
    auto* status = visibleStatus(*window);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->getText(), "FILE BUSY - SAVING SOON");

    // Saving the unedited (marked) entry again is the same preset, not a new one.
    window->press("SAVE");
    EXPECT_EQ(window->entryTexts().size(), factoryCount + 2);

    // Once the file is free, the window's own retry writes it and clears mark and message.
    otherWindow.reset();
    EXPECT_TRUE(runMessagesUntil([&] { return visibleStatus(*window) == nullptr; }, 10000));

    EXPECT_EQ(namesIn(file), juce::StringArray({ "THEIRS", "MINE" }));
    EXPECT_EQ(window->box().getText(), userMarker + "MINE");
    EXPECT_EQ(visibleStatus(*window), nullptr);
}

// A change shown as pending is kept by the processor, not the window: closing the window
// while another instance holds the file loses nothing, and the change lands exactly once
// when the file is free.
TEST_F(PresetBarTest, AChangeStillPendingWhenTheWindowClosesIsWrittenOnceTheFileIsFree)
{
    struct Case
    {
        const char* label;
        juce::StringArray before;
        std::function<void(Window&)> change;
        juce::StringArray after;
    };
    const Case cases[] = {
        { "SAVE",
          { "THEIRS" },
          [](Window& w)
          {
              w.type("MINE");
              w.press("SAVE");
          },
          { "THEIRS", "MINE" } },
        { "DELETE",
          { "THEIRS", "GONE" },
          [](Window& w)
          {
              w.choose(factoryCount + 2);
              w.press("DELETE");
          },
          { "THEIRS" } },
    };
    for (const auto& c : cases)
    {
        writeUserFile(c.before);
        WarblerProcessor instance;
        auto window = open(instance);
        auto otherWindow = std::make_unique<warbler::UserPresetFileLock>(file, 0);
        ASSERT_TRUE(otherWindow->isHeld());
        c.change(*window);
        auto* status = visibleStatus(*window);
        ASSERT_NE(status, nullptr) << c.label;
        EXPECT_EQ(status->getText(), "FILE BUSY - SAVING SOON") << c.label;

        window.reset();
        EXPECT_EQ(namesIn(file), c.before) << c.label << ": still held by the other instance";
        otherWindow.reset();
        EXPECT_TRUE(runMessagesUntil([&] { return namesIn(file) == c.after; }, 10000)) << c.label;

        // Exactly once: later retries change nothing, and a new window shows the result as saved.
        runMessagesUntil([] { return false; }, 1500);
        EXPECT_EQ(namesIn(file), c.after) << c.label;
        window = open(instance);
        EXPECT_EQ(window->entryTexts().size(), factoryCount + c.after.size()) << c.label;
        EXPECT_EQ(window->entryTexts()[factoryCount + c.after.size() - 1], userMarker + c.after[c.after.size() - 1])
            << c.label;
        EXPECT_EQ(visibleStatus(*window), nullptr) << c.label;
    }
}

// When a folder or a link stands where the lock goes, every SAVE fails: the note says so
// plainly and names the path, and the change waits until the path is cleared.
TEST_F(PresetBarTest, ALockPathThatIsAFolderOrALinkIsReportedAndTheSaveKept)
{
    const auto lockPath = warbler::UserPresetFileLock::lockFileFor(file);
    const auto elsewhere = folder.getChildFile("elsewhere");
    for (const bool asLink : { false, true })
    {
        writeUserFile({ "THEIRS" });
        ASSERT_TRUE(lockPath.deleteFile()); // the plain lock file the write above left
        if (asLink)
            ASSERT_TRUE(elsewhere.replaceWithText("not a lock") && elsewhere.createSymbolicLink(lockPath, true));
        else
            ASSERT_TRUE(lockPath.createDirectory().wasOk());

        WarblerProcessor instance;
        auto window = open(instance);
        window->type("MINE");
        window->press("SAVE");
        auto* status = visibleStatus(*window);
        ASSERT_NE(status, nullptr) << "link " << asLink;
        EXPECT_EQ(status->getText(), "NOT SAVED - LOCK BLOCKED");
        EXPECT_TRUE(status->getTooltip().contains(lockPath.getFullPathName())) << status->getTooltip();
        EXPECT_EQ(window->box().getText(), userMarker + "MINE *");

        window.reset();
        runMessagesUntil([] { return false; }, 1200);
        EXPECT_EQ(namesIn(file), juce::StringArray({ "THEIRS" }));
        ASSERT_TRUE(asLink ? lockPath.deleteFile() : lockPath.deleteRecursively());
        EXPECT_TRUE(runMessagesUntil(
            [&] {
                return namesIn(file) == juce::StringArray({ "THEIRS", "MINE" });
            },
            10000))
            << "link " << asLink;
        if (asLink)
        {
            EXPECT_EQ(elsewhere.loadFileAsString(), "not a lock");
        }
    }
}

// What SAVE had to do to a typed name, or why it refused it, is said below the menu until
// the next SAVE or DELETE.
TEST_F(PresetBarTest, SaveSaysWhenItShortenedOrCleanedTheNameOrTheFileIsFull)
{
    // The note's place just below the menu.
    const auto noteText = [](const Window& window)
    {
        for (auto* child : window.editor->getChildren())
            if (auto* label = dynamic_cast<juce::Label*>(child))
                if (label->getBounds() == juce::Rectangle<int>(74, 43, 198, 15))
                    return label->isVisible() ? label->getText() : juce::String();
        return juce::String("(no note label)");
    };

    juce::StringArray full;
    for (int i = 0; i < warbler::maxUserPresets; ++i)
        full.add("P" + juce::String(i));

    struct Case
    {
        juce::StringArray before;
        juce::String typed;
        juce::String note;
        juce::String lastName; // the last user preset in the file afterwards
    };
    const Case cases[] = {
        { {},
          juce::String::repeatedString("X", 80),
          "NAME CUT TO 64 CHARACTERS",
          juce::String::repeatedString("X", 64) },
        { {}, "TAB\tBED", "ODD CHARACTERS REPLACED", "TAB BED" },
        { {}, "PLAIN", "", "PLAIN" },
        { full, "ONE MORE", "PRESET LIMIT REACHED", full[full.size() - 1] },
        { full, "p3", "", "P" + juce::String(warbler::maxUserPresets - 1) },
    };
    for (const auto& c : cases)
    {
        file.deleteFile();
        if (!c.before.isEmpty())
            writeUserFile(c.before);
        auto window = open(processor);
        window->type(c.typed);
        window->press("SAVE");
        EXPECT_EQ(noteText(*window), c.note) << c.typed;
        EXPECT_EQ(namesIn(file).strings.getLast(), c.lastName) << c.typed;
        EXPECT_LE(namesIn(file).size(), warbler::maxUserPresets);
    }
}

} // namespace
