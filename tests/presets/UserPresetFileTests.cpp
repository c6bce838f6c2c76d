/*
 * Pins down the XML form of the user preset file from both sides. The read tests put hand-written
 * text in the file's place and check the list that comes back; damaged input has no error result,
 * it gives fewer presets, default values or an empty list. The write tests go the other way, from
 * a list to the exact text, and then read it back to show that nothing was lost. Two of the rules
 * depend on the root element: its name must match, and its schema version decides how v5 is
 * understood.
 */
#include "PresetFileFixture.h"

namespace
{
using warbler::PresetList;

// Wraps the children in a valid root so that a test varies just the part it is about. An empty
// rootAttributes gives a root without a schema version.
juce::String presetFile(const juce::String& rootAttributes, const juce::String& children)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<WARBLER_USER_PRESETS " + rootAttributes + ">\n" + children +
           "\n</WARBLER_USER_PRESETS>\n";
}

// Compares paths and touches no file, so it needs no fixture. Changing this location would leave
// presets that users have already saved behind in the old place.
TEST(UserPresetFileLocation, IsWarblerFolderOfOxbendPluginsInApplicationData)
{
    const auto expected = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                              .getChildFile("Oxbend Plugins/Warbler/UserPresets.xml");
    EXPECT_EQ(warbler::defaultUserPresetFile(), expected);
}

using UserPresetFileRead = PresetFileTest;

// An empty path, a missing file and a folder all give the same empty list, so a caller can't tell
// from the result why there are no presets.
TEST_F(UserPresetFileRead, UnusablePathsGiveNoPresets)
{
    EXPECT_TRUE(warbler::readUserPresets(juce::File()).isEmpty());
    EXPECT_TRUE(warbler::readUserPresets(file).isEmpty()); // missing

    ASSERT_TRUE(file.createDirectory()); // a folder in the file's place
    EXPECT_TRUE(warbler::readUserPresets(file).isEmpty());
}

// The file is taken as a whole or not at all: the truncated text contains a complete PRESET
// element, yet nothing is salvaged from it. The root name is compared with its case, so the
// lower-case variant counts as foreign even though its child is valid.
TEST_F(UserPresetFileRead, BrokenOrForeignContentGivesNoPresets)
{
    const juce::String onePreset = "<PRESET name=\"A\"/>";
    for (const auto& text : {
             juce::String(),
             juce::String("<WARBLER_USER_PRESETS schemaVersion=\"13\"><PRESET name=\"A\"/>"), // truncated
             juce::String("not xml at all"),
             juce::String("<WARBLER schemaVersion=\"13\">" + onePreset + "</WARBLER>"),
             juce::String("<warbler_user_presets schemaVersion=\"13\">" + onePreset + "</warbler_user_presets>"),
         })
    {
        writeRaw(text);
        EXPECT_TRUE(warbler::readUserPresets(file).isEmpty()) << text;
    }
}

// The named settings all differ from the defaults, for example lastSyncDivision 6 against 5 and
// width 72.5 against 50, so an attribute that was ignored would show up. The fourteen values v0 to
// v13 land in the array at the index given in their name.
TEST_F(UserPresetFileRead, ReadsEveryAttributeInFileOrder)
{
    writeRaw(presetFile("schemaVersion=\"13\"",
                        "<PRESET name=\"Slow Dub\" lastSyncDivision=\"6\" squish=\"2\" width=\"72.5\" jumpVol=\"40\""
                        " filterHp=\"150\" filterLp=\"5200\" v0=\"420\" v1=\"66\" v2=\"38\" v3=\"1\" v4=\"12\""
                        " v5=\"33.3\" v6=\"6\" v7=\"0\" v8=\"1\" v9=\"0\" v10=\"0\" v11=\"0\" v12=\"0\" v13=\"-3.5\"/>"
                        "<PRESET name=\"Second\"/>"));
    const auto presets = warbler::readUserPresets(file);
    ASSERT_EQ(presets.size(), 2);
    const auto& first = presets.getReference(0);
    EXPECT_EQ(first.name, "Slow Dub");
    EXPECT_FALSE(first.factory);
    EXPECT_EQ(first.lastSyncDivision, 6);
    EXPECT_EQ(first.squish, 2);
    EXPECT_FLOAT_EQ(first.width, 72.5f);
    EXPECT_FLOAT_EQ(first.jumpVol, 40.0f);
    EXPECT_FLOAT_EQ(first.filterHp, 150.0f);
    EXPECT_FLOAT_EQ(first.filterLp, 5200.0f);
    // The arrays are compared exactly, so the text "33.3" has to be parsed to the very float that
    // the literal 33.3f stands for.
    const std::array<float, 14> values { 420, 66, 38, 1, 12, 33.3f, 6, 0, 1, 0, 0, 0, 0, -3.5f };
    EXPECT_EQ(first.values, values);
    EXPECT_EQ(presets.getReference(1).name, "Second");
}

// The defaults are not all zero: a bare preset gets width 50, jumpVol 100 and a filter range from
// 20 to 20000. Files that lack one of these attributes depend on them, so changing a default
// changes how such presets load.
TEST_F(UserPresetFileRead, MissingAttributesTakeDefaults)
{
    writeRaw(presetFile("schemaVersion=\"13\"", "<PRESET name=\"Bare\"/>"));
    const auto presets = warbler::readUserPresets(file);
    ASSERT_EQ(presets.size(), 1);
    const auto& bare = presets.getReference(0);
    EXPECT_EQ(bare.lastSyncDivision, 5);
    EXPECT_EQ(bare.squish, 0);
    EXPECT_EQ(bare.width, 50.0f);
    EXPECT_EQ(bare.jumpVol, 100.0f);
    EXPECT_EQ(bare.filterHp, 20.0f);
    EXPECT_EQ(bare.filterLp, 20000.0f);
    for (float value : bare.values)
        EXPECT_EQ(value, 0.0f);
}

// The two choices are limited when read: squish to 0..3 and lastSyncDivision to 1..8. So 9 becomes
// 3, -2 becomes 0, and a lastSyncDivision of 0 becomes 1 because its range does not start at zero.
// The number with eleven digits is too large for a 32-bit int and must still end at the upper
// bound.
TEST_F(UserPresetFileRead, ClampsChoiceIndicesButNotOtherNumbers)
{
    struct Case
    {
        const char* attributes;
        int squish;
        int lastSyncDivision;
    };
    for (const auto& c :
         { Case { "squish=\"9\" lastSyncDivision=\"0\"", 3, 1 }, Case { "squish=\"-2\" lastSyncDivision=\"12\"", 0, 8 },
           Case { "squish=\"3\" lastSyncDivision=\"-3\"", 3, 1 },
           Case { "squish=\"99999999999\" lastSyncDivision=\"8\"", 3, 8 } })
    {
        writeRaw(presetFile("schemaVersion=\"13\"",
                            juce::String("<PRESET name=\"X\" width=\"250\" filterHp=\"5\" ") + c.attributes + "/>"));
        const auto presets = warbler::readUserPresets(file);
        ASSERT_EQ(presets.size(), 1) << c.attributes;
        EXPECT_EQ(presets.getReference(0).squish, c.squish) << c.attributes;
        EXPECT_EQ(presets.getReference(0).lastSyncDivision, c.lastSyncDivision) << c.attributes;
        // Left to the parameter ranges when the preset is applied.
        EXPECT_EQ(presets.getReference(0).width, 250.0f);
        EXPECT_EQ(presets.getReference(0).filterHp, 5.0f);
    }
}

// A value that is not finite is replaced by the default of its own attribute, so width goes to 50
// and jumpVol to 100, not to zero. The 1e50 is the subtle case: it fits a double but exceeds the
// largest float, about 3.4e38, so testing the double alone would let an infinity through after the
// conversion.
TEST_F(UserPresetFileRead, NonFiniteNumbersFallBackToDefaults)
{
    writeRaw(presetFile("schemaVersion=\"13\"",
                        "<PRESET name=\"Bad\" width=\"nan\" jumpVol=\"inf\" filterLp=\"1e999\" v0=\"-inf\""
                        " v2=\"1e50\"/>"));
    const auto presets = warbler::readUserPresets(file);
    ASSERT_EQ(presets.size(), 1);
    const auto& bad = presets.getReference(0);
    EXPECT_EQ(bad.width, 50.0f);
    EXPECT_EQ(bad.jumpVol, 100.0f);
    EXPECT_EQ(bad.filterLp, 20000.0f);
    EXPECT_EQ(bad.values[0], 0.0f);
    EXPECT_EQ(bad.values[2], 0.0f);
}

// A missing name and an empty one are treated alike, and element names are case-sensitive. An
// unusable child is skipped by itself, without ending the read, so "Two" after it is still found
// and the order is kept.
TEST_F(UserPresetFileRead, SkipsNamelessPresetsAndOtherChildren)
{
    writeRaw(presetFile("schemaVersion=\"13\"", "<PRESET name=\"One\"/><PRESET/><PRESET name=\"\"/>"
                                                "<preset name=\"lower\"/><FOLDER name=\"Other\"/>"
                                                "<PRESET name=\"Two\"/>"));
    EXPECT_EQ(namesOf(warbler::readUserPresets(file)), juce::StringArray({ "One", "Two" }));
}

// Below schema 8, v5 is a switch: anything above 0.5 becomes 100 and the rest 0, so 0.5 itself is
// off and 0.51 is on. From 8 on the number is kept as it stands, which is why the same "1" gives
// 100 under version 7 but 1 under version 8.
TEST_F(UserPresetFileRead, OldSchemaTurnsSwitchedBurnIntoFullOrNone)
{
    struct Case
    {
        const char* rootAttributes;
        const char* burn;
        float expected;
    };
    for (const auto& c : { Case { "schemaVersion=\"7\"", "1", 100.0f }, Case { "schemaVersion=\"7\"", "0.4", 0.0f },
                           Case { "schemaVersion=\"7\"", "0.5", 0.0f }, Case { "schemaVersion=\"7\"", "0.51", 100.0f },
                           Case { "", "1", 100.0f }, // no version counts as 0
                           Case { "schemaVersion=\"8\"", "1", 1.0f }, Case { "schemaVersion=\"13\"", "0.4", 0.4f } })
    {
        writeRaw(presetFile(c.rootAttributes, juce::String("<PRESET name=\"B\" v5=\"") + c.burn + "\"/>"));
        const auto presets = warbler::readUserPresets(file);
        ASSERT_EQ(presets.size(), 1);
        EXPECT_FLOAT_EQ(presets.getReference(0).values[5], c.expected) << c.rootAttributes << " burn " << c.burn;
    }
}

using UserPresetFileWrite = PresetFileTest;

// Fixes the exact output: CRLF line ends, the current schema version and the attribute order. The
// numbers 33.25 and 61.5 are exact in binary, so the comparison after reading back does not hinge
// on rounding.
TEST_F(UserPresetFileWrite, WritesUserPresetsOnlyInTheDocumentedForm)
{
    auto first = userPreset("First", 420.0f);
    first.values[5] = 33.25f;
    first.lastSyncDivision = 7;
    first.squish = 3;
    first.width = 61.5f;
    // The list passed on includes the factory rows. Finding exactly two children in the file later
    // shows that the writer filters them out itself and callers need not do so.
    PresetList presets = warbler::makePresetList({ first, userPreset("Second") });

    ASSERT_TRUE(warbler::writeUserPresets(file, presets)); // also creates the folders
    const auto text = file.loadFileAsString();
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    EXPECT_TRUE(text.contains("<WARBLER_USER_PRESETS schemaVersion=\"13\">\r\n")) << text;
    EXPECT_FALSE(text.contains("HELLO POND"));
    EXPECT_EQ(text, warbler::userPresetFileText(presets));

    const auto xml = juce::parseXML(text);
    ASSERT_NE(xml, nullptr);
    ASSERT_EQ(xml->getNumChildElements(), 2);
    const auto* element = xml->getChildElement(0);
    // Collected by position, since looking attributes up by name would not notice a changed order.
    juce::StringArray attributeOrder;
    for (int i = 0; i < element->getNumAttributes(); ++i)
        attributeOrder.add(element->getAttributeName(i));
    EXPECT_EQ(attributeOrder.joinIntoString(","), "name,lastSyncDivision,squish,width,jumpVol,filterHp,filterLp,"
                                                  "v0,v1,v2,v3,v4,v5,v6,v7,v8,v9,v10,v11,v12,v13");
    EXPECT_EQ(element->getStringAttribute("lastSyncDivision"), "7");
    EXPECT_EQ(element->getStringAttribute("squish"), "3");

    const auto readBack = warbler::readUserPresets(file);
    ASSERT_EQ(readBack.size(), 2);
    EXPECT_EQ(readBack.getReference(0), first);
    EXPECT_EQ(readBack.getReference(1), userPreset("Second"));

    // The hidden temporary file is gone once it has replaced the target.
    EXPECT_EQ(filesInFolder(), juce::Array<juce::File>({ file }));
}

TEST_F(UserPresetFileWrite, WritingOverAFolderFailsAndLeavesIt)
{
    ASSERT_TRUE(file.getChildFile("keep.txt").create());
    EXPECT_FALSE(warbler::writeUserPresets(file, { userPreset("A") }));
    const auto change = warbler::saveUserPreset(file, userPreset("A"));
    EXPECT_FALSE(change.written());
    EXPECT_TRUE(file.isDirectory());
    EXPECT_TRUE(file.getChildFile("keep.txt").existsAsFile());
}
} // namespace
