// The reader of host chunks and preset files on arbitrary bytes. What it accepts must hold what
// the processor relies on: bounded depth, UTF-8 names and values, no repeated attribute.
#include "processor/PlainXmlReader.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

namespace
{
constexpr int maximumDepth = 32;

void require (bool condition)
{
    if (! condition)
        std::abort();
}

bool isUtf8 (const std::string& text)
{
    return isValidUtf8 (text.data(), text.size());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto root = readPlainXml (reinterpret_cast<const char*> (data), size, maximumDepth);
    if (root == nullptr)
        return 0;

    std::vector<std::pair<const PlainXmlElement*, int>> pending { { root.get(), 1 } };
    while (! pending.empty())
    {
        const auto [element, depth] = pending.back();
        pending.pop_back();
        require (depth <= maximumDepth);
        require (! element->tagName.empty() && isUtf8 (element->tagName));
        require (element->attributes.size() <= maximumAttributesPerElement);
        std::set<std::string> names;
        for (const auto& [name, value] : element->attributes)
        {
            require (! name.empty() && isUtf8 (name) && isUtf8 (value));
            require (names.insert (name).second);
        }
        for (const auto& child : element->children)
            pending.emplace_back (&child, depth + 1);
    }
    return 0;
}
