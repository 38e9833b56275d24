#include "ProcessorFixture.h"

#include <BinaryData.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
using Catalogue = ProcessorFixture;
using Preparation = ProcessorFixture;

void writeWav (const juce::File& file, int numSamples)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 24, {}, 0));
    ASSERT_NE (writer, nullptr);
    juce::AudioBuffer<float> samples (1, numSamples);
    samples.clear();
    samples.setSample (0, 0, 0.5f);
    writer->writeFromAudioSampleBuffer (samples, 0, numSamples);
}

juce::File freshFolder (const char* name)
{
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

void runOneBlock()
{
    juce::AudioBuffer<float> buffer (2, 64);
    ProcessorFixture::runSignal (buffer, 1, ProcessorFixture::processor().getCurrentSampleRate());
}
} // namespace

TEST_F (Catalogue, DefaultCabinetIsVantrel4)
{
    auto& p = processor();
    ASSERT_EQ (p.factoryIrComboBox.getNumItems(), 19);
    EXPECT_EQ (p.factoryIrComboBox.getItemText (0), "Vantrel 1");
    EXPECT_EQ (p.factoryIrComboBox.getItemText (18), "Off");
    EXPECT_EQ (p.factoryIrComboBox.getText(), "Vantrel 4");
    EXPECT_TRUE (p.irEnabled.load());
    EXPECT_TRUE ((bool) p.valueTreeState.state.getProperty ("lastTouchedDropdown"));
    EXPECT_EQ (p.customIrComboBox.getTextWhenNothingSelected(), "Custom IRs");

    const auto published = p.getFactoryImpulseResponses()[3];
    prepare (48000.0); // the same rate as construction: the response in use stays
    runOneBlock();
    EXPECT_EQ (p.getActiveImpulseResponse(), published);
}

TEST_F (Catalogue, SelectionEighteenIsOff)
{
    prepare (48000.0);
    setParameter ("ir selection", 18.0f);
    processor().restoreImpulseResponseSelection();
    EXPECT_EQ (processor().factoryIrComboBox.getSelectedId(), 19);
    EXPECT_EQ (processor().factoryIrComboBox.getText(), "Off");
    EXPECT_FALSE (processor().irEnabled.load());
}

TEST_F (Catalogue, CustomFolderListsItsWavFilesByBareNameWithoutRegardToCase)
{
    const auto folder = freshFolder ("scan");
    for (const auto* name : { "b.wav", "A.wav", "c.wav" })
        writeWav (folder.getChildFile (name), 128);
    folder.getChildFile ("sub").createDirectory();
    writeWav (folder.getChildFile ("sub").getChildFile ("d.wav"), 128);
    folder.getChildFile ("notes.txt").replaceWithText ("not a response");
    folder.getChildFile ("broken.wav").replaceWithText ("not a WAV file");

    auto& p = processor();
    const auto names = p.scanCustomImpulseResponseFolder (folder.getChildFile ("c.wav").getFullPathName());
    EXPECT_EQ (names, juce::StringArray ({ "A", "b", "broken", "c", "Off" }));
    ASSERT_EQ (p.customIrComboBox.getNumItems(), 5);
    for (int i = 0; i < names.size(); ++i)
    {
        EXPECT_EQ (p.customIrComboBox.getItemId (i), i + 1);
        EXPECT_EQ (p.customIrComboBox.getItemText (i), names[i]);
    }
    EXPECT_EQ (p.findCustomImpulseResponsePath (folder.getChildFile ("c.wav").getFullPathName()), 3);
    EXPECT_EQ (p.findCustomImpulseResponsePath (folder.getChildFile ("sub/d.wav").getFullPathName()), -1);
    EXPECT_EQ (p.getCustomImpulseResponses()[2]->getNumTaps(), 0u); // listed, plays silence
    EXPECT_EQ (p.getCustomImpulseResponses()[0]->getNumTaps(), 128u);
}

TEST_F (Catalogue, MissingCustomFileClearsTheCabinetAndKeepsTheList)
{
    const auto folder = freshFolder ("missing");
    writeWav (folder.getChildFile ("one.wav"), 64);
    auto& p = processor();
    prepare (48000.0);
    p.scanCustomImpulseResponseFolder (folder.getChildFile ("one.wav").getFullPathName());
    runOneBlock();
    ASSERT_NE (p.getActiveImpulseResponse(), nullptr);

    struct Case { juce::String path; bool clears; };
    const auto empty = freshFolder ("no-wavs");
    empty.getChildFile ("readme.txt").replaceWithText ("x");
    const Case cases[] = {
        { empty.getChildFile ("readme.txt").getFullPathName(), false }, // no WAV files: nothing changes
        { folder.getChildFile ("gone.wav").getFullPathName(), true },
        { folder.getFullPathName(), true },
        { "", true },
        { "relative/path.wav", true },
    };
    for (const auto& c : cases)
    {
        p.publishImpulseResponse (p.getFactoryImpulseResponses()[0]);
        runOneBlock();
        EXPECT_TRUE (p.scanCustomImpulseResponseFolder (c.path).isEmpty()) << c.path;
        runOneBlock();
        EXPECT_EQ (p.getActiveImpulseResponse() == nullptr, c.clears) << c.path;
        EXPECT_EQ (p.getCustomImpulseResponsePaths().size(), 1) << c.path;
        EXPECT_EQ (p.customIrComboBox.getNumItems(), 2) << c.path;
    }
}

TEST_F (Catalogue, BareNameIsTheTextBetweenTheLastSeparatorAndTheLastDot)
{
    struct Case { const char* path; const char* name; };
    const Case cases[] = { { "/irs/Cab 1.wav", "Cab 1" }, { "/irs/.wav", ".wav" }, { "/irs/a.b.wav", "a.b" },
                           { "/irs/plain", "plain" }, { "/ir.s/x", "x" } };
    for (const auto& c : cases)
        EXPECT_EQ (EqAudioProcessor::bareName (c.path), c.name) << c.path;

    // Windows separates at a backslash and at "/", in any mix; elsewhere a backslash is part of a name.
   #if JUCE_WINDOWS
    const Case platformCases[] = { { "C:\\irs\\Cab 2.wav", "Cab 2" }, { "C:/irs/Cab 3.wav", "Cab 3" },
                                   { "C:\\irs/sub\\Cab 4.wav", "Cab 4" }, { "C:/irs\\Cab 5.wav", "Cab 5" },
                                   { "\\\\server\\share\\a.b.wav", "a.b" } };
   #else
    const Case platformCases[] = { { "/irs/back\\slash.wav", "back\\slash" }, { "/irs\\x/y.wav", "y" } };
   #endif
    for (const auto& c : platformCases)
        EXPECT_EQ (EqAudioProcessor::bareName (c.path), c.name) << c.path;
}

TEST_F (Preparation, ValuesAtCommonRates)
{
    struct Case { double rate; int ramp; unsigned crossfade; unsigned fade; float k; int reverbOffset; int delayCapacity; };
    const Case cases[] = {
        { 44100.0, 8820, 8820, 22050, 0.217028f, 1543, 132300 },
        { 48000.0, 9600, 9600, 24000, 0.198912f, 1680, 144000 },
        { 96000.0, 19200, 19200, 48000, 0.098491f, 3360, 288000 },
        { 384000.0, 76800, 76800, 192000, 0.024549f, 8191, 1152000 }, // the offset stays inside the ring
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        prepare (c.rate);
        auto& p = processor();
        EXPECT_EQ (p.getSmootherRampLength(), c.ramp);
        EXPECT_EQ (p.getCrossfadeLength(), c.crossfade);
        EXPECT_EQ (p.getFadeInLength(), c.fade);
        EXPECT_EQ (p.getMeterRampLength(), (int) c.fade);
        EXPECT_NEAR (p.getCrossfadeFilterCoefficient(), c.k, 1.0e-6f);
        EXPECT_EQ (p.getReverbWriteIndex() - p.getReverbReadIndex(), c.reverbOffset);
        EXPECT_EQ (p.getDelayLine (0).capacity, c.delayCapacity);
        EXPECT_EQ (p.getDelayLine (1).capacity, c.delayCapacity);
        EXPECT_EQ (p.getInputLevel(), -100.0f);

        juce::AudioBuffer<float> buffer (2, 256);
        runSignal (buffer, 4, c.rate);
        EXPECT_TRUE (allFinite (buffer));
    }
}

TEST_F (Preparation, UnusableRatesAreIgnored)
{
    prepare (44100.0);
    for (const double rate : { 0.0, -48000.0, std::nan (""), HUGE_VAL, 1.0e12 })
    {
        processor().prepareToPlay (rate, 512);
        EXPECT_EQ (processor().getCurrentSampleRate(), 44100.0) << rate;
        EXPECT_EQ (processor().getCrossfadeLength(), 8820u) << rate;
    }
}

TEST_F (Preparation, ANewRateRebuildsTheListsAndHandsOverTheCabinetInUse)
{
    auto& p = processor();
    prepare (48000.0);
    setParameter ("ir selection", 3.0f);
    p.valueTreeState.state.setProperty ("lastTouchedDropdown", true, nullptr);
    p.restoreImpulseResponseSelection();
    runOneBlock();
    const auto atOldRate = p.getActiveImpulseResponse();
    ASSERT_EQ (atOldRate, p.getFactoryImpulseResponses()[3]);

    prepare (48000.0); // same rate: the response in use stays
    runOneBlock();
    EXPECT_EQ (p.getActiveImpulseResponse(), atOldRate);

    prepare (96000.0);
    runOneBlock();
    EXPECT_EQ (p.getActiveImpulseResponse(), p.getFactoryImpulseResponses()[3]);
    EXPECT_EQ (p.getActiveImpulseResponse()->getSampleRate(), 96000.0);
    for (size_t i = 0; i < 18; ++i)
    {
        EXPECT_EQ (p.getFactoryImpulseResponses()[i]->getNumTaps(), 8192u);
        EXPECT_EQ (p.getFactoryImpulseResponseSources()[i]->getSampleRate(), 48000.0);
    }
}

TEST (EmbeddedResources, EveryResourceTheProcessorReadsIsFoundByName)
{
    juce::StringArray models;
    for (int amp = 1; amp <= 2; ++amp)
        for (int half = 2; half <= 20; ++half)
            models.add ("AMP" + juce::String (amp) + "GAIN" + juce::String (half / 2) + "_" + (half % 2 ? "5" : "0") + "_wav_json");
    ASSERT_EQ (models.size(), 38);
    for (const auto& name : models)
    {
        int size = 0;
        EXPECT_NE (BinaryData::getNamedResource (name.toRawUTF8(), size), nullptr) << name;
        EXPECT_GT (size, 0) << name;
    }

    for (int i = 1; i <= 18; ++i)
    {
        int size = 0;
        const auto name = "Vantrel_" + juce::String (i) + "_bin";
        EXPECT_NE (BinaryData::getNamedResource (name.toRawUTF8(), size), nullptr) << name;
        const bool longer = i == 3 || i == 8 || i == 12 || i == 13;
        EXPECT_EQ (size, longer ? 96012 : 96008) << name;
    }

    for (int i = 1; i <= 24; ++i)
    {
        int size = 0;
        const auto name = "_" + juce::String (i) + "_preset";
        EXPECT_NE (BinaryData::getNamedResource (name.toRawUTF8(), size), nullptr) << name;
        EXPECT_GT (size, 0) << name;
    }
}

TEST (EmbeddedResources, UnknownNamesFindNothing)
{
    for (const char* name : { "", "AMP1GAIN1.0_wav_json", "_25_preset", "Vantrel_19_bin" })
    {
        int size = 7;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr) << name;
        EXPECT_EQ (size, 0) << name;
    }
    int size = 7;
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
}
