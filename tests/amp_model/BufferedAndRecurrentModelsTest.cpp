/*
 * Tests the Linear, ConvNet and LSTM amp models, built by createAmpModel from generated model
 * files, against reference implementations that compute a whole signal at once. shapes pairs each
 * configuration with its reference. Each test makes a file with makeModelFile and hands
 * describe(file) to the factory or builds a model directly. The tests then compare outputs across
 * block splits, growing blocks, in-place calls and allocation counts. A table checks the exact
 * error message for each malformed shape or weight list.
 */
#include "amp_model/ConvNet.h"
#include "amp_model/LSTM.h"
#include "amp_model/Linear.h"
#include "amp_model/ModelFactory.h"
#include "amp_model/ReferenceModels.h"
#include "amp_model/TestSignals.h"
#include "support/AllocationCounter.h"
#include "support/ModelFileWriter.h"

#include <gtest/gtest.h>

#include <functional>

using nlohmann::json;
using test_signals::modelRate;
using test_signals::runInBlocks;
using test_support::describe;
using test_support::makeGuitarPhrase;
using test_support::makeModelFile;

namespace
{
using Reference = std::function<std::vector<double> (const json&, const std::vector<float>&, const std::vector<double>&)>;

// One model configuration: the architecture name for the file, its config, and the reference that
// computes its output from the same config and weights.
struct Shape
{
    const char* name;
    const char* architecture;
    json config;
    Reference reference;
};

std::vector<Shape> shapes()
{
    // The set covers bias on and off, a ConvNet with batchnorm and dilations 0 and 200, and an
    // LSTM with no cells.
    return {
        { "Linear 3", "Linear", test_support::linearConfig (3, false), reference::linear },
        { "Linear 37 with bias", "Linear", test_support::linearConfig (37, true), reference::linear },
        { "ConvNet", "ConvNet", test_support::convNetConfig (8, { 1, 2, 4, 8 }, false, "Tanh"), reference::convNet },
        { "ConvNet batchnorm", "ConvNet", test_support::convNetConfig (4, { 3, 0, 200, 9 }, true, "ReLU"), reference::convNet },
        { "LSTM 1x1", "LSTM", test_support::lstmConfig (1, 1, 1), reference::lstm },
        { "LSTM 2x6", "LSTM", test_support::lstmConfig (2, 1, 6), reference::lstm },
        { "LSTM no cells", "LSTM", test_support::lstmConfig (0, 1, 3), reference::lstm },
    };
}

// Returns the message of the std::exception that f throws, or "none" when f returns normally, so
// that failures can be compared as strings. Other exception types are not caught.
std::string failureOf (const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    return "none";
}
} // namespace

TEST (Models, OutputDoesNotDependOnBlockSplitAndMatchesTheReference)
{
    const auto input = makeGuitarPhrase<double> (modelRate, 20000, 5);
    for (const auto& shape : shapes())
    {
        const auto file = makeModelFile (shape.architecture, shape.config, 21, 0.5f);
        auto probe = createAmpModel (describe (file));
        // The reference gets the warm-up count of zeros before the input, and only its last
        // input.size() outputs are kept. A fresh model must therefore behave as if that many zeros
        // had already passed through it.
        std::vector<double> whole (static_cast<std::size_t> (probe->getWarmUpSampleCount()), 0.0);
        whole.insert (whole.end(), input.begin(), input.end());
        const auto full = shape.reference (shape.config, file.weights, whole);
        const std::vector<double> expected (full.end() - static_cast<std::ptrdiff_t> (input.size()), full.end());

        for (const auto& pattern : test_signals::blockPatterns())
        {
            // A fresh model for each pattern keeps state from carrying over between patterns.
            auto model = createAmpModel (describe (file));
            const auto output = runInBlocks (*model, input, pattern);
            double worst = 0;
            for (std::size_t i = 0; i < input.size(); ++i)
                worst = std::max (worst, std::fabs (output[i] - expected[i]));
            // worst is the largest absolute difference over the whole input; pattern.front() only
            // labels the pattern by its first block size.
            EXPECT_LT (worst, 2e-5) << shape.name << ", blocks of " << pattern.front();
        }
    }
}

TEST (Models, LongerBlocksKeepTheHistory)
{
    // Growth for a longer block must not drop the past: 1, 64, 4096 frames in a row match one pass.
    const auto input = makeGuitarPhrase<double> (modelRate, 4161, 6);
    for (const auto& shape : shapes())
    {
        const auto file = makeModelFile (shape.architecture, shape.config, 22, 0.5f);
        auto growing = createAmpModel (describe (file));
        auto steady = createAmpModel (describe (file));
        // 1 + 64 + 4096 = 4161 frames, so both models see the same input, one in growing blocks
        // and one in a single pass.
        const auto a = runInBlocks (*growing, input, { 1, 64, 4096 });
        const auto b = runInBlocks (*steady, input, { 4161 });
        for (std::size_t i = 0; i < input.size(); ++i)
            ASSERT_NEAR (a[i], b[i], 1e-6) << shape.name << " frame " << i;
    }
}

TEST (Models, SteadyStateAllocatesNothingZeroFramesChangeNothingAndInPlaceWorks)
{
    const auto input = makeGuitarPhrase<double> (modelRate, 8192, 2);
    for (const auto& shape : shapes())
    {
        const auto file = makeModelFile (shape.architecture, shape.config, 23, 0.5f);
        auto model = createAmpModel (describe (file));
        auto twin = createAmpModel (describe (file));

        double untouched = 7.0;
        // A zero-frame call with the same pointer in and out must leave the sample alone. The
        // exact comparison with twin, which never gets this call, would also catch any state it
        // changed.
        model->process (&untouched, &untouched, 0);
        model->finishBlock (0);
        EXPECT_EQ (untouched, 7.0) << shape.name;

        std::vector<double> inPlace (input.begin(), input.begin() + 140);
        std::vector<double> separate (140);
        // The same 140 frames, run in place on model and through a separate buffer on twin, must
        // agree exactly, not merely within a tolerance.
        model->process (inPlace.data(), inPlace.data(), 140);
        model->finishBlock (140);
        twin->process (input.data(), separate.data(), 140);
        twin->finishBlock (140);
        EXPECT_EQ (inPlace, separate) << shape.name;

        std::vector<double> output (input.size());
        // The counter is made only after both models have already run a 140-frame block. From here
        // on, 400 blocks alternating 139 and 140 frames must allocate nothing.
        test_support::AllocationCounter counter;
        for (int block = 0; block < 400; ++block) // crosses several rewinds
        {
            const auto n = block % 2 == 0 ? 139 : 140;
            model->process (input.data(), output.data(), n);
            model->finishBlock (n);
        }
        EXPECT_EQ (counter.count(), 0u) << shape.name;
    }
}

TEST (Models, EdgeCases)
{
    // Linear, receptive field 0 with bias: every output is the bias.
    neural::Linear constant (0, true, { 0.75f }, 48000.0);
    std::vector<double> block { 1.0, -2.0, 3.0 };
    constant.process (block.data(), block.data(), 3);
    EXPECT_EQ (block, (std::vector<double> { 0.75, 0.75, 0.75 }));

    // Linear, field 8: the history starts at 32 x 8 floats and grows to the power of two that holds
    // 32 blocks of 512 frames plus the field.
    struct Probe : neural::Linear
    {
        using Linear::Linear;
        std::size_t length() const { return inputBuffer.size(); }
    } probe (8, false, std::vector<float> (8, 0.125f), 48000.0);
    EXPECT_EQ (probe.length(), 256u);
    std::vector<double> frames (512, 1.0);
    probe.process (frames.data(), frames.data(), 512);
    // 32 × 512 + 8 = 16392 floats are needed, and the next power of two is 32768.
    EXPECT_EQ (probe.length(), 32768u);
    // Eight taps of 0.125 over an all-ones input sum to 1, and frame 511's whole field lies inside
    // the block.
    EXPECT_EQ (frames[511], 1.0);

    // ConvNet: receptive field and warm-up length.
    const auto file = makeModelFile ("ConvNet", test_support::convNetConfig (8, { 1, 2, 4, 8 }, false), 3);
    // With two taps per block, dilations 1, 2, 4 and 8 reach back 15 frames; with the current
    // frame that makes 16.
    EXPECT_EQ (createAmpModel (describe (file))->getWarmUpSampleCount(), 16);

    // LSTM 1x1 with zero gates and states: every output is the head bias.
    std::vector<float> weights (16, 0.0f);
    // Only the last of the 16 weights is non-zero, so nothing but that value reaches the output,
    // giving -0.375 for every frame; this model has no warm-up.
    weights[15] = -0.375f;
    neural::lstm::LSTM lstm (1, 1, 1, weights, 48000.0);
    std::vector<double> samples { 0.0, 0.0, 0.0 };
    lstm.process (samples.data(), samples.data(), 3);
    EXPECT_EQ (samples, (std::vector<double> { -0.375, -0.375, -0.375 }));
    EXPECT_EQ (lstm.getWarmUpSampleCount(), 0);

    // LSTM without cells: the input rounded to single precision.
    neural::lstm::LSTM passThrough (0, 1, 2, { 0.1f, 0.2f, 0.3f }, 48000.0);
    // 0.1 has no exact float form; the result must equal 0.1f widened back to double
    // (0.100000001490116...), not the original double.
    double x = 0.1;
    passThrough.process (&x, &x, 1);
    EXPECT_EQ (x, static_cast<double> (0.1f));
}

TEST (Models, IdentityBatchNormLeavesTheBlockOutput)
{
    const int channels = 3;
    const std::vector<int> dilations { 1, 5 };
    const auto plain = makeModelFile ("ConvNet", test_support::convNetConfig (channels, dilations, false), 9);

    // Same taps; plain gets zero conv biases, normalised gets mean 0, variance 1 - eps, weight 1, bias 0.
    const float epsilon = 1e-3f;
    std::vector<float> plainWeights, normWeights;
    std::size_t at = 0;
    for (std::size_t b = 0; b < dilations.size(); ++b)
    {
        // Block b holds 2 taps × channels outputs × input channels, with 1 input channel for the
        // first block and channels after it. In plain's list the channels conv biases follow, and
        // at skips them.
        const std::size_t taps = 2 * channels * (b == 0 ? 1 : channels);
        plainWeights.insert (plainWeights.end(), plain.weights.begin() + static_cast<long> (at), plain.weights.begin() + static_cast<long> (at + taps));
        normWeights.insert (normWeights.end(), plain.weights.begin() + static_cast<long> (at), plain.weights.begin() + static_cast<long> (at + taps));
        at += taps + channels;
        // plain's conv biases are replaced by zeros, so neither model adds a conv bias.
        plainWeights.insert (plainWeights.end(), channels, 0.0f);
        // Per channel, mean 0 and variance 1 - eps give a divisor of sqrt(1 - eps + eps) = 1 once
        // the trailing epsilon is added. Weight 1 and bias 0 then leave each value unchanged. The
        // normalised list carries no conv bias, only these values.
        for (const float v : { 0.0f, 1.0f - epsilon, 1.0f, 0.0f })
            normWeights.insert (normWeights.end(), channels, v);
        normWeights.push_back (epsilon);
    }
    // Whatever follows the blocks is copied unchanged into both lists.
    for (std::size_t i = at; i < plain.weights.size(); ++i)
    {
        plainWeights.push_back (plain.weights[i]);
        normWeights.push_back (plain.weights[i]);
    }

    // a and b differ only in batchnorm, off and on, and their outputs must agree within 1e-6.
    neural::convnet::ConvNet a (channels, dilations, false, "Tanh", plainWeights, 48000.0);
    neural::convnet::ConvNet b (channels, dilations, true, "Tanh", normWeights, 48000.0);
    const auto input = makeGuitarPhrase<double> (modelRate, 500, 1);
    const auto outA = runInBlocks (a, input, { 100 });
    const auto outB = runInBlocks (b, input, { 100 });
    for (std::size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR (outA[i], outB[i], 1e-6);
}

TEST (Models, RejectionTable)
{
    struct Case
    {
        const char* what;
        std::function<void()> build;
        std::string failure;
    };
    // Too-short lists for ConvNet and LSTM must give this same message. Whole strings are
    // compared, so any change of wording fails the table.
    const std::string shortList = "Weight mismatch: provided 2 weights, but the model expects more.";
    const Case cases[] = {
        { "Linear, 3 weights for field 3 with bias", [] { neural::Linear (3, true, { 1, 2, 3 }, 48000.0); },
          "Params vector does not match expected size based on architecture parameters" },
        { "Linear, negative field", [] { neural::Linear (-1, false, {}, 48000.0); }, "Linear model: receptive_field must not be negative" },
        { "ConvNet, one weight too many",
          [] { auto f = makeModelFile ("ConvNet", test_support::convNetConfig (2, { 1 }, false), 1); f.weights.push_back (0.5f);
               // The file's weight list fits this ConvNet exactly, so the extra 0.5 is the only
               // fault.
               neural::convnet::ConvNet (2, { 1 }, false, "Tanh", f.weights, 48000.0); },
          "Didn't touch all the weights when initializing ConvNet" },
        { "ConvNet, short list", [] { neural::convnet::ConvNet (2, { 1 }, false, "Tanh", { 1, 2 }, 48000.0); }, shortList },
        { "ConvNet, no dilations", [] { neural::convnet::ConvNet (2, {}, false, "Tanh", { 1, 2 }, 48000.0); },
          "ConvNet: dilations must not be empty" },
        { "ConvNet, huge dilation", [] { neural::convnet::ConvNet (2, { 70000 }, false, "Tanh", { 1, 2 }, 48000.0); },
          "ConvNet: dilations must lie between 0 and 65535" },
        { "ConvNet, unknown activation", [] { neural::convnet::ConvNet (2, { 1 }, false, "Swish", { 1, 2 }, 48000.0); },
          "ConvNet: unknown activation \"Swish\"" },
        { "ConvNet, no channels", [] { neural::convnet::ConvNet (0, { 1 }, false, "Tanh", { 1, 2 }, 48000.0); },
          "ConvNet: channels must be at least 1" },
        { "LSTM, short list", [] { neural::lstm::LSTM (1, 1, 1, { 1, 2 }, 48000.0); }, shortList },
        { "LSTM, long list", [] { neural::lstm::LSTM (1, 1, 1, std::vector<float> (17, 0.0f), 48000.0); },
          "Weight mismatch: assigned 16 weights, but 17 were provided." },
        { "LSTM, stereo input", [] { neural::lstm::LSTM (1, 2, 1, std::vector<float> (20, 0.0f), 48000.0); },
          "LSTM: input_size must be 1 (the mono input)" },
        { "LSTM, no hidden state", [] { neural::lstm::LSTM (1, 1, 0, { 1 }, 48000.0); }, "LSTM: hidden_size must be at least 1" },
        { "LSTM, negative layers", [] { neural::lstm::LSTM (-1, 1, 1, { 1, 2 }, 48000.0); }, "LSTM: num_layers must not be negative" },
    };
    // Each builder runs once; a case that throws nothing yields "none" and fails.
    for (const auto& c : cases)
        EXPECT_EQ (failureOf (c.build), c.failure) << c.what;
}
