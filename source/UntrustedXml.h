#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace warbler
{
// How much XML from outside the program is read at all. Every bound sits far
// above what this program writes itself, so only crafted or runaway text
// meets one; text past a bound is unreadable like any other broken text.
// JUCE's reader recurses once per nesting level, copies a whole attribute
// value for every few references in it, and interns every tag and attribute
// name for the rest of the process; these bounds keep each of those costs
// small however the text is made.
struct XmlLimits
{
    size_t maxBytes;
    int maxDepth; // nesting levels, the root counting as 1
    int maxAttributesPerElement;
    int maxChildrenPerElement; // elements, text runs and CDATA sections
    int maxReferencesPerValue; // entity and character references in one attribute value
    int maxDistinctNames;      // different tag and attribute names in the document
    int maxElements;           // elements in the whole document, the root included
};

// A saved state is under 3 kB, with depth 2, at most 3 attributes on an
// element, 20 elements, 7 names and at most one reference per character of
// the preset name (see maxPresetNameLength).
inline constexpr XmlLimits savedStateXmlLimits { 256 << 10, 64, 256, 512, 256, 1024, 512 };

// The user preset file holds one element of 21 attributes per preset (about
// 320 bytes each, under 1.2 kB with the longest name of the costliest
// characters) under the root: depth 2 and 24 names. The program writes at most
// maxUserPresets presets; the bounds leave room for four times as many, so
// every file an earlier version wrote within them stays readable.
inline constexpr XmlLimits userPresetFileXmlLimits { 2 << 20, 64, 256, 4096, 256, 1024, 4097 };

// Parses XML that comes from outside the program (a host's saved state, the
// user preset file). JUCE's parser trusts its input: it reads past the end of
// unfinished references and multi-byte sequences, loops forever on a
// processing instruction inside an element, takes a cut-off document for a
// complete one, expands internal DTD entities without limit and recurses once
// per nesting level; its trees read an attribute name beginning "base64:" as
// binary data and allocate whatever size the value claims. So the text is
// first checked to be one complete, well-formed document within `limits`,
// without a DOCTYPE, without processing instructions inside the root element
// and without a ':' in any attribute name; anything else gives nullptr,
// before the parser sees it.
std::unique_ptr<juce::XmlElement> parseUntrustedXml(const char* utf8, size_t size, const XmlLimits& limits);

// The same for a whole file: a UTF-8 byte order mark is skipped, UTF-16 text
// (with its byte order mark, surrogate pairs included) is converted first; a
// lone surrogate or an odd number of bytes makes UTF-16 text unreadable. Files larger than
// `limits.maxBytes` are not read. Unreadable files give nullptr.
std::unique_ptr<juce::XmlElement> parseUntrustedXmlFile(const juce::File& file, const XmlLimits& limits);
// The same for a file's bytes already read (by a caller that bounds what it reads).
std::unique_ptr<juce::XmlElement> parseUntrustedXmlFileData(const juce::MemoryBlock& bytes, const XmlLimits& limits);

// The check parseUntrustedXml makes before parsing: true when `utf8` is one
// such document.
bool isAcceptableXmlDocument(const char* utf8, size_t size, const XmlLimits& limits);

// Strict UTF-8: every lead byte has exactly the continuation bytes it
// announces, none run past the end, and every sequence is the shortest form
// of a Unicode scalar value (no surrogates, nothing above U+10FFFF).
bool isWellFormedUtf8(const char* bytes, size_t size);
} // namespace warbler
