#include "PluginProcessor.h"
#include "UntrustedXml.h"

#include <gtest/gtest.h>

namespace
{
std::unique_ptr<juce::XmlElement> parse(const std::string& text)
{
    return warbler::parseUntrustedXml(text.data(), text.size());
}

juce::MemoryBlock stateBlock(const std::string& xml)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out(block, false);
    out.writeInt(0x21324356);
    out.writeInt((int)xml.size());
    out.write(xml.data(), xml.size());
    out.writeByte(0);
    out.flush();
    return block;
}
} // namespace

TEST(UntrustedXml, ReadsWellFormedTextIncludingMultiByteCharacters)
{
    const auto xml =
        parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<WARBLER currentPresetName=\"Caf\xc3\xa9 \xe2\x98\x95\"/>");
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getStringAttribute("currentPresetName"), juce::String::fromUTF8("Caf\xc3\xa9 \xe2\x98\x95"));
    EXPECT_NE(parse("<A><!-- a comment --><B/></A>"), nullptr);
}

// Text that JUCE's parser would read past its end or loop forever on.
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
    };
    for (const auto& text : cases)
        EXPECT_EQ(parse(text), nullptr) << juce::String::toHexString(text.data(), (int)text.size());

    EXPECT_EQ(warbler::parseUntrustedXml(nullptr, 10), nullptr);
    EXPECT_EQ(parse(""), nullptr);
}

// The two inputs the fuzzers found: neither may crash or hang the processor,
// and both leave the state as it was.
TEST(UntrustedXml, StateBlocksThatOnceBrokeTheParserAreIgnored)
{
    for (const auto& xml : { std::string("<WARBLER schemaVersion=\"13\"><PARAM id=\"echo\" value=\"\xff\"/></WARBLER>"),
                             std::string("<WARBLER schemaVersion=\"13\"><?x?>b</WARBLER>") })
    {
        WarblerProcessor p;
        auto* echo = p.parameters.getParameter("echo");
        echo->setValueNotifyingHost(0.25f);
        const auto block = stateBlock(xml);
        p.setStateInformation(block.getData(), (int)block.getSize());
        EXPECT_FLOAT_EQ(echo->getValue(), 0.25f);
    }
}

TEST(UntrustedXml, ReadsFilesInUtf8WithOrWithoutMarkAndInUtf16)
{
    const juce::TemporaryFile temporary(".xml");
    const auto& file = temporary.getFile();
    const auto xmlText = juce::String::fromUTF8("<ROOT name=\"Caf\xc3\xa9\"/>");

    ASSERT_TRUE(file.replaceWithText(xmlText, false, false, nullptr));
    ASSERT_NE(warbler::parseUntrustedXmlFile(file), nullptr);

    const std::string withMark = "\xef\xbb\xbf" + xmlText.toStdString();
    ASSERT_TRUE(file.replaceWithData(withMark.data(), withMark.size()));
    ASSERT_NE(warbler::parseUntrustedXmlFile(file), nullptr) << "UTF-8 with byte order mark";

    ASSERT_TRUE(file.replaceWithText(xmlText, true, true, nullptr));
    const auto utf16 = warbler::parseUntrustedXmlFile(file);
    ASSERT_NE(utf16, nullptr) << "UTF-16 with byte order mark";
    EXPECT_EQ(utf16->getStringAttribute("name"), juce::String::fromUTF8("Caf\xc3\xa9"));

    ASSERT_TRUE(file.replaceWithData("<ROOT a=\"\xff\"/>", 14));
    EXPECT_EQ(warbler::parseUntrustedXmlFile(file), nullptr);
    EXPECT_EQ(warbler::parseUntrustedXmlFile(juce::File()), nullptr);
}
