#pragma once

#include "processor/HandOffSlot.h"
#include "processor/LevelMeter.h"
#include "processor/ParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace neural
{
class DSP;
}

// The audio processor of every deliverable: owns the parameter state, the amp models, the
// impulse responses, the effect chain and everything the editor shares with the audio thread.
class EqAudioProcessor : public juce::AudioProcessor
{
public:
    // The work buffers bound the longest piece the chain processes at once; longer host blocks
    // are processed in consecutive pieces.
    static constexpr int maxBlockSize = 8192;

    EqAudioProcessor();
    ~EqAudioProcessor() override;

    const juce::String getName() const override { return "Vantrel"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Hand-off to the audio thread (message thread only).
    void publishAmpModel (std::shared_ptr<neural::DSP> model);
    void releaseRetiredObjects();

    float getInputLevel() const noexcept { return inputLevel.get(); }
    float getOutputLevel() const noexcept { return outputLevel.get(); }

    // Lengths in samples set by prepareToPlay, for the editor and for tests.
    std::uint32_t getCrossfadeLength() const noexcept { return crossfadeLength; }
    std::uint32_t getFadeInLength() const noexcept { return fadeInLength; }
    double getCurrentSampleRate() const noexcept { return currentSampleRate; }

private:
    std::vector<std::shared_ptr<neural::DSP>> ampModels;

public:
    juce::AudioProcessorValueTreeState valueTreeState;

    juce::String currentMainKnobId { ParameterId::ampGain };
    bool firstPresetPanelOpen = true;
    bool presetPanelVisible = false;
    int lastPresetButtonIndex = 0;
    int lastBottomButtonIndex = 0;
    std::atomic<bool> fadeInPending { false };
    double uiScale = 0.75;

private:
    HandOffSlot<neural::DSP> pendingAmpModel;
    std::shared_ptr<neural::DSP> activeAmpModel;
    std::shared_ptr<neural::DSP> previousAmpModel;

    double currentSampleRate = 48000.0;

    // Audio-thread state; prepareToPlay changes it only while no block runs.
    std::array<double, maxBlockSize> monoBuffer {};
    std::array<double, maxBlockSize> modelBuffer {};
    std::array<double, maxBlockSize> previousModelBuffer {};

    juce::LinearSmoothedValue<float> inputGainSmoother { 1.0f };
    juce::LinearSmoothedValue<float> outputGainSmoother { 1.0f };

    std::uint32_t crossfadeCount = 0;
    std::uint32_t crossfadeLength = 0;
    std::array<std::uint32_t, 2> fadeInCounters {};
    std::uint32_t fadeInLength = 0;

    LevelMeter inputLevel;
    LevelMeter outputLevel;

    struct CrossfadeFilter
    {
        float b0 = 0.0f, b1 = 0.0f, a1 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    };
    CrossfadeFilter crossfadeFilter;

    // Current parameter values, read lock-free on the audio thread.
    std::atomic<float>* inputGainValue = nullptr;
    std::atomic<float>* ampSmoothValue = nullptr;
    std::atomic<float>* outputGainValue = nullptr;
    juce::RangedAudioParameter* ampSmoothParameter = nullptr;

    void processPiece (float* const* channels, int numChannels, int numSamples);
    void applyGain (juce::LinearSmoothedValue<float>& smoother, float target, float* const* channels,
                    int numChannels, int numSamples) noexcept;
    void runModelStage (int numSamples) noexcept;
    void applyFadeIn (float* const* channels, int numChannels, int numSamples) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqAudioProcessor)
};
