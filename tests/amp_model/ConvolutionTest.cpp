/*
 * Tests where the convolution layers put each weight they load, which past frames the dilated taps
 * read, how a bias is added, and that WeightReader stops at the end of its list. Each test loads a
 * known list through a WeightReader, then checks the layer's matrices, the reader's position and
 * the output of one call.
 */
#include "amp_model/DilatedConvolution.h"
#include "amp_model/PointwiseConvolution.h"

#include <gtest/gtest.h>

using neural::DilatedConvolution;
using neural::PointwiseConvolution;
using neural::WeightReader;

TEST (DilatedConvolution, LoadsOutputInputTapOrderThenBias)
{
    // 2 inputs, 1 output, 3 taps and a bias take 2 × 1 × 3 + 1 = 7 weights, so the 99 stays
    // unread. Input i's tap k is weights[3i + k]: output, then input, then tap order, then bias.
    const std::vector<float> weights { 1, 2, 3, 4, 5, 6, 7, 99 };
    DilatedConvolution conv;
    conv.configure (2, 1, 3, true, 1);
    WeightReader reader (weights);
    conv.loadWeights (reader);

    EXPECT_EQ (reader.getPosition(), 7u);
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ (conv.getTaps()[static_cast<size_t> (k)](0, 0), weights[static_cast<size_t> (k)]);
        EXPECT_EQ (conv.getTaps()[static_cast<size_t> (k)](0, 1), weights[static_cast<size_t> (3 + k)]);
    }
    EXPECT_EQ (conv.getBias() (0), 7.0f);
    EXPECT_EQ (conv.getKernelSize(), 3);
    EXPECT_EQ (conv.getInChannels(), 2);
    EXPECT_EQ (conv.getOutChannels(), 1);
}

TEST (DilatedConvolution, TapsReachBackByDilation)
{
    struct Case
    {
        int kernelSize;
        int dilation;
        std::vector<int> offsets;
    }; // tap k reads frame t - offsets[k]
    // Taps run oldest first, tap k reading (kernelSize - 1 - k) × dilation frames back. For kernel
    // 3 and dilation 512 that is 1024, 512 and 0.
    const Case cases[] = { { 1, 7, { 0 } }, { 3, 512, { 1024, 512, 0 } }, { 2, 3, { 3, 0 } } };
    for (const auto& c : cases)
    {
        DilatedConvolution conv;
        conv.configure (1, 1, c.kernelSize, false, c.dilation);
        std::vector<float> weights;
        for (int k = 0; k < c.kernelSize; ++k)
            weights.push_back (static_cast<float> (k + 1));
        WeightReader reader (weights);
        conv.loadWeights (reader);

        const int reach = (c.kernelSize - 1) * c.dilation;
        const int frames = 4;
        Eigen::MatrixXf input = Eigen::MatrixXf::Zero (1, reach + frames);
        // The input holds reach history columns and then the block, so column reach + 2 is block
        // frame 2. With output written from column 1 on, that frame lands in column 3, and columns
        // 0 and 5 keep their -1.
        const int t = reach + 2; // output frame 2 of the block
        // Frame t - offset of tap k holds 10^k, so a tap reading the wrong frame changes the sum.
        float expected = 0, power = 1;
        // For kernel 3 the expected sum is 1 × 1 + 2 × 10 + 3 × 100 = 321.
        for (int k = 0; k < c.kernelSize; ++k, power *= 10)
        {
            input (0, t - c.offsets[static_cast<size_t> (k)]) = power;
            expected += weights[static_cast<size_t> (k)] * power;
        }
        Eigen::MatrixXf output = Eigen::MatrixXf::Constant (1, frames + 2, -1.0f);
        conv.convolve (input, output, reach, frames, 1);
        EXPECT_EQ (output (0, 3), expected) << "kernel " << c.kernelSize << " dilation " << c.dilation;
        EXPECT_EQ (output (0, 0), -1.0f);
        EXPECT_EQ (output (0, 5), -1.0f);
    }
}

TEST (DilatedConvolution, ZeroFramesLeavesOutput)
{
    DilatedConvolution conv;
    conv.configure (2, 2, 2, true, 1);
    Eigen::MatrixXf input = Eigen::MatrixXf::Ones (2, 4);
    Eigen::MatrixXf output = Eigen::MatrixXf::Constant (2, 4, 3.0f);
    // Zero frames must write nothing, even with a history of 1 and all-ones input.
    conv.convolve (input, output, 1, 0, 0);
    EXPECT_TRUE ((output.array() == 3.0f).all());
}

TEST (PointwiseConvolution, TakesRowByRowThenBias)
{
    struct Case
    {
        bool bias;
        std::size_t taken;
    };
    for (const auto& c : { Case { false, 128 }, Case { true, 136 } })
    {
        // Each weight equals its index, so a loaded value shows where it came from.
        std::vector<float> weights (200);
        for (std::size_t i = 0; i < weights.size(); ++i)
            weights[i] = static_cast<float> (i);
        PointwiseConvolution conv (16, 8, c.bias);
        WeightReader reader (weights);
        conv.loadWeights (reader);
        // 16 inputs × 8 outputs take 128 weights, and a bias adds 8 more for 136; the rest of the
        // 200 stay unread.
        EXPECT_EQ (reader.getPosition(), c.taken);
        // Row 2, column 5 is weight 2 × 16 + 5 = 37, so rows are outputs, filled one input at a
        // time.
        EXPECT_EQ (conv.getWeight() (2, 5), 2 * 16 + 5);

        Eigen::MatrixXf input = Eigen::MatrixXf::Zero (16, 3);
        input.row (5).setOnes(); // picks weight column 5
        const auto output = conv.project (input);
        EXPECT_EQ (output.rows(), 8);
        EXPECT_EQ (output.cols(), 3);
        // Row 5 of ones selects column 5 in every frame, giving 37, plus bias element 2 (weight
        // 128 + 2 = 130) for 167 with a bias.
        EXPECT_EQ (output (2, 1), 2 * 16 + 5 + (c.bias ? 128 + 2 : 0));
    }
}

TEST (WeightReader, NeverReadsPastTheEnd)
{
    const std::vector<float> weights { 1, 2 };
    // A 2×2 layer with bias wants 6 weights but gets 2. The reader stops at 2, exhausted, and the
    // bias that was never read stays 0.
    PointwiseConvolution conv (2, 2, true);
    WeightReader reader (weights);
    conv.loadWeights (reader);
    EXPECT_TRUE (reader.isExhausted());
    EXPECT_EQ (reader.getPosition(), 2u);
    EXPECT_EQ (conv.getBias() (1), 0.0f);
}
