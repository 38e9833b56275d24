/*
 * Tests the processor's impulse-response catalogue and how it prepares for a sample rate. It
 * covers the 18 factory cabinets plus "Off", and scanning a folder of custom WAV files into a
 * second list. It also covers losing or failing to read a custom file, cutting bare names from
 * paths, the lengths and sizes that follow from each prepared rate, and finding embedded resources
 * by name. Tests select or publish a response on the message side, then run one block so the probe
 * reads what the audio side took up. Files go into folders under the temporary directory that
 * freshFolder empties first.
 */
#include "ProcessorFixture.h"

#ifndef _WIN32
 #include "support/PipeWatchdog.h"
#endif

#include <BinaryData.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>

namespace
{

// Writes a 48000 Hz mono 24-bit WAV of numSamples samples: a single 0.5 impulse at sample 0 and
// silence after it. A scan that reads it should therefore report exactly numSamples taps, e.g. 128
// in the folder test. The file is complete only once the writer is destroyed when the function
// returns.
void writeWav (const juce::File& file, int numSamples)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 24, {}, 0));
    // ASSERT_NE in a void helper only returns from the helper, so the calling test goes on and
    // fails later on the missing file.
    ASSERT_NE (writer, nullptr);
    juce::AudioBuffer<float> samples (1, numSamples);
    samples.clear();
    samples.setSample (0, 0, 0.5f);
    writer->writeFromAudioSampleBuffer (samples, 0, numSamples);
}

juce::File freshFolder (const char* name)
{
    // Deleting first drops files left by an earlier run, so a scan sees only what this test
    // writes.
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

class Catalogue : public ProcessorFixture
{
protected:
    // Runs one 64-sample stereo block of silence at the rate the processor is prepared at, so a
    // response selected or published beforehand reaches the audio side before the probe reads it.
    void runOneBlock()
    {
        juce::AudioBuffer<float> buffer (2, 64);
        runSignal (buffer, 1, processor().getCurrentSampleRate());
    }
};

using Preparation = Catalogue;
} // namespace

TEST_F (Catalogue, DefaultCabinetIsVantrel4)
{
    auto& p = processor();
    // 19 items are the 18 factory cabinets followed by "Off", so item index 3 is "Vantrel 4" and
    // index 18 is "Off".
    ASSERT_EQ (p.factoryIrComboBox.getNumItems(), 19);
    EXPECT_EQ (p.factoryIrComboBox.getItemText (0), "Vantrel 1");
    EXPECT_EQ (p.factoryIrComboBox.getItemText (18), "Off");
    EXPECT_EQ (p.factoryIrComboBox.getText(), "Vantrel 4");
    EXPECT_TRUE (p.irEnabled.load());
    EXPECT_TRUE ((bool) p.valueTreeState.state.getProperty ("lastTouchedDropdown"));
    EXPECT_EQ (p.customIrComboBox.getTextWhenNothingSelected(), "Custom IRs");

    // Index 3 of the factory list matches "Vantrel 4", the default "ir selection" value of 3.
    const auto published = p.getFactoryImpulseResponses()[3];
    prepare (48000.0); // the same rate as construction: the response in use stays
    runOneBlock();
    EXPECT_EQ (probe().activeImpulseResponse(), published);
}

TEST_F (Catalogue, SelectionEighteenIsOff)
{
    prepare (48000.0);
    // The value 18 selects combo box id 19, because ids run one above the parameter value.
    setParameter ("ir selection", 18.0f);
    processor().restoreImpulseResponseSelection();
    EXPECT_EQ (processor().factoryIrComboBox.getSelectedId(), 19);
    EXPECT_EQ (processor().factoryIrComboBox.getText(), "Off");
    EXPECT_FALSE (processor().irEnabled.load());
}

TEST_F (Catalogue, CustomFolderListsItsWavFilesByBareNameWithoutRegardToCase)
{
    // The folder mixes sorted and unsorted names, an upper-case name, a subfolder, a non-WAV file
    // and a file named .wav that does not decode. This shows what the scan keeps.
    const auto folder = freshFolder ("scan");
    for (const auto* name : { "b.wav", "A.wav", "c.wav" })
        writeWav (folder.getChildFile (name), 128);
    folder.getChildFile ("sub").createDirectory();
    writeWav (folder.getChildFile ("sub").getChildFile ("d.wav"), 128);
    folder.getChildFile ("notes.txt").replaceWithText ("not a response");
    folder.getChildFile ("broken.wav").replaceWithText ("not a WAV file");

    auto& p = processor();
    // The scan is given the path of a file and lists the folder that holds it.
    const auto names = p.scanCustomImpulseResponseFolder (folder.getChildFile ("c.wav").getFullPathName());
    // Names are sorted without regard to case ("A" before "b"), and "Off" is appended last. The
    // subfolder's d.wav and notes.txt are left out, while broken.wav is listed under its bare
    // name.
    EXPECT_EQ (names, juce::StringArray ({ "A", "b", "broken", "c", "Off" }));
    ASSERT_EQ (p.customIrComboBox.getNumItems(), 5);
    for (int i = 0; i < names.size(); ++i)
    {
        EXPECT_EQ (p.customIrComboBox.getItemId (i), i + 1);
        EXPECT_EQ (p.customIrComboBox.getItemText (i), names[i]);
    }
    // The index counts from 0 in the sorted list: A=0, b=1, broken=2, c=3. A file outside the
    // scanned folder, even in its subfolder, gives -1.
    EXPECT_EQ (p.findCustomImpulseResponsePath (folder.getChildFile ("c.wav").getFullPathName()), 3);
    EXPECT_EQ (p.findCustomImpulseResponsePath (folder.getChildFile ("sub/d.wav").getFullPathName()), -1);
    EXPECT_EQ (p.getCustomImpulseResponses()[2]->getNumTaps(), 0u); // listed, plays silence
    EXPECT_EQ (p.getCustomImpulseResponses()[0]->getNumTaps(), 128u);
}

// Windows keeps its pipes out of the file system: a folder cannot hold one.
#ifndef _WIN32
TEST_F (Catalogue, PipesNamedWavAreListedLikeUnreadableFilesButNeverOpened)
{
    // The folder holds one real WAV and a named pipe called b.wav. Opening the pipe for reading
    // would block until a writer appeared, so each step that might touch it is timed by a
    // watchdog.
    const auto folder = freshFolder ("pipes");
    writeWav (folder.getChildFile ("a.wav"), 64);
    const auto pipe = folder.getChildFile ("b.wav");
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    auto& p = processor();
    prepare (48000.0);

    // The folder scan, for a path that names the pipe itself.
    PipeWatchdog scanWatchdog (pipe.getFullPathName().toStdString(), std::chrono::seconds (10));
    // The scan is given the pipe's own path; the scan lists the folder that holds it.
    const auto names = p.scanCustomImpulseResponseFolder (pipe.getFullPathName());
    EXPECT_TRUE (scanWatchdog.finish()) << "the folder scan blocked on a pipe";
    // The pipe is named like any other file, so it takes a place in the sorted list.
    EXPECT_EQ (names, juce::StringArray ({ "a", "b", "Off" }));
    ASSERT_EQ (p.getCustomImpulseResponses().size(), 2u);
    EXPECT_EQ (p.getCustomImpulseResponses()[0]->getNumTaps(), 64u);
    EXPECT_EQ (p.getCustomImpulseResponses()[1]->getNumTaps(), 0u); // plays silence

    // A restored state whose custom response is the pipe.
    juce::XmlElement state ("Gravelund");
    // 0 here, where a fresh processor holds true for this property.
    state.setAttribute ("lastTouchedDropdown", 0);
    state.setAttribute ("customIR", pipe.getFullPathName());
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (state, chunk);
    PipeWatchdog restoreWatchdog (pipe.getFullPathName().toStdString(), std::chrono::seconds (10));
    // The custom path names the pipe, so restoring must not open it for reading.
    p.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_TRUE (restoreWatchdog.finish()) << "the restore blocked on a pipe";
    runOneBlock();
    // It cannot play: the factory choice that "ir selection" names takes its place.
    EXPECT_EQ (p.customIrComboBox.getText(), "Off");
    EXPECT_EQ (p.factoryIrComboBox.getText(), "Vantrel 4");
    EXPECT_EQ (probe().activeImpulseResponse(), p.getFactoryImpulseResponses()[3]);
}
#endif

// After one good scan, each further scan that finds nothing must keep the old list, and it clears
// the playing cabinet except in one case.
TEST_F (Catalogue, MissingCustomFileClearsTheCabinetAndKeepsTheList)
{
    const auto folder = freshFolder ("missing");
    writeWav (folder.getChildFile ("one.wav"), 64);
    auto& p = processor();
    prepare (48000.0);
    p.scanCustomImpulseResponseFolder (folder.getChildFile ("one.wav").getFullPathName());
    runOneBlock();
    // The scan of one.wav has put a custom response into play.
    ASSERT_NE (probe().activeImpulseResponse(), nullptr);

    struct Case
    {
        juce::String path;
        bool clears;
    };
    const auto empty = freshFolder ("no-wavs");
    empty.getChildFile ("readme.txt").replaceWithText ("x");
    // Only a folder that exists and holds no WAV file leaves the cabinet alone. A missing file, a
    // folder path, an empty path and a relative path all clear it.
    const Case cases[] = {
        { empty.getChildFile ("readme.txt").getFullPathName(), false }, // no WAV files: nothing changes
        { folder.getChildFile ("gone.wav").getFullPathName(), true },
        { folder.getFullPathName(), true },
        { "", true },
        { "relative/path.wav", true },
    };
    for (const auto& c : cases)
    {
        // Each case starts from factory cabinet 0, so a cleared cabinet shows as a null active
        // response rather than as the previous case's leftover.
        p.publishImpulseResponse (p.getFactoryImpulseResponses()[0]);
        runOneBlock();
        EXPECT_TRUE (p.scanCustomImpulseResponseFolder (c.path).isEmpty()) << c.path;
        runOneBlock();
        EXPECT_EQ (probe().activeImpulseResponse() == nullptr, c.clears) << c.path;
        // The list keeps one.wav, and the combo box keeps its two items, one.wav and "Off".
        EXPECT_EQ (p.getCustomImpulseResponsePaths().size(), 1) << c.path;
        EXPECT_EQ (p.customIrComboBox.getNumItems(), 2) << c.path;
    }
}

TEST_F (Catalogue, BareNameIsTheTextBetweenTheLastSeparatorAndTheLastDot)
{
    struct Case
    {
        const char* path;
        const char* name;
    };
    // Traces: "/irs/a.b.wav" cuts at the last dot to "a.b". "/irs/.wav" has its only dot first in
    // the name and keeps ".wav" whole. "/ir.s/x" has a dot only before the last separator, so
    // nothing is cut.
    const Case cases[] = { { "/irs/Cab 1.wav", "Cab 1" }, { "/irs/.wav", ".wav" }, { "/irs/a.b.wav", "a.b" }, { "/irs/plain", "plain" }, { "/ir.s/x", "x" } };
    for (const auto& c : cases)
        EXPECT_EQ (EqAudioProcessor::bareName (c.path), c.name) << c.path;

        // Windows separates at a backslash and at "/", in any mix; elsewhere a backslash is part of a name.
#if JUCE_WINDOWS
    const Case platformCases[] = { { "C:\\irs\\Cab 2.wav", "Cab 2" }, { "C:/irs/Cab 3.wav", "Cab 3" }, { "C:\\irs/sub\\Cab 4.wav", "Cab 4" }, { "C:/irs\\Cab 5.wav", "Cab 5" }, { "\\\\server\\share\\a.b.wav", "a.b" } };
#else
    // "/irs\\x/y.wav" gives "y" because only the final "/" separates here.
    const Case platformCases[] = { { "/irs/back\\slash.wav", "back\\slash" }, { "/irs\\x/y.wav", "y" } };
#endif
    for (const auto& c : platformCases)
        EXPECT_EQ (EqAudioProcessor::bareName (c.path), c.name) << c.path;
}

TEST_F (Preparation, ValuesAtCommonRates)
{
    struct Case
    {
        double rate;
        int ramp;
        unsigned crossfade;
        unsigned fade;
        float k;
        int reverbOffset;
        int delayCapacity;
    };
    // The expected values scale with the rate. Ramp and crossfade are a fifth of a second (48000 ×
    // 0.2 = 9600), fade and meter ramp are half a second (24000), and each delay line holds three
    // seconds (144000). The reverb offset is 1680 at 48000 and doubles to 3360 at 96000, but at
    // 384000 it is held at 8191.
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
        EXPECT_EQ (probe().smootherRampLength(), c.ramp);
        EXPECT_EQ (probe().crossfadeLength(), c.crossfade);
        EXPECT_EQ (probe().fadeInLength(), c.fade);
        EXPECT_EQ (probe().meterRampLength(), (int) c.fade);
        EXPECT_NEAR (probe().crossfadeFilterCoefficient(), c.k, 1.0e-6f);
        EXPECT_EQ (probe().reverbWriteIndex() - probe().reverbReadIndex(), c.reverbOffset);
        EXPECT_EQ (probe().delayLine (0).capacity, c.delayCapacity);
        EXPECT_EQ (probe().delayLine (1).capacity, c.delayCapacity);
        // Preparing for a new rate resets the input meter to its floor of -100.
        EXPECT_EQ (p.getInputLevel(), -100.0f);

        juce::AudioBuffer<float> buffer (2, 256);
        // Four blocks of 256 samples at each rate must leave every sample finite.
        runSignal (buffer, 4, c.rate);
        EXPECT_TRUE (allFinite (buffer));
    }
}

TEST_F (Preparation, UnusableRatesAreIgnored)
{
    prepare (44100.0);
    // Zero, negative, NaN, infinite and absurdly large rates all leave the earlier 44100
    // preparation in place, as its crossfade length of 8820 shows.
    for (const double rate : { 0.0, -48000.0, std::nan (""), HUGE_VAL, 1.0e12 })
    {
        processor().prepareToPlay (rate, 512);
        EXPECT_EQ (processor().getCurrentSampleRate(), 44100.0) << rate;
        EXPECT_EQ (probe().crossfadeLength(), 8820u) << rate;
    }
}

TEST_F (Preparation, ANewRateRebuildsTheListsAndHandsOverTheCabinetInUse)
{
    auto& p = processor();
    prepare (48000.0);
    // Selects cabinet 3 through the parameter and marks the factory dropdown as last touched, so
    // restoring the selection puts that cabinet into play.
    setParameter ("ir selection", 3.0f);
    p.valueTreeState.state.setProperty ("lastTouchedDropdown", true, nullptr);
    p.restoreImpulseResponseSelection();
    runOneBlock();
    const auto atOldRate = probe().activeImpulseResponse();
    ASSERT_EQ (atOldRate, p.getFactoryImpulseResponses()[3]);

    prepare (48000.0); // same rate: the response in use stays
    runOneBlock();
    EXPECT_EQ (probe().activeImpulseResponse(), atOldRate);

    // A new rate rebuilds the factory list. The active response becomes the new entry 3, resampled
    // to 96000, not the pointer used at 48000.
    prepare (96000.0);
    runOneBlock();
    EXPECT_EQ (probe().activeImpulseResponse(), p.getFactoryImpulseResponses()[3]);
    EXPECT_EQ (probe().activeImpulseResponse()->getSampleRate(), 96000.0);
    // Every rebuilt cabinet keeps 8192 taps. The sources it was built from stay at 48000, so each
    // rebuild starts from the same data.
    for (size_t i = 0; i < 18; ++i)
    {
        EXPECT_EQ (p.getFactoryImpulseResponses()[i]->getNumTaps(), 8192u);
        EXPECT_EQ (probe().factoryImpulseResponseSources()[i]->getSampleRate(), 48000.0);
    }
}

TEST (EmbeddedResources, EveryResourceTheProcessorReadsIsFoundByName)
{
    juce::StringArray models;
    // Builds two amps times 19 gains in half steps from 1.0 to 10.0. For example, amp 1 with half
    // 2 gives "AMP1GAIN1_0_wav_json", half 3 gives "AMP1GAIN1_5_wav_json", and half 20 gives
    // "AMP1GAIN10_0_wav_json".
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
        // Four of the 18 cabinet resources are four bytes longer than the rest.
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
    // A gain written with a dot, a preset one past 24, a cabinet one past 18 and the empty name
    // all miss.
    for (const char* name : { "", "AMP1GAIN1.0_wav_json", "_25_preset", "Vantrel_19_bin" })
    {
        // size starts at 7, so the check below proves that a failed lookup writes 0 into it.
        int size = 7;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr) << name;
        EXPECT_EQ (size, 0) << name;
    }
    int size = 7;
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
}
