/*
 * Checks that every kernel level the processor accepts gives the same audio as the x86_64
 * baseline, within rounding, for several amp models, the partitioned convolver and the resampler.
 * Each case in the table builds a fresh processor, feeds it a fixed signal and returns its whole
 * output, so the same case can be run again at any level. The main test records every case at
 * x86_64, then forces each other level in turn, reruns the table and compares sample by sample
 * against a tolerance scaled by the baseline's peak. The fixture's TearDown puts back the
 * supported level so a forced level does not leak into later tests.
 */
#include "amp_model/ModelFactory.h"
#include "dsp/KernelLevel.h"
#include "dsp/PartitionedConvolver.h"
#include "dsp/WindowedSincResampler.h"
#include "support/ModelFileWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using test_support::waveNetLayerArray;

namespace
{
// Builds a repeatable signal: a sine of amplitude 0.5 whose envelope decays over 3000 frames and
// then restarts (at i = 3000, i % 3000 is 0 and the envelope is back to 1), plus uniform noise in
// ±0.1 from a fixed seed, so every run of a case sees the same input.
std::vector<double> guitarLike (std::size_t frames)
{
    std::vector<double> signal (frames);
    std::mt19937 rng (3);
    std::uniform_real_distribution<double> noise (-0.1, 0.1);
    for (std::size_t i = 0; i < frames; ++i)
        signal[i] = 0.5 * std::sin (0.031 * static_cast<double> (i)) * std::exp (-static_cast<double> (i % 3000) / 1500.0)
                    + noise (rng);
    return signal;
}

// Feeds 6000 frames in blocks that alternate between 139 and 53, calling finishBlock after each
// process with the same count. Thirty-one pairs cover 5952 frames, and the 63rd block is cut to
// the 48 that remain.
std::vector<double> runModel (const ModelDescription& description)
{
    auto model = createAmpModel (description);
    const auto input = guitarLike (6000);
    std::vector<double> output (input.size());
    // Odd block lengths reach every remainder path of the kernels.
    for (std::size_t start = 0, b = 0; start < input.size(); ++b)
    {
        const auto n = std::min<std::size_t> (b % 2 == 0 ? 139 : 53, input.size() - start);
        model->process (input.data() + start, output.data() + start, static_cast<int> (n));
        model->finishBlock (static_cast<int> (n));
        start += n;
    }
    return output;
}

std::vector<double> seededModel (const std::string& architecture, const nlohmann::json& config)
{
    return runModel (test_support::describe (test_support::makeModelFile (architecture, config, 7)));
}

std::vector<double> shippedModel()
{
    // VANTREL_MODELS_DIR is pasted onto the file name as a string literal; the whole file is read
    // into one string before it is parsed.
    std::ifstream file (VANTREL_MODELS_DIR "/AMP2-GAIN10.0.wav.json");
    std::stringstream text;
    text << file.rdbuf();
    return runModel (test_support::readModelFile (text.str()));
}

// Convolves the signal with 3000 random taps under an exponential decay (the tap at 800 is scaled
// by about 0.37), in blocks of 100 frames, 80 calls for 8000 frames.
std::vector<double> convolver()
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> taps (3000);
    for (std::size_t i = 0; i < taps.size(); ++i)
        taps[i] = dist (rng) * std::exp (-static_cast<float> (i) / 800.0f);
    const auto signal = guitarLike (8000);
    // The input vector starts with one tap-length of zeros, so the pointer handed to process
    // always has a silent past in front of the first block.
    const std::size_t past = taps.size();
    std::vector<float> input (past, 0.0f);
    input.insert (input.end(), signal.begin(), signal.end());

    dsp::PartitionedConvolver convolver;
    convolver.setTaps (taps.data(), taps.size());
    convolver.reset();
    std::vector<double> output (signal.size());
    for (std::size_t start = 0; start < signal.size(); start += 100)
        convolver.process (input.data() + past + start, output.data() + start, std::min<std::size_t> (100, signal.size() - start));
    return output;
}

std::vector<double> resampler()
{
    // Converting 8000 samples from 44100 to 48000 Hz yields about 8707, so the 9000-sample buffer
    // has room; pop is limited to the space left, and rebasePositions follows every push and pop
    // pair.
    WindowedSincResampler resampler (44100.0f, 48000.0f);
    auto input = guitarLike (8000);
    std::vector<double> output (9000);
    std::size_t written = 0;
    for (std::size_t start = 0; start < input.size(); start += 128)
    {
        double* in = input.data() + start;
        resampler.push (&in, std::min<std::size_t> (128, input.size() - start));
        double* out = output.data() + written;
        written += resampler.pop (&out, output.size() - written);
        resampler.rebasePositions();
    }
    output.resize (written);
    return output;
}

// Single-precision paths may differ by a few roundings per sum (fused multiply-add); the
// resampler works in double precision.
constexpr double floatRounding = 2e-6;
constexpr double doubleRounding = 1e-14;

// One entry of the comparison table: a label for messages, a function that returns a full output,
// and the allowed error.
struct Case
{
    const char* name;
    std::function<std::vector<double>()> run;
    double tolerance; // relative to the output's peak
};

// Built once, on the first call; the functions are rerun at every level, so each run must rebuild
// its own processor.
const std::vector<Case>& cases()
{
    static const std::vector<Case> table {
        { "shipped WaveNet", shippedModel, floatRounding },
        { "gated WaveNet, 8 and 32 rows",
          [] {
              return seededModel ("WaveNet", test_support::waveNetConfig ({ waveNetLayerArray (1, 4, 16, 3, { 1, 2, 4, 8 }, "Tanh", true, true),
                                                                            waveNetLayerArray (4, 16, 1, 2, { 1, 5, 25 }, "Fasttanh", true, true) }));
          },
          floatRounding },
        { "WaveNet, 5 and 3 channels",
          [] {
              return seededModel ("WaveNet", test_support::waveNetConfig ({ waveNetLayerArray (1, 5, 3, 3, { 1, 3, 9 }, "Tanh", false, true),
                                                                            waveNetLayerArray (5, 3, 1, 2, { 2, 7 }, "Tanh", false, true) }));
          },
          floatRounding },
        { "ConvNet", [] { return seededModel ("ConvNet", test_support::convNetConfig (8, { 1, 2, 4, 8 }, true, "Tanh")); }, floatRounding },
        { "LSTM", [] { return seededModel ("LSTM", test_support::lstmConfig (2, 1, 12)); }, floatRounding },
        { "Linear", [] { return seededModel ("Linear", test_support::linearConfig (64, true)); }, floatRounding },
        { "convolver", convolver, floatRounding },
        { "resampler", resampler, doubleRounding },
    };
    return table;
}

class KernelLevels : public testing::Test
{
protected:
    // Restores the level the processor supports, whatever the test forced.
    void TearDown() override { kernels::forceLevel (kernels::supportedLevel()); }
};
} // namespace

// Run under an emulated processor, the test is told what that processor supports.
TEST_F (KernelLevels, DetectsTheExpectedLevel)
{
    // Without the variable the test skips, and the skip message names the level this processor
    // reports.
    const char* expected = std::getenv ("VANTREL_EXPECT_KERNEL_LEVEL");
    if (expected == nullptr)
        GTEST_SKIP() << "VANTREL_EXPECT_KERNEL_LEVEL not set; this processor supports "
                     << kernels::levelName (kernels::supportedLevel());
    EXPECT_STREQ (kernels::levelName (kernels::supportedLevel()), expected);
    EXPECT_STREQ (kernels::levelName (kernels::activeLevel()), expected);
}

TEST_F (KernelLevels, EveryLevelGivesTheBaselineOutputWithinFloatRounding)
{
    // x86_64 is the baseline; if it cannot be forced, nothing else in the test means anything.
    ASSERT_TRUE (kernels::forceLevel (kernels::Level::x86_64));
    std::vector<std::vector<double>> baseline;
    for (const auto& c : cases())
    {
        baseline.push_back (c.run());
        double peak = 0.0;
        for (const auto v : baseline.back())
            peak = std::max (peak, std::fabs (v));
        // A silent or short baseline could be matched by a level that does nothing, so each case
        // must peak above 1e-3 and give over 5000 samples.
        ASSERT_GT (peak, 1e-3) << c.name << ": the output must not be trivial";
        ASSERT_GT (baseline.back().size(), 5000u) << c.name;
    }

    for (const auto level : kernels::allLevels)
    {
        if (level == kernels::Level::x86_64)
            continue;
        const auto previous = kernels::activeLevel();
        // A refused level is expected only above the supported one (which relies on Level's
        // ordering) and must leave the active level as it was.
        if (! kernels::forceLevel (level))
        {
            EXPECT_GT (level, kernels::supportedLevel());
            EXPECT_EQ (kernels::activeLevel(), previous) << "a refused level must change nothing";
            std::cout << "not on this processor: " << kernels::levelName (level) << '\n';
            continue;
        }
        ASSERT_EQ (kernels::activeLevel(), level);
        // Collected over every case of the level, not reset per case.
        bool anyBitDiffers = false;
        for (std::size_t i = 0; i < cases().size(); ++i)
        {
            const auto output = cases()[i].run();
            const auto& expected = baseline[i];
            ASSERT_EQ (output.size(), expected.size()) << cases()[i].name;
            double worst = 0.0, peak = 0.0;
            for (std::size_t t = 0; t < output.size(); ++t)
            {
                worst = std::max (worst, std::fabs (output[t] - expected[t]));
                anyBitDiffers = anyBitDiffers || output[t] != expected[t];
                peak = std::max (peak, std::fabs (expected[t]));
            }
            // The bound scales with the baseline's peak: with floatRounding and a peak of 0.6 the
            // worst sample may differ by 1.2e-6.
            EXPECT_LE (worst, cases()[i].tolerance * peak) << cases()[i].name << " at " << kernels::levelName (level);
        }
        // Fused multiply-add rounds differently: identical outputs would mean the level never ran.
        EXPECT_TRUE (anyBitDiffers) << kernels::levelName (level);
    }
}
