#include "processor/PlainXmlReader.h"

#include <pugixml.hpp>

#include <cstring>
#include <string_view>
#include <unordered_set>

bool isValidUtf8 (const char* bytes, std::size_t size)
{
    const auto* s = reinterpret_cast<const unsigned char*> (bytes);
    std::size_t i = 0;
    while (i < size)
    {
        const unsigned lead = s[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        std::size_t extra = 0;
        char32_t code = 0;
        char32_t smallest = 0;
        if ((lead & 0xe0) == 0xc0)
        {
            extra = 1;
            code = lead & 0x1f;
            smallest = 0x80;
        }
        else if ((lead & 0xf0) == 0xe0)
        {
            extra = 2;
            code = lead & 0x0f;
            smallest = 0x800;
        }
        else if ((lead & 0xf8) == 0xf0)
        {
            extra = 3;
            code = lead & 0x07;
            smallest = 0x10000;
        }
        else
        {
            return false; // a continuation byte without a lead, or a lead no code point uses
        }

        if (size - i <= extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k)
        {
            const unsigned next = s[i + k];
            if ((next & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3f);
        }
        if (code < smallest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        i += extra + 1;
    }
    return true;
}

namespace
{
bool isUtf8 (std::string_view text)
{
    return isValidUtf8 (text.data(), text.size());
}

// Copies one element's name and attributes; false when an attribute repeats or there are too
// many, or, where the parser converted the text from another encoding, when a name or value is
// not UTF-8 (a UTF-32 code unit need not be a code point).
bool copyElement (const pugi::xml_node& source, PlainXmlElement& target, bool checkUtf8)
{
    target.tagName = source.name();
    if (checkUtf8 && ! isUtf8 (target.tagName))
        return false;
    std::unordered_set<std::string_view> names;
    for (const auto& attribute : source.attributes())
    {
        if (target.attributes.size() == maximumAttributesPerElement || ! names.insert (attribute.name()).second)
            return false;
        if (checkUtf8 && ! (isUtf8 (attribute.name()) && isUtf8 (attribute.value())))
            return false;
        target.attributes.emplace_back (attribute.name(), attribute.value());
    }
    return true;
}
} // namespace

std::unique_ptr<PlainXmlElement> readPlainXml (const char* bytes, std::size_t size, int maximumDepth)
{
    if (bytes == nullptr)
        return {};

    // Attribute values and text keep their line ends and white space: no normalisation.
    constexpr unsigned options = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_doctype;
    pugi::xml_document document;

    // The parser finds the encoding (a byte-order mark, the first tag's bytes, then the
    // declaration) and converts anything else to UTF-8.
    auto parsed = document.load_buffer (bytes, size, options, pugi::encoding_auto);
    const bool convertedToUtf8 = parsed.encoding != pugi::encoding_utf8;
    if (! convertedToUtf8)
    {
        // Text that is UTF-8 already must be so throughout, up to its first zero byte.
        std::size_t length = size;
        if (const void* zero = std::memchr (bytes, 0, size))
            length = static_cast<std::size_t> (static_cast<const char*> (zero) - bytes);
        const std::size_t start = length >= 3 && std::memcmp (bytes, "\xef\xbb\xbf", 3) == 0 ? 3 : 0;
        if (! isValidUtf8 (bytes + start, length - start))
            return {};
        if (length != size)
            parsed = document.load_buffer (bytes, length, options, pugi::encoding_utf8);
    }
    if (! parsed)
        return {};

    pugi::xml_node rootSource;
    for (const auto& node : document.children())
    {
        if (node.type() == pugi::node_doctype)
            return {};
        if (node.type() == pugi::node_element)
        {
            if (rootSource)
                return {};
            rootSource = node;
        }
    }
    if (! rootSource || maximumDepth < 1)
        return {};

    auto root = std::make_unique<PlainXmlElement>();
    if (! copyElement (rootSource, *root, convertedToUtf8))
        return {};

    // Depth first with an explicit stack: no recursion on outside input. A node's children are
    // all created before any is visited, so the pointers on the stack stay valid.
    struct Pending
    {
        pugi::xml_node source;
        PlainXmlElement* target;
        int depth;
    };
    std::vector<Pending> pending { { rootSource, root.get(), 1 } };
    while (! pending.empty())
    {
        const auto here = pending.back();
        pending.pop_back();

        std::size_t count = 0;
        for (const auto& child : here.source.children())
            if (child.type() == pugi::node_element)
                ++count;
        if (count == 0)
            continue;
        if (here.depth == maximumDepth)
            return {};

        here.target->children.resize (count);
        std::size_t n = 0;
        for (const auto& child : here.source.children())
        {
            if (child.type() != pugi::node_element)
                continue;
            auto& target = here.target->children[n++];
            if (! copyElement (child, target, convertedToUtf8))
                return {};
            pending.push_back ({ child, &target, here.depth + 1 });
        }
    }
    return root;
}
