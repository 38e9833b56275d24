/*
 * Turns a peak filter's gain in dB, bandwidth and rate into allpass coefficients and caches them,
 * so pow and tan run again only when one of those inputs changes. processSample and coefficients
 * share that cache check. processSample runs the two-state allpass recursion per channel and mixes
 * it with the dry input. setParameter routes "g" to the atomic gain and "q" to the bandwidth.
 */
#include "dsp/BandFilter.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr double pi = 3.141592653589793;
}

float BandFilter::bandwidthFor (float centre)
{
    struct Row
    {
        float centre;
        float bandwidth;
    };
    static constexpr Row rows[] = { { 116.0f, 63.387978f }, { 120.0f, 56.074768f }, { 140.0f, 84.848488f }, { 200.0f, 108.10811f }, { 800.0f, 484.84848f }, { 5200.0f, 764.7f }, { 5750.0f, 3443.1138f } };
    for (const auto& row : rows)
        if (row.centre == centre)
            return row.bandwidth;
    // Any centre not found exactly in the table gets 30 Hz.
    return 30.0f;
}

void BandFilter::prepare (float newSampleRate, float frequency)
{
    sampleRate = newSampleRate;
    centreFrequency = frequency;
    gainDb.store (0.0f);
    // For example, 12000 Hz at 48000 Hz gives -cos(π/2) = 0.
    centreCoefficient = static_cast<float> (-std::cos (2.0 * pi * frequency / newSampleRate));
    allpassState1[0] = allpassState1[1] = 0.0f;
    allpassState2[0] = allpassState2[1] = 0.0f;
    bandwidth = bandwidthFor (frequency);
    // Clearing the flag forces a recompute on the next call even if gain, bandwidth and rate equal
    // the cached ones.
    cacheValid = false;
}

void BandFilter::updateCoefficients (float g)
{
    // This is the linear amplitude, 10^(g/20); for example, g = 6 gives about 1.995.
    cachedA = static_cast<float> (std::pow (10.0, static_cast<double> (g / 20.0f)));
    const double t = std::tan (pi * bandwidth / sampleRate);
    // A boost uses (t-1)/(t+1) and a cut uses (t-A)/(t+A). At g = 0, A = 1, so the two agree.
    cachedAllpassCoefficient = static_cast<float> (g >= 0.0f ? (t - 1.0) / (t + 1.0) : (t - cachedA) / (t + cachedA));
    cachedGainDb = g;
    cachedBandwidth = bandwidth;
    cachedSampleRate = sampleRate;
    cacheValid = true;
}

BandFilter::Coefficients BandFilter::coefficients()
{
    const float g = gainDb.load (std::memory_order_relaxed);
    if (! cacheValid || g != cachedGainDb || bandwidth != cachedBandwidth || sampleRate != cachedSampleRate)
        updateCoefficients (g);
    const float a = cachedAllpassCoefficient;
    // At g = 0 the output scale is (1-1)/2 = 0, so step returns the input unchanged.
    return { a, (1.0f - a) * centreCoefficient, (static_cast<double> (cachedA) - 1.0) * 0.5 };
}

float BandFilter::processSample (float x, int channel)
{
    const float g = gainDb.load (std::memory_order_relaxed);
    if (! cacheValid || g != cachedGainDb || bandwidth != cachedBandwidth || sampleRate != cachedSampleRate)
        updateCoefficients (g);
    const float A = cachedA;
    const float a = cachedAllpassCoefficient;

    const float s1 = allpassState1[channel];
    const float s2 = allpassState2[channel];
    allpassState2[channel] = s1;
    const float v = x - (1.0f - a) * centreCoefficient * s1 + a * s2;
    allpassState1[channel] = v;
    const float w = (1.0f - a) * centreCoefficient * s1 - a * v + s2;
    return static_cast<float> (static_cast<double> (x) + (static_cast<double> (A) - 1.0) * 0.5 * (static_cast<double> (x) - static_cast<double> (w)));
}

void BandFilter::setParameter (float value, const char* name)
{
    if (std::strcmp (name, "g") == 0)
        gainDb.exchange (value);
    else if (std::strcmp (name, "q") == 0)
        bandwidth = centreFrequency / value;
}
