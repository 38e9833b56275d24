#pragma once

#include <atomic>

// Second-order high shelf (direct form I, one state per channel for two channels).
// The gain may be written from any thread; the coefficients are recomputed only when
// gain, corner or Q change, so a steady gain costs no trigonometry per sample.
class HighShelfFilter
{
public:
    HighShelfFilter() = default;
    HighShelfFilter (const HighShelfFilter&) = delete;
    HighShelfFilter& operator= (const HighShelfFilter&) = delete;

    void prepare (float sampleRate, float frequency);
    float processSample (float x, int channel);
    void setGain (float newGainDb);

    // Public so that the owner can retune the rate (`omega`) without touching gain or state.
    float omega = 0.0f;
    std::atomic<float> gainDb { 0.0f };
    float x1[2] = { 0.0f, 0.0f };
    float x2[2] = { 0.0f, 0.0f };
    float y1[2] = { 0.0f, 0.0f };
    float y2[2] = { 0.0f, 0.0f };
    float q = 5.0f;
    float frequency = 0.0f;

private:
    float cachedGainDb = 0.0f;
    float cachedOmega = 0.0f;
    float cachedQ = 0.0f;
    bool cacheValid = false;
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
};
