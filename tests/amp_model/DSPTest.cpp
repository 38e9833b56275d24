/*
 * Checks that the base DSP copies exactly the requested frame count and records loudness, and that
 * warmUp feeds a subclass single frames. It also checks that warmUp calls finishBlock after each
 * frame, as many times as the warm-up count, with negative counts running nothing.
 */
#include "amp_model/DSP.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Counts the process calls warmUp makes, the largest block it asks for and the frames it reports
// finished, while still running the base copy.
class CountingModel : public neural::DSP
{
public:
    // Sets the inherited warm-up count directly so each case can pick it, zero and negative
    // included.
    explicit CountingModel (int warmUpCount) : DSP (48000.0) { warmUpSampleCount = warmUpCount; }

    void process (const double* input, double* output, int numFrames) override
    {
        ++processCalls;
        maxFrames = std::max (maxFrames, numFrames);
        DSP::process (input, output, numFrames);
    }
    void finishBlock (int numFrames) override { finishedFrames += numFrames; }

    int processCalls = 0, maxFrames = 0, finishedFrames = 0;
};
} // namespace

TEST (DSP, BaseProcessCopiesExactlyTheFrameCount)
{
    neural::DSP model (48000.0);
    // With 0 frames all seven outputs must keep the -1 sentinel; with 5 the first five are copied
    // and the last two stay -1.
    for (const int frames : { 0, 5 })
    {
        const std::vector<double> input { 1, 2, 3, 4, 5, 6, 7 };
        std::vector<double> output (7, -1.0);
        model.process (input.data(), output.data(), frames);
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ (output[static_cast<size_t> (i)], i < frames ? input[static_cast<size_t> (i)] : -1.0);
    }
    EXPECT_FALSE (model.hasLoudness());
    EXPECT_EQ (model.getLoudness(), 0.0);
    model.assignLoudness (-13.5);
    EXPECT_TRUE (model.hasLoudness());
    EXPECT_EQ (model.getLoudness(), -13.5);
}

TEST (DSP, WarmUpRunsSingleFramesFollowedByFinishBlock)
{
    for (const int count : { 0, -3, 1, 4093 })
    {
        CountingModel model (count);
        model.warmUp();
        const int expected = std::max (count, 0);
        EXPECT_EQ (model.processCalls, expected);
        EXPECT_EQ (model.finishedFrames, expected);
        // maxFrames stays 0 when no call ran, hence at most 1 rather than equal to 1.
        EXPECT_LE (model.maxFrames, 1);
    }
}
