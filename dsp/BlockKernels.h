#pragma once

#include <cstddef>
#include <cstdint>

// The blocks' hot loops, compiled once per instruction level (see dsp/KernelLevel.h). Included by
// the per-level sources, so it must stay free of inline code.
namespace dsp
{
// A real FFT's tables and work buffers (see RealFft).
struct RealFftBuffers
{
    std::size_t size, half;
    const float* stageTwiddleRe;
    const float* stageTwiddleIm;
    const float* realTwiddleRe;
    const float* realTwiddleIm;
    float* aRe;
    float* aIm;
    float* bRe;
    float* bIm;
};

// A windowed-sinc resampler's ring and position (see WindowedSincResampler).
struct SincResamplerState
{
    // A power of two; the ring holds 2 * ringSize samples.
    static constexpr int defaultRingSize = 131072;
    static constexpr int taps = 24;
    static constexpr int kernelRows = 8192;

    const double* ring;
    const double* kernelTable;
    const double* kernelDeltaTable;
    int writeIndex;
    std::int32_t inputPosition;
    std::int32_t outputPosition;
    int L, M;
    int ringSize;
};

struct BlockKernels
{
    void (*fftForward) (const RealFftBuffers& fft, const float* input, float* re, float* im);
    void (*fftInverse) (const RealFftBuffers& fft, const float* re, const float* im, float* output);

    // sum[b] = sum over p < partitions of input[slot p] x filter[p] (complex, per bin), where slot p
    // is newest - p modulo partitions; planes of binStride floats (a multiple of 16).
    void (*spectralSum) (const float* inputRe, const float* inputIm, const float* filterRe, const float* filterIm,
                         std::size_t binStride, std::size_t partitions, std::size_t newest, float* sumRe, float* sumIm);

    // output[i] = sum over j < length of weights[j] x window[i + j], for i < numFrames.
    void (*directConvolution) (const float* weights, std::size_t length, const float* window, float* output,
                               std::size_t numFrames);

    // Writes up to maxFrames outputs while the input reaches far enough; advances outputPosition.
    std::size_t (*resample) (SincResamplerState& state, double* output, std::size_t maxFrames);
};

namespace x86_64
{
extern const BlockKernels blockKernels;
}
namespace x86_64_v3
{
extern const BlockKernels blockKernels;
}
namespace x86_64_v4
{
extern const BlockKernels blockKernels;
}

// The kernels of the active level.
const BlockKernels& activeBlockKernels();
} // namespace dsp
