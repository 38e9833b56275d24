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

    struct Coefficients
    {
        float b0, b1, b2, a1, a2;
    };

    void prepare (float sampleRate, float frequency);
    float processSample (float x, int channel);

    // Reads the gain and refreshes the cache as processSample does, for a block whose gain,
    // corner and Q stay put.
    Coefficients coefficients();

    // processSample's formula with the coefficients worked out beforehand, for one channel's
    // state (its last two inputs and outputs): the block path's inner step.
    static float step (const Coefficients& k, float x, float& in1, float& in2, float& out1, float& out2) noexcept
    {
        const float y = k.b0 * x + k.b1 * in1 + k.b2 * in2 - k.a1 * out1 - k.a2 * out2;
        in2 = in1;
        in1 = x;
        out2 = out1;
        out1 = y;
        return y;
    }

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
    void updateCoefficients (float gain);

    float cachedGainDb = 0.0f;
    float cachedOmega = 0.0f;
    float cachedQ = 0.0f;
    bool cacheValid = false;
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
};
