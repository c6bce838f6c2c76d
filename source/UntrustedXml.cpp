#include "UntrustedXml.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace warbler
{
namespace
{
int continuationBytesAfter(unsigned char lead)
{
    if (lead < 0x80)
        return 0;
    if (lead >= 0xc2 && lead < 0xe0)
        return 1;
    if (lead >= 0xe0 && lead < 0xf0)
        return 2;
    if (lead >= 0xf0 && lead <= 0xf4)
        return 3;
    return -1; // a stray continuation byte, an overlong lead or beyond Unicode
}

// Anything "<?" after the optional leading XML declaration.
bool hasProcessingInstructionInBody(std::string_view text)
{
    const auto firstInstruction = text.find("<?");
    if (firstInstruction == std::string_view::npos)
        return false;

    size_t searchFrom = 0;
    const bool isLeadingDeclaration = text.find('<') == firstInstruction;
    if (isLeadingDeclaration)
    {
        const auto end = text.find("?>", firstInstruction + 2);
        if (end == std::string_view::npos)
            return true;
        searchFrom = end + 2;
    }
    return text.find("<?", searchFrom) != std::string_view::npos;
}

std::unique_ptr<juce::XmlElement> parseCheckedText(const juce::String& text)
{
    const auto utf8 = text.toRawUTF8();
    if (hasProcessingInstructionInBody(std::string_view(utf8, text.getNumBytesAsUTF8())))
        return nullptr;
    return juce::parseXML(text);
}
} // namespace

bool isWellFormedUtf8(const char* bytes, size_t size)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < size;)
    {
        const int extra = continuationBytesAfter(data[i]);
        if (extra < 0 || size - i <= (size_t)extra)
            return false;
        for (int k = 1; k <= extra; ++k)
            if ((data[i + (size_t)k] & 0xc0) != 0x80)
                return false;
        i += 1 + (size_t)extra;
    }
    return true;
}

std::unique_ptr<juce::XmlElement> parseUntrustedXml(const char* utf8, size_t size)
{
    if (utf8 == nullptr || size == 0 || size > (size_t)std::numeric_limits<int>::max())
        return nullptr;

    // A NUL byte ends the text, as it would for the parser.
    const auto length = std::min(size, std::string_view(utf8, size).find('\0'));
    if (length == 0 || !isWellFormedUtf8(utf8, length))
        return nullptr;

    return parseCheckedText(juce::String::fromUTF8(utf8, (int)length));
}

std::unique_ptr<juce::XmlElement> parseUntrustedXmlFile(const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes))
        return nullptr;
    return parseUntrustedXmlFileData(bytes);
}

std::unique_ptr<juce::XmlElement> parseUntrustedXmlFileData(const juce::MemoryBlock& bytes)
{
    if (bytes.getSize() < 2)
        return nullptr;

    const auto* data = static_cast<const char*>(bytes.getData());
    if (juce::CharPointer_UTF16::isByteOrderMarkBigEndian(data) ||
        juce::CharPointer_UTF16::isByteOrderMarkLittleEndian(data))
        return parseCheckedText(juce::String::createStringFromData(data, (int)bytes.getSize())); // converted, so well-formed

    size_t offset = 0;
    if (bytes.getSize() >= 3 && juce::CharPointer_UTF8::isByteOrderMark(data))
        offset = 3;
    return parseUntrustedXml(data + offset, bytes.getSize() - offset);
}
} // namespace warbler
