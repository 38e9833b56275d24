/*
 * Converts between two integer sample rates through the ratio L / M in lowest terms, filtering a
 * doubled input ring with a shared table of precomputed kernel phases. push copies channel 0 into
 * the ring and moves inputPosition on by L per sample; pop passes the ring, the tables and both
 * positions to the active block kernels' resample and keeps only the outputPosition it returns;
 * inputSamplesRequired tells a caller how much to push before popping n frames.
 */
#include "dsp/WindowedSincResampler.h"

#include "dsp/BlockKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr double piSquared = 9.869604401089358;

// A sinc multiplied by a sinc twelve times wider as its window (the Lanczos form); near zero it
// returns the limit 1 to avoid dividing 0 by 0.
double kernel (double x)
{
    if (std::fabs (x) < 1e-7)
        return 1.0;
    return 12.0 * std::sin (pi * x) * std::sin (pi * x / 12.0) / (piSquared * x * x);
}

long truncateRate (float rate)
{
    // Rates are used as integers: 44100.5 becomes 44100 and a message is printed.
    const auto truncated = static_cast<long> (rate);
    if (static_cast<double> (truncated) != static_cast<double> (rate))
        std::cerr << "Expected long-like sample rate; got " << static_cast<double> (rate)
                  << " instead! Truncating..." << std::endl;
    return truncated;
}

// Euclid's algorithm: for 44100 in and 48000 out the divisor is 300, giving L = 160 and M = 147.
long greatestCommonDivisor (long a, long b)
{
    while (b != 0)
    {
        const long r = a % b;
        a = b;
        b = r;
    }
    return a;
}

int ringSizeFor (int capacity)
{
    // The smallest power of two, starting at 32, that holds capacity plus one kernel span of taps;
    // the power of two lets push wrap by masking.
    int size = 32;
    while (size < capacity + WindowedSincResampler::taps && size < (1 << 30))
        size *= 2;
    return size;
}
} // namespace

const WindowedSincResampler::KernelTables& WindowedSincResampler::kernelTables()
{
    // A function-local static is initialised exactly once even when two threads
    // construct their first resamplers at the same time.
    static const KernelTables tables = [] {
        KernelTables t;
        const size_t rows = kernelRows + 1;
        t.kernelTable.resize (rows * taps);
        t.kernelDeltaTable.resize (rows * taps);
        for (size_t i = 0; i < rows; ++i)
            for (size_t j = 0; j < taps; ++j)
                t.kernelTable[i * taps + j] = kernel (static_cast<double> (j) + static_cast<double> (i) / kernelRows - halfTaps);
        for (size_t i = 0; i < kernelRows; ++i)
            for (size_t j = 0; j < taps; ++j)
                t.kernelDeltaTable[i * taps + j] = t.kernelTable[(i + 1) * taps + j] - t.kernelTable[i * taps + j];
        // Row 8192 is only ever used with a zero fraction.
        std::copy_n (t.kernelDeltaTable.begin(), taps, t.kernelDeltaTable.begin() + kernelRows * taps);
        return t;
    }();
    return tables;
}

WindowedSincResampler::WindowedSincResampler (float inputRate, float outputRate, int capacity)
    : ringSize (ringSizeFor (capacity)), ring (2 * static_cast<size_t> (ringSize), 0.0)
{
    const long input = truncateRate (inputRate);
    const long output = truncateRate (outputRate);
    const long g = greatestCommonDivisor (input, output);
    L = static_cast<int> (output / g);
    M = static_cast<int> (input / g);

    const auto& tables = kernelTables();
    kernelTable = tables.kernelTable.data();
    kernelDeltaTable = tables.kernelDeltaTable.data();
}

double WindowedSincResampler::kernelDelay()
{
    // The row that serves whole-sample positions (fraction 0): its taps weigh the ring from
    // halfTaps samples before that position on, so their centre of mass gives the delay.
    static const double delay = [] {
        // Row kernelRows is the one used for whole-sample positions.
        const double* row = kernelTables().kernelTable.data() + static_cast<size_t> (kernelRows) * taps;
        double weight = 0.0, moment = 0.0;
        for (int j = 0; j < taps; ++j)
        {
            weight += row[j];
            moment += j * row[j];
        }
        return halfTaps - moment / weight;
    }();
    return delay;
}

void WindowedSincResampler::push (double** inputs, size_t numFrames)
{
    const double* in = inputs[0];
    for (size_t i = 0; i < numFrames; ++i)
    {
        // Each sample is stored twice, half a ring apart, so a kernel span starting anywhere in
        // the first half can be read contiguously without wrapping.
        ring[static_cast<size_t> (writeIndex)] = in[i];
        ring[static_cast<size_t> (writeIndex + ringSize)] = in[i];
        writeIndex = (writeIndex + 1) & (ringSize - 1);
        inputPosition += L;
    }
}

size_t WindowedSincResampler::pop (double** outputs, size_t maxFrames)
{
    // Only outputPosition is written back: resample reads the ring and input positions but this
    // call keeps only its new output position.
    dsp::SincResamplerState state { ring.data(), kernelTable, kernelDeltaTable, writeIndex, inputPosition, outputPosition, L, M, ringSize };
    const auto written = dsp::activeBlockKernels().resample (state, outputs[0], maxFrames);
    outputPosition = state.outputPosition;
    return written;
}

size_t WindowedSincResampler::inputSamplesRequired (size_t n) const
{
    // ahead is how far, in steps of 1/L input sample, the input will lead the output once n more
    // frames are popped.
    const auto ahead = static_cast<int64_t> (inputPosition) - static_cast<int64_t> (n) * M - outputPosition;
    // With L = M = 1, inputPosition 20, outputPosition 0 and n = 10, ahead is 10 and required is
    // 13 - 10 + 1 = 4 samples.
    const double required = 13.0 - static_cast<double> (ahead) / L + 1.0;
    return required < 1.0 ? 0 : static_cast<size_t> (required);
}

void WindowedSincResampler::clearRing()
{
    std::fill (ring.begin(), ring.end(), 0.0);
}

void WindowedSincResampler::rebasePositions()
{
    // Both positions drop by the same amount, so their difference, which inputSamplesRequired
    // reads, stays the same while the counters stop growing.
    inputPosition -= outputPosition;
    outputPosition = 0;
}
