// The audio thread's code: everything here runs inside processBlock and must not allocate,
// lock, throw or touch the state tree. Parameters are read through their atomic values.
#include "processor/PluginProcessor.h"

#include <cmath>
#include <limits>

namespace
{
// The Standalone program has no song tempo: its delay runs at a fixed tempo.
constexpr double standaloneTempo = 80.0;
// A host position without a tempo.
constexpr double fallbackTempo = 120.0;
// "reverb" 1 gives the reverb a wet level of 3 / (5/3).
constexpr double reverbWetPerUnit = 3.0 / 1.6666666666667;
// 120 dB above full scale: far beyond any real signal, yet low enough that no gain, filter or
// feedback of the chain can carry a sample past the largest float.
constexpr float inputCeiling = 1.0e6f;

// Hosts and upstream plug-ins do hand over NaN and infinities, and in any filter, reverb or
// delay state one would silence the output for good: they count as silence here, before any
// stage sees them. Finite samples beyond the ceiling are held at it.
void sanitiseInput (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];
        const float magnitude = std::abs (x);
        samples[i] = magnitude <= inputCeiling ? x
                     : magnitude <= std::numeric_limits<float>::max() ? std::copysign (inputCeiling, x)
                                                                       : 0.0f;
    }
}
} // namespace

void EqAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numInputs = getTotalNumInputChannels();
    for (int c = numInputs; c < getTotalNumOutputChannels(); ++c)
        buffer.clear (c, 0, buffer.getNumSamples());

    const int numChannels = juce::jmin (numInputs, buffer.getNumChannels(), 2);
    const int numSamples = buffer.getNumSamples();
    const auto delay = readDelaySettings();

    if (numSamples == 0 || numChannels == 0)
    {
        float* none[2] = { nullptr, nullptr };
        processPiece (none, 0, 0, delay);
        return;
    }

    float* const* channels = buffer.getArrayOfWritePointers();
    for (int offset = 0; offset < numSamples; offset += maxBlockSize)
    {
        const int pieceLength = juce::jmin (maxBlockSize, numSamples - offset);
        float* piece[2] = { channels[0] + offset, numChannels > 1 ? channels[1] + offset : nullptr };
        processPiece (piece, numChannels, pieceLength, delay);
    }
}

EqAudioProcessor::DelaySettings EqAudioProcessor::readDelaySettings() const noexcept
{
    DelaySettings settings;
    auto* host = getPlayHead();
    if (host == nullptr)
        return settings;
    const auto position = host->getPosition();
    if (! position.hasValue())
        return settings;

    if (wrapperType == wrapperType_Standalone)
        settings.tempo = standaloneTempo;
    else
        settings.tempo = position->getBpm().orFallback (fallbackTempo);
    settings.run = settings.tempo > 0.0 && std::isfinite (settings.tempo);
    return settings;
}

void EqAudioProcessor::processPiece (float* const* channels, int numChannels, int numSamples, DelaySettings delay) noexcept
{
    for (int c = 0; c < numChannels; ++c)
        sanitiseInput (channels[c], numSamples);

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

    const bool gateOn = runGateDetector (numSamples);
    runModelStage (numSamples);
    writeBackModelOutput (channels, numChannels, numSamples, gateOn);

    runImpulseResponse (channels, numChannels, numSamples);
    runEqualiser (channels, numChannels, numSamples);
    runReverb (channels, numChannels, numSamples);
    runDelay (channels, numChannels, numSamples, delay);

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

bool EqAudioProcessor::runGateDetector (int numSamples) noexcept
{
    // The knob's lowest setting, -100, switches the gate off.
    const double threshold = noiseGateValue->load (std::memory_order_relaxed);
    if (threshold < -99.9)
        return false;

    auto& settings = gateTrigger.settings;
    settings.timeConstant = 0.01;
    settings.threshold = threshold;
    settings.ratio = 0.1;
    settings.openTime = 0.005;
    settings.holdTime = 0.0;
    settings.closeTime = 0.01;
    gateTrigger.sampleRate = currentSampleRate;
    double* input = monoBuffer.data();
    gateTrigger.process (&input, 1, (size_t) numSamples);
    return true;
}

void EqAudioProcessor::renderModel (neural::DSP& model, RateConversionWrapper& wrapper, double* input,
                                    double* output, int numSamples) noexcept
{
    if (currentSampleRate == modelSampleRate)
    {
        model.process (input, output, numSamples);
        model.finishBlock (numSamples);
        return;
    }

    // Captures one pointer: small enough for std::function's in-place storage, so no heap.
    neural::DSP* renderedModel = &model;
    const RenderCallback render = [renderedModel] (double** in, double** out, int frames) {
        renderedModel->process (in[0], out[0], frames);
        renderedModel->finishBlock (frames);
    };
    wrapper.process (&input, &output, numSamples, render);
}

void EqAudioProcessor::runModelStage (int numSamples) noexcept
{
    // With nothing held, the previous model is the active one, which may now begin to fade out.
    pendingAmpModel.take (activeAmpModel, fadingAmpModelHold);

    if (activeAmpModel == nullptr)
    {
        std::copy_n (monoBuffer.begin(), numSamples, modelBuffer.begin());
        return;
    }

    renderModel (*activeAmpModel, activeModelWrapper, monoBuffer.data(), modelBuffer.data(), numSamples);

    if (ampSmoothValue->load (std::memory_order_relaxed) < 0.5f && ! crossfadeRequested.load (std::memory_order_acquire))
        return;

    // Without a prepared length there is nothing to fade over.
    if (crossfadeLength == 0)
    {
        endCrossfade();
        return;
    }

    // Fading a model into itself would run it twice per block and corrupt its history. The
    // request may have been raised just before its model is handed over, so one block is
    // skipped before such a crossfade is ended.
    if (previousAmpModel == activeAmpModel)
    {
        if (selfCrossfadeSkipped)
        {
            selfCrossfadeSkipped = false;
            endCrossfade();
        }
        else
            selfCrossfadeSkipped = true;
        return;
    }
    selfCrossfadeSkipped = false;

    if (previousAmpModel != nullptr)
        renderModel (*previousAmpModel, previousModelWrapper, monoBuffer.data(), previousModelBuffer.data(), numSamples);
    else
        std::fill_n (previousModelBuffer.begin(), numSamples, 0.0);

    // A shorter length from prepareToPlay may have overtaken the count mid-fade.
    if (crossfadeCount >= crossfadeLength)
    {
        endCrossfade();
        return;
    }

    auto& f = crossfadeFilter;
    for (int i = 0; i < numSamples; ++i)
    {
        const float w = (float) crossfadeCount / (float) crossfadeLength;
        const float x = (float) ((1.0 - w) * previousModelBuffer[(size_t) i] + w * modelBuffer[(size_t) i]);
        const float y = f.b0 * x + f.b1 * f.x1 - f.a1 * f.y1;
        f.x1 = x;
        f.y1 = y;
        modelBuffer[(size_t) i] = (1.0f - w) * y + w * x;
        if (++crossfadeCount >= crossfadeLength)
        {
            endCrossfade();
            break;
        }
    }
}

void EqAudioProcessor::endCrossfade() noexcept
{
    crossfadeFilter.x1 = crossfadeFilter.y1 = 0.0f;
    crossfadeRequested.store (false, std::memory_order_release);
    if (ampSmoothValue->load (std::memory_order_relaxed) >= 0.5f)
        ampSmoothParameter->setValueNotifyingHost (0.0f);
    // The hold still references the model faded out: the publishing side drops the last
    // reference but the list's.
    previousAmpModel = activeAmpModel;
    pendingAmpModel.letGo (fadingAmpModelHold);
    crossfadeCount = 0;
}

void EqAudioProcessor::writeBackModelOutput (float* const* channels, int numChannels, int numSamples, bool gateOn) noexcept
{
    const double* source = modelBuffer.data();
    if (gateOn)
    {
        double* input = modelBuffer.data();
        source = gateGain.process (&input, 1, (size_t) numSamples)[0];
    }
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            channels[c][i] = (float) source[i];
}

void EqAudioProcessor::runImpulseResponse (float* const* channels, int numChannels, int numSamples) noexcept
{
    pendingImpulseResponse.take (activeImpulseResponse);
    if (activeImpulseResponse == nullptr || ! irEnabled.load (std::memory_order_acquire))
        return;

    for (int i = 0; i < numSamples; ++i)
        irInputBuffer[(size_t) i] = channels[0][i];
    double* input = irInputBuffer.data();
    const double* output = activeImpulseResponse->process (&input, 1, (size_t) numSamples)[0];
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            channels[c][i] = (float) output[i];
}

void EqAudioProcessor::runEqualiser (float* const* channels, int numChannels, int numSamples) noexcept
{
    eq1Smoother.setTargetValue (eq1Value->load (std::memory_order_relaxed));
    eq2Smoother.setTargetValue (eq2Value->load (std::memory_order_relaxed));

    // Steady controls: getNextValue would return the targets on every step.
    if (! eq1Smoother.isSmoothing() && ! eq2Smoother.isSmoothing())
    {
        equaliser.processBlock (channels, numChannels, numSamples, eq1Smoother.getTargetValue(), eq2Smoother.getTargetValue());
        return;
    }

    for (int c = 0; c < numChannels; ++c)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float low = eq1Smoother.getNextValue();
            const float high = eq2Smoother.getNextValue();
            channels[c][i] = equaliser.processSample (channels[c][i], c, low, high);
        }
    }
}

void EqAudioProcessor::runReverb (float* const* channels, int numChannels, int numSamples) noexcept
{
    const double amount = reverbValue->load (std::memory_order_relaxed);
    const float wet = (float) (amount * reverbWetPerUnit);
    reverbEngine->wet = wet;
    if (! (wet > 0.0f))
        return;

    // The wet signal is written ahead of where it is read. A piece longer than the distance
    // from the write position round to the read position would overwrite wet samples before
    // they are read, so long blocks run in pieces that fit.
    const int ringSize = (int) reverbRingLeft.size();
    const int ahead = ((reverbWriteIndex - reverbReadIndex) % ringSize + ringSize) % ringSize;
    const int longestPiece = ringSize - ahead;
    for (int offset = 0; offset < numSamples; offset += longestPiece)
    {
        const int pieceLength = juce::jmin (longestPiece, numSamples - offset);
        float* left = channels[0] + offset;
        float* right = numChannels == 2 ? channels[1] + offset : left;
        processReverb (reverbEngine.get(), left, right, reverbRingLeft.data(), reverbRingRight.data(), &reverbWriteIndex,
                       pieceLength, numChannels == 2 ? 2 : 1);

        for (int i = 0; i < pieceLength; ++i)
        {
            left[i] += reverbRingLeft[(size_t) reverbReadIndex];
            if (numChannels == 2)
                right[i] += reverbRingRight[(size_t) reverbReadIndex];
            if (++reverbReadIndex >= ringSize)
                reverbReadIndex = 0;
        }
    }
}

void EqAudioProcessor::runDelay (float* const* channels, int numChannels, int numSamples, DelaySettings delay) noexcept
{
    lastDelaySamples = 0;
    if (! delay.run || numChannels == 0)
        return;

    const float m = delayMixValue->load (std::memory_order_relaxed);
    // clang-format off
    const double beats = m <= 0.2f ? 0.125 : m <= 0.4f ? 0.25 : m <= 0.6f ? 0.5 : m <= 0.8f ? 0.75 : 1.5;
    const double mix = m <= 0.2f ? 0.9 * m : m <= 0.5f ? 0.4 * m + 0.1 : 0.2 * m + 0.2;
    const double feedback = m <= 0.25f ? 0.8 * m
                            : m <= 0.6f ? 0.5714285714285715 * m + 0.05714285714
                            : m <= 0.8f ? (double) m - 0.2
                                        : 0.75 * m;
    // clang-format on

    auto& line0 = *delayLines[0];
    // Brought into the line's range before the conversion, so no tempo overflows the integer.
    const double length = 60.0 / delay.tempo * currentSampleRate * beats;
    const int delaySamples = length >= (double) line0.capacity ? line0.capacity : (length < 1.0 ? 1 : (int) length);
    lastDelaySamples = delaySamples;

    line0.feedback = (float) feedback;
    line0.process (channels[0], numSamples, delaySamples, (float) mix);
    if (numChannels == 2)
    {
        auto& line1 = *delayLines[1];
        line1.feedback = line0.feedback;
        line1.process (channels[1], numSamples, delaySamples, (float) mix);
    }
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
        // A length shortened by prepareToPlay mid-fade ends the fade instead of overshooting.
        if (counter >= fadeInLength)
        {
            counter = 0;
            fadeInPending.store (false, std::memory_order_release);
            continue;
        }
        for (int i = 0; i < numSamples; ++i)
        {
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
