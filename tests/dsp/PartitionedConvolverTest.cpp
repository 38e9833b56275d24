#include "dsp/PartitionedConvolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

TEST (PartitionedConvolver, AnyPartitionSizeGivesTheDirectSum)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> taps (700), input (3000);
    for (auto& v : taps)
        v = dist (rng);
    for (auto& v : input)
        v = dist (rng);

    // The caller keeps the recent past in front of the block: here, silence then the signal.
    const size_t past = 1024;
    std::vector<float> buffer (past, 0.0f);
    buffer.insert (buffer.end(), input.begin(), input.end());

    struct Case
    {
        size_t partition;
        size_t block;
    };
    for (const Case c : { Case { 16, 7 }, Case { 100, 64 }, Case { 256, 1000 }, Case { 1024, 3000 } })
    {
        dsp::PartitionedConvolver convolver;
        convolver.setTaps (taps.data(), taps.size(), c.partition);
        std::vector<double> output (input.size());
        for (size_t start = 0; start < input.size(); start += c.block)
            convolver.process (buffer.data() + past + start, output.data() + start, std::min (c.block, input.size() - start));

        for (size_t t = 0; t < input.size(); ++t)
        {
            double sum = 0.0, magnitude = 0.0;
            for (size_t m = 0; m < taps.size() && m <= t; ++m)
            {
                sum += static_cast<double> (taps[m]) * input[t - m];
                magnitude += std::abs (static_cast<double> (taps[m]) * input[t - m]);
            }
            ASSERT_NEAR (output[t], sum, 1e-5 * magnitude) << "partition " << c.partition << " sample " << t;
        }
    }
}
