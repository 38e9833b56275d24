#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Reads state documents that come from outside (host state chunks, preset files) before they
// reach the parameter state: anything malformed or hostile is refused as a whole.
class StateDocument
{
public:
    // Far more than the state tree needs (root, then one level of PARAM children), few enough
    // that the recursive code that later walks the tree (JUCE's tree conversions) stays shallow.
    static constexpr int maximumNestingDepth = 32;

    // The chunk form hosts store: magic, 32-bit length, UTF-8 XML text. Null when the chunk or
    // its document is refused.
    static std::unique_ptr<juce::XmlElement> parseChunk (const void* data, int sizeInBytes);

    // A whole XML document, in UTF-8 or another encoding that the document shows (a UTF-16
    // byte-order mark, an ISO-8859-1 declaration: readPlainXml), whose root must be the state
    // type in any letter case. Null when the text is not valid in its encoding, does not parse,
    // nests too deeply, declares a document type or entities, or has another root.
    static std::unique_ptr<juce::XmlElement> parseBytes (const void* data, size_t sizeInBytes);

    // Non-finite values of known parameters fall back to the parameter's default, so that no
    // stored document can put a NaN or an infinity into the audio path.
    static void replaceNonFiniteParameterValues (juce::XmlElement& root,
                                                 juce::AudioProcessorValueTreeState& parameters);
};

// The preset service's entry: a preset file's bytes, read under the same rules as a host chunk.
inline std::unique_ptr<juce::XmlElement> parseStateDocument (const void* data, size_t sizeInBytes)
{
    return StateDocument::parseBytes (data, sizeInBytes);
}
