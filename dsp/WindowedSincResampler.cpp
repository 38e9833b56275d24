#include "dsp/WindowedSincResampler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr double piSquared = 9.869604401089358;

double kernel (double x)
{
    if (std::fabs (x) < 1e-7)
        return 1.0;
    return 12.0 * std::sin (pi * x) * std::sin (pi * x / 12.0) / (piSquared * x * x);
}

long truncateRate (float rate)
{
    const auto truncated = static_cast<long> (rate);
    if (static_cast<double> (truncated) != static_cast<double> (rate))
        std::cerr << "Expected long-like sample rate; got " << static_cast<double> (rate)
                  << " instead! Truncating..." << std::endl;
    return truncated;
}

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

WindowedSincResampler::WindowedSincResampler (float inputRate, float outputRate)
    : ring (2 * static_cast<size_t> (ringSize), 0.0)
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

void WindowedSincResampler::push (double** inputs, size_t numFrames)
{
    const double* in = inputs[0];
    for (size_t i = 0; i < numFrames; ++i)
    {
        ring[static_cast<size_t> (writeIndex)] = in[i];
        ring[static_cast<size_t> (writeIndex + ringSize)] = in[i];
        writeIndex = (writeIndex + 1) & ringMask;
        inputPosition += L;
    }
}

size_t WindowedSincResampler::pop (double** outputs, size_t maxFrames)
{
    double* out = outputs[0];
    size_t written = 0;
    while (written < maxFrames)
    {
        const int32_t lead = inputPosition - outputPosition;
        if (lead <= 13 * L)
            break;

        const double p = writeIndex - static_cast<double> (lead) / L;
        const double basePosition = std::floor (p);
        const int base = static_cast<int> (basePosition);
        const double frac = p - basePosition;

        const double t = (1.0 - frac) * kernelRows;
        const int row = static_cast<int> (t);
        const double d = t - row;

        int index = base & ringMask;
        if (index <= halfTaps)
            index += ringSize;

        const double* k = kernelTable + static_cast<size_t> (row) * taps;
        const double* dk = kernelDeltaTable + static_cast<size_t> (row) * taps;
        const double* x = ring.data() + (index - halfTaps);
        // Four partial sums let the 24 taps run as vector lanes instead of one serial chain.
        double partial[4] = { 0.0, 0.0, 0.0, 0.0 };
        for (int j = 0; j < taps; j += 4)
            for (int lane = 0; lane < 4; ++lane)
                partial[lane] += (k[j + lane] + d * dk[j + lane]) * x[j + lane];
        const double y = (partial[0] + partial[1]) + (partial[2] + partial[3]);

        out[written++] = y;
        outputPosition += M;
    }
    return written;
}

size_t WindowedSincResampler::inputSamplesRequired (size_t n) const
{
    const auto ahead = static_cast<int64_t> (inputPosition) - static_cast<int64_t> (n) * M - outputPosition;
    const double required = 13.0 - static_cast<double> (ahead) / L + 1.0;
    return required < 1.0 ? 0 : static_cast<size_t> (required);
}

void WindowedSincResampler::clearRing()
{
    std::fill (ring.begin(), ring.end(), 0.0);
}

void WindowedSincResampler::rebasePositions()
{
    inputPosition -= outputPosition;
    outputPosition = 0;
}
