#include "ParameterIds.h"
#include "PluginProcessor.h"
#include "UntrustedXml.h"
#include "presets/UserPresetFile.h"
#include "support/HostileXml.h"
#include "support/PlainValues.h"
#include "support/TestFolder.h"

#include <gtest/gtest.h>

namespace parameterId = warbler::parameterId;

namespace
{
std::unique_ptr<juce::XmlElement> parse(const std::string& text,
                                        const warbler::XmlLimits& limits = warbler::savedStateXmlLimits)
{
    return warbler::parseUntrustedXml(text.data(), text.size(), limits);
}

juce::String hexOf(const std::string& text)
{
    return juce::String::toHexString(text.data(), (int)std::min<size_t>(text.size(), 200));
}

juce::String parameterValues(WarblerProcessor& p)
{
    juce::String text;
    for (auto* parameter : p.getParameters())
        text << parameter->getValue() << ";";
    return text << p.lastSyncDivision.load() << ";" << p.parameters.state.getProperty("currentPresetName").toString();
}
} // namespace

TEST(UntrustedXml, ReadsWellFormedTextIncludingMultiByteCharacters)
{
    const auto xml = parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<WARBLER currentPresetName=\"Caf\xc3\xa9 "
                           "\xe2\x98\x95 &amp;&lt;&gt;&quot;&apos;&#65;&#x42;&#x1F600;\"/>");
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getStringAttribute("currentPresetName"),
              juce::String::fromUTF8("Caf\xc3\xa9 \xe2\x98\x95 &<>\"'AB\xf0\x9f\x98\x80"));
}

// Comments, CDATA and processing instructions outside the root may hold
// anything, "<?" included; none of it is mistaken for markup.
TEST(UntrustedXml, ReadsCommentsCdataAndInstructionsOutsideTheRoot)
{
    const std::string texts[] = {
        "<A><!-- a <?comment?> --><B/></A>",
        "<A><![CDATA[ <?not an instruction?> <B> ]]><B/></A>",
        "<?xml version=\"1.0\"?>\n<!-- before <? -->\n<?style sheet?>\n<A><B/></A>\n<!-- after -->\n<?end?>\n",
        "<A>\r\n  <B c='single &amp; quoted'/>\r\n  text &lt;&#10;\r\n</A >",
    };
    for (const auto& text : texts)
    {
        const auto xml = parse(text);
        ASSERT_NE(xml, nullptr) << text;
        EXPECT_EQ(xml->getTagName(), "A");
        EXPECT_NE(xml->getChildByName("B"), nullptr) << text;
    }
}

// Text that JUCE's parser would read past its end, loop forever on, or take
// for a document it is not.
TEST(UntrustedXml, RefusesTextThatTheParserCannotReadSafely)
{
    const std::string cases[] = {
        "<A b=\"\xff\"/>",                           // not a UTF-8 byte at all
        "<A b=\"\xe2\x98\"/>",                       // a three-byte sequence cut short
        "<A/>\xf0\x9f",                              // a sequence running past the end
        "<A b=\"\x80\"/>",                           // a stray continuation byte
        "<A><?x?>b</A>",                             // processing instruction in the body
        "<?xml version=\"1.0\"?><A><?pi data?></A>", // ... also after the declaration
        "<?xml version=\"1.0\"",                     // an unterminated declaration
        "<A>&#x",                                    // an unfinished reference at the very end
        "<A b=\"&#x\"/>",                            // a reference with no digits
        "<A b=\"&#12345678901234;\"/>",              // more digits than the parser reads
        "<A b=\"&AMP;\"/>",                          // entity names are case-sensitive
        "<A><!-- never closed </A>",
        "<A><![CDATA[ never closed </A>",
        "< A/>",
        "<A b=\"1\"c=\"2\"/>",
        "<\xc3\xa9/>", // names outside ASCII
        "  ",
    };
    for (const auto& text : cases)
        EXPECT_EQ(parse(text), nullptr) << text;

    EXPECT_EQ(warbler::parseUntrustedXml(nullptr, 10, warbler::savedStateXmlLimits), nullptr);
    EXPECT_EQ(parse(""), nullptr);
}

TEST(UntrustedXml, Utf8CheckAcceptsExactlyTheScalarValues)
{
    const std::pair<const char*, bool> cases[] = {
        { "\x7f", true },
        { "\xc2\x80", true },          // U+0080
        { "\xed\x9f\xbf", true },      // U+D7FF, the last before the surrogates
        { "\xee\x80\x80", true },      // U+E000, the first after them
        { "\xef\xbf\xbf", true },      // U+FFFF
        { "\xf0\x90\x80\x80", true },  // U+10000
        { "\xf4\x8f\xbf\xbf", true },  // U+10FFFF
        { "\xed\xa0\x80", false },     // U+D800
        { "\xed\xbf\xbf", false },     // U+DFFF
        { "\xf4\x90\x80\x80", false }, // U+110000
        { "\xf5\x80\x80\x80", false },
        { "\xc0\xaf", false },         // overlong '/'
        { "\xe0\x9f\xbf", false },     // overlong U+07FF
        { "\xf0\x8f\xbf\xbf", false }, // overlong U+FFFF
        { "\xe2\x28\xa1", false },     // second byte not a continuation
        { "\xe2\x82\x28", false },     // third byte not a continuation
    };
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ(warbler::isWellFormedUtf8(bytes, std::strlen(bytes)), expected)
            << juce::String::toHexString(bytes, (int)std::strlen(bytes));
}

// Each bound is exact: a document at the bound is read, one step past it is
// not. Small bounds make the documents small.
TEST(UntrustedXml, BoundsAreExact)
{
    const warbler::XmlLimits limits { 200, 3, 2, 3, 2, 6, 4 };
    struct Case
    {
        const char* label;
        std::string atBound;
        std::string pastBound;
    };
    const Case cases[] = {
        { "depth", "<R><a><b/></a></R>", "<R><a><b><c/></b></a></R>" },
        { "attributes", "<R a=\"\" b=\"\"/>", "<R a=\"\" b=\"\" c=\"\"/>" },
        { "children", "<R><a/>text<![CDATA[x]]></R>", "<R><a/>text<![CDATA[x]]><a/></R>" },
        { "references in one value", "<R a=\"&amp;&#65;\"/>", "<R a=\"&amp;&#65;&lt;\"/>" },
        { "distinct names", "<R a=\"\" b=\"\"><c d=\"\"><e a=\"\"/></c></R>",
          "<R a=\"\" b=\"\"><c d=\"\"><e f=\"\"/></c></R>" },
        { "bytes", "<R>" + std::string(200 - 7, ' ') + "</R>", "<R>" + std::string(201 - 7, ' ') + "</R>" },
        { "elements in the document", "<R><a><b/></a><a/></R>", "<R><a><b/></a><a><b/></a></R>" },
    };
    for (const auto& c : cases)
    {
        EXPECT_NE(parse(c.atBound, limits), nullptr) << c.label;
        EXPECT_EQ(parse(c.pastBound, limits), nullptr) << c.label;
    }
    EXPECT_NE(parse("<R><a/>  <!-- white space and comments are no children -->  <a/></R>", { 200, 3, 2, 2, 2, 6, 4 }),
              nullptr);
}

// The hostile table against the real state reader: nothing crashes or hangs,
// and the processor keeps every setting.
TEST(UntrustedXml, HostileStateBlocksChangeNothing)
{
    WarblerProcessor p;
    p.parameters.getParameter(parameterId::echo)->setValueNotifyingHost(0.25f);
    p.parameters.getParameter(parameterId::sync)->setValueNotifyingHost(0.5f);
    p.setCurrentPresetName("MINE");
    const auto before = parameterValues(p);

    const auto kind = hostilexml::savedState();
    for (const auto& c : hostilexml::cases(kind))
    {
        const auto block = hostilexml::stateBlock(c.text);
        p.setStateInformation(block.getData(), (int)block.getSize());
        EXPECT_EQ(parameterValues(p), before) << c.label;
    }

    // The same opening, completed, is read: the table's texts fail by their fault alone.
    const auto good = hostilexml::stateBlock(kind.around(""));
    p.setStateInformation(good.getData(), (int)good.getSize());
    EXPECT_FLOAT_EQ(plainValue(p.parameters, parameterId::echo), 3.0f);
}

// The same table as the user preset file: no preset is read and the file is
// left as it was (the window keeps it aside at the next SAVE).
TEST(UntrustedXml, HostilePresetFilesGiveNoPresetsAndStayUntouched)
{
    const auto folder = makePrivateTestFolder("newtlark-hostile-presets");
    ASSERT_TRUE(folder.isDirectory());
    const auto file = folder.getChildFile("UserPresets.xml");

    const auto kind = hostilexml::userPresetFile();
    for (const auto& c : hostilexml::cases(kind))
    {
        ASSERT_TRUE(file.replaceWithData(c.text.data(), c.text.size()));
        EXPECT_TRUE(warbler::readUserPresets(file).isEmpty()) << c.label;
        juce::MemoryBlock after;
        ASSERT_TRUE(file.loadFileAsData(after));
        EXPECT_TRUE(after.matches(c.text.data(), c.text.size())) << c.label;
    }

    const auto good = kind.around("<!-- a note <?by hand?> --><![CDATA[<?]]>");
    ASSERT_TRUE(file.replaceWithData(good.data(), good.size()));
    const auto presets = warbler::readUserPresets(file);
    ASSERT_EQ(presets.size(), 1);
    EXPECT_EQ(presets[0].name, "KEEP");
    folder.deleteRecursively();
}

// The two inputs the fuzzers found first: neither may crash or hang the
// processor, and both leave the state as it was.
TEST(UntrustedXml, StateBlocksThatOnceBrokeTheParserAreIgnored)
{
    for (const auto& xml : { std::string("<WARBLER schemaVersion=\"13\"><PARAM id=\"echo\" value=\"\xff\"/></WARBLER>"),
                             std::string("<WARBLER schemaVersion=\"13\"><?x?>b</WARBLER>") })
    {
        WarblerProcessor p;
        auto* echo = p.parameters.getParameter(parameterId::echo);
        echo->setValueNotifyingHost(0.25f);
        const auto block = hostilexml::stateBlock(xml);
        p.setStateInformation(block.getData(), (int)block.getSize());
        EXPECT_FLOAT_EQ(echo->getValue(), 0.25f) << hexOf(xml);
    }
}

TEST(UntrustedXml, ReadsFilesInUtf8WithOrWithoutMarkAndInUtf16)
{
    const auto& limits = warbler::userPresetFileXmlLimits;
    const juce::TemporaryFile temporary(".xml");
    const auto& file = temporary.getFile();
    const auto xmlText = juce::String::fromUTF8("<ROOT name=\"Caf\xc3\xa9\"/>");

    ASSERT_TRUE(file.replaceWithText(xmlText, false, false, nullptr));
    ASSERT_NE(warbler::parseUntrustedXmlFile(file, limits), nullptr);

    const std::string withMark = "\xef\xbb\xbf" + xmlText.toStdString();
    ASSERT_TRUE(file.replaceWithData(withMark.data(), withMark.size()));
    ASSERT_NE(warbler::parseUntrustedXmlFile(file, limits), nullptr) << "UTF-8 with byte order mark";

    ASSERT_TRUE(file.replaceWithText(xmlText, true, true, nullptr));
    const auto utf16 = warbler::parseUntrustedXmlFile(file, limits);
    ASSERT_NE(utf16, nullptr) << "UTF-16 with byte order mark";
    EXPECT_EQ(utf16->getStringAttribute("name"), juce::String::fromUTF8("Caf\xc3\xa9"));

    ASSERT_TRUE(file.replaceWithData("<ROOT a=\"\xff\"/>", 14));
    EXPECT_EQ(warbler::parseUntrustedXmlFile(file, limits), nullptr);
    EXPECT_EQ(warbler::parseUntrustedXmlFile(juce::File(), limits), nullptr);

    // A file past the size bound is refused without being read whole.
    const warbler::XmlLimits small { 20, 4, 4, 4, 4, 8, 4 };
    ASSERT_TRUE(file.replaceWithText("<ROOT>" + juce::String::repeatedString(" ", 7) + "</ROOT>", false, false, {}));
    EXPECT_NE(warbler::parseUntrustedXmlFile(file, small), nullptr);
    ASSERT_TRUE(file.replaceWithText("<ROOT>" + juce::String::repeatedString(" ", 8) + "</ROOT>", false, false, {}));
    EXPECT_EQ(warbler::parseUntrustedXmlFile(file, small), nullptr);
}

// UTF-16 files are decoded pair by pair: a character outside the basic plane
// reads as itself, while a lone half of a pair or a cut code unit makes the
// file unreadable (no writer produces one).
TEST(UntrustedXml, ReadsUtf16SurrogatePairsAndRefusesBrokenUtf16)
{
    const auto& limits = warbler::userPresetFileXmlLimits;
    const juce::TemporaryFile temporary(".xml");
    const auto& file = temporary.getFile();

    // Code units of `<R n="…"/>` around the given units for the value.
    const auto document = [](std::vector<juce::uint16> value)
    {
        std::vector<juce::uint16> units;
        for (const char c : std::string("<R n=\""))
            units.push_back((juce::uint16)c);
        units.insert(units.end(), value.begin(), value.end());
        for (const char c : std::string("\"/>"))
            units.push_back((juce::uint16)c);
        return units;
    };
    const auto bytesOf = [](const std::vector<juce::uint16>& units, bool bigEndian)
    {
        std::string bytes = bigEndian ? "\xfe\xff" : "\xff\xfe";
        for (const auto unit : units)
        {
            const char high = (char)(unit >> 8), low = (char)(unit & 0xff);
            bytes += bigEndian ? std::string { high, low } : std::string { low, high };
        }
        return bytes;
    };

    struct Case
    {
        const char* label;
        std::vector<juce::uint16> value;
        const char* expectedUtf8; // nullptr: unreadable
    };
    const Case cases[] = {
        { "U+1F600 as a pair", { 0xd83d, 0xde00 }, "\xf0\x9f\x98\x80" },
        { "U+10FFFF as a pair", { 0xdbff, 0xdfff }, "\xf4\x8f\xbf\xbf" },
        { "U+10000 between letters",
          { 'a', 0xd800, 0xdc00, 'b' },
          "a\xf0\x90\x80\x80"
          "b" },
        { "U+FFFD alone", { 0xfffd }, "\xef\xbf\xbd" },
        { "lone high surrogate", { 0xd83d, 'x' }, nullptr },
        { "lone low surrogate", { 0xde00 }, nullptr },
        { "high surrogate at the end of the value", { 'x', 0xd83d }, nullptr },
        { "two high surrogates", { 0xd83d, 0xd83d, 0xde00 }, nullptr },
    };
    for (const bool bigEndian : { false, true })
        for (const auto& c : cases)
        {
            const auto bytes = bytesOf(document(c.value), bigEndian);
            ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
            const auto xml = warbler::parseUntrustedXmlFile(file, limits);
            if (c.expectedUtf8 == nullptr)
            {
                EXPECT_EQ(xml, nullptr) << c.label << (bigEndian ? " (big endian)" : "");
                continue;
            }
            ASSERT_NE(xml, nullptr) << c.label << (bigEndian ? " (big endian)" : "");
            EXPECT_EQ(xml->getStringAttribute("n"), juce::String::fromUTF8(c.expectedUtf8)) << c.label;
        }

    const auto cut = bytesOf(document({ 'a' }), false) + "<";
    ASSERT_TRUE(file.replaceWithData(cut.data(), cut.size()));
    EXPECT_EQ(warbler::parseUntrustedXmlFile(file, limits), nullptr) << "half a code unit at the end";
}
