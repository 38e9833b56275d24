/*
 * Tests the WaveNet amp model, built by createAmpModel from a model file that makeModelFile
 * generates from a config and a seed. Its output must match reference::waveNet under any block
 * split. A block over the frame limit must be refused without touching state. Warm-up, silence,
 * zero-frame and in-place calls, allocation and storage size are checked too. Every process call
 * is followed by finishBlock with the same frame count, as runInBlocks does.
 */
#include "amp_model/ModelFactory.h"
#include "amp_model/ReferenceModels.h"
#include "amp_model/TestSignals.h"
#include "amp_model/WaveNet.h"
#include "support/AllocationCounter.h"
#include "support/ModelFileWriter.h"

#include <gtest/gtest.h>

#include <cmath>

using nlohmann::json;
using test_signals::modelRate;
using test_signals::runInBlocks;
using test_support::describe;
using test_support::makeGuitarPhrase;
using test_support::makeModelFile;
using test_support::waveNetLayerArray;

namespace
{
// A layer configuration with a label that the failure messages print.
struct Shape
{
    const char* name;
    json config;
};

// The shipped config plus two others with different layer arrays, so agreement with the reference
// does not rest on one shape.
std::vector<Shape> shapes()
{
    return {
        { "shipped", test_support::shippedWaveNetConfig() },
        { "gated, kernel 2 then 3",
          test_support::waveNetConfig ({ waveNetLayerArray (1, 4, 3, 2, { 1, 3, 9, 27, 600 }, "ReLU", true, true),
                                         waveNetLayerArray (4, 3, 1, 3, { 2, 50 }, "Hardtanh", false, true) },
                                       0.3) },
        { "kernel 1", test_support::waveNetConfig ({ waveNetLayerArray (1, 5, 2, 1, { 1, 7 }, "Fasttanh", false, false) }) },
    };
}

// Tests that compare twins build both with the same seed and expect identical output.
std::unique_ptr<neural::DSP> shippedModel (unsigned seed = 1)
{
    return createAmpModel (describe (makeModelFile ("WaveNet", test_support::shippedWaveNetConfig(), seed)));
}
} // namespace

TEST (WaveNet, OutputDoesNotDependOnBlockSplitAndMatchesTheReference)
{
    const auto input = makeGuitarPhrase<double> (modelRate, 12000, 7);
    for (const auto& shape : shapes())
    {
        const auto file = makeModelFile ("WaveNet", shape.config, 11);
        auto probe = createAmpModel (describe (file));

        // The factory's warm-up fed warmUpSampleCount zeros first.
        std::vector<double> whole (static_cast<std::size_t> (probe->getWarmUpSampleCount()), 0.0);
        whole.insert (whole.end(), input.begin(), input.end());
        const auto full = reference::waveNet (shape.config, file.weights, whole);
        // Keeps the reference's answer to the phrase after the same zero prefix. With 4093 warm-up
        // zeros and 12000 input samples, full has 16093 values, and the last 12000 are kept.
        const std::vector<double> expected (full.end() - static_cast<std::ptrdiff_t> (input.size()), full.end());

        double peak = 0;
        for (auto v : expected)
            peak = std::max (peak, std::fabs (v));
        // Guards against a vacuous pass: near-silent output would meet the tolerance below
        // whatever the model did.
        ASSERT_GT (peak, 1e-3) << shape.name << ": the reference output must not be trivial";

        for (const auto& pattern : test_signals::blockPatterns())
        {
            // A fresh model per pattern, so each split starts from the state the factory's warm-up
            // left.
            auto model = createAmpModel (describe (file));
            const auto output = runInBlocks (*model, input, pattern);
            double worst = 0;
            for (std::size_t i = 0; i < input.size(); ++i)
                worst = std::max (worst, std::fabs (output[i] - expected[i]));
            // The tolerance is absolute up to a peak of 1 and relative above it. A peak of 3
            // allows 6e-5.
            EXPECT_LT (worst, 2e-5 * std::max (1.0, peak)) << shape.name << ", blocks of " << pattern.front();
        }
    }
}

TEST (WaveNet, FrameLimitIs65536MinusTheReceptiveField)
{
    auto model = shippedModel();
    auto twin = shippedModel();

    // 63490 is one past 65536 minus the receptive field of 2047; 63489 further down is the largest
    // block accepted.
    std::vector<double> block (63490, 0.0);
    try
    {
        model->process (block.data(), block.data(), 63490);
        FAIL() << "63490 frames must be refused";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "Asked to accept a buffer of 63490 samples, but the buffer is too short (65536) to get out "
                                "of the recptive field (2047); copy errors could occur!\n");
    }

    // Unchanged by the refused block: it continues exactly like its twin.
    const auto input = makeGuitarPhrase<double> (modelRate, 3000, 3);
    // Identical output from the twin shows the refused call left no trace in the model's state.
    EXPECT_EQ (runInBlocks (*model, input, { 256 }), runInBlocks (*twin, input, { 256 }));

    EXPECT_NO_THROW (model->process (block.data(), block.data(), 63489));
    model->finishBlock (63489);
    EXPECT_TRUE (std::isfinite (block[63488]));
}

TEST (WaveNet, WarmUpRuns4093SingleFrames)
{
    // Overrides the virtual process, so the calls warmUp makes internally are counted as well.
    struct Counting : neural::wavenet::WaveNet
    {
        using WaveNet::WaveNet;
        void process (const double* input, double* output, int numFrames) override
        {
            ++calls;
            frames += numFrames;
            WaveNet::process (input, output, numFrames);
        }
        int calls = 0, frames = 0;
    };
    const auto description = describe (makeModelFile ("WaveNet", test_support::shippedWaveNetConfig(), 2));
    std::vector<neural::wavenet::LayerArraySettings> settings (2);
    for (std::size_t i = 0; i < 2; ++i)
    {
        const auto& a = description.config["layers"][i];
        // Copies each of the two layer arrays from the config into the settings struct in the
        // order its fields are listed.
        settings[i] = { a["input_size"], a["condition_size"], a["head_size"], a["channels"], a["kernel_size"],
                        a["dilations"].get<std::vector<int>>(), a["activation"], a["gated"], a["head_bias"] };
    }
    Counting model (settings, 0.02f, false, description.weights, 48000.0);
    EXPECT_EQ (model.getConditionChannels(), 1);
    model.warmUp();
    EXPECT_EQ (model.calls, 4093);
    // Equal call and frame counts show that every warm-up call processed exactly one frame.
    EXPECT_EQ (model.frames, 4093);
}

TEST (WaveNet, SilenceAfterWarmUpGivesOneConstantForEveryBlockSize)
{
    auto model = shippedModel (5);
    double settled = 0;
    // One silent sample, processed in place, gives the value every later silent sample must hold
    // within 1e-6.
    model->process (&settled, &settled, 1);
    model->finishBlock (1);
    for (const int n : { 1, 128, 139, 8192 })
    {
        std::vector<double> block (static_cast<std::size_t> (n), 0.0);
        model->process (block.data(), block.data(), n);
        model->finishBlock (n);
        for (const auto v : block)
            ASSERT_NEAR (v, settled, 1e-6) << "block of " << n;
    }
}

TEST (WaveNet, ZeroFramesChangeNothingAndInPlaceMatchesSeparateBuffers)
{
    auto model = shippedModel (8);
    auto twin = shippedModel (8);
    double untouched = 42.0;
    // With zero frames the pointed-to value must stay 42, so nothing is read or written.
    model->process (&untouched, &untouched, 0);
    model->finishBlock (0);
    EXPECT_EQ (untouched, 42.0);

    auto inPlace = makeGuitarPhrase<double> (modelRate, 1000, 4);
    std::vector<double> separate (inPlace.size());
    // A copy of the phrase for the twin, taken before in-place processing overwrites inPlace.
    const auto input = inPlace;
    // 1000 samples make five blocks of 200 with no remainder.
    for (std::size_t start = 0; start < input.size(); start += 200)
    {
        model->process (inPlace.data() + start, inPlace.data() + start, 200);
        model->finishBlock (200);
        twin->process (input.data() + start, separate.data() + start, 200);
        twin->finishBlock (200);
    }
    // Exact equality: in-place processing must not read output it has already written.
    EXPECT_EQ (inPlace, separate);
}

TEST (WaveNet, SteadyStateAllocatesNothing)
{
    auto model = shippedModel();
    const auto input = makeGuitarPhrase<double> (modelRate, 8192, 9);
    std::vector<double> output (input.size());
    for (const auto& pattern : std::vector<std::vector<int>> { { 128 }, { 139, 140 }, { 1 }, { 8192 } })
    {
        // Playing each length once first means any buffer sized by block length exists before
        // counting begins.
        for (const auto n : pattern) // each block length seen once
        {
            model->process (input.data(), output.data(), n);
            model->finishBlock (n);
        }
        test_support::AllocationCounter counter;
        for (int block = 0; block < 200; ++block) // several history rewinds
        {
            const auto n = pattern[static_cast<std::size_t> (block) % pattern.size()];
            model->process (input.data(), output.data(), n);
            model->finishBlock (n);
        }
        // Counts only allocations made while counter exists, which covers the 200 blocks above.
        EXPECT_EQ (counter.count(), 0u) << "blocks of " << pattern.front();
    }
}

TEST (WaveNet, ShippedShapeStaysCompact)
{
    auto model = shippedModel();
    const auto* waveNet = dynamic_cast<const neural::wavenet::WaveNet*> (model.get());
    ASSERT_NE (waveNet, nullptr);
    // Storage in floats times 4 bytes must fit in 4 MiB, which is 4u << 20.
    EXPECT_LE (waveNet->storageFloats() * sizeof (float), 4u << 20);
}
