/*
 * Computes second-order high-shelf coefficients from gain, omega and q, and runs them on each of
 * two channels' direct-form-I state. Both processSample and coefficients() compare the atomic
 * gain, omega and q with the values last used and recompute only on a change. A new gain or a
 * retuned omega therefore takes effect on the next call with no separate update step.
 */
#include "dsp/HighShelfFilter.h"

#include <cmath>

namespace
{
constexpr double pi = 3.141592653589793;
}

void HighShelfFilter::prepare (float sampleRate, float newFrequency)
{
    gainDb.store (0.0f);
    for (int c = 0; c < 2; ++c)
        x1[c] = x2[c] = y1[c] = y2[c] = 0.0f;
    q = 5.0f;
    frequency = newFrequency;
    omega = static_cast<float> (newFrequency * 2.0 * pi / sampleRate);
    // Forces the next call to recompute, even if the new omega happens to equal the cached one.
    cacheValid = false;
}

void HighShelfFilter::updateCoefficients (float gain)
{
    // A is the square root of the linear gain, for example 6 dB gives 10^0.15, about 1.41; 0 dB
    // gives A = 1, where b0 = a0 / a0 and the filter passes signal unchanged.
    const auto A = static_cast<float> (std::pow (10.0, static_cast<double> (gain / 40.0f)));
    const float cw = std::cos (omega);
    const float sw = std::sin (omega);
    const float s = std::sqrt (A) / q * sw;
    const float a0 = (A + 1.0f) - (A - 1.0f) * cw + s;
    b0 = A * ((A + 1.0f) + (A - 1.0f) * cw + s) / a0;
    b1 = -2.0f * A * ((A - 1.0f) + (A + 1.0f) * cw) / a0;
    b2 = A * ((A + 1.0f) + (A - 1.0f) * cw - s) / a0;
    a1 = 2.0f * ((A - 1.0f) - (A + 1.0f) * cw) / a0;
    a2 = ((A + 1.0f) - (A - 1.0f) * cw - s) / a0;
    cachedGainDb = gain;
    cachedOmega = omega;
    cachedQ = q;
    cacheValid = true;
}

HighShelfFilter::Coefficients HighShelfFilter::coefficients()
{
    const float gain = gainDb.load (std::memory_order_relaxed);
    if (! cacheValid || gain != cachedGainDb || omega != cachedOmega || q != cachedQ)
        updateCoefficients (gain);
    return { b0, b1, b2, a1, a2 };
}

float HighShelfFilter::processSample (float x, int channel)
{
    const float gain = gainDb.load (std::memory_order_relaxed);
    if (! cacheValid || gain != cachedGainDb || omega != cachedOmega || q != cachedQ)
        updateCoefficients (gain);

    // Uses the previous two inputs and outputs of this channel only, so the two channels never
    // mix.
    const float y = b0 * x + b1 * x1[channel] + b2 * x2[channel] - a1 * y1[channel] - a2 * y2[channel];
    x2[channel] = x1[channel];
    x1[channel] = x;
    y2[channel] = y1[channel];
    y1[channel] = y;
    return y;
}

void HighShelfFilter::setGain (float newGainDb)
{
    gainDb.exchange (newGainDb);
}
