/*
 * Builds the twiddle tables and four scratch planes for a real FFT once, then passes them as one
 * bundle of pointers to the active block kernels, which perform each forward and inverse transform
 * without allocating.
 */
#include "dsp/RealFft.h"

#include "dsp/BlockKernels.h"

#include <cmath>
#include <stdexcept>

namespace dsp
{
RealFft::RealFft (size_t size) : n (size), half (size / 2)
{
    // A power of two has one set bit, so size & (size - 1) clears it to zero: 8 & 7 is 0, while 12
    // & 11 is 8 and is rejected.
    if (size < 4 || (size & (size - 1)) != 0)
        throw std::invalid_argument ("FFT size must be a power of two of at least 4");

    const double pi = std::acos (-1.0);
    // Stages run len = half, half / 2, ..., 2, each adding len / 2 twiddles; for size 16 (half 8)
    // that is 4 + 2 + 1 = 7 entries.
    for (size_t len = half; len >= 2; len /= 2)
        for (size_t j = 0; j < len / 2; ++j)
        {
            const double angle = -2.0 * pi * static_cast<double> (j) / static_cast<double> (len);
            stageTwiddleRe.push_back (static_cast<float> (std::cos (angle)));
            stageTwiddleIm.push_back (static_cast<float> (std::sin (angle)));
        }
    // These twiddles use the full size n, not half, and cover k = 0 ... half - 1.
    for (size_t k = 0; k < half; ++k)
    {
        const double angle = -2.0 * pi * static_cast<double> (k) / static_cast<double> (n);
        realTwiddleRe.push_back (static_cast<float> (std::cos (angle)));
        realTwiddleIm.push_back (static_cast<float> (std::sin (angle)));
    }
    aRe.assign (half, 0.0f);
    aIm.assign (half, 0.0f);
    bRe.assign (half, 0.0f);
    bIm.assign (half, 0.0f);
}

RealFftBuffers RealFft::buffers()
{
    return { n, half, stageTwiddleRe.data(), stageTwiddleIm.data(), realTwiddleRe.data(), realTwiddleIm.data(),
             aRe.data(), aIm.data(), bRe.data(), bIm.data() };
}

void RealFft::forward (const float* input, float* re, float* im)
{
    activeBlockKernels().fftForward (buffers(), input, re, im);
}

void RealFft::inverse (const float* re, const float* im, float* output)
{
    activeBlockKernels().fftInverse (buffers(), re, im, output);
}
} // namespace dsp
