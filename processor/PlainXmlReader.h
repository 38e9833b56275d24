#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Outside XML (host chunks, preset files) is read here, without JUCE, by a parser that does not
// recurse, into a plain tree whose depth is bounded and whose names and values are UTF-8. Only
// that tree ever reaches JUCE's XML classes.
struct PlainXmlElement
{
    std::string tagName;
    std::vector<std::pair<std::string, std::string>> attributes; // in document order
    std::vector<PlainXmlElement> children;                       // elements only; text is dropped
};

// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no surrogates, nothing
// beyond U+10FFFF.
bool isValidUtf8 (const char* bytes, std::size_t size);

// Far more than any element needs, few enough that building the element stays cheap (JUCE
// adds an attribute by walking the ones before it).
inline constexpr std::size_t maximumAttributesPerElement = 4096;

// The document's root element, or null when the bytes are refused: not well-formed XML in its
// encoding, a document type declaration, anything but one root element, an element deeper than
// maximumDepth (the root is at depth 1), an attribute given twice or too many attributes.
// The encoding is the one XML allows a document to show: UTF-16 or UTF-32 by a byte-order mark
// or by the bytes of the first "<", ISO-8859-1 by the declaration, otherwise UTF-8, which must
// be valid and ends at the first zero byte, as a C string would (a leading byte-order mark is
// skipped). Text in the other encodings becomes UTF-8; a name or value that cannot is refused.
std::unique_ptr<PlainXmlElement> readPlainXml (const char* bytes, std::size_t size, int maximumDepth);
