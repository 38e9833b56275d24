#include "processor/StateDocument.h"

#include "processor/StateProperties.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
constexpr std::uint32_t chunkMagic = 0x21324356;

std::uint32_t readLittleEndian32 (const unsigned char* bytes)
{
    return (std::uint32_t) bytes[0] | ((std::uint32_t) bytes[1] << 8) | ((std::uint32_t) bytes[2] << 16)
           | ((std::uint32_t) bytes[3] << 24);
}

bool startsWith (const juce::CharPointer_UTF32 text, const char* prefix)
{
    auto p = text;
    for (const char* q = prefix; *q != 0; ++q, ++p)
        if (juce::CharacterFunctions::toUpperCase (*p) != (juce::juce_wchar) juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) *q))
            return false;
    return true;
}
} // namespace

int StateDocument::measureNestingDepth (const juce::String& text)
{
    const juce::String wide (text);
    auto utf32 = wide.toUTF32();
    const juce::juce_wchar* s = utf32.getAddress();
    const auto length = (size_t) utf32.length();

    auto find = [&] (size_t from, const char* needle) -> size_t {
        const size_t n = std::strlen (needle);
        for (size_t i = from; i + n <= length; ++i)
        {
            size_t k = 0;
            while (k < n && s[i + k] == (juce::juce_wchar) needle[k])
                ++k;
            if (k == n)
                return i + n;
        }
        return length;
    };

    int depth = 0;
    int deepest = 0;
    size_t i = 0;
    while (i < length)
    {
        if (s[i] != '<')
        {
            ++i;
            continue;
        }
        const juce::CharPointer_UTF32 here (s + i);
        if (startsWith (here, "<?"))
            i = find (i + 2, "?>");
        else if (startsWith (here, "<!--"))
            i = find (i + 4, "-->");
        else if (startsWith (here, "<![CDATA["))
            i = find (i + 9, "]]>");
        else if (startsWith (here, "<!"))
            return -1; // DOCTYPE, ENTITY and every other declaration
        else
        {
            const bool closing = i + 1 < length && s[i + 1] == '/';
            juce::juce_wchar quote = 0;
            size_t j = i + 1;
            for (; j < length; ++j)
            {
                if (quote != 0)
                {
                    if (s[j] == quote)
                        quote = 0;
                }
                else if (s[j] == '"' || s[j] == '\'')
                    quote = s[j];
                else if (s[j] == '>')
                    break;
            }
            const bool selfClosing = j < length && j > i + 1 && s[j - 1] == '/';
            if (closing)
                depth = juce::jmax (0, depth - 1);
            else if (! selfClosing)
                deepest = juce::jmax (deepest, ++depth);
            i = j + 1;
        }
    }
    return deepest;
}

std::unique_ptr<juce::XmlElement> StateDocument::parseText (const juce::String& text)
{
    const int depth = measureNestingDepth (text);
    if (depth < 0 || depth > maximumNestingDepth)
        return {};

    juce::XmlDocument document (text);
    auto root = document.getDocumentElement();
    if (root == nullptr || ! root->getTagName().equalsIgnoreCase (stateType))
        return {};
    return root;
}

std::unique_ptr<juce::XmlElement> StateDocument::parseChunk (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const unsigned char*> (data);
    if (readLittleEndian32 (bytes) != chunkMagic)
        return {};

    const auto declaredLength = (std::int32_t) readLittleEndian32 (bytes + 4);
    if (declaredLength <= 0)
        return {};

    // A length beyond the data uses only the bytes present.
    const int textLength = juce::jmin (sizeInBytes - 8, (int) declaredLength);
    return parseText (juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), textLength));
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
        if (! std::isfinite (value) || ! std::isfinite ((float) value))
            child->setAttribute ("value", parameter->convertFrom0to1 (parameter->getDefaultValue()));
    }
}
