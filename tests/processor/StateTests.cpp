/*
 * Checks how the processor's state is written to a binary block and read back, from clean round
 * trips and older schemas to damaged and random input. A block holds four magic bytes, a four-byte
 * little-endian text length, the XML text and a final zero byte. The tests either save a block
 * from a processor or wrap hand-written XML in one, then load it and look at single values or
 * compare snapshots taken before and after. Tests that expect no change first move the target away
 * from its defaults, so that a silent reset would show up as well.
 */
#include "ParameterIds.h"
#include "PluginProcessor.h"
#include "UntrustedXml.h"
#include "presets/PresetName.h"
#include "support/HostileXml.h"
#include "support/PlainValues.h"

#include <gtest/gtest.h>

#include <random>

namespace parameterId = warbler::parameterId;

namespace
{
juce::MemoryBlock saveState(WarblerProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

void loadState(WarblerProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation(block.getData(), (int)block.getSize());
}

juce::MemoryBlock blockFromXmlText(const juce::String& xmlText)
{
    return hostilexml::stateBlock(xmlText.toStdString());
}

// Skips the 8 header bytes and leaves out the final zero byte, hence size minus 9. The block must
// therefore hold at least those 9 bytes.
juce::String stateXmlText(const juce::MemoryBlock& block)
{
    return juce::String::fromUTF8(static_cast<const char*>(block.getData()) + 8, (int)block.getSize() - 9);
}

// A fingerprint of everything a state restore may change.
juce::String snapshotOf(WarblerProcessor& p)
{
    juce::String text;
    for (auto* parameter : p.getParameters())
        text << parameter->getValue() << ";";
    // The remembered division and the preset name are not parameters, so the loop above would miss
    // a change in either of them.
    text << p.lastSyncDivision.load() << ";" << p.parameters.state.getProperty("currentPresetName").toString();
    return text;
}

// Gives the processor a state that a reset or a partly applied restore could not reproduce by
// chance, with a changed remembered division and a preset name among the differences.
void makeNonDefault(WarblerProcessor& p)
{
    setPlainValue(p.parameters, parameterId::time, 420);
    setPlainValue(p.parameters, parameterId::echo, 77.7f);
    // Choosing 6 and then FREE leaves SYNC at 0 with 6 still remembered. The division can then
    // only survive a save through its own attribute, not by being derived from SYNC.
    setPlainValue(p.parameters, parameterId::sync, 6);
    setPlainValue(p.parameters, parameterId::sync, 0);
    setPlainValue(p.parameters, parameterId::burn, 42);
    setPlainValue(p.parameters, parameterId::filterHp, 300);
    setPlainValue(p.parameters, parameterId::squish, 2);
    setPlainValue(p.parameters, parameterId::glideUp3, 1);
    p.setCurrentPresetName("12 Sunday Drive");
}
} // namespace

TEST(SavedState, FreshInstanceWritesTheDocumentedBlock)
{
    WarblerProcessor p;
    const auto block = saveState(p);

    // Checked first because the offsets below and stateXmlText subtract 9 from the size, which
    // would wrap around on a shorter block.
    ASSERT_GT(block.getSize(), 9u);
    EXPECT_EQ(std::memcmp(block.getData(), "VC2!", 4), 0);
    // The length field counts the text alone, without the 8 header bytes or the closing zero.
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(block.getData(), 4)), block.getSize() - 9);
    EXPECT_EQ(static_cast<const char*>(block.getData())[block.getSize() - 1], 0);

    const auto text = stateXmlText(block);
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_FALSE(text.containsAnyOf("\r\n"));

    const auto xml = juce::parseXML(text);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "WARBLER");
    EXPECT_EQ(xml->getIntAttribute("schemaVersion"), 13);
    EXPECT_EQ(xml->getIntAttribute("lastSyncDivision"), 5);
    EXPECT_FALSE(xml->hasAttribute("currentPresetName"));
    EXPECT_EQ(xml->getNumChildElements(), 19);
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ(child->getTagName(), "PARAM");
        auto* parameter = p.parameters.getParameter(child->getStringAttribute("id"));
        ASSERT_NE(parameter, nullptr);
        // Saved values are in plain units, so TIME is written as 300 and not as its normalised
        // 0.306.
        EXPECT_FLOAT_EQ((float)child->getDoubleAttribute("value"),
                        parameter->convertFrom0to1(parameter->getDefaultValue()));
    }

    const auto before = snapshotOf(p);
    // Loading an instance's own block must be neutral. The extra property check is needed because
    // the snapshot reads a missing name and an empty one as the same text.
    loadState(p, block);
    EXPECT_EQ(snapshotOf(p), before);
    EXPECT_FALSE(p.parameters.state.hasProperty("currentPresetName"));
}

TEST(SavedState, RoundTripBetweenTwoInstances)
{
    WarblerProcessor source;
    makeNonDefault(source);
    const auto block = saveState(source);

    WarblerProcessor restored;
    loadState(restored, block);
    EXPECT_EQ(snapshotOf(restored), snapshotOf(source));
    // SYNC itself was saved as FREE, so this 6 can only have come from the lastSyncDivision
    // attribute.
    EXPECT_EQ(restored.lastSyncDivision.load(), 6);
    EXPECT_FLOAT_EQ(plainValue(restored.parameters, parameterId::time), 420);
    EXPECT_FLOAT_EQ(plainValue(restored.parameters, parameterId::filterHp), 300);

    // Saving the restored instance gives the same block again.
    EXPECT_EQ(saveState(restored), block);
}

// When SYNC is on a division, that division is what gets saved; the remembered one is used only
// while SYNC is FREE.
TEST(SavedState, LastSyncDivisionWrittenFromSyncWhenSynced)
{
    WarblerProcessor p;
    setPlainValue(p.parameters, parameterId::sync, 6);
    // Writing the field directly bypasses the parameter listener and makes the two disagree, which
    // shows which one the save prefers: 6 from SYNC, not 2.
    p.lastSyncDivision = 2;
    EXPECT_EQ(juce::parseXML(stateXmlText(saveState(p)))->getIntAttribute("lastSyncDivision"), 6);

    setPlainValue(p.parameters, parameterId::sync, 0);
    p.lastSyncDivision = 3;
    EXPECT_EQ(juce::parseXML(stateXmlText(saveState(p)))->getIntAttribute("lastSyncDivision"), 3);
}

TEST(SavedState, RepairsStatesOfOlderSchemas)
{
    struct Case
    {
        const char* label;
        const char* xml;
        const char* id;
        float expected;
    };
    const Case cases[] = {
        { "schema 7 burn on", R"(<WARBLER schemaVersion="7"><PARAM id="burn" value="1"/></WARBLER>)", parameterId::burn,
          100 },
        { "schema 7 burn off", R"(<WARBLER schemaVersion="7"><PARAM id="burn" value="0.4"/></WARBLER>)",
          parameterId::burn, 0 },
        { "no schema burn", R"(<WARBLER><PARAM id="burn" value="0.6"/></WARBLER>)", parameterId::burn, 100 },
        { "schema 8 burn kept", R"(<WARBLER schemaVersion="8"><PARAM id="burn" value="0.4"/></WARBLER>)",
          parameterId::burn, 0.4f },
        { "schema 13 burn kept", R"(<WARBLER schemaVersion="13"><PARAM id="burn" value="37"/></WARBLER>)",
          parameterId::burn, 37 },
        { "missing squish", R"(<WARBLER schemaVersion="13"/>)", parameterId::squish, 0 },
        { "missing width", R"(<WARBLER schemaVersion="13"/>)", parameterId::width, 50 },
        { "missing jumpVol", R"(<WARBLER schemaVersion="13"/>)", parameterId::jumpVol, 100 },
        { "missing filterHp", R"(<WARBLER schemaVersion="13"/>)", parameterId::filterHp, 20 },
        { "missing filterLp", R"(<WARBLER schemaVersion="13"/>)", parameterId::filterLp, 20000 },
        { "missing output", R"(<WARBLER schemaVersion="3"/>)", parameterId::output, 0 },
        { "out of range clamped", R"(<WARBLER><PARAM id="time" value="5000"/></WARBLER>)", parameterId::time, 800 },
        { "lower-case root", R"(<warbler schemaVersion="13"><PARAM id="echo" value="12"/></warbler>)",
          parameterId::echo, 12 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        WarblerProcessor p;
        // The parameters that the "missing" rows leave out start away from their defaults. Without
        // this, a loader that simply ignored absent parameters would pass.
        setPlainValue(p.parameters, parameterId::squish, 3);
        setPlainValue(p.parameters, parameterId::width, 90);
        setPlainValue(p.parameters, parameterId::jumpVol, 10);
        setPlainValue(p.parameters, parameterId::filterHp, 500);
        setPlainValue(p.parameters, parameterId::filterLp, 600);
        setPlainValue(p.parameters, parameterId::output, -6);
        loadState(p, blockFromXmlText(c.xml));
        // The tolerance allows for float rounding, since a loaded value passes through the
        // normalised scale, which is logarithmic for the filters.
        EXPECT_NEAR(plainValue(p.parameters, c.id), c.expected, 1e-3f);
    }
}

// The attribute is limited to 1 to 8, the real divisions, so 0 (FREE) becomes 1 and 12 becomes 8.
// A state without it gives the default of 5.
TEST(SavedState, LastSyncDivisionIsReadAndClamped)
{
    const std::pair<const char*, int> cases[] = {
        { R"(<WARBLER/>)", 5 },
        { R"(<WARBLER lastSyncDivision="12"/>)", 8 },
        { R"(<WARBLER lastSyncDivision="-3"/>)", 1 },
        { R"(<WARBLER lastSyncDivision="0"/>)", 1 },
        { R"(<WARBLER lastSyncDivision="4"/>)", 4 },
        // A synced sync value wins through the parameter listener.
        { R"(<WARBLER lastSyncDivision="4"><PARAM id="sync" value="7"/></WARBLER>)", 7 },
    };
    for (const auto& [xml, expected] : cases)
    {
        WarblerProcessor p;
        // 2 is not an expected result in any row, so a load that left the field untouched would
        // fail each of them.
        p.lastSyncDivision = 2;
        loadState(p, blockFromXmlText(xml));
        EXPECT_EQ(p.lastSyncDivision.load(), expected) << xml;
    }
}

TEST(SavedState, RestoreWithoutPresetNameClearsIt)
{
    // The name belongs to the state being replaced. Keeping it would label the restored settings
    // with a preset they did not come from.
    WarblerProcessor p;
    p.setCurrentPresetName("03 Pond Skip");
    loadState(p, blockFromXmlText(R"(<WARBLER schemaVersion="13"/>)"));
    EXPECT_FALSE(p.parameters.state.hasProperty("currentPresetName"));

    loadState(p, blockFromXmlText(R"(<WARBLER currentPresetName="USER 2" schemaVersion="13"/>)"));
    EXPECT_EQ(p.parameters.state.getProperty("currentPresetName").toString(), "USER 2");
}

TEST(SavedState, NonFiniteValuesFallBackToTheDefaults)
{
    WarblerProcessor p;
    setPlainValue(p.parameters, parameterId::time, 700);
    setPlainValue(p.parameters, parameterId::output, -12);
    setPlainValue(p.parameters, parameterId::echo, 10);
    // Clamping would turn inf into 6 for OUTPUT and -inf into 0 for REPEATS. Expecting 0 and 50
    // shows that such values are replaced by the default before any range limit applies.
    loadState(p, blockFromXmlText(R"(<WARBLER schemaVersion="13"><PARAM id="time" value="nan"/>)"
                                  R"(<PARAM id="output" value="inf"/><PARAM id="echo" value="-inf"/></WARBLER>)"));
    EXPECT_FLOAT_EQ(plainValue(p.parameters, parameterId::time), 300);
    EXPECT_FLOAT_EQ(plainValue(p.parameters, parameterId::output), 0);
    EXPECT_FLOAT_EQ(plainValue(p.parameters, parameterId::echo), 50);
    for (auto* parameter : p.getParameters())
        EXPECT_TRUE(std::isfinite(parameter->getValue()));
}

// After restoring a state that lacked some parameters, the next save still
// holds a value for every one of them.
TEST(SavedState, EverySavedParameterCarriesAValue)
{
    WarblerProcessor p;
    // Only burn is present, so the other 18 values in the next save have to be filled in by the
    // restore.
    loadState(p, blockFromXmlText(R"(<WARBLER schemaVersion="13"><PARAM id="burn" value="20"/></WARBLER>)"));
    const auto xml = juce::parseXML(stateXmlText(saveState(p)));
    ASSERT_NE(xml, nullptr);
    int params = 0;
    for (auto* child : xml->getChildWithTagNameIterator("PARAM"))
    {
        ++params;
        EXPECT_TRUE(child->hasAttribute("value")) << child->getStringAttribute("id");
    }
    EXPECT_EQ(params, 19);
}

TEST(SavedState, MalformedBlocksChangeNothing)
{
    // Takes the block by value, so the length is patched in a copy and the shared valid block
    // stays intact for the other cases.
    auto withLength = [](juce::MemoryBlock block, juce::uint32 length)
    {
        std::memcpy(juce::addBytesToPointer(block.getData(), 4), &length, 4);
        return block;
    };
    // The damaged variants start from a block that would set REPEATS to 3, so any of them being
    // accepted would show in the snapshot.
    const auto valid = blockFromXmlText(R"(<WARBLER><PARAM id="echo" value="3"/></WARBLER>)");
    auto wrongMagic = valid;
    static_cast<char*>(wrongMagic.getData())[0] = 'X';

    struct Case
    {
        const char* label;
        juce::MemoryBlock block;
    };
    // Each row breaks one thing: the header, the length, the XML syntax or the root tag. A length
    // of 10 ends the text after ten bytes, long before the document closes, although the rest is
    // still in the block.
    const Case cases[] = {
        { "empty", {} },
        { "eight bytes", juce::MemoryBlock(valid.getData(), 8) },
        { "wrong magic", wrongMagic },
        { "zero length", withLength(valid, 0) },
        { "broken xml", blockFromXmlText("<WARBLER><PARAM id=\"echo\" value=") },
        { "not xml", blockFromXmlText("hello, host") },
        { "foreign root", blockFromXmlText(R"(<OTHERPLUGIN><PARAM id="echo" value="3"/></OTHERPLUGIN>)") },
        { "length cuts the xml", withLength(valid, 10) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        WarblerProcessor p;
        makeNonDefault(p);
        const auto before = snapshotOf(p);
        // The empty case is passed as a null pointer with size 0, so the processor must check the
        // size before it reads the header.
        p.setStateInformation(c.block.isEmpty() ? nullptr : c.block.getData(), (int)c.block.getSize());
        EXPECT_EQ(snapshotOf(p), before);
    }
}

// A block cut anywhere short of its full text is not a complete document and
// changes nothing, whether its length field was cut with it or still gives
// the full length; the full text loads even without the final zero byte.
TEST(SavedState, EveryCutOffBlockChangesNothing)
{
    WarblerProcessor source;
    makeNonDefault(source);
    const auto full = saveState(source);
    const auto textLength = full.getSize() - 9;

    WarblerProcessor p;
    // These values differ from the source's 77.7 and 50, so even a partly applied block would
    // change the snapshot.
    setPlainValue(p.parameters, parameterId::echo, 12);
    setPlainValue(p.parameters, parameterId::width, 80);
    const auto before = snapshotOf(p);

    // The cuts run from a single byte of text to all but the last one. The next length up, size
    // minus 1, loses only the zero byte and is complete, so it is left for the end of the test.
    // One processor serves the whole loop because no cut may change it.
    for (size_t cut = 9; cut < full.getSize() - 1; ++cut)
    {
        juce::MemoryBlock withFullLength(full.getData(), cut);
        p.setStateInformation(withFullLength.getData(), (int)withFullLength.getSize());
        ASSERT_EQ(snapshotOf(p), before) << "cut at " << cut << " with the full length";

        auto withCutLength = withFullLength;
        // A block cut at this point has 8 header bytes and no zero byte, so its text is cut - 8
        // bytes long. With 20 bytes left, the length becomes 12.
        const auto length = (juce::uint32)(cut - 8);
        std::memcpy(juce::addBytesToPointer(withCutLength.getData(), 4), &length, 4);
        p.setStateInformation(withCutLength.getData(), (int)withCutLength.getSize());
        ASSERT_EQ(snapshotOf(p), before) << "cut at " << cut << " with its own length";
    }

    // 8 header bytes plus the whole text: the zero byte is optional when reading.
    const juce::MemoryBlock withoutZeroByte(full.getData(), 8 + textLength);
    loadState(p, withoutZeroByte);
    EXPECT_EQ(snapshotOf(p), snapshotOf(source));
}

TEST(SavedState, LengthBeyondTheBlockIsReadUpToTheBlockEnd)
{
    // The larger lengths probe the arithmetic: 0x7fffffff overflows a signed 32-bit int as soon as
    // the header size is added, and the last two are negative when read as one. All must be cut
    // back to the bytes really there.
    for (juce::uint32 length : { 5000u, 0x7fffffffu, 0x80000000u, 0xffffffffu })
    {
        auto block = blockFromXmlText(R"(<WARBLER><PARAM id="echo" value="3"/></WARBLER>)");
        std::memcpy(juce::addBytesToPointer(block.getData(), 4), &length, 4);
        WarblerProcessor p;
        loadState(p, block);
        // The default is 50, so reading 3 shows that the block was loaded and not merely
        // tolerated.
        EXPECT_FLOAT_EQ(plainValue(p.parameters, parameterId::echo), 3.0f) << length;
    }
}

// Random and mutated blocks must never crash, and must leave the processor
// usable: a later valid block still loads.
TEST(SavedState, SurvivesRandomAndMutatedBlocks)
{
    WarblerProcessor source;
    makeNonDefault(source);
    const auto valid = saveState(source);

    // The fixed seed gives the same sequence on each run, so a failing round can be repeated.
    std::mt19937 random(20261220);
    // One processor takes all 3000 rounds, so trouble left behind by one block can surface in a
    // later one.
    WarblerProcessor p;
    for (int round = 0; round < 3000; ++round)
    {
        juce::MemoryBlock block;
        // A third of the rounds use 0 to 63 bytes of noise, which mostly exercises the header
        // checks. The others damage a valid block in 1 to 8 places, to get past the header and
        // into the XML and the values.
        if (round % 3 == 0)
        {
            block.setSize((size_t)(random() % 64));
            for (size_t i = 0; i < block.getSize(); ++i)
                block[i] = (char)random();
        }
        else
        {
            block = valid;
            const int mutations = 1 + (int)(random() % 8);
            for (int m = 0; m < mutations; ++m)
            {
                const auto where = random() % block.getSize();
                switch (random() % 3)
                {
                case 0:
                    block[where] = (char)random();
                    break;
                case 1:
                    block.removeSection(where, 1 + random() % 16);
                    break;
                default:
                    // Inserts 1 to 5 characters that have a meaning in XML, which upsets the
                    // structure more often than random bytes would.
                    block.insert("\"<>/=", 1 + random() % 5, where);
                    break;
                }
                // A removal can take the last bytes, and the next mutation would then compute a
                // remainder by zero. The breaks above leave only the switch, so the loop needs its
                // own exit.
                if (block.isEmpty())
                    break;
            }
        }
        p.setStateInformation(block.getData(), (int)block.getSize());

        for (auto* parameter : p.getParameters())
        {
            // Some mutated blocks may still load, so the parameters may change here, but only to
            // finite values within the normalised range.
            ASSERT_TRUE(std::isfinite(parameter->getValue()));
            ASSERT_GE(parameter->getValue(), 0.0f);
            ASSERT_LE(parameter->getValue(), 1.0f);
        }
        ASSERT_GE(p.lastSyncDivision.load(), 1);
        ASSERT_LE(p.lastSyncDivision.load(), 8);
    }

    // Equal snapshots require this load to overwrite whatever the accepted rounds left behind,
    // including the remembered division and the preset name.
    loadState(p, valid);
    EXPECT_EQ(snapshotOf(p), snapshotOf(source));
}

// A restored state is saved again with the next project, so only what the program writes
// comes over from it: junk children and attributes, later copies of a parameter and
// overlong names would otherwise be saved into a state its own reader refuses.
TEST(StateRestore, KeepsOnlyWhatTheProgramWritesSoTheNextSaveReadsBack)
{
    // Each of these characters takes two bytes in UTF-8, so a limit counted in bytes would cut the
    // name at a different place from one counted in characters.
    const auto longName = juce::String::repeatedString(juce::String::fromUTF8("\xc3\xa9"), 300);
    // 300 elements with 200 three-byte characters each come to about 180,000 bytes of text, enough
    // bulk to matter if it were carried into the next save.
    juce::String junk;
    for (int i = 0; i < 300; ++i)
        junk << "<NOTE text=\"" << juce::String::repeatedString(juce::String::fromUTF8("\xe2\x97\x8b"), 200) << "\"/>";
    // Besides the junk, this holds an unknown root attribute, an extra attribute on a parameter, a
    // second copy of echo, an ID in the wrong case and a PARAM without an ID.
    const auto xml = "<WARBLER schemaVersion=\"13\" lastSyncDivision=\"3\" currentPresetName=\"" + longName +
                     "\" extra=\"1\"><PARAM id=\"echo\" value=\"30\" note=\"x\"/><PARAM id=\"echo\" value=\"90\"/>"
                     "<PARAM id=\"Mix\" value=\"10\"/><PARAM value=\"5\"/>" +
                     junk + "</WARBLER>";
    const auto block = blockFromXmlText(xml);
    // The block has to stay under the reader's size limit. Above it the test would be about
    // refusing a block, not about filtering one.
    ASSERT_LT(block.getSize(), (size_t)warbler::savedStateXmlLimits.maxBytes);

    WarblerProcessor p;
    loadState(p, block);
    EXPECT_FLOAT_EQ(plainValue(p.parameters, parameterId::echo), 30.0f) << "the first copy is the one applied";
    EXPECT_EQ(p.lastSyncDivision.load(), 3);
    // The limit applies to characters, and an overlong name is shortened rather than dropped.
    EXPECT_EQ(p.getCurrentPresetName(), longName.substring(0, warbler::maxPresetNameLength));

    const auto saved = saveState(p);
    const auto savedXml = juce::parseXML(stateXmlText(saved));
    ASSERT_NE(savedXml, nullptr);
    EXPECT_EQ(savedXml->getNumChildElements(), 19);
    juce::StringArray ids;
    for (const auto* child : savedXml->getChildIterator())
    {
        EXPECT_EQ(child->getTagName(), "PARAM");
        // Only id and value may remain, so the note attribute on echo must be gone.
        EXPECT_EQ(child->getNumAttributes(), 2) << child->toString();
        ids.addIfNotAlreadyThere(child->getStringAttribute("id"));
    }
    // 19 children with 19 different IDs rule out a second copy of echo standing in for a parameter
    // that got lost.
    EXPECT_EQ(ids.size(), 19);
    EXPECT_FALSE(savedXml->hasAttribute("extra"));

    WarblerProcessor fresh;
    // The last step closes the circle: what was saved after the cleanup must be accepted by a new
    // instance and give the same REPEATS value and the same shortened name.
    loadState(fresh, saved);
    EXPECT_FLOAT_EQ(plainValue(fresh.parameters, parameterId::echo), 30.0f);
    EXPECT_EQ(fresh.getCurrentPresetName(), p.getCurrentPresetName());
}
