#pragma once

#include "dsp/BlockKernels.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Converts one mono stream between two integer sample rates with a 24-tap windowed-sinc
// kernel (12 lobes), interpolated linearly between 8192 precomputed kernel rows.
// Positions count in units where one input sample lasts L and one output sample lasts M
// units, so the rational ratio is exact and never drifts.
class WindowedSincResampler
{
public:
    static constexpr int defaultRingSize = dsp::SincResamplerState::defaultRingSize;
    static constexpr int taps = dsp::SincResamplerState::taps;
    static constexpr int halfTaps = taps / 2;
    static constexpr int kernelRows = dsp::SincResamplerState::kernelRows;

    // Shared by every resampler; built on first use (thread-safe) and kept for the process's life.
    struct KernelTables
    {
        std::vector<double> kernelTable;      // (kernelRows + 1) rows of `taps` values
        std::vector<double> kernelDeltaTable; // row i: kernelTable[i + 1] - kernelTable[i]
    };
    static const KernelTables& kernelTables();

    // The ring holds at least `capacity` samples between a push and the pops that read them
    // (rounded up to a power of two, with room for the kernel).
    WindowedSincResampler (float inputRate, float outputRate, int capacity = defaultRingSize - taps);

    WindowedSincResampler (const WindowedSincResampler&) = delete;
    WindowedSincResampler& operator= (const WindowedSincResampler&) = delete;

    void push (double** inputs, size_t numFrames);
    size_t pop (double** outputs, size_t maxFrames);
    size_t inputSamplesRequired (size_t n) const;

    // Clears the ring; positions stay, so the pipeline keeps its fill and delay.
    void clearRing();

    // Keeps the 32-bit positions from overflowing; called once per block by the owner.
    void rebasePositions();

    // How far, in input samples, the kernel's centre lies behind the position an output stands
    // for: output n is the input interpolated at n * M / L minus this delay. The kernel is
    // symmetric, so this is the delay of every frequency it passes.
    static double kernelDelay();

    int getL() const { return L; }
    int getRingSize() const { return ringSize; }
    int getM() const { return M; }

private:
    // Every sample is written twice (at i and i + ringSize), so 24 consecutive slots never wrap.
    int ringSize = defaultRingSize;
    std::vector<double> ring;
    int writeIndex = 0;
    int32_t inputPosition = 0;
    int32_t outputPosition = 0;
    int L = 1;
    int M = 1;

    const double* kernelTable = nullptr;
    const double* kernelDeltaTable = nullptr;
};
