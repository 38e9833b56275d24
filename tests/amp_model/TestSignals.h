#pragma once

#include "amp_model/DSP.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace test_signals
{
// Decaying plucks plus noise: exercises every nonlinearity without clipping everything.
inline std::vector<double> guitarLike (std::size_t frames, unsigned seed)
{
    std::vector<double> signal (frames);
    unsigned state = seed;
    for (std::size_t i = 0; i < frames; ++i)
    {
        state = state * 1664525u + 1013904223u;
        const auto noise = static_cast<double> (state >> 8) / static_cast<double> (1u << 24) - 0.5;
        const auto t = static_cast<double> (i);
        signal[i] = 0.4 * std::sin (t * 0.031) * std::exp (-static_cast<double> (i % 3000) / 1500.0) + 0.2 * noise;
    }
    return signal;
}

// Runs the input through the model in blocks whose lengths repeat the pattern.
inline std::vector<double> runInBlocks (neural::DSP& model, const std::vector<double>& input, const std::vector<int>& pattern)
{
    std::vector<double> output (input.size());
    std::size_t start = 0;
    for (std::size_t b = 0; start < input.size(); ++b)
    {
        const auto n = std::min<std::size_t> (static_cast<std::size_t> (pattern[b % pattern.size()]), input.size() - start);
        model.process (input.data() + start, output.data() + start, static_cast<int> (n));
        model.finishBlock (static_cast<int> (n));
        start += n;
    }
    return output;
}

inline const std::vector<std::vector<int>>& blockPatterns()
{
    static const std::vector<std::vector<int>> patterns { { 1 }, { 128 }, { 139, 140 }, { 8192 } };
    return patterns;
}
} // namespace test_signals
