#pragma once

#include <atomic>

// Peak filter at a fixed centre frequency: a second-order allpass (Zölzer's form) mixed
// with the dry signal. Separate state for two channels. The gain may be written from any
// thread; the coefficients follow it sample by sample, recomputed only when it changes.
class BandFilter
{
public:
    BandFilter() = default;
    BandFilter (const BandFilter&) = delete;
    BandFilter& operator= (const BandFilter&) = delete;

    void prepare (float sampleRate, float frequency);
    float processSample (float x, int channel);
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
    // The last inputs of the coefficient computation and its results.
    float cachedGainDb = 0.0f;
    float cachedBandwidth = 0.0f;
    float cachedSampleRate = 0.0f;
    float cachedA = 1.0f;
    float cachedAllpassCoefficient = 0.0f;
    bool cacheValid = false;
};
