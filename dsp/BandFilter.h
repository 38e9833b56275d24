#pragma once

#include <atomic>

// Peak filter at a fixed centre frequency: a second-order allpass mixed with the dry signal.
// Separate state for two channels. The gain may be written from any thread; the coefficients
// follow it sample by sample, recomputed only when gain, bandwidth or rate change.
class BandFilter
{
public:
    BandFilter() = default;
    BandFilter (const BandFilter&) = delete;
    BandFilter& operator= (const BandFilter&) = delete;

    // The recursion's constants for one gain, bandwidth and rate, factored as the sample
    // formula groups them, so hoisting them out of a loop changes no result.
    struct Coefficients
    {
        float allpass;      // a
        float stateFactor;  // (1 - a) * centreCoefficient
        double outputScale; // (A - 1) / 2
    };

    void prepare (float sampleRate, float frequency);
    float processSample (float x, int channel);

    // Reads the gain and refreshes the cache as processSample does, for a block whose gain,
    // bandwidth and rate stay put.
    Coefficients coefficients();

    // processSample's formula with the coefficients worked out beforehand, for one channel's
    // state: the block path's inner step.
    static float step (const Coefficients& k, float x, float& state1, float& state2) noexcept
    {
        const float s1 = state1;
        const float s2 = state2;
        state2 = s1;
        const float v = x - k.stateFactor * s1 + k.allpass * s2;
        state1 = v;
        const float w = k.stateFactor * s1 - k.allpass * v + s2;
        return static_cast<float> (static_cast<double> (x) + k.outputScale * (static_cast<double> (x) - static_cast<double> (w)));
    }

    void setParameter (float value, const char* name);

    // Bandwidth in Hz for a centre frequency (exact float match, else 30 Hz).
    static float bandwidthFor (float centreFrequency);

    // Public so that the owner can retune the rate without touching gain or state.
    float sampleRate = 48000.0f;
    float centreCoefficient = 0.0f;
    std::atomic<float> gainDb { 0.0f };
    float allpassState1[2] = { 0.0f, 0.0f };
    float allpassState2[2] = { 0.0f, 0.0f };
    float bandwidth = 30.0f;
    float centreFrequency = 0.0f;

private:
    void updateCoefficients (float g);

    // The last inputs of the coefficient computation and its results.
    float cachedGainDb = 0.0f;
    float cachedBandwidth = 0.0f;
    float cachedSampleRate = 0.0f;
    float cachedA = 1.0f;
    float cachedAllpassCoefficient = 0.0f;
    bool cacheValid = false;
};
