#pragma once

#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <memory>

// One processor per test binary: construction builds every model and impulse response.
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

    // Runs numBlocks blocks of the given length through the processor, each filled by fill.
    template <typename Fill>
    static void run (juce::AudioBuffer<float>& buffer, int numBlocks, Fill&& fill)
    {
        juce::MidiBuffer midi;
        for (int b = 0; b < numBlocks; ++b)
        {
            fill (buffer, b);
            processor().processBlock (buffer, midi);
        }
    }

private:
    static inline std::unique_ptr<EqAudioProcessor> shared;
};
