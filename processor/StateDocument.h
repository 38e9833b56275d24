#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Reads state documents that come from outside (host state chunks, preset files) before they
// reach the parameter state: anything malformed or hostile is refused as a whole.
class StateDocument
{
public:
    // Far more than the state tree needs (root, then one level of PARAM children), far less
    // than what would exhaust the XML parser's stack.
    static constexpr int maximumNestingDepth = 32;

    // The chunk form hosts store: magic, 32-bit length, UTF-8 XML text. Null when the chunk or
    // its document is refused.
    static std::unique_ptr<juce::XmlElement> parseChunk (const void* data, int sizeInBytes);

    // A whole XML document whose root must be the state type in any letter case. Null when the
    // text does not parse, nests too deeply, declares a document type or entities, or has
    // another root.
    static std::unique_ptr<juce::XmlElement> parseText (const juce::String& text);

    // Non-finite values of known parameters fall back to the parameter's default, so that no
    // stored document can put a NaN or an infinity into the audio path.
    static void replaceNonFiniteParameterValues (juce::XmlElement& root,
                                                 juce::AudioProcessorValueTreeState& parameters);

    // Deepest element nesting of an XML text, counted without a parser; -1 when the text
    // declares a document type or entities.
    static int measureNestingDepth (const juce::String& text);
};

// The preset service's entry: a preset file's text, read under the same rules as a host chunk.
inline std::unique_ptr<juce::XmlElement> parseStateDocument (const juce::String& text)
{
    return StateDocument::parseText (text);
}
