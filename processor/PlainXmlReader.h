#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Outside XML (host chunks, preset files) is read here, without JUCE: the bytes are checked to
// be UTF-8 before anything looks at them, then parsed by a parser that does not recurse, into a
// plain tree whose depth is bounded. Only that tree ever reaches JUCE's XML classes.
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

// The document's root element, or null when the bytes are refused: not UTF-8, not well-formed
// XML, a document type declaration, anything but one root element, an element deeper than
// maximumDepth (the root is at depth 1), an attribute given twice or too many attributes.
// The text ends at the first zero byte, as a C string would; a leading byte-order mark is skipped.
std::unique_ptr<PlainXmlElement> readPlainXml (const char* bytes, std::size_t size, int maximumDepth);
