#include "dsp/DelayLine.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.141592653589793;

struct Angle
{
    float cw;
    float sw;
    float alpha;
    float a0;
};

Angle angleFor (float frequency, float sampleRate)
{
    const double w0 = frequency * 2.0 * pi / sampleRate;
    Angle a;
    a.cw = static_cast<float> (std::cos (w0));
    a.sw = static_cast<float> (std::sin (w0));
    a.alpha = a.sw / 1.414f; // 1.414 rather than sqrt 2: the voicing of the repeats
    a.a0 = 1.0f + a.alpha;
    return a;
}
} // namespace

DelayLine::DelayLine (double rate)
    : capacity (static_cast<int> (3.0 * rate)),
      line (static_cast<size_t> (std::max (capacity, 0)), 0.0f),
      sampleRate (rate)
{
    setHighPass (highPass, 250.0f, static_cast<float> (rate));
    setLowPass (lowPass, 8000.0f, static_cast<float> (rate));
}

void DelayLine::prepare (double rate)
{
    readIndex = 0;
    writeIndex = 0;
    capacity = static_cast<int> (3.0 * rate);
    line.resize (static_cast<size_t> (std::max (capacity, 0)), 0.0f);
    sampleRate = rate;
    highPass.clearState();
    lowPass.clearState();
    setHighPass (highPass, 250.0f, static_cast<float> (rate));
    setLowPass (lowPass, 8000.0f, static_cast<float> (rate));
}

void DelayLine::process (float* buffer, int numSamples, int delaySamples, float mix)
{
    if (capacity < 1)
        return;
    // A delay outside the line (e.g. a very slow tempo) would read or write past its samples.
    const int length = std::clamp (delaySamples, 1, capacity);
    float* samples = line.data();

    // Locals, so that the stores into the buffers need not reload the filters and indices.
    BiquadFilter hp = highPass;
    BiquadFilter lp = lowPass;
    const float wetLevel = wet;
    const float feedbackLevel = feedback;
    int read = readIndex;
    int write = writeIndex;
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = buffer[i];
        const float d = samples[read];
        const float y = lp.processSample (hp.processSample (d));
        buffer[i] = y * wetLevel * mix + (1.0f - mix) * x;
        samples[write] = y * feedbackLevel + x;
        // The same as (index + 1) % length; an index left beyond a shortened length (after a
        // tempo change) still takes the remainder once.
        if (++read >= length)
            read %= length;
        if (++write >= length)
            write %= length;
    }
    highPass = hp;
    lowPass = lp;
    readIndex = read;
    writeIndex = write;
}

void DelayLine::setHighPass (BiquadFilter& filter, float frequency, float sampleRate)
{
    const auto a = angleFor (frequency, sampleRate);
    filter.b0 = (1.0f + a.cw) / (2.0f * a.a0);
    filter.b2 = filter.b0;
    filter.b1 = -(1.0f + a.cw) / a.a0;
    filter.a1 = -2.0f * a.cw / a.a0;
    filter.a2 = (1.0f - a.alpha) / a.a0;
}

void DelayLine::setLowPass (BiquadFilter& filter, float frequency, float sampleRate)
{
    const auto a = angleFor (frequency, sampleRate);
    filter.b0 = (1.0f - a.cw) / (2.0f * a.a0);
    filter.b2 = filter.b0;
    filter.b1 = (1.0f - a.cw) / a.a0;
    filter.a1 = -2.0f * a.cw / a.a0;
    filter.a2 = (1.0f - a.alpha) / a.a0;
}
