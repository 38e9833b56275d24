#pragma once

#include "dsp/BiquadFilter.h"

#include <vector>

// Single-channel feedback delay of up to 3 seconds. The delayed signal passes a 250 Hz
// high-pass and an 8000 Hz low-pass before it is heard and fed back, so every repeat is
// band-limited once more than the one before.
class DelayLine
{
public:
    explicit DelayLine (double sampleRate);

    // Message thread: restarts positions and filters for a new rate; stored samples that
    // still fit are kept.
    void prepare (double sampleRate);

    // Audio thread, in place; allocates nothing. delaySamples is clamped to 1 ... capacity.
    void process (float* buffer, int numSamples, int delaySamples, float mix);

    static void setHighPass (BiquadFilter& filter, float frequency, float sampleRate);
    static void setLowPass (BiquadFilter& filter, float frequency, float sampleRate);

    float wet = 1.0f;
    float feedback = -0.4f; // written by the owner before every block
    int capacity = 0;
    std::vector<float> line;
    int readIndex = 0;
    int writeIndex = 0;
    double sampleRate = 0.0;
    BiquadFilter highPass;
    BiquadFilter lowPass;
};
