#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

// A level meter in dB: jumps up at once, falls linearly over its ramp. The audio thread owns the
// ramp; the current value is published atomically for the editor's meter timer.
class LevelMeter
{
public:
    static constexpr float floorDb = -100.0f;

    LevelMeter() { ramp.setCurrentAndTargetValue (floorDb); }

    // Ramp length in samples; the meter reads the floor afterwards. Called while no block runs.
    void reset (int rampLength)
    {
        ramp.reset (juce::jmax (0, rampLength));
        ramp.setCurrentAndTargetValue (floorDb);
        published.store (floorDb, std::memory_order_relaxed);
    }

    // Audio thread: one block of numSamples samples whose level is levelDb.
    void update (float levelDb, int numSamples) noexcept
    {
        ramp.skip (numSamples);
        if (ramp.getCurrentValue() > levelDb)
            ramp.setTargetValue (levelDb);
        else
            ramp.setCurrentAndTargetValue (levelDb);
        published.store (ramp.getCurrentValue(), std::memory_order_relaxed);
    }

    float get() const noexcept { return published.load (std::memory_order_relaxed); }

    // dB of an RMS value, floored; silence and non-numbers read as the floor.
    static float toDb (float rms) noexcept
    {
        if (! (rms > 0.0f))
            return floorDb;
        return juce::jmax (floorDb, 20.0f * std::log10 (rms));
    }

private:
    juce::LinearSmoothedValue<float> ramp;
    std::atomic<float> published { floorDb };
};
