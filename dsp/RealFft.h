#pragma once

#include "dsp/BlockKernels.h"

#include <cstddef>
#include <vector>

namespace dsp
{
// Real-input FFT of a power-of-two size, with the spectrum in separate real and imaginary
// planes (size / 2 + 1 bins) so that spectral products vectorise. A complex FFT of half the
// size (Stockham, no bit reversal) does the work. Sized on construction; transforms allocate
// nothing.
class RealFft
{
public:
    explicit RealFft (size_t size); // a power of two, at least 4

    size_t getSize() const { return n; }

    // re and im receive bins 0 ... size / 2.
    void forward (const float* input, float* re, float* im);
    // Unscaled: the output is size times the signal whose spectrum is given.
    void inverse (const float* re, const float* im, float* output);

private:
    RealFftBuffers buffers();

    size_t n, half;
    std::vector<float> stageTwiddleRe, stageTwiddleIm; // e^(-2 pi i j / len) per stage, concatenated
    std::vector<float> realTwiddleRe, realTwiddleIm;   // e^(-2 pi i k / n), k < half
    std::vector<float> aRe, aIm, bRe, bIm;
};
} // namespace dsp
