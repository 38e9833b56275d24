#pragma once

#include "processor/PluginProcessor.h"

#include <cstdint>
#include <memory>
#include <vector>

// What tests and benchmarks read of a processor beyond its interface: its friend, so that the
// processor's public interface stays what the product's own parts use. Read only between
// blocks: the audio thread writes most of these.
struct ProcessorProbe
{
    explicit ProcessorProbe (const EqAudioProcessor& p) : processor (p) {}

    // Every entry of the catalogue: the entries still being built behind the first model are
    // waited for.
    const std::vector<std::shared_ptr<neural::DSP>>& ampModels() const
    {
        const_cast<EqAudioProcessor&> (processor).loadRemainingAmpModels();
        return processor.ampModels;
    }
    // The entries as they are, without waiting.
    const std::vector<std::shared_ptr<neural::DSP>>& ampModelsBuiltSoFar() const { return processor.ampModels; }
    int ampModelIndex() const { return processor.ampModelIndex.load(); }
    std::shared_ptr<neural::DSP> activeAmpModel() const { return processor.activeAmpModel; }
    std::shared_ptr<neural::DSP> previousAmpModel() const { return processor.previousAmpModel; }
    std::shared_ptr<dsp::ImpulseResponse> activeImpulseResponse() const { return processor.activeImpulseResponse; }
    // The models the audio thread plays, for the audio thread itself to look at between its
    // blocks: no reference is taken, so nothing here changes what counts as played.
    const neural::DSP* playingAmpModel() const { return processor.activeAmpModel.get(); }
    const neural::DSP* fadingAmpModel() const { return processor.previousAmpModel.get(); }
    // Entries built and awake (not resting), without waiting for the builds under way.
    int awakeAmpModelCount() const
    {
        int awake = 0;
        for (const auto& model : processor.ampModels)
            awake += model != nullptr && ! model->isResting() ? 1 : 0;
        return awake;
    }
    // A restore on another thread left something for the drop-downs that they do not show yet.
    bool irDropDownViewPending() const { return processor.irDropDownViewPending; }
    const std::vector<std::shared_ptr<dsp::ImpulseResponse>>& factoryImpulseResponseSources() const
    {
        return processor.factoryImpulseResponseSources;
    }

    // Lengths and positions set by prepareToPlay.
    std::uint32_t crossfadeLength() const { return processor.crossfadeLength; }
    std::uint32_t crossfadeCount() const { return processor.crossfadeCount; }
    std::uint32_t fadeInLength() const { return processor.fadeInLength; }
    int reverbWriteIndex() const { return processor.reverbWriteIndex; }
    int reverbReadIndex() const { return processor.reverbReadIndex; }
    int smootherRampLength() const { return processor.smootherRampLength; }
    int meterRampLength() const { return processor.meterRampLength; }
    float crossfadeFilterCoefficient() const { return processor.crossfadeFilterK; }
    const DelayLine& delayLine (int channel) const { return *processor.delayLines[(size_t) channel]; }
    // Delay length in samples of the last block that ran the delay; 0 when it did not run.
    int lastDelaySamples() const { return processor.lastDelaySamples; }

    const EqAudioProcessor& processor;
};
