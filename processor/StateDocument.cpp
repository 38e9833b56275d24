/*
 * Turns state bytes from outside into a JUCE XML tree and resets parameter values that cannot be
 * stored as finite floats. A host chunk has its magic word and length header checked, and its text
 * then goes through parseBytes. There, readPlainXml does the parsing and enforces the depth limit,
 * and the accepted plain tree is copied into juce::XmlElement nodes; any other root tag is
 * refused. replaceNonFiniteParameterValues works on a tree that has already been parsed.
 */
#include "processor/StateDocument.h"

#include "processor/PlainXmlReader.h"
#include "processor/StateProperties.h"

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace
{
constexpr std::uint32_t chunkMagic = 0x21324356;

// Builds the value low byte first, so the header reads the same whatever the machine's byte order;
// at least four bytes must lie at bytes.
std::uint32_t readLittleEndian32 (const unsigned char* bytes)
{
    return (std::uint32_t) bytes[0] | ((std::uint32_t) bytes[1] << 8) | ((std::uint32_t) bytes[2] << 16)
           | ((std::uint32_t) bytes[3] << 24);
}
} // namespace

std::unique_ptr<juce::XmlElement> StateDocument::parseBytes (const void* data, size_t sizeInBytes)
{
    const auto plain = readPlainXml (static_cast<const char*> (data), sizeInBytes, maximumNestingDepth);
    // A null plain tree means readPlainXml refused the text. The root tag is compared without
    // regard to letter case, so a lower-case root still passes.
    if (plain == nullptr || ! juce::String::fromUTF8 (plain->tagName.data(), (int) plain->tagName.size()).equalsIgnoreCase (stateType))
        return {};

    // The plain tree's depth is bounded, but its breadth is not: built with a stack, children
    // prepended in reverse (appending walks the list).
    auto toJuce = [] (const std::string& text) { return juce::String::fromUTF8 (text.data(), (int) text.size()); };
    auto root = std::make_unique<juce::XmlElement> (toJuce (plain->tagName));
    // Each entry pairs a plain node whose attributes and children are still to be copied with the
    // JUCE node already made for it.
    std::vector<std::pair<const PlainXmlElement*, juce::XmlElement*>> pending { { plain.get(), root.get() } };
    while (! pending.empty())
    {
        const auto [source, target] = pending.back();
        pending.pop_back();
        for (const auto& [name, value] : source->attributes)
            target->setAttribute (juce::Identifier (toJuce (name)), toJuce (value));
        // Going backwards and prepending keeps source order: for children A, B, C, C is prepended
        // first, then B before it, then A, giving A, B, C. Each new element belongs to its parent
        // once prepended, and pending only borrows the pointer.
        for (auto child = source->children.rbegin(); child != source->children.rend(); ++child)
        {
            auto* element = new juce::XmlElement (toJuce (child->tagName));
            target->prependChildElement (element);
            pending.emplace_back (&*child, element);
        }
    }
    return root;
}

std::unique_ptr<juce::XmlElement> StateDocument::parseChunk (const void* data, int sizeInBytes)
{
    // The first eight bytes are the magic and the length, so a chunk of exactly eight bytes has no
    // text and is refused, as is a null pointer.
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const unsigned char*> (data);
    if (readLittleEndian32 (bytes) != chunkMagic)
        return {};

    // Read as signed, a length with the top bit set comes out negative and is refused along with
    // zero.
    const auto declaredLength = (std::int32_t) readLittleEndian32 (bytes + 4);
    if (declaredLength <= 0)
        return {};

    // A length beyond the data uses only the bytes present.
    const int textLength = juce::jmin (sizeInBytes - 8, (int) declaredLength);
    return parseBytes (bytes + 8, (size_t) textLength);
}

void StateDocument::replaceNonFiniteParameterValues (juce::XmlElement& root,
                                                     juce::AudioProcessorValueTreeState& parameters)
{
    for (auto* child : root.getChildWithTagNameIterator ("PARAM"))
    {
        auto* parameter = parameters.getParameter (child->getStringAttribute ("id"));
        if (parameter == nullptr || ! child->hasAttribute ("value"))
            continue;

        const double value = child->getStringAttribute ("value").getDoubleValue();
        // The second test catches doubles that are finite but beyond float range, such as 1e39,
        // which would become infinity as a float. Unknown ids and PARAM entries without a value
        // are left alone.
        if (! std::isfinite (value) || ! std::isfinite ((float) value))
            child->setAttribute ("value", parameter->convertFrom0to1 (parameter->getDefaultValue()));
    }
}
