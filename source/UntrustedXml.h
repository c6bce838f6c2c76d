#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace warbler
{
// Parses XML that comes from outside the program (a host's saved state, the
// user preset file). JUCE's parser walks raw UTF-8 without bounds, so a
// malformed multi-byte sequence makes it read past the end of the text, and a
// processing instruction inside the document makes it loop forever. Neither is
// ever written by this program, so such text is refused (nullptr) like any
// other unreadable data, before it reaches the parser.
std::unique_ptr<juce::XmlElement> parseUntrustedXml(const char* utf8, size_t size);

// The same for a whole file: a UTF-8 byte order mark is skipped, UTF-16 text
// (with its byte order mark) is converted first. Unreadable files give nullptr.
std::unique_ptr<juce::XmlElement> parseUntrustedXmlFile(const juce::File& file);
// The same for a file's bytes already read (by a caller that bounds what it reads).
std::unique_ptr<juce::XmlElement> parseUntrustedXmlFileData(const juce::MemoryBlock& bytes);

// Strict UTF-8: every lead byte has exactly the continuation bytes it
// announces and none run past the end.
bool isWellFormedUtf8(const char* bytes, size_t size);
} // namespace warbler
