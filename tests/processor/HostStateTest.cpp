/*
 * Tests the state chunk the processor hands a host and takes back. The tests cover the saved
 * layout (a header, one line of XML and a closing zero byte), round trips to the same bytes, and
 * malformed chunks that must leave the state untouched. They also check how restored values are
 * clamped or fall back, and that restored or automated model and cabinet choices reach the audio
 * path with no editor open. chunkOf builds chunks by hand with any declared length and magic,
 * chunkText reads the text back out, and the HostState fixture wraps getStateInformation and
 * setStateInformation.
 */
#include "ProcessorFixture.h"

#include "processor/FactoryPresets.h"
#include "processor/StateDocument.h"

#include <BinaryData.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>

namespace
{

// Sentinel for chunkOf: -1 means "write the text's real UTF-8 byte count". Any other value is
// written as given, even when it disagrees with the text.
constexpr std::int64_t textLength = -1;

// Layout: a 4-byte magic, a 4-byte length, the text bytes and one zero byte, so n text bytes give
// n + 9 bytes. For example, "" gives a 9-byte chunk. The default magic is the one a valid chunk
// carries.
juce::MemoryBlock chunkOf (const juce::String& text, std::int64_t declaredLength = textLength, std::uint32_t magic = 0x21324356)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt ((int) magic);
    // Going through uint32_t keeps the bit pattern of lengths such as 0x80000010, which then reads
    // back as a negative int.
    out.writeInt (declaredLength == textLength ? (int) text.getNumBytesAsUTF8() : (int) (std::uint32_t) declaredLength);
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    out.flush();
    return block;
}

juce::String chunkText (const juce::MemoryBlock& chunk)
{
    // Skips the 8 header bytes and drops the closing zero, so the text is size - 9 bytes.
    return juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()) + 8, (int) chunk.getSize() - 9);
}

// Builds depth nested <a> pairs inside the root. For example, depth 2 gives
// "<Gravelund><a><a></a></a></Gravelund>".
juce::String nested (int depth)
{
    std::string text = "<Gravelund>";
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return juce::String (text + "</Gravelund>");
}

// Mono 24-bit file holding one 0.5 sample at the start and zeros after it. The file is deleted
// first so the writer starts on an empty file, not after an older file's bytes.
void writeWav (const juce::File& file, int numSamples, double rate)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, 1, 24, {}, 0));
    // An ASSERT in a void helper returns from the helper only; the calling test goes on.
    ASSERT_NE (writer, nullptr);
    juce::AudioBuffer<float> samples (1, numSamples);
    samples.clear();
    samples.setSample (0, 0, 0.5f);
    writer->writeFromAudioSampleBuffer (samples, 0, numSamples);
}

class HostState : public ProcessorFixture
{
protected:
    juce::MemoryBlock currentChunk()
    {
        juce::MemoryBlock block;
        processor().getStateInformation (block);
        return block;
    }

    // The chunk size is narrowed to int, as setStateInformation takes it.
    void restore (const juce::MemoryBlock& chunk) { processor().setStateInformation (chunk.getData(), (int) chunk.getSize()); }
};
} // namespace

TEST_F (HostState, FreshChunkHasTheBinaryXmlForm)
{
    const auto chunk = currentChunk();
    const auto* bytes = static_cast<const unsigned char*> (chunk.getData());
    // At least the header, one text byte and the closing zero.
    ASSERT_GT (chunk.getSize(), 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    // The stored length counts only the text, so adding the header and the zero gives the whole
    // size.
    EXPECT_EQ ((size_t) juce::ByteOrder::littleEndianInt (bytes + 4) + 9, chunk.getSize());
    EXPECT_EQ (bytes[chunk.getSize() - 1], 0);

    const auto text = chunkText (chunk);
    // The declaration and root are joined by a space, not a newline; the next check then confirms
    // no newline appears anywhere.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Gravelund "));
    EXPECT_FALSE (text.containsChar ('\n'));

    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("version"), "1.2.0");
    EXPECT_EQ (xml->getStringAttribute ("presetPath"), "");
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Sunset Rebel"); // the last factory preset installed
    EXPECT_EQ (xml->getNumChildElements(), 31);
}

TEST_F (HostState, RestoreThenSaveGivesTheSameBytes)
{
    setParameter ("input gain", 5.0f);
    setParameter ("is amp 1", 0.0f);
    setParameter ("ir selection", 7.0f);
    setParameter ("reverb", 0.5f);
    const auto saved = currentChunk();

    setParameter ("input gain", -3.0f);
    setParameter ("is amp 1", 1.0f);
    setParameter ("ir selection", 1.0f);
    // These changes make the restore move three parameters back, so a restore that did nothing
    // would fail here.
    restore (saved);

    EXPECT_NEAR (parameterValue ("input gain"), 5.0f, 1.0e-4f);
    EXPECT_EQ (parameterValue ("is amp 1"), 0.0f);
    EXPECT_EQ (parameterValue ("ir selection"), 7.0f);
    EXPECT_EQ (probe().ampModelIndex(), 19 + 12); // amp 2, gain 7.0

    const auto again = currentChunk();
    // The whole chunk must match byte for byte, the attribute order included.
    EXPECT_TRUE (again == saved) << chunkText (saved) << "\n"
                                 << chunkText (again);
}

TEST_F (HostState, RefusedChunksChangeNothing)
{
    const juce::String valid = "<Gravelund><PARAM id=\"amp gain\" value=\"3.0\"/></Gravelund>";
    struct Case
    {
        const char* what;
        juce::MemoryBlock chunk;
    };
    std::vector<Case> cases;
    cases.push_back ({ "empty", {} });
    // Keeps the first 8 bytes of an empty-text chunk: a magic and a zero length, with no text and
    // no closing zero.
    cases.push_back ({ "header only", juce::MemoryBlock (chunkOf ("").getData(), 8) });
    cases.push_back ({ "wrong magic", chunkOf (valid, -1, 0x21324357) });
    cases.push_back ({ "zero length", chunkOf (valid, 0) });
    // This length keeps the text's low bits but has its top bit set, so it reads as negative.
    cases.push_back ({ "length with its top bit set", chunkOf (valid, 0x80000010) });
    cases.push_back ({ "not XML", chunkOf ("this is not a state") });
    cases.push_back ({ "another root", chunkOf ("<Other><PARAM id=\"amp gain\" value=\"3.0\"/></Other>") });
    cases.push_back ({ "document type with entities",
                       chunkOf ("<?xml version=\"1.0\"?><!DOCTYPE Gravelund [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                                "<Gravelund presetName=\"&b;\"><PARAM id=\"amp gain\" value=\"3.0\"/></Gravelund>") });
    cases.push_back ({ "absurd nesting", chunkOf (nested (200000)) });

    // Continuation bytes where UTF-8 text belongs: the bare 12-byte chunk and long runs in a
    // document that is otherwise valid.
    const unsigned char continuation[] = { 0x56, 0x43, 0x32, 0x21, 0xec, 0x3f, 0x6d, 0x6c, 0x9d, 0x9d, 0x9d, 0x9d };
    cases.push_back ({ "continuation bytes only", juce::MemoryBlock (continuation, sizeof (continuation)) });
    // These chunks are built without the closing zero byte. Their declared length equals the text
    // size exactly.
    for (const size_t run : { (size_t) 4096, (size_t) 200000 })
    {
        const std::string text = "<Gravelund presetName=\"" + std::string (run, '\x9d') + "\"><PARAM id=\"amp gain\" value=\"3.0\"/></Gravelund>";
        juce::MemoryBlock chunk;
        juce::MemoryOutputStream out (chunk, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) text.size());
        out.write (text.data(), text.size());
        out.flush();
        cases.push_back ({ "a run of continuation bytes", chunk });
    }
    // Deep nesting behind constructs that a tag scanner and a parser may read differently.
    const auto deep = juce::String::repeatedString ("<a>", 30000);
    for (const char* start : { "<Gravelund <!--'--> >", "<Gravelund <?'?> >", "<Gravelund><b></b'>" })
        cases.push_back ({ start, chunkOf (start + deep) });

    // A model is selected at 7.0, and its index becomes the baseline each refused restore must
    // leave alone.
    setParameter ("amp gain", 7.0f);
    processor().selectAmpModel();
    const int index = probe().ampModelIndex();
    setParameter ("amp gain", 2.0f); // moved without a selection: a restore would select again
    const auto before = currentChunk();

    for (const auto& c : cases)
    {
        restore (c.chunk);
        // Refusal is judged on the full saved chunk as well as on two single values, so any
        // partial apply shows up.
        EXPECT_TRUE (currentChunk() == before) << c.what;
        EXPECT_EQ (probe().ampModelIndex(), index) << c.what;
        EXPECT_EQ (parameterValue ("amp gain"), 2.0f) << c.what;
    }
}

TEST_F (HostState, AcceptsAnyLetterCaseOfTheRootAndAShortenedLength)
{
    struct Case
    {
        juce::MemoryBlock chunk;
        float expectedGain;
    };
    const juce::String lower = "<gravelund><PARAM id=\"amp gain\" value=\"3.0\"/></gravelund>";
    const juce::String upper = "<GRAVELUND><PARAM id=\"amp gain\" value=\"4.5\"/></GRAVELUND>";
    // A processing instruction followed by text once looped for ever; it is well-formed.
    const juce::String instruction = "<Gravelund><?a?>b<PARAM id=\"amp gain\" value=\"5.0\"/></Gravelund>";
    // The upper-case case declares a length of 100000, far more than its text holds, and is still
    // read.
    const Case cases[] = { { chunkOf (lower), 3.0f }, { chunkOf (upper, 100000), 4.5f }, { chunkOf (instruction), 5.0f } };
    for (const auto& c : cases)
    {
        restore (c.chunk);
        EXPECT_EQ (parameterValue ("amp gain"), c.expectedGain);
    }
}

// Each non-finite value must give way to the default the expectations name: 0, 0.26, 0 and 1.4.
// The finite delay mix shows that the rest of the document still applies.
TEST_F (HostState, NonFiniteValuesFallBackToTheirDefaults)
{
    setParameter ("input gain", 5.0f);
    setParameter ("reverb", 0.9f);
    setParameter ("output gain", 3.0f);
    setParameter ("eq1", -2.0f);
    restore (chunkOf ("<Gravelund><PARAM id=\"input gain\" value=\"nan\"/><PARAM id=\"reverb\" value=\"inf\"/>"
                      "<PARAM id=\"output gain\" value=\"-inf\"/><PARAM id=\"eq1\" value=\"1e999\"/>"
                      "<PARAM id=\"delay mix\" value=\"0.5\"/></Gravelund>"));
    EXPECT_NEAR (parameterValue ("input gain"), 0.0f, 1.0e-6f);
    EXPECT_NEAR (parameterValue ("reverb"), 0.26f, 1.0e-6f);
    EXPECT_NEAR (parameterValue ("output gain"), 0.0f, 1.0e-6f);
    EXPECT_NEAR (parameterValue ("eq1"), 1.4f, 1.0e-6f);
    EXPECT_NEAR (parameterValue ("delay mix"), 0.5f, 1.0e-6f);
}

TEST_F (HostState, ScaleAndButtonIndicesAreBroughtIntoRange)
{
    struct Case
    {
        const char* size;
        const char* preset;
        const char* page;
        double scale;
        int presetIndex;
        int pageIndex;
        double storedSize;
    };
    // Traced: a preset index of -4 becomes 0, 7 becomes 4, 99 becomes page 4 and "abc" becomes
    // page 0. The rows run in order on one processor, so the "0.5" and "nan" rows expect the scale
    // the row before left, 1.0, while the stored size property reads 0.75.
    const Case cases[] = {
        { "1.0", "3", "2", 1.0, 3, 2, 1.0 },
        { "0.75", "-4", "99", 0.75, 0, 4, 0.75 },
        { "1.0", "7", "abc", 1.0, 4, 0, 1.0 },
        { "0.5", "2", "1", 1.0, 2, 1, 0.75 }, // an unknown scale leaves the current one
        { "nan", "1", "1", 1.0, 1, 1, 0.75 },
    };
    for (const auto& c : cases)
    {
        restore (chunkOf (juce::String ("<Gravelund size=\"") + c.size + "\" lastPresetButton=\"" + c.preset
                          + "\" lastBottomButton=\"" + c.page + "\"/>"));
        EXPECT_EQ (processor().uiScale, c.scale) << c.size;
        EXPECT_EQ (processor().lastPresetButtonIndex, c.presetIndex) << c.preset;
        EXPECT_EQ (processor().lastBottomButtonIndex, c.pageIndex) << c.page;
        const auto& state = processor().valueTreeState.state;
        EXPECT_EQ ((double) state.getProperty ("size"), c.storedSize);
        EXPECT_EQ ((int) state.getProperty ("lastPresetButton"), c.presetIndex);
    }
}

TEST_F (HostState, SlotNamesFollowTheDefaultNameRule)
{
    processor().presetSlotNames[1] = "My Crunch";
    // Slot 1 already has a local name before the restore, and the stored p2n must agree with it
    // afterwards. Slot 2 takes p3n, and slot 0, with no attribute, keeps its name.
    restore (chunkOf ("<Gravelund p2n=\"Capt. Crunch\" p3n=\"Lead Tone\"/>"));
    EXPECT_EQ (processor().presetSlotNames[1], "My Crunch");
    EXPECT_EQ (processor().valueTreeState.state.getProperty ("p2n").toString(), "My Crunch");
    EXPECT_EQ (processor().presetSlotNames[2], "Lead Tone");
    EXPECT_EQ (processor().presetSlotNames[0], "The Rocker");
}

TEST_F (HostState, RestoredCustomImpulseResponsePlaysWithoutAnEditor)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("custom-irs");
    folder.createDirectory();
    // Three files with mixed letter case; the expected index 1 pins where b.wav lands among them.
    for (const auto* name : { "b.wav", "A.wav", "c.wav" })
        writeWav (folder.getChildFile (name), 256, 48000.0);

    prepare (48000.0, 2, 128);
    const auto path = folder.getChildFile ("b.wav").getFullPathName();
    restore (chunkOf ("<Gravelund lastTouchedDropdown=\"0\" customIR=\"" + path + "\"/>"));

    juce::AudioBuffer<float> buffer (2, 128);
    // One block lets the audio side take the response the restore published.
    runSignal (buffer, 1, 48000.0);
    EXPECT_EQ (probe().activeImpulseResponse(), processor().getCustomImpulseResponses()[1]);
    EXPECT_TRUE (processor().irEnabled.load());
    EXPECT_EQ (processor().activeIrComboBox, &processor().customIrComboBox);
    EXPECT_EQ (processor().customIrComboBox.getText(), "b");
}

TEST_F (HostState, AutomatedModelAndCabinetChoicesTakeEffectWithoutAnEditor)
{
    prepare (48000.0, 2, 128);
    juce::AudioBuffer<float> buffer (2, 128);
    const auto& models = probe().ampModels();
    // With the factory drop-down touched last, the "ir selection" parameter drives the cabinet.
    processor().activeIrComboBox = &processor().factoryIrComboBox; // the factory drop-down was touched last

    struct Case
    {
        float isAmp1;
        float gain;
        float irSelection;
        int model;
        int factoryIr;
    };
    // Per row: amp switch, gain, cabinet selection, expected model index and expected factory
    // response, where -1 means the cabinet ends up disabled. The drop-down always shows selection
    // + 1.
    const Case cases[] = { { 1.0f, 5.5f, 7.0f, 9, 7 }, { 0.0f, 5.5f, 0.0f, 28, 0 }, { 0.0f, 2.3f, 18.0f, 21, -1 } };
    for (const auto& c : cases)
    {
        setParameter ("is amp 1", c.isAmp1);
        setParameter ("amp gain", c.gain);
        setParameter ("ir selection", c.irSelection);
        // Parameter changes are applied here, and the block after it lets the audio side take what
        // was published.
        processor().handleParameterChanges();
        runSignal (buffer, 1, 48000.0);

        EXPECT_EQ (probe().activeAmpModel(), models[(size_t) c.model]);
        EXPECT_EQ (processor().factoryIrComboBox.getSelectedId(), (int) c.irSelection + 1);
        EXPECT_EQ (processor().irEnabled.load(), c.factoryIr >= 0);
        if (c.factoryIr >= 0)
        {
            EXPECT_EQ (probe().activeImpulseResponse(), processor().getFactoryImpulseResponses()[(size_t) c.factoryIr]);
        }
    }
}

TEST_F (HostState, ValidDocumentsReadAsJucesOwnParserReadsThem)
{
    // Every factory preset and a chunk this version writes: the same element tree and the same
    // parameter state tree as JUCE's parser gives for these trusted texts.
    std::vector<std::pair<juce::String, juce::MemoryBlock>> documents;
    for (int number = 1; number <= factoryPresetCount; ++number)
    {
        int size = 0;
        const auto name = "_" + juce::String (number) + "_preset";
        const char* data = BinaryData::getNamedResource (name.toRawUTF8(), size);
        ASSERT_NE (data, nullptr) << name;
        documents.emplace_back (name, juce::MemoryBlock (data, (size_t) size));
    }
    setParameter ("input gain", 5.0f);
    const auto chunk = currentChunk();
    // The 8-byte header is dropped, but the closing zero byte stays in what both parsers read.
    documents.emplace_back ("written chunk", juce::MemoryBlock (static_cast<const char*> (chunk.getData()) + 8, chunk.getSize() - 8));

    for (const auto& [name, bytes] : documents)
    {
        const auto expected = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize()));
        const auto actual = StateDocument::parseBytes (bytes.getData(), bytes.getSize());
        ASSERT_NE (expected, nullptr) << name;
        ASSERT_NE (actual, nullptr) << name;
        EXPECT_GE (actual->getNumChildElements(), 10) << name;
        // The element tree must match, its text must be identical, and the ValueTree built from it
        // must be equivalent.
        EXPECT_TRUE (actual->isEquivalentTo (expected.get(), false)) << name;
        EXPECT_EQ (actual->toString(), expected->toString()) << name;
        EXPECT_TRUE (juce::ValueTree::fromXml (*actual).isEquivalentTo (juce::ValueTree::fromXml (*expected))) << name;
    }
}
