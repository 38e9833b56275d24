/*
 * Checks PartitionedConvolver against a direct convolution summed in double precision. The caller
 * passes a pointer into a buffer that keeps past input ahead of the block, and process writes one
 * double per input frame. setTaps and then reset must run before the convolver produces sound. One
 * test varies partition and block sizes; the other checks that a convolver left without state
 * writes silence without allocating, and that a later reset brings back the correct output.
 */
#include "dsp/PartitionedConvolver.h"
#include "support/AllocationCounter.h"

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
    // Covers blocks smaller than a partition (7 against 16), blocks that do not line up with
    // partitions (64 against 100), and a partition of 1024 that holds all 700 taps, fed the whole
    // signal in one call.
    for (const Case c : { Case { 16, 7 }, Case { 100, 64 }, Case { 256, 1000 }, Case { 1024, 3000 } })
    {
        dsp::PartitionedConvolver convolver;
        convolver.setTaps (taps.data(), taps.size(), c.partition);
        convolver.reset();
        std::vector<double> output (input.size());
        for (size_t start = 0; start < input.size(); start += c.block)
            convolver.process (buffer.data() + past + start, output.data() + start, std::min (c.block, input.size() - start));

        for (size_t t = 0; t < input.size(); ++t)
        {
            // The tolerance is 1e-5 of the summed magnitudes, so float rounding in large sums
            // whose terms cancel is still allowed.
            double sum = 0.0, magnitude = 0.0;
            // Taps that reach before sample 0 read the zero past and add nothing, hence m <= t.
            for (size_t m = 0; m < taps.size() && m <= t; ++m)
            {
                sum += static_cast<double> (taps[m]) * input[t - m];
                magnitude += std::abs (static_cast<double> (taps[m]) * input[t - m]);
            }
            ASSERT_NEAR (output[t], sum, 1e-5 * magnitude) << "partition " << c.partition << " sample " << t;
        }
    }
}

TEST (PartitionedConvolver, UnpreparedPlaysSilenceWithoutAllocating)
{
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> taps (300), buffer (taps.size() + 512, 0.0f);
    for (auto& v : taps)
        v = dist (rng);
    // Silence as the past, then the signal.
    for (size_t i = taps.size(); i < buffer.size(); ++i)
        buffer[i] = dist (rng);
    const float* input = buffer.data() + taps.size();
    const size_t numFrames = buffer.size() - taps.size();

    using Unprepare = void (*) (dsp::PartitionedConvolver&, const std::vector<float>&);
    struct Case
    {
        const char* name;
        Unprepare unprepare;
    };
    // Three ways to leave the convolver without state: never reset, reset and then released, or
    // reset and then given new taps.
    const Case cases[] = {
        { "never reset", [] (dsp::PartitionedConvolver&, const std::vector<float>&) {} },
        { "state released", [] (dsp::PartitionedConvolver& c, const std::vector<float>&) {
             c.reset();
             c.releaseState();
         } },
        { "new taps after reset", [] (dsp::PartitionedConvolver& c, const std::vector<float>& t) {
             c.reset();
             c.setTaps (t.data(), t.size(), 64);
         } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        dsp::PartitionedConvolver convolver;
        convolver.setTaps (taps.data(), taps.size(), 64);
        c.unprepare (convolver, taps);

        // Filled with 1.0 so a sample that is left unwritten cannot pass for silence.
        std::vector<double> output (numFrames, 1.0);
        size_t allocations = 0;
        {
            test_support::AllocationCounter counter;
            for (size_t start = 0; start < numFrames; start += 128)
                convolver.process (input + start, output.data() + start, 128);
            allocations = counter.count();
        }
        EXPECT_EQ (allocations, 0u);
        EXPECT_FALSE (convolver.hasState());
        for (size_t t = 0; t < numFrames; ++t)
            ASSERT_EQ (output[t], 0.0) << "sample " << t;

        // Once reset, the same input sounds: the silence above was the missing preparation.
        convolver.reset();
        for (size_t start = 0; start < numFrames; start += 128)
            convolver.process (input + start, output.data() + start, 128);
        for (size_t t = 0; t < numFrames; ++t)
        {
            double sum = 0.0;
            for (size_t m = 0; m <= t && m < taps.size(); ++m)
                sum += static_cast<double> (taps[m]) * input[t - m];
            // Absolute tolerance: 300 taps with magnitudes under 1 keep float error far below
            // 1e-4.
            ASSERT_NEAR (output[t], sum, 1e-4) << "sample " << t;
        }
    }
}
