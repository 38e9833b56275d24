#pragma once

#include "amp_model/DSP.h"
#include "support/GuitarSignal.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace test_signals
{
// The models' native rate, for test signals.
inline constexpr double modelRate = 48000.0;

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
    static const std::vector<std::vector<int>> patterns { { 1 }, { 128 }, { 139, 140 }, { 8192 }, { 128, 1, 517, 8192, 3 } };
    return patterns;
}
} // namespace test_signals
