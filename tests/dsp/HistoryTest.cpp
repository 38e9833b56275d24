/*
 * Checks the dsp::History base class through RunningSum, whose process runs the calls in the order
 * the base needs. prepareOutputBuffers sizes the outputs, updateHistory copies the input into
 * mHistory, the window is read relative to mHistoryPosition, and advanceHistory and
 * refreshOutputPointers follow. The tests cover reuse and resizing of the output vectors and
 * pointer array, sums that continue across blocks while the history rewinds, growth when a longer
 * block arrives, the zero-channel error, and processing without allocation after prepare.
 */
#include "dsp/History.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
// Output i = sum of the current input sample and the historyLength samples before it.
class RunningSum : public dsp::History
{
public:
    explicit RunningSum (size_t historyLength) { mHistoryLength = historyLength; }

    double** process (double** inputs, size_t numChannels, size_t numFrames) override
    {
        prepareOutputBuffers (numChannels, numFrames);
        updateHistory (inputs, numChannels, numFrames);
        for (size_t i = 0; i < numFrames; ++i)
        {
            float sum = 0.0f;
            for (size_t k = 0; k <= mHistoryLength; ++k)
                sum += mHistory[mHistoryPosition - mHistoryLength + i + k];
            // The same sum goes to every output channel.
            for (auto& channel : mOutputs)
                channel[i] = sum;
        }
        advanceHistory (numFrames);
        return refreshOutputPointers();
    }

    using dsp::DSP::prepareOutputBuffers;
    const std::vector<std::vector<double>>& outputs() const { return mOutputs; }
    size_t pointerCount() const { return mOutputPointerCount; }
    double** pointers() const { return mOutputPointers; }
    size_t historySize() const { return mHistory.size(); }
};

std::vector<double> ramp (size_t n, double start)
{
    std::vector<double> v (n);
    for (size_t i = 0; i < n; ++i)
        v[i] = start + static_cast<double> (i);
    return v;
}

// Reference: the running sum over a whole signal that starts after silence.
double expectedSum (const std::vector<double>& signal, size_t t, size_t historyLength)
{
    double sum = 0.0;
    // The k <= t bound treats samples before the start of the signal as silence.
    for (size_t k = 0; k <= historyLength && k <= t; ++k)
        sum += signal[t - k];
    return sum;
}
} // namespace

TEST (History, ZeroFramesLeavesEmptyOutputsAndReturnsThePointerArray)
{
    RunningSum block (3);
    double* in[] = { nullptr, nullptr };
    // With zero frames the call still returns the pointer array, and each channel's vector is
    // empty.
    double** out = block.process (in, 2, 0);
    ASSERT_NE (out, nullptr);
    EXPECT_EQ (out, block.pointers());
    ASSERT_EQ (block.outputs().size(), 2u);
    EXPECT_TRUE (block.outputs()[0].empty());
    EXPECT_TRUE (block.outputs()[1].empty());
}

TEST (History, ChannelCountChangesReallocateThePointerArray)
{
    RunningSum block (0);
    auto signal = ramp (8, 1.0);
    // Both input channels point at the same signal, so with history length 0 every output equals
    // the input.
    double* in[] = { signal.data(), signal.data() };

    struct Step
    {
        size_t channels;
        size_t frames;
    };
    for (const Step step : { Step { 1, 8 }, Step { 2, 8 }, Step { 1, 4 } })
    {
        double** out = block.process (in, step.channels, step.frames);
        ASSERT_EQ (block.pointerCount(), step.channels);
        ASSERT_EQ (block.outputs().size(), step.channels);
        for (size_t c = 0; c < step.channels; ++c)
        {
            ASSERT_EQ (block.outputs()[c].size(), step.frames);
            EXPECT_EQ (out[c], block.outputs()[c].data());
            for (size_t i = 0; i < step.frames; ++i)
                EXPECT_EQ (out[c][i], signal[i]) << "history length 0 passes the input through";
        }
    }
}

TEST (History, FrameCountChangeKeepsChannelsPointerArrayAndLeadingSamples)
{
    RunningSum block (0);
    auto signal = ramp (6, 10.0);
    double* in[] = { signal.data() };
    block.process (in, 1, 6);
    double** pointersBefore = block.pointers();

    // Shrinking the frame count keeps the pointer array and the leading samples. Growing it again
    // appends zeros after them, giving 10, 11, 12, 0, 0.
    block.prepareOutputBuffers (1, 3);
    EXPECT_EQ (block.pointers(), pointersBefore);
    ASSERT_EQ (block.outputs()[0].size(), 3u);
    EXPECT_EQ (block.outputs()[0], (std::vector<double> { 10.0, 11.0, 12.0 }));

    block.prepareOutputBuffers (1, 5);
    EXPECT_EQ (block.outputs()[0], (std::vector<double> { 10.0, 11.0, 12.0, 0.0, 0.0 }));
}

TEST (History, ContinuesAcrossBlocksAndRewinds)
{
    // Many equal blocks run the history past its end several times.
    for (size_t historyLength : { 0u, 1u, 5u, 40u })
    {
        RunningSum block (historyLength);
        const size_t frames = 7;
        // 200 blocks of 7 frames each. The ramp starts at -300, so negative values, zero and
        // positive values all pass through the history.
        const auto signal = ramp (frames * 200, -300.0);
        for (size_t start = 0; start < signal.size(); start += frames)
        {
            double* in[] = { const_cast<double*> (signal.data() + start) };
            double** out = block.process (in, 1, frames);
            for (size_t i = 0; i < frames; ++i)
                ASSERT_EQ (out[0][i], expectedSum (signal, start + i, historyLength))
                    << "history " << historyLength << " sample " << start + i;
        }
    }
}

TEST (History, LongerBlockForgetsThePast)
{
    RunningSum block (4);
    auto first = ramp (2, 100.0);
    double* in1[] = { first.data() };
    block.process (in1, 1, 2);
    // 40 is 10 x the history length of 4. After the 10-frame block the size becomes 100 = 10 x 10.
    ASSERT_EQ (block.historySize(), 40u);

    auto second = ramp (10, 1.0);
    double* in2[] = { second.data() };
    double** out = block.process (in2, 1, 10);
    EXPECT_EQ (block.historySize(), 100u);
    // The outputs are the sums over the second signal alone: the 100 and 101 from the first block
    // no longer count.
    for (size_t i = 0; i < second.size(); ++i)
        EXPECT_EQ (out[0][i], expectedSum (second, i, 4)) << i;
}

TEST (History, ZeroChannelsThrows)
{
    RunningSum block (2);
    try
    {
        // Zero channels raise std::runtime_error before the null input pointers are touched.
        block.process (nullptr, 0, 16);
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ (std::string (e.what()), "Zero channels?");
    }
}

TEST (History, PreparedBlockProcessesWithoutAllocating)
{
    RunningSum block (16);
    // prepare(1, 512) sizes the buffers ahead of time. Every later block size is at most 512, and
    // 20 repeats of each also take the history through its rewinds without allocating.
    block.prepare (1, 512);
    const auto signal = ramp (512, 0.0);
    double* in[] = { const_cast<double*> (signal.data()) };

    test_support::AllocationCounter counter;
    for (size_t frames : { 512u, 64u, 1u, 300u, 512u })
        for (int repeat = 0; repeat < 20; ++repeat)
            block.process (in, 1, frames);
    EXPECT_EQ (counter.count(), 0u);
}
