/*
 * Base model that copies input to output unchanged and stores the expected sample rate and an
 * optional loudness.
 */
#include "amp_model/DSP.h"

#include <cstring>

namespace neural
{
DSP::DSP (double rate) : expectedSampleRate (rate) {}

void DSP::warmUp()
{
    if (warmUpSampleCount <= 0)
        return;

    double sample = 0.0;
    for (int i = 0; i < warmUpSampleCount; ++i)
    {
        // Input and output share one variable, so it is set back to zero after each frame.
        process (&sample, &sample, 1);
        finishBlock (1);
        sample = 0.0;
    }
}

void DSP::process (const double* input, double* output, int numFrames)
{
    if (numFrames > 0 && input != output)
        std::memmove (output, input, sizeof (double) * static_cast<size_t> (numFrames));
}

void DSP::finishBlock (int) {}

void DSP::assignLoudness (double value)
{
    loudness = value;
    loudnessKnown = true;
}
} // namespace neural
