#include "dsp/SchroederReverb.h"

#include <cmath>
#include <iostream>
#include <new>
#include <stdexcept>

namespace
{
constexpr uint16_t combLengths[SchroederReverb::numCombs] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
constexpr uint16_t allPassLengths[SchroederReverb::numAllPasses] = { 556, 441, 341, 225 };
constexpr uint16_t rightChannelSpread = 23;

[[noreturn]] void allocationFailed (const char* message)
{
    std::cout << message << std::endl;
    throw std::runtime_error (message);
}

template <typename T>
std::unique_ptr<T> allocateRecord (const char* message)
{
    std::unique_ptr<T> record (new (std::nothrow) T());
    if (record == nullptr)
        allocationFailed (message);
    return record;
}

std::unique_ptr<float[]> allocateBuffer (uint16_t length, const char* message)
{
    std::unique_ptr<float[]> buffer (new (std::nothrow) float[length]());
    if (buffer == nullptr)
        allocationFailed (message);
    return buffer;
}

inline float combStep (CombFilter& comb, float roomSize, float x)
{
    const float out = comb.buffer[comb.index];
    comb.feedback = roomSize * 0.28f + 0.7f;
    comb.filterState = (1.0f - comb.damping) * out + comb.damping * comb.filterState;
    comb.buffer[comb.index] = comb.filterState * comb.feedback + x;
    if (++comb.index >= comb.length)
        comb.index = 0;
    return out;
}

inline float allPassStep (AllPassFilter& stage, float x)
{
    const float out = stage.buffer[stage.index];
    stage.buffer[stage.index] = x;
    if (++stage.index >= stage.length)
        stage.index = 0;
    return out;
}

inline float highPassStep (SchroederReverb& r, int channel, float x)
{
    const float y = r.hpB0 * x + r.hpB1 * r.hpX1[channel] + r.hpB2 * r.hpX2[channel] - r.hpA1 * r.hpY1[channel]
                    - r.hpA2 * r.hpY2[channel];
    r.hpX2[channel] = r.hpX1[channel];
    r.hpX1[channel] = x;
    r.hpY2[channel] = r.hpY1[channel];
    r.hpY1[channel] = y;
    return y;
}
} // namespace

std::unique_ptr<SchroederReverb> createReverb (float width, float wet, float damp, float roomSize)
{
    auto reverb = allocateRecord<SchroederReverb> ("Schroeder reverb allocation failed!");
    reverb->wet = 3.0f * wet;
    reverb->width = width;
    reverb->roomSize = roomSize;
    reverb->wet1 = (width + 1.0f) * (reverb->wet * 0.5f);
    reverb->wet2 = (1.0f - width) * (reverb->wet * 0.5f);

    for (int channel = 0; channel < 2; ++channel)
    {
        const uint16_t spread = channel == 0 ? 0 : rightChannelSpread;
        for (int i = 0; i < SchroederReverb::numCombs; ++i)
        {
            auto comb = allocateRecord<CombFilter> ("Comb filter allocation failed!");
            comb->length = static_cast<uint16_t> (combLengths[i] + spread);
            comb->buffer = allocateBuffer (comb->length, "Comb filter buffer allocation failed!");
            comb->damping = damp * 0.4f;
            comb->feedback = roomSize * 0.28f + 0.7f;
            reverb->combFilters[channel][i] = std::move (comb);
        }
        for (int i = 0; i < SchroederReverb::numAllPasses; ++i)
        {
            auto stage = allocateRecord<AllPassFilter> ("All-pass filter allocation failed!");
            stage->length = static_cast<uint16_t> (allPassLengths[i] + spread);
            stage->buffer = allocateBuffer (stage->length, "All-pass filter buffer allocation failed!");
            reverb->allPassFilters[channel][i] = std::move (stage);
        }
    }

    // Butterworth high-pass (Q = 1/sqrt 2) by the bilinear transform: 100 Hz at 44100 Hz,
    // designed once, so its corner scales with the host rate like the delay lengths.
    const auto K = static_cast<float> (std::tan (0.0071237928652829775));
    const float q = 0.70710677f;
    const float f = K * K * q;
    const float e = f + K + q;
    reverb->hpB0 = q / e;
    reverb->hpB2 = q / e;
    reverb->hpB1 = -1.4142135f / e;
    reverb->hpA1 = 1.4142135f * (K * K - 1.0f) / e;
    reverb->hpA2 = (f - K + q) / e;
    return reverb;
}

void processReverb (SchroederReverb* reverb, float* left, float* right, float* ringLeft, float* ringRight,
                    int* writeIndex, int numSamples, int channelMode)
{
    auto& r = *reverb;
    const auto dry = static_cast<float> (1.0 - static_cast<double> (r.wet) / 3.0);
    const bool sharedBuffer = left == right;

    // The owner's write index may come from a rate-dependent offset; keep it inside the rings.
    int w = *writeIndex % SchroederReverb::ringSize;
    if (w < 0)
        w += SchroederReverb::ringSize;

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = (left[i] + right[i]) * 0.015f;

        float sum[2] = { 0.0f, 0.0f };
        for (int channel = 0; channel < 2; ++channel)
        {
            for (auto& comb : r.combFilters[channel])
                sum[channel] += combStep (*comb, r.roomSize, x);
            for (auto& stage : r.allPassFilters[channel])
                sum[channel] = allPassStep (*stage, sum[channel]);
        }
        const float outLeft = sum[0];
        const float outRight = sum[1];

        r.wet2 = (1.0f - r.width) * (r.wet * 0.5f);
        r.wet1 = (r.width + 1.0f) * (r.wet * 0.5f);

        left[i] = dry * left[i];
        if (! sharedBuffer)
            right[i] = dry * right[i];

        const float inLeft = (outRight * r.wet2 + outLeft * r.wet1) * r.wet;
        const float inRight = (outRight * r.wet1 + outLeft * r.wet2) * r.wet;
        ringLeft[w] = highPassStep (r, 0, inLeft);
        ringRight[w] = highPassStep (r, 1, inRight);
        if (channelMode == 1)
            ringLeft[w] = static_cast<float> (0.5 * ringLeft[w] + 0.5 * ringRight[w]);

        if (++w >= SchroederReverb::ringSize)
            w = 0;
    }
    *writeIndex = w;
}
