/*
 * Tests the noise gate's two halves: a Trigger that turns its input level into a per-sample gain
 * reduction in dB, and Gain objects registered with it that apply those reductions.
 * Trigger::process passes its input through unchanged and stores the reductions; each registered
 * Gain's process then scales its own input by 10^(dB/10). The trigger must therefore run on a
 * block before its gains do. The tests trace the opening and closing ramps, steady levels, the
 * checks on block shape, empty calls, and allocation after prepare.
 */
#include "dsp/NoiseGate.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

using dsp::noise_gate::Gain;
using dsp::noise_gate::Trigger;

namespace
{
// The processor's settings (threshold -72.4: fully closed at -226.576 dB).
void useProcessorSettings (Trigger& trigger, double threshold = -72.4)
{
    // The threshold is the second setting; the others are the same for every test.
    trigger.settings = { 0.01, threshold, 0.1, 0.005, 0.0, 0.01 };
    trigger.sampleRate = 48000.0;
}

// Takes the input by value so the caller's samples stay untouched, and returns the reductions of
// channel 0.
std::vector<double> runTrigger (Trigger& trigger, std::vector<double> input)
{
    double* in = input.data();
    trigger.process (&in, 1, input.size());
    return trigger.getGainReductions()[0];
}
} // namespace

TEST (NoiseGate, OpensAtTheOpenRateThenHalvesTheDistance)
{
    Trigger trigger;
    useProcessorSettings (trigger);
    const auto r = runTrigger (trigger, std::vector<double> (600, 0.5));
    const double fullyClosed = -226.576;
    const double openStep = 226.576 / 0.005 / 48000.0; // 0.944 dB per sample
    EXPECT_NEAR (r[0], fullyClosed + openStep, 1e-9);
    double previous = r[0];
    for (size_t i = 1; i < r.size(); ++i)
    {
        // Far below zero the reduction climbs by one openStep per sample; once half of it is
        // within one openStep of zero it halves instead. For example, -10 becomes -9.056, but -1.0
        // becomes -0.5.
        const double expected = previous / 2.0 < -openStep ? previous + openStep : previous / 2.0;
        ASSERT_NEAR (r[i], expected, 1e-9) << i;
        previous = r[i];
    }
    EXPECT_GT (r.back(), -1e-9);
}

TEST (NoiseGate, ClosesAtMostAtTheCloseRateAndNeverBelowFullyClosed)
{
    Trigger trigger;
    useProcessorSettings (trigger);
    // A loud block first, so the gate is fully open when the silence starts.
    runTrigger (trigger, std::vector<double> (2000, 0.5)); // open
    const auto r = runTrigger (trigger, std::vector<double> (20000, 0.0));
    // About -0.472 dB per sample, so the full drop to -226.576 takes about 480 samples, well
    // inside the 20000 of silence.
    const double closeStep = -226.576 / 0.01 / 48000.0;
    double previous = 0.0; // fully open after the loud block
    for (size_t i = 0; i < r.size(); ++i)
    {
        // Each step may fall by no more than closeStep, may never rise, and may never pass the
        // floor.
        ASSERT_GE (r[i] - previous, closeStep - 1e-9) << i;
        ASSERT_LE (r[i], previous + 1e-12) << i;
        ASSERT_GE (r[i], -226.576 - 1e-9) << i;
        previous = r[i];
    }
    EXPECT_NEAR (r.back(), -226.576, 1e-9);
}

TEST (NoiseGate, SteadyLevelsFollowTheQuadraticLaw)
{
    struct Case
    {
        double threshold, amplitude, expectedReductionDb;
    };
    // 10 dB under the threshold asks for -10 dB, 20 dB under for -40 dB; levels over +30 dB
    // of power are capped at 30 dB.
    for (const auto& c : { Case { -72.4, std::sqrt (std::pow (10.0, -8.24)), -10.0 },
                           Case { -40.0, std::sqrt (std::pow (10.0, -6.0)), -40.0 },
                           Case { -20.0, 0.5, 0.0 }, Case { 40.0, 1000.0, -10.0 } })
    {
        Trigger trigger;
        Gain gain;
        trigger.registerGain (&gain);
        useProcessorSettings (trigger, c.threshold);
        // One second at 48 kHz of a constant level. Worked case: amplitude sqrt(10^-8.24) has a
        // power of -82.4 dB, 10 dB under -72.4, giving -10 dB. The last case's +60 dB is capped at
        // 30, 10 under a threshold of 40.
        std::vector<double> input (48000, c.amplitude);
        double* in = input.data();
        trigger.process (&in, 1, input.size());
        EXPECT_NEAR (trigger.getGainReductions()[0].back(), c.expectedReductionDb, 1e-6) << c.threshold;

        // The reduction is applied as 10^(dB/10) to the amplitude: -10 dB scales by 0.1.
        double* out = gain.process (&in, 1, input.size())[0];
        // The last sample, after the reduction has settled, checks the dB-to-scale conversion.
        EXPECT_NEAR (out[47999] / c.amplitude, std::pow (10.0, c.expectedReductionDb / 10.0), 1e-6) << c.threshold;
    }
}

TEST (NoiseGate, ThresholdAtTheFloorNeverCloses)
{
    Trigger trigger;
    useProcessorSettings (trigger, -120.0);
    // Silence under a threshold of -120 still leaves every sample at 0 dB.
    for (const double r : runTrigger (trigger, std::vector<double> (1000, 0.0)))
        ASSERT_EQ (r, 0.0);
}

TEST (NoiseGate, TriggerPassesItsInputAndFeedsEveryRegisteredGain)
{
    Trigger trigger;
    Gain first, second;
    trigger.registerGain (&first);
    trigger.registerGain (&second);
    // The first gain is registered twice; its output must still match the second gain's and the
    // single scaling below.
    trigger.registerGain (&first);
    useProcessorSettings (trigger);
    std::vector<double> input (256);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = std::sin (0.05 * static_cast<double> (i)) * 0.3;
    double* in = input.data();
    const double* passed = trigger.process (&in, 1, input.size())[0];
    EXPECT_TRUE (std::equal (input.begin(), input.end(), passed));

    const double* a = first.process (&in, 1, input.size())[0];
    const double* b = second.process (&in, 1, input.size())[0];
    const auto& reductions = trigger.getGainReductions()[0];
    for (size_t i = 0; i < input.size(); ++i)
    {
        ASSERT_EQ (a[i], b[i]);
        // Exact equality: the gain's scale must be computed as the same expression, 10^(dB/10) of
        // the stored reduction.
        ASSERT_EQ (a[i], input[i] * std::pow (10.0, reductions[i] / 10.0));
    }
}

TEST (NoiseGate, GainRejectsBlocksThatDoNotMatchTheReductions)
{
    struct Case
    {
        size_t channels, frames;
        const char* message;
    };
    // The messages are compared character for character, so any change to their text breaks this
    // test.
    for (const auto& c : { Case { 2, 128, "Gain module expected to operate on 1channels, but 2 were provided." },
                           Case { 1, 64, "Gain module expected to operate on 128frames, but 64 were provided." } })
    {
        Trigger trigger;
        Gain gain;
        trigger.registerGain (&gain);
        useProcessorSettings (trigger);
        std::vector<double> left (128, 0.1), right (128, 0.1);
        double* channels[] = { left.data(), right.data() };
        // The trigger sees one channel of 128 frames; the gain is then handed either two channels
        // or only 64 frames.
        trigger.process (channels, 1, 128);
        try
        {
            gain.process (channels, c.channels, c.frames);
            ADD_FAILURE() << "no error for " << c.message;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ (e.what(), c.message);
        }
    }
}

TEST (NoiseGate, EmptyBlocksReturnAtOnce)
{
    Trigger trigger, fresh;
    Gain gain;
    trigger.registerGain (&gain);
    useProcessorSettings (trigger);
    useProcessorSettings (fresh);
    std::vector<double> input (64, 0.2);
    double* in = input.data();
    // Null channels or zero frames, for trigger and gain alike, must return without touching any
    // state.
    trigger.process (nullptr, 0, 64);
    trigger.process (&in, 1, 0);
    gain.process (nullptr, 0, 0);
    gain.process (nullptr, 0, 64);
    gain.process (&in, 1, 0);
    // Nothing was set up by the empty calls: the trigger behaves as a fresh one.
    EXPECT_EQ (runTrigger (trigger, input), runTrigger (fresh, input));
}

TEST (NoiseGate, PreparedGateDoesNotAllocate)
{
    Trigger trigger;
    Gain gain;
    trigger.registerGain (&gain);
    // Prepared for one channel and up to 8192 frames; the blocks below include a single frame and
    // the odd length 441.
    trigger.prepare (1, 8192);
    std::vector<double> input (8192, 0.25), output (8192);
    for (const size_t n : { 1, 64, 8192, 441, 8192 })
    {
        test_support::AllocationCounter counter;
        useProcessorSettings (trigger);
        double* in = input.data();
        trigger.process (&in, 1, n);
        const double* out = gain.process (&in, 1, n)[0];
        // output already holds 8192 doubles, so assign stays within its capacity and allocates
        // nothing.
        output.assign (out, out + n); // within capacity
        EXPECT_EQ (counter.count(), 0u) << n << " frames";
    }

    // Preparation does not change what the gate does.
    Trigger unprepared;
    useProcessorSettings (unprepared);
    Trigger prepared;
    prepared.prepare (1, 8192);
    useProcessorSettings (prepared);
    // Both triggers see the same 8192 samples, so preparation must not change the reductions.
    EXPECT_EQ (runTrigger (prepared, input), runTrigger (unprepared, input));
}
