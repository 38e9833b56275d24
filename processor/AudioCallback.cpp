// The audio thread's code: everything here runs inside processBlock and must not allocate,
// lock, throw or touch the state tree.
#include "processor/PluginProcessor.h"

#include <cmath>

void EqAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numInputs = getTotalNumInputChannels();
    for (int c = numInputs; c < getTotalNumOutputChannels(); ++c)
        buffer.clear (c, 0, buffer.getNumSamples());

    const int numChannels = juce::jmin (numInputs, buffer.getNumChannels(), 2);
    const int numSamples = buffer.getNumSamples();
    float* const* channels = buffer.getArrayOfWritePointers();

    if (numSamples == 0 || numChannels == 0)
    {
        float* none[2] = { nullptr, nullptr };
        processPiece (none, 0, 0);
        return;
    }

    for (int offset = 0; offset < numSamples; offset += maxBlockSize)
    {
        const int pieceLength = juce::jmin (maxBlockSize, numSamples - offset);
        float* piece[2] = { channels[0] + offset, numChannels > 1 ? channels[1] + offset : nullptr };
        processPiece (piece, numChannels, pieceLength);
    }
}

void EqAudioProcessor::processPiece (float* const* channels, int numChannels, int numSamples)
{
    // Input gain: ten, not twenty, so +20 on the knob multiplies the samples by 100.
    applyGain (inputGainSmoother, std::pow (10.0f, inputGainValue->load (std::memory_order_relaxed) / 10.0f),
               channels, numChannels, numSamples);

    double sumOfSquares = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        const float m = numChannels == 2 ? (channels[0][i] + channels[1][i]) * 0.5f : channels[0][i];
        monoBuffer[(size_t) i] = m;
        sumOfSquares += (double) m * m;
    }
    const float inputRms = numSamples > 0 ? std::sqrt ((float) sumOfSquares / (float) numSamples) : 0.0f;
    inputLevel.update (LevelMeter::toDb (inputRms), numSamples);

    runModelStage (numSamples);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            channels[c][i] = (float) modelBuffer[(size_t) i];

    applyGain (outputGainSmoother, std::pow (10.0f, outputGainValue->load (std::memory_order_relaxed) / 20.0f),
               channels, numChannels, numSamples);

    if (fadeInPending.load (std::memory_order_acquire))
        applyFadeIn (channels, numChannels, numSamples);

    double outputSum = 0.0;
    for (int i = 0; i < numSamples; ++i)
        outputSum += (double) (channels[0][i] * channels[0][i]);
    const float outputRms = numSamples > 0 ? (float) std::sqrt (outputSum / numSamples) : 0.0f;
    outputLevel.update (LevelMeter::toDb (outputRms), numSamples);
}

void EqAudioProcessor::applyGain (juce::LinearSmoothedValue<float>& smoother, float target,
                                  float* const* channels, int numChannels, int numSamples) noexcept
{
    smoother.setTargetValue (target);
    // One smoother step per sample of every channel, channel after channel.
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            channels[c][i] *= smoother.getNextValue();
}

void EqAudioProcessor::runModelStage (int numSamples) noexcept
{
    pendingAmpModel.take (activeAmpModel);
    for (int i = 0; i < numSamples; ++i)
        modelBuffer[(size_t) i] = monoBuffer[(size_t) i];
}

void EqAudioProcessor::applyFadeIn (float* const* channels, int numChannels, int numSamples) noexcept
{
    // Before the first prepare there is no length to fade over: the request simply ends.
    if (fadeInLength == 0)
    {
        fadeInCounters = {};
        fadeInPending.store (false, std::memory_order_release);
        return;
    }

    for (int c = 0; c < numChannels; ++c)
    {
        auto& counter = fadeInCounters[(size_t) c];
        for (int i = 0; i < numSamples; ++i)
        {
            // A length shortened by prepareToPlay mid-fade ends the fade instead of overshooting.
            if (counter >= fadeInLength)
            {
                counter = 0;
                fadeInPending.store (false, std::memory_order_release);
                break;
            }
            channels[c][i] *= (float) counter / (float) fadeInLength;
            if (++counter >= fadeInLength)
            {
                counter = 0;
                fadeInPending.store (false, std::memory_order_release);
                break;
            }
        }
    }
}
