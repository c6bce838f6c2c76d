#include "UntrustedXml.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace warbler
{
namespace
{
// The range the byte after a UTF-8 lead byte must lie in, so that the
// sequence is the shortest form of a scalar value: E0 and F0 would otherwise
// start overlong forms, ED surrogates and F4 code points above U+10FFFF.
struct Utf8Lead
{
    int continuationBytes; // -1: not a lead byte
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xbf;
};

Utf8Lead describeLead(unsigned char lead)
{
    if (lead < 0x80)
        return { 0 };
    if (lead >= 0xc2 && lead <= 0xdf)
        return { 1 };
    if (lead == 0xe0)
        return { 2, 0xa0, 0xbf };
    if (lead == 0xed)
        return { 2, 0x80, 0x9f };
    if (lead >= 0xe1 && lead <= 0xef)
        return { 2 };
    if (lead == 0xf0)
        return { 3, 0x90, 0xbf };
    if (lead >= 0xf1 && lead <= 0xf3)
        return { 3 };
    if (lead == 0xf4)
        return { 3, 0x80, 0x8f };
    return { -1 }; // a stray continuation byte, an overlong lead or beyond Unicode
}

bool isXmlWhitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Raw control characters other than tab and line ends are not XML (JUCE's
// writer escapes them); JUCE's reader would take some of them for white space.
bool isAllowedRawByte(char c)
{
    return static_cast<unsigned char>(c) >= 0x20 || isXmlWhitespace(c);
}

// Names are kept to the ASCII characters JUCE's reader takes as name
// characters, so the check and the reader agree on where every name ends.
bool isNameStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
}

bool isNameChar(char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// JUCE's trees give attribute names with a prefix a meaning of their own: a
// name beginning "base64:" is decoded as binary data, sized from the value
// alone ("-1." asks for gigabytes). The program writes no prefixed attribute
// names, so a ':' anywhere in one is refused.
bool isPrefixedName(std::string_view name)
{
    return name.find(':') != std::string_view::npos;
}

// A code point a character reference may name: JUCE's reader would put a NUL,
// a lone surrogate or a value past Unicode into its strings unchecked.
bool isReferableCodePoint(std::uint32_t codePoint)
{
    return codePoint != 0 && codePoint <= 0x10ffff && (codePoint < 0xd800 || codePoint > 0xdfff);
}

void appendUtf8(std::string& out, std::uint32_t codePoint)
{
    const auto put = [&out](std::uint32_t byte) { out.push_back(static_cast<char>(byte)); };
    if (codePoint < 0x80)
        put(codePoint);
    else if (codePoint < 0x800)
    {
        put(0xc0 | (codePoint >> 6));
        put(0x80 | (codePoint & 0x3f));
    }
    else if (codePoint < 0x10000)
    {
        put(0xe0 | (codePoint >> 12));
        put(0x80 | ((codePoint >> 6) & 0x3f));
        put(0x80 | (codePoint & 0x3f));
    }
    else
    {
        put(0xf0 | (codePoint >> 18));
        put(0x80 | ((codePoint >> 12) & 0x3f));
        put(0x80 | ((codePoint >> 6) & 0x3f));
        put(0x80 | (codePoint & 0x3f));
    }
}

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decides whether a text is one complete, well-formed XML document that
// JUCE's reader handles safely and exactly: an optional declaration, comments
// and processing instructions around one root element whose tags all close,
// and nothing more. No DOCTYPE (JUCE would expand its entities without
// limit), no processing instruction inside the root (JUCE loops on one before
// text), only the five predefined entities and complete character references
// (JUCE reads past the end of an unfinished one), names in ASCII. Walks the
// text once, without recursion, and stops at the first bound passed.
class DocumentCheck
{
public:
    DocumentCheck(std::string_view documentText, const XmlLimits& documentLimits)
        : text(documentText), limits(documentLimits)
    {
    }

    bool accepts()
    {
        if (text.size() > limits.maxBytes)
            return false;
        return skipMisc() && readRootElement() && skipMisc() && atEnd();
    }

private:
    struct OpenElement
    {
        std::string_view name;
        int children = 0;
    };

    std::string_view text;
    const XmlLimits& limits;
    size_t pos = 0;
    std::vector<OpenElement> open;

    // Every tag and attribute name seen, with the serial number of the element
    // that last carried it as an attribute (to find repeated attributes).
    std::unordered_map<std::string_view, size_t> nameIndex;
    std::vector<size_t> lastElementWithAttribute;
    size_t elementSerial = 0; // elements seen so far

    bool atEnd() const { return pos >= text.size(); }

    bool startsWith(std::string_view prefix) const { return text.substr(pos, prefix.size()) == prefix; }

    bool consume(std::string_view literal)
    {
        if (!startsWith(literal))
            return false;
        pos += literal.size();
        return true;
    }

    bool skipWhitespace()
    {
        const auto start = pos;
        while (!atEnd() && isXmlWhitespace(text[pos]))
            ++pos;
        return pos > start;
    }

    bool skipPast(std::string_view terminator)
    {
        const auto end = text.find(terminator, pos);
        if (end == std::string_view::npos)
            return false;
        pos = end + terminator.size();
        return true;
    }

    // White space, comments and processing instructions (the declaration
    // among them) before and after the root element.
    bool skipMisc()
    {
        for (;;)
        {
            skipWhitespace();
            if (consume("<!--"))
            {
                if (!skipPast("-->"))
                    return false;
            }
            else if (consume("<?"))
            {
                if (!skipPast("?>"))
                    return false;
            }
            else
            {
                return true;
            }
        }
    }

    std::string_view readName()
    {
        const auto start = pos;
        if (atEnd() || !isNameStart(text[pos]))
            return {};
        while (!atEnd() && isNameChar(text[pos]))
            ++pos;
        return text.substr(start, pos - start);
    }

    // Index of `name` among the document's names; -1 past the bound.
    long noteName(std::string_view name)
    {
        const auto [entry, isNew] = nameIndex.try_emplace(name, nameIndex.size());
        if (isNew)
        {
            if ((int)nameIndex.size() > limits.maxDistinctNames)
                return -1;
            lastElementWithAttribute.push_back(0);
        }
        return (long)entry->second;
    }

    bool countChildOfInnermost() { return open.empty() || ++open.back().children <= limits.maxChildrenPerElement; }

    bool readRootElement()
    {
        if (!readStartTag())
            return false;
        while (!open.empty())
        {
            if (atEnd())
                return false; // cut off before the root closed
            const bool ok = text[pos] != '<'       ? readCharacterData()
                            : startsWith("</")     ? readEndTag()
                            : consume("<!--")      ? skipPast("-->")
                            : consume("<![CDATA[") ? countChildOfInnermost() && skipPast("]]>")
                                                   : readStartTag(); // also refuses "<?" and "<!"
            if (!ok)
                return false;
        }
        return true;
    }

    bool readStartTag()
    {
        ++pos; // '<'
        const auto name = readName();
        if (name.empty() || noteName(name) < 0 || !countChildOfInnermost())
            return false;
        if ((int)open.size() + 1 > limits.maxDepth || ++elementSerial > (size_t)limits.maxElements)
            return false;

        int attributes = 0;
        for (;;)
        {
            const bool spaced = skipWhitespace();
            if (consume("/>"))
                return true;
            if (consume(">"))
            {
                open.push_back({ name, 0 });
                return true;
            }
            if (!spaced || ++attributes > limits.maxAttributesPerElement || !readAttribute())
                return false;
        }
    }

    bool readAttribute()
    {
        const auto name = readName();
        if (name.empty() || isPrefixedName(name))
            return false;
        const auto index = noteName(name);
        if (index < 0 || lastElementWithAttribute[(size_t)index] == elementSerial)
            return false; // past the bound, or the same attribute twice
        lastElementWithAttribute[(size_t)index] = elementSerial;

        skipWhitespace();
        if (!consume("="))
            return false;
        skipWhitespace();
        return readAttributeValue();
    }

    bool readAttributeValue()
    {
        if (atEnd() || (text[pos] != '"' && text[pos] != '\''))
            return false;
        const char quote = text[pos++];
        int references = 0;
        while (!atEnd())
        {
            const char c = text[pos];
            if (c == quote)
            {
                ++pos;
                return true;
            }
            if (c == '&')
            {
                if (++references > limits.maxReferencesPerValue || !readReference())
                    return false;
            }
            else if (!isAllowedRawByte(c))
            {
                return false;
            }
            else
            {
                ++pos;
            }
        }
        return false; // the value never closes
    }

    // Text between tags, up to the next '<'. A run holding more than white
    // space becomes a text child in JUCE's tree.
    bool readCharacterData()
    {
        bool hasContent = false;
        while (!atEnd() && text[pos] != '<')
        {
            const char c = text[pos];
            if (c == '&')
            {
                if (!readReference())
                    return false;
                hasContent = true;
                continue;
            }
            if (!isAllowedRawByte(c))
                return false;
            hasContent = hasContent || !isXmlWhitespace(c);
            ++pos;
        }
        return !hasContent || countChildOfInnermost();
    }

    bool readEndTag()
    {
        pos += 2; // "</"
        if (readName() != open.back().name)
            return false;
        skipWhitespace();
        if (!consume(">"))
            return false;
        open.pop_back();
        return true;
    }

    bool readReference()
    {
        ++pos; // '&'
        for (const std::string_view entity : { "amp;", "lt;", "gt;", "quot;", "apos;" })
            if (consume(entity))
                return true;
        if (!consume("#"))
            return false;

        // JUCE's reader stops at 8 hexadecimal or 12 decimal digits.
        const bool hexadecimal = consume("x");
        const int base = hexadecimal ? 16 : 10;
        const int maxDigits = hexadecimal ? 8 : 12;
        std::uint64_t codePoint = 0;
        int digits = 0;
        for (; !atEnd() && text[pos] != ';'; ++pos, ++digits)
        {
            const int digit = hexDigitValue(text[pos]);
            if (digit < 0 || digit >= base || digits == maxDigits)
                return false;
            codePoint = codePoint * (std::uint64_t)base + (std::uint64_t)digit;
        }
        if (digits == 0 || !consume(";"))
            return false;
        return codePoint <= std::numeric_limits<std::uint32_t>::max() && isReferableCodePoint((std::uint32_t)codePoint);
    }
};

// UTF-16 text after its byte order mark as UTF-8, pairs of surrogates joined
// into the characters they encode. Empty when the text holds a lone
// surrogate or ends in half a code unit, which no writer produces.
std::optional<std::string> utf8FromUtf16(const unsigned char* data, size_t size, bool bigEndian)
{
    if (size % 2 != 0)
        return std::nullopt;
    const auto unitAt = [&](size_t index)
    {
        const auto first = (std::uint32_t)data[2 * index];
        const auto second = (std::uint32_t)data[2 * index + 1];
        return bigEndian ? (first << 8) | second : (second << 8) | first;
    };

    std::string utf8;
    utf8.reserve(size * 3 / 2);
    const size_t units = size / 2;
    for (size_t i = 0; i < units; ++i)
    {
        std::uint32_t codePoint = unitAt(i);
        if (codePoint >= 0xdc00 && codePoint <= 0xdfff)
            return std::nullopt; // a low surrogate without its high one
        if (codePoint >= 0xd800 && codePoint <= 0xdbff)
        {
            const auto low = i + 1 < units ? unitAt(i + 1) : 0u;
            if (low < 0xdc00 || low > 0xdfff)
                return std::nullopt;
            codePoint = 0x10000 + ((codePoint - 0xd800) << 10) + (low - 0xdc00);
            ++i;
        }
        appendUtf8(utf8, codePoint);
    }
    return utf8;
}

// Where the text ends for the parser: at the first NUL byte, if any.
size_t lengthUpToNul(const char* text, size_t size)
{
    return std::min(size, std::string_view(text, size).find('\0'));
}
} // namespace

bool isWellFormedUtf8(const char* bytes, size_t size)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < size;)
    {
        const auto lead = describeLead(data[i]);
        if (lead.continuationBytes < 0 || size - i <= (size_t)lead.continuationBytes)
            return false;
        if (lead.continuationBytes > 0 && (data[i + 1] < lead.secondLow || data[i + 1] > lead.secondHigh))
            return false;
        for (int k = 2; k <= lead.continuationBytes; ++k)
            if ((data[i + (size_t)k] & 0xc0) != 0x80)
                return false;
        i += 1 + (size_t)lead.continuationBytes;
    }
    return true;
}

bool isAcceptableXmlDocument(const char* utf8, size_t size, const XmlLimits& limits)
{
    if (utf8 == nullptr || size > limits.maxBytes)
        return false;
    const auto length = lengthUpToNul(utf8, size);
    return length > 0 && isWellFormedUtf8(utf8, length) &&
           DocumentCheck(std::string_view(utf8, length), limits).accepts();
}

std::unique_ptr<juce::XmlElement> parseUntrustedXml(const char* utf8, size_t size, const XmlLimits& limits)
{
    if (size > (size_t)std::numeric_limits<int>::max() || !isAcceptableXmlDocument(utf8, size, limits))
        return nullptr;
    return juce::parseXML(juce::String::fromUTF8(utf8, (int)lengthUpToNul(utf8, size)));
}

std::unique_ptr<juce::XmlElement> parseUntrustedXmlFile(const juce::File& file, const XmlLimits& limits)
{
    // Read one byte more than the bound, so a larger file is seen as such
    // without being read whole.
    juce::FileInputStream in(file);
    if (!in.openedOk())
        return nullptr;
    juce::MemoryBlock bytes;
    {
        const auto readLimit = (juce::int64)std::min(limits.maxBytes + 1, (size_t)std::numeric_limits<int>::max());
        juce::MemoryOutputStream out(bytes, false);
        out.writeFromInputStream(in, readLimit);
    }
    return parseUntrustedXmlFileData(bytes, limits);
}

std::unique_ptr<juce::XmlElement> parseUntrustedXmlFileData(const juce::MemoryBlock& bytes, const XmlLimits& limits)
{
    if (bytes.getSize() > limits.maxBytes || bytes.getSize() < 2)
        return nullptr;

    const auto* data = static_cast<const char*>(bytes.getData());
    const bool bigEndian = juce::CharPointer_UTF16::isByteOrderMarkBigEndian(data);
    if (bigEndian || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian(data))
    {
        // JUCE's own conversion keeps each half of a surrogate pair as a character of its own.
        const auto converted =
            utf8FromUtf16(reinterpret_cast<const unsigned char*>(data) + 2, bytes.getSize() - 2, bigEndian);
        if (!converted)
            return nullptr;
        return parseUntrustedXml(converted->data(), converted->size(), limits);
    }

    size_t offset = 0;
    if (bytes.getSize() >= 3 && juce::CharPointer_UTF8::isByteOrderMark(data))
        offset = 3;
    return parseUntrustedXml(data + offset, bytes.getSize() - offset, limits);
}
} // namespace warbler
