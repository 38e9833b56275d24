#pragma once

#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

// One processor per test binary run: construction builds every model and impulse response.
// (CTest runs each case in its own process, so every case starts from a fresh processor.)
class ProcessorFixture : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        if (shared == nullptr)
            shared = std::make_unique<EqAudioProcessor>();
    }

    static EqAudioProcessor& processor() { return *shared; }

    // Called by main while JUCE is still initialised.
    static void release() { shared.reset(); }

    static void setParameter (const char* id, float plainValue)
    {
        auto* parameter = processor().valueTreeState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    static float parameterValue (const char* id)
    {
        return processor().valueTreeState.getRawParameterValue (id)->load();
    }

    // Sets a mono or stereo layout and prepares for the given rate.
    static void prepare (double sampleRate, int numChannels = 2, int blockSize = 128)
    {
        const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        EXPECT_TRUE (processor().setBusesLayout (layout));
        processor().setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor().prepareToPlay (sampleRate, blockSize);
    }

    // A plucked-string-like test signal: a decaying 220 Hz tone with a few harmonics.
    static float guitarSample (long long n, double sampleRate)
    {
        const double t = (double) (n % (long long) sampleRate) / sampleRate;
        const double envelope = 0.3 * std::exp (-3.0 * t);
        const double w = 2.0 * juce::MathConstants<double>::pi * 220.0 * t;
        return (float) (envelope * (std::sin (w) + 0.5 * std::sin (2.0 * w) + 0.25 * std::sin (3.0 * w)));
    }

    // Runs numBlocks blocks of the buffer's length, each filled with the test signal.
    static void runSignal (juce::AudioBuffer<float>& buffer, int numBlocks, double sampleRate)
    {
        juce::MidiBuffer midi;
        for (int b = 0; b < numBlocks; ++b)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const float x = guitarSample (position++, sampleRate);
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
    static inline std::unique_ptr<EqAudioProcessor> shared;
    static inline long long position = 0;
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
