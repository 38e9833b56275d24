#pragma once

#include <vector>

// The samples of an impulse response at their own rate, as read from a WAV file or an embedded
// factory response.
struct ImpulseResponseData
{
    std::vector<float> samples;
    double sampleRate = 0.0;
};

namespace dsp
{
using ::ImpulseResponseData;
}
