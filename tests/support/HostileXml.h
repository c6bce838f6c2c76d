#pragma once

// Hostile XML texts for the saved state and the user preset file, made in the
// test (no fixture files): each is an otherwise readable document of its kind
// with one fault that JUCE's reader cannot survive or that would cost the
// host seconds, so a reader that refuses them changes nothing. Shared by the
// unit tests and the benchmark that times how fast they are refused.
#include "UntrustedXml.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace hostilexml
{
struct Case
{
    std::string label;
    std::string text;
};

// The host's state block around an XML text: magic, length, text, zero byte.
inline juce::MemoryBlock stateBlock(const std::string& xml)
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

inline std::string repeat(const std::string& piece, size_t times)
{
    std::string result;
    result.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i)
        result += piece;
    return result;
}

// The opening of a readable document: the declaration, the root and one child
// that a successful read would apply (echo 3, or a preset called "KEEP").
struct DocumentKind
{
    std::string root;
    std::string firstChild;
    warbler::XmlLimits limits;

    std::string start() const
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + " schemaVersion=\"13\">" + firstChild;
    }
    std::string end() const { return "</" + root + ">"; }
    std::string around(const std::string& body) const { return start() + body + end(); }
};

inline DocumentKind savedState()
{
    return { "WARBLER", "<PARAM id=\"echo\" value=\"3\"/>", warbler::savedStateXmlLimits };
}

inline DocumentKind userPresetFile()
{
    return { "WARBLER_USER_PRESETS", "<PRESET name=\"KEEP\" v0=\"300\"/>", warbler::userPresetFileXmlLimits };
}

inline std::string nested(size_t depth)
{
    return repeat("<x>", depth) + repeat("</x>", depth);
}

inline std::string attributes(size_t count)
{
    std::string result = "<x";
    for (size_t i = 0; i < count; ++i)
        result += " a" + std::to_string(i) + "=\"\"";
    return result + "/>";
}

inline std::string distinctNames(size_t count)
{
    std::string result;
    for (size_t i = 0; i < count; ++i)
        result += "<x n" + std::to_string(i) + "=\"\"/>";
    return result;
}

// Elements enough to make the document's count one past the bound (the
// opening holds two), in pairs so that no element passes the children bound.
inline std::string elementsPastTheBound(const DocumentKind& kind)
{
    const auto extra = (size_t)kind.limits.maxElements - 1;
    return repeat("<x><y/></x>", extra / 2) + repeat("<x/>", extra % 2);
}

inline std::vector<Case> cases(const DocumentKind& kind)
{
    const auto& limits = kind.limits;
    const auto declaration = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    const auto doctype = "<!DOCTYPE " + kind.root + " [<!ENTITY e \"" + repeat("x", 20) + "\">]>";

    std::vector<Case> result = {
        // Read past the end of the text.
        { "unfinished hex reference ends the text", kind.start() + "&#x" },
        { "unfinished hex reference ends a value", kind.start() + "<x a=\"&#x" },
        { "hex reference without its semicolon", kind.around("<x a=\"&#x41\"/>") },
        { "decimal reference without its semicolon", kind.around("text &#65") },
        { "reference to NUL", kind.around("<x a=\"&#0;\"/>") },
        { "reference to a surrogate", kind.around("<x a=\"&#xD800;\"/>") },
        { "reference beyond Unicode", kind.around("<x a=\"&#x110000;\"/>") },
        { "undeclared entity", kind.around("<x a=\"&e;\"/>") },
        { "surrogate encoded in UTF-8", kind.around("<x a=\"\xed\xa0\x80\"/>") },
        { "code point above U+10FFFF in UTF-8", kind.around("<x a=\"\xf4\x90\x80\x80\"/>") },
        { "overlong UTF-8", kind.around("<x a=\"\xc0\xaf\"/>") },
        { "raw control character", kind.around("<x a=\"\x01\"/>") },
        // Stack overflow.
        { "30000 nested elements", kind.around(nested(30000)) },
        { "nesting one level past the bound", kind.around(nested((size_t)limits.maxDepth)) },
        // Hangs and memory.
        { "processing instruction before text", kind.around("<x><?pi?>text</x>") },
        { "internal entity used 1000 times", declaration + doctype + kind.around(repeat("&e;", 1000)) },
        { "any DOCTYPE", declaration + "<!DOCTYPE " + kind.root + ">" + kind.around("") },
        { "100000 attributes on one element", kind.around(attributes(100000)) },
        { "attributes one past the bound", kind.around(attributes((size_t)limits.maxAttributesPerElement + 1)) },
        { "a million &amp; in one value", kind.around("<x a=\"" + repeat("&amp;", 1000000) + "\"/>") },
        { "references in one value one past the bound",
          kind.around("<x a=\"" + repeat("&amp;", (size_t)limits.maxReferencesPerValue + 1) + "\"/>") },
        { "a million children", kind.around(repeat("<x/>", 1000000)) },
        { "children one past the bound", kind.around(repeat("<x/>", (size_t)limits.maxChildrenPerElement)) },
        { "names one past the bound", kind.around(distinctNames((size_t)limits.maxDistinctNames)) },
        { "elements one past the bound", kind.around(elementsPastTheBound(kind)) },
        // Attribute names JUCE's trees give a meaning: "base64:" values are decoded
        // into a block of the size they claim.
        { "base64: attribute claiming a negative size", kind.around("<x base64:b0=\"-1.\"/>") },
        { "base64: attribute claiming 100 MB", kind.around("<x base64:b0=\"100000000.AAAA\"/>") },
        { "base64: attribute on the root",
          declaration + "<" + kind.root + " base64:b0=\"-1.\">" + kind.firstChild + kind.end() },
        { "base64: value of a known child", kind.around("<PARAM id=\"mix\" base64:value=\"100.AAAA\"/>") },
        { "any prefixed attribute name", kind.around("<x xmlns:a=\"u\" a:b=\"1\"/>") },
        { "text one byte past the size bound",
          kind.around("<!--" + repeat(" ", limits.maxBytes - kind.around("<!---->").size() + 1) + "-->") },
        // Not one complete document.
        { "cut off after the root's name", declaration + "<" + kind.root },
        { "cut off after a complete attribute", declaration + "<" + kind.root + " schemaVersion=\"13\"" },
        { "root never closed", kind.start() },
        { "end tag of another element", kind.around("<x></y>") },
        { "the same attribute twice", kind.around("<x a=\"1\" a=\"2\"/>") },
        { "unquoted attribute", kind.around("<x a=1/>") },
        { "text after the root", kind.around("") + "more" },
        { "a second root", kind.around("") + "<" + kind.root + "/>" },
    };
    return result;
}
} // namespace hostilexml
