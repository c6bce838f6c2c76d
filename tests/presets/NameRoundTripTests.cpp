// What the program writes it reads back: preset names of any text, through the real
// writers (the saved state, the user preset file) and the real readers, and the
// bounds on what can be written.
#include "ParameterIds.h"
#include "PluginProcessor.h"
#include "PresetFileFixture.h"
#include "UntrustedXml.h"
#include "presets/PresetLibrary.h"
#include "presets/PresetName.h"
#include "support/PlainValues.h"

#include <string>
#include <vector>

namespace
{
using Codes = std::vector<juce::juce_wchar>;

juce::String fromCodes(const Codes& codes)
{
    std::basic_string<juce::juce_wchar> text(codes.begin(), codes.end());
    return juce::String(juce::CharPointer_UTF32(text.c_str()));
}

Codes codesOf(const juce::String& text)
{
    Codes codes;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
        codes.push_back(p.getAndAdvance());
    return codes;
}

// Characters a name may hold as typed: ASCII letters and the five XML specials, Latin,
// CJK, the last characters of the basic plane and characters outside it.
juce::juce_wchar randomNameCharacter(juce::Random& random)
{
    static const juce::juce_wchar specials[] = { '&', '<', '>', '"', '\'', ' ', ';', '#', 0xe9, 0x25cb, 0xfffd };
    switch (random.nextInt(6))
    {
    case 0:
        return (juce::juce_wchar)(0x21 + random.nextInt(0x7e - 0x21));
    case 1:
        return specials[random.nextInt((int)std::size(specials))];
    case 2:
        return (juce::juce_wchar)(0xa0 + random.nextInt(0x800 - 0xa0));
    case 3:
        return (juce::juce_wchar)(0x4e00 + random.nextInt(0x5000));
    case 4:
        return (juce::juce_wchar)(0xe000 + random.nextInt(0xfffe - 0xe000));
    default:
        return (juce::juce_wchar)(0x10000 + random.nextInt(0x10ffff - 0x10000 + 1));
    }
}

// A name the cleaning must leave exactly as it is: allowed characters only, at most the
// longest length, starting and ending without a space so no trimming applies either.
juce::String randomValidName(juce::Random& random)
{
    const int length = 1 + random.nextInt(warbler::maxPresetNameLength);
    Codes codes;
    for (int i = 0; i < length; ++i)
    {
        auto c = randomNameCharacter(random);
        if ((i == 0 || i == length - 1) && c == ' ')
            c = 'x';
        codes.push_back(c);
    }
    return fromCodes(codes);
}

// Any text at all: the characters above mixed with control characters, line ends, lone
// surrogates, non-characters and values past Unicode, or raw bytes that are not UTF-8,
// of any length up to six times the bound (past the 256 references a value may hold).
juce::String randomAnyText(juce::Random& random)
{
    if (random.nextInt(4) == 0)
    {
        std::string bytes;
        const int length = random.nextInt(6 * warbler::maxPresetNameLength);
        for (int i = 0; i < length; ++i)
            bytes.push_back((char)(1 + random.nextInt(255)));
        return juce::String::fromUTF8(bytes.data(), (int)bytes.size());
    }
    static const juce::juce_wchar awkward[] = { '\t', '\n',   '\r',   0x01,   0x1f,   0x7f,   0x85,
                                                0x9f, 0xd800, 0xdbff, 0xdc00, 0xdfff, 0xfffe, 0xffff };
    const int length = random.nextInt(6 * warbler::maxPresetNameLength);
    Codes codes;
    for (int i = 0; i < length; ++i)
        codes.push_back(random.nextInt(3) == 0 ? awkward[random.nextInt((int)std::size(awkward))]
                                               : randomNameCharacter(random));
    return fromCodes(codes);
}

// What every stored name must be, whatever was typed.
void expectStorable(const juce::String& name, const juce::String& context)
{
    const auto codes = codesOf(name);
    EXPECT_LE((int)codes.size(), warbler::maxPresetNameLength) << context;
    for (const auto c : codes)
    {
        const auto value = (juce::uint32)c;
        EXPECT_TRUE(value >= 0x20 && !(value >= 0x7f && value <= 0x9f)) << context << ": control " << value;
        EXPECT_FALSE(value >= 0xd800 && value <= 0xdfff) << context << ": surrogate " << value;
        EXPECT_TRUE(value <= 0x10ffff && value != 0xfffe && value != 0xffff) << context << ": " << value;
    }
}

juce::String describe(const juce::String& text)
{
    return juce::String::toHexString(text.toRawUTF8(), (int)text.getNumBytesAsUTF8());
}

bool stateReadsBack(const juce::MemoryBlock& block)
{
    return warbler::isAcceptableXmlDocument(static_cast<const char*>(block.getData()) + 8, block.getSize() - 9,
                                            warbler::savedStateXmlLimits);
}

warbler::Preset presetNamed(const juce::String& name, int index)
{
    warbler::Preset preset;
    preset.name = name;
    preset.values[0] = 80.0f + (float)index;
    return preset;
}
} // namespace

TEST(NameRoundTrip, CleaningKeepsValidNamesAndMakesAnyTextStorable)
{
    juce::Random random(2401);
    for (int i = 0; i < 400; ++i)
    {
        const auto valid = randomValidName(random);
        const auto kept = warbler::cleanPresetName(valid);
        EXPECT_EQ(kept.name, valid) << describe(valid);
        EXPECT_FALSE(kept.shortened || kept.replaced) << describe(valid);

        const auto any = randomAnyText(random);
        const auto cleaned = warbler::cleanPresetName(any);
        expectStorable(cleaned.name, describe(any));
        EXPECT_EQ(warbler::cleanPresetName(cleaned.name).name, cleaned.name) << describe(any);
        EXPECT_EQ(cleaned.shortened, (int)codesOf(any).size() > warbler::maxPresetNameLength) << describe(any);
    }

    struct Case
    {
        Codes typed;
        Codes stored;
        bool replaced;
    };
    const Case cases[] = {
        { { 'a', '\t', 'b', '\n', 'c', '\r' }, { 'a', ' ', 'b', ' ', 'c', ' ' }, true },
        { { 'x', 0xd800, 'y', 0xdfff }, { 'x', 0xfffd, 'y', 0xfffd }, true },
        { { 0xfffe, 0xffff, 0x110000 }, { 0xfffd, 0xfffd, 0xfffd }, true },
        { { 0x7f, 0x85, 0x9f, 0xa0 }, { ' ', ' ', ' ', 0xa0 }, true },
        { { 0x1f600, '&', '"' }, { 0x1f600, '&', '"' }, false },
    };
    for (const auto& c : cases)
    {
        const auto cleaned = warbler::cleanPresetName(fromCodes(c.typed));
        EXPECT_EQ(cleaned.name, fromCodes(c.stored)) << describe(fromCodes(c.typed));
        EXPECT_EQ(cleaned.replaced, c.replaced) << describe(fromCodes(c.typed));
    }
    EXPECT_EQ(warbler::cleanPresetName(juce::String::repeatedString(juce::String::charToString(0x1f600), 65)).name,
              juce::String::repeatedString(juce::String::charToString(0x1f600), 64));
}

// Every name through the real state writer and a fresh processor's reader: the state is
// always read (the other settings come along) and the name comes back as stored.
TEST(NameRoundTrip, TheSavedStateReadsBackWithAnyPresetName)
{
    juce::Random random(77);
    WarblerProcessor writer;
    WarblerProcessor reader;
    auto* readerEcho = reader.parameters.getParameter(warbler::parameterId::echo);
    writer.parameters.getParameter(warbler::parameterId::echo)->setValueNotifyingHost(0.375f);
    for (int i = 0; i < 300; ++i)
    {
        const auto text = (i % 2 == 0) ? randomValidName(random) : randomAnyText(random);
        writer.setCurrentPresetName(text);
        const auto stored = writer.getCurrentPresetName();
        if (i % 2 == 0)
        {
            EXPECT_EQ(stored, text) << describe(text);
        }
        expectStorable(stored, describe(text));

        juce::MemoryBlock block;
        writer.getStateInformation(block);
        ASSERT_TRUE(stateReadsBack(block)) << describe(text);

        readerEcho->setValueNotifyingHost(0.0f);
        reader.setCurrentPresetName("BEFORE");
        reader.setStateInformation(block.getData(), (int)block.getSize());
        EXPECT_EQ(reader.getCurrentPresetName(), stored) << describe(text);
        EXPECT_FLOAT_EQ(readerEcho->getValue(), 0.375f) << describe(text);
    }
}

using NameRoundTripFile = PresetFileTest;

// Names of any text, saved one by one through SAVE's writer and all at once, read back by
// the reader every window uses.
TEST_F(NameRoundTripFile, ThePresetFileReadsBackWithAnyNames)
{
    juce::Random random(4242);
    warbler::PresetList written;
    for (int i = 0; i < 200; ++i)
        written.add(presetNamed(i % 2 == 0 ? randomValidName(random) : randomAnyText(random), i));

    ASSERT_TRUE(warbler::writeUserPresets(file, written));
    const auto read = warbler::readUserPresets(file);
    int expectedIndex = 0;
    for (int i = 0; i < written.size(); ++i)
    {
        const auto expected = warbler::cleanPresetName(written[i].name).name;
        if (expected.isEmpty())
            continue; // a nameless preset is never listed
        ASSERT_LT(expectedIndex, read.size());
        const auto& got = read.getReference(expectedIndex++);
        EXPECT_EQ(got.name, expected) << describe(written[i].name);
        if (i % 2 == 0)
        {
            EXPECT_EQ(got.name, written[i].name);
        }
        EXPECT_FLOAT_EQ(got.values[0], written[i].values[0]);
    }
    EXPECT_EQ(read.size(), expectedIndex);

    // SAVE's own road: one locked re-read and write per preset.
    ASSERT_TRUE(file.deleteFile());
    for (int i = 0; i < 20; ++i)
    {
        const auto text = randomAnyText(random) + "#" + juce::String(i); // never empty, never equal
        const auto change = warbler::saveUserPreset(file, presetNamed(text, i));
        ASSERT_TRUE(change.written()) << describe(text);
        const auto again = warbler::readUserPresets(file);
        ASSERT_EQ(again.size(), i + 1) << describe(text);
        EXPECT_EQ(again.getLast().name, change.name);
        expectStorable(change.name, describe(text));
    }
}

// The fullest file the program can write (as many presets as it writes, each named with
// the costliest characters and holding the longest numbers) is read back whole.
TEST_F(NameRoundTripFile, TheFullestFileTheProgramWritesIsRead)
{
    const auto costly = juce::String::charToString(0x10fffd);
    warbler::PresetList presets;
    for (int i = 0; i < warbler::maxUserPresets; ++i)
    {
        auto preset = presetNamed(juce::String::repeatedString(costly, warbler::maxPresetNameLength - 4) +
                                      juce::String(i).paddedLeft('0', 4),
                                  i);
        for (auto& value : preset.values)
            value = -3.40282347e38f;
        preset.width = preset.jumpVol = preset.filterHp = preset.filterLp = -1.17549435e-38f;
        presets.add(preset);
    }
    const auto text = warbler::userPresetFileText(presets);
    const auto& limits = warbler::userPresetFileXmlLimits;
    EXPECT_LT(text.getNumBytesAsUTF8() * 5 / 4, limits.maxBytes) << "a quarter of the size bound spare";

    ASSERT_TRUE(warbler::writeUserPresets(file, presets));
    const auto read = warbler::readUserPresets(file);
    ASSERT_EQ(read.size(), warbler::maxUserPresets);
    EXPECT_EQ(read.getLast().name, presets.getLast().name);
}

// A full file takes no new name (the window says so) but still takes a SAVE over an
// existing one and a DELETE; the file is never written past the bound.
TEST_F(NameRoundTripFile, AFullFileRefusesNewNamesOnly)
{
    warbler::PresetList presets;
    for (int i = 0; i < warbler::maxUserPresets; ++i)
        presets.add(presetNamed("P" + juce::String(i), i));
    ASSERT_TRUE(warbler::writeUserPresets(file, presets));

    const auto refused = warbler::saveUserPreset(file, presetNamed("ONE TOO MANY", 0));
    EXPECT_EQ(refused.outcome, warbler::UserPresetWrite::unchanged);
    EXPECT_EQ(refused.refusedStores, 1);
    EXPECT_EQ(warbler::readUserPresets(file).size(), warbler::maxUserPresets);

    const auto overwritten = warbler::saveUserPreset(file, presetNamed("p7", 700));
    ASSERT_TRUE(overwritten.written());
    EXPECT_EQ(overwritten.index, 7);
    EXPECT_EQ(overwritten.refusedStores, 0);

    WarblerProcessor processor;
    warbler::PresetLibrary library(file);
    library.reload("");
    EXPECT_EQ(library.save(processor.presetTarget(), "NEW", -1), -1);
    EXPECT_EQ(library.getSaveNote(), warbler::PresetLibrary::SaveNote::presetLimitReached);
    EXPECT_EQ(library.getFileStatus(), warbler::PresetLibrary::FileStatus::upToDate);
    EXPECT_EQ(warbler::findPresetIndex(library.getPresets(), "NEW"), -1);

    ASSERT_TRUE(library.remove(processor.presetTarget(), warbler::numFactoryPresets));
    EXPECT_EQ(library.getSaveNote(), warbler::PresetLibrary::SaveNote::none);
    EXPECT_GE(library.save(processor.presetTarget(), "NEW", -1), 0);
    EXPECT_EQ(warbler::readUserPresets(file).size(), warbler::maxUserPresets);
}

// SAVE stores the name as it can be kept and tells the window what it changed.
TEST_F(NameRoundTripFile, SaveCleansTheTypedNameAndSaysWhatChanged)
{
    using Note = warbler::PresetLibrary::SaveNote;
    struct Case
    {
        juce::String typed;
        juce::String stored;
        Note note;
    };
    const auto emoji = juce::String::charToString(0x1f600);
    const Case cases[] = {
        { "Plain", "Plain", Note::none },
        { juce::String::repeatedString("ab", 40), juce::String::repeatedString("ab", 32), Note::nameShortened },
        { juce::String::repeatedString(emoji, 70), juce::String::repeatedString(emoji, 64), Note::nameShortened },
        { "Two\nlines", "Two lines", Note::nameCleaned },
        { fromCodes({ 'L', 'o', 'n', 'e', 0xd800 }), fromCodes({ 'L', 'o', 'n', 'e', 0xfffd }), Note::nameCleaned },
    };
    WarblerProcessor processor;
    warbler::PresetLibrary library(file);
    library.reload("");
    for (const auto& c : cases)
    {
        const int index = library.save(processor.presetTarget(), c.typed, -1);
        ASSERT_GE(index, 0) << describe(c.typed);
        EXPECT_EQ(library.getPresets().getReference(index).name, c.stored) << describe(c.typed);
        EXPECT_EQ(library.getSaveNote(), c.note) << describe(c.typed);
        EXPECT_EQ(processor.getCurrentPresetName(), c.stored);
        EXPECT_EQ(warbler::findUserPresetByName(warbler::makePresetList(warbler::readUserPresets(file)), c.stored),
                  index);
    }
}
