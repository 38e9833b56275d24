#pragma once

#include "processor/PluginProcessor.h"
#include "support/GuitarSignal.h"
#include "support/ProcessorProbe.h"
#include "support/ScratchUserFolders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

// HOME and TMPDIR in a folder of their own for as long as it lives, removed afterwards: no test
// sees the preset files or temporary files of another, nor touches the user's.
class FreshHomeFolder
{
public:
    FreshHomeFolder()
        : root (juce::File::createTempFile ("vantrel-test"))
    {
        const auto home = root.getChildFile ("home");
        const auto tmp = root.getChildFile ("tmp");
        home.createDirectory();
        tmp.createDirectory();
        test_support::setEnvironmentVariable ("HOME", home.getFullPathName().toRawUTF8());
        test_support::setEnvironmentVariable (temporaryVariable, tmp.getFullPathName().toRawUTF8());
#ifdef _WIN32
        // The documents folder is not HOME's here: the product's part of it is cleared instead
        // (the test main has made sure it is a disposable one).
        test_support::clearProductDocuments();
#endif
    }

    ~FreshHomeFolder()
    {
        root.deleteRecursively();
        test_support::setEnvironmentVariable ("HOME", outerHome.toRawUTF8());
        test_support::setEnvironmentVariable (temporaryVariable, outerTmp.toRawUTF8());
    }

private:
#ifdef _WIN32
    static constexpr const char* temporaryVariable = "TMP";
#else
    static constexpr const char* temporaryVariable = "TMPDIR";
#endif
    const juce::String outerHome { juce::SystemStats::getEnvironmentVariable ("HOME", {}) };
    const juce::String outerTmp { juce::SystemStats::getEnvironmentVariable (temporaryVariable, {}) };
    const juce::File root;

    JUCE_DECLARE_NON_COPYABLE (FreshHomeFolder)
};

// Every test gets a processor of its own in a home folder of its own, so tests pass alone, in
// any order and repeated. Construction builds the model the parameters name; the others follow
// on threads of their own, or come from another processor of the process that holds them.
class ProcessorFixture : public ::testing::Test
{
protected:
    void SetUp() override { instance = std::make_unique<EqAudioProcessor>(); }
    void TearDown() override { instance.reset(); }

    EqAudioProcessor& processor() { return *instance; }
    ProcessorProbe probe() const { return ProcessorProbe (*instance); }

    void setParameter (const char* id, float plainValue) { setParameter (processor(), id, plainValue); }
    float parameterValue (const char* id) { return processor().valueTreeState.getRawParameterValue (id)->load(); }
    void prepare (double sampleRate, int numChannels = 2, int blockSize = 128)
    {
        prepare (processor(), sampleRate, numChannels, blockSize);
    }

    // For a test's second processor as well.
    static void setParameter (EqAudioProcessor& p, const char* id, float plainValue)
    {
        auto* parameter = p.valueTreeState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    // Sets a mono or stereo layout and prepares for the given rate.
    static void prepare (EqAudioProcessor& p, double sampleRate, int numChannels = 2, int blockSize = 128)
    {
        const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        EXPECT_TRUE (p.setBusesLayout (layout));
        p.setRateAndBufferSizeDetails (sampleRate, blockSize);
        p.prepareToPlay (sampleRate, blockSize);
    }

    // Runs numBlocks blocks of the buffer's length, each filled with the next samples of a
    // second of guitar at that rate, the same on every channel.
    void runSignal (juce::AudioBuffer<float>& buffer, int numBlocks, double sampleRate)
    {
        if (signalRate != sampleRate)
        {
            signal = test_support::makeGuitarPhrase (sampleRate, (int) sampleRate);
            signalRate = sampleRate;
        }
        juce::MidiBuffer midi;
        for (int b = 0; b < numBlocks; ++b)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const float x = signal[position++ % signal.size()];
                for (int c = 0; c < buffer.getNumChannels(); ++c)
                    buffer.setSample (c, i, x);
            }
            processor().processBlock (buffer, midi);
        }
    }

    static bool allFinite (const juce::AudioBuffer<float>& buffer)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (c, i)))
                    return false;
        return true;
    }

private:
    FreshHomeFolder home; // before the processor: its presets land in this folder
    std::unique_ptr<EqAudioProcessor> instance;
    std::vector<float> signal;
    double signalRate = 0.0;
    size_t position = 0;
};

// A play head that reports a position, with or without a tempo.
class TestPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        if (bpm > 0.0)
            info.setBpm (bpm);
        return info;
    }

    bool hasPosition = true;
    double bpm = 0.0;
};
