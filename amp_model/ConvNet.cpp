/*
 * Builds and runs a stack of kernel-2 dilated convolutions, each followed by an optional folded
 * batch norm and an activation, ending in a dot-product head. The constructor validates the
 * settings and the weight count, then reads every weight in order through one WeightReader.
 * blockValues holds the input row and each block's output over the whole input-buffer length,
 * using the same column numbering as inputBuffer. Each block therefore reads its dilated past from
 * the previous matrix.
 */
#include "amp_model/ConvNet.h"

#include "amp_model/ModelLimits.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace neural::convnet
{
namespace
{
constexpr int longestDilation = 65535;

// Checked before the base allocates its history; returns the receptive field (largest dilation).
int checkSettings (int channels, const std::vector<int>& dilations, bool batchnorm, const std::string& activationName,
                   const std::vector<float>& weights)
{
    if (channels <= 0)
        throw std::runtime_error ("ConvNet: channels must be at least 1");
    if (dilations.empty())
        throw std::runtime_error ("ConvNet: dilations must not be empty");
    for (const auto d : dilations)
        if (d < 0 || d > longestDilation)
            throw std::runtime_error ("ConvNet: dilations must lie between 0 and " + std::to_string (longestDilation));
    if (activations::findActivation (activationName) == nullptr)
        throw std::runtime_error ("ConvNet: unknown activation \"" + activationName + "\"");

    // As a double: no overflow for any channel count.
    const double c = channels;
    // Weight count: c + 1 for the head, plus for each block 2·c·in (in is 1 for the first block, c
    // after) and either c biases or 4c + 1 batch-norm values. Example: c = 2, two dilations, no
    // batch norm gives 3 + 6 + 10 = 19.
    double needed = c + 1.0;
    for (size_t i = 0; i < dilations.size(); ++i)
        needed += 2.0 * c * (i == 0 ? 1.0 : c) + (batchnorm ? 4.0 * c + 1.0 : c);
    if (static_cast<double> (weights.size()) < needed)
        throw std::runtime_error ("Weight mismatch: provided " + std::to_string (weights.size())
                                  + " weights, but the model expects more.");
    if (static_cast<double> (weights.size()) > needed)
        throw std::runtime_error ("Didn't touch all the weights when initializing ConvNet");

    // The input and every block's values share the input buffer's length: 32 blocks of 512
    // frames and the receptive field, at the least.
    const double field = *std::max_element (dilations.begin(), dilations.end());
    // The history of 1 plus every dilation equals warmUpSampleCount. It goes to checkModelDemands
    // together with the matrices' float count and the weight count.
    double history = 1.0;
    for (const auto d : dilations)
        history += d;
    const double columns = 32.0 * (field + 512.0);
    checkModelDemands ("ConvNet", history, (2.0 + static_cast<double> (dilations.size()) * c) * columns, needed);

    // The base is sized by the largest dilation alone, since each block looks back only its own
    // dilation within its own input.
    return *std::max_element (dilations.begin(), dilations.end());
}
} // namespace

ConvNet::ConvNet (int channels, const std::vector<int>& dilations, bool batchnorm, const std::string& activationName,
                  const std::vector<float>& weights, double rate)
    : Buffer (checkSettings (channels, dilations, batchnorm, activationName, weights), rate)
{
    WeightReader reader (weights);
    blocks.resize (dilations.size());
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        auto& block = blocks[i];
        // Only the first block reads the single input row. With batch norm the convolution has no
        // bias, and the folded shift supplies the offset instead.
        block.convolution.configure (i == 0 ? 1 : channels, channels, 2, ! batchnorm, dilations[i]);
        block.convolution.loadWeights (reader);
        block.batchnorm = batchnorm;
        if (batchnorm)
        {
            Eigen::VectorXf mean (channels), variance (channels), weight (channels), bias (channels);
            for (auto* v : { &mean, &variance, &weight, &bias })
                for (int c = 0; c < channels; ++c)
                    (*v) (c) = reader.next();
            const auto epsilon = reader.next();
            // The values arrive as mean, variance, weight, bias, then epsilon. They fold into
            // scale = weight / sqrt(variance + epsilon) and shift = bias − mean·scale.
            block.batchNorm.scale = weight.array() / (variance.array() + epsilon).sqrt();
            block.batchNorm.shift = bias.array() - mean.array() * block.batchNorm.scale.array();
        }
        block.activation = activations::findActivation (activationName);
    }
    blockValues.resize (blocks.size() + 1);

    headWeights.resize (channels);
    for (int c = 0; c < channels; ++c)
        headWeights (c) = reader.next();
    headBias = reader.next();

    warmUpSampleCount = 1;
    for (const auto d : dilations)
        warmUpSampleCount += d;
}

void ConvNet::updateInputBuffer (const double* input, int numFrames)
{
    Buffer::updateInputBuffer (input, numFrames);

    // Grown matrices keep their columns, so a longer block does not lose the history.
    const auto length = static_cast<Eigen::Index> (inputBuffer.size());
    for (size_t i = 0; i < blockValues.size(); ++i)
    {
        auto& values = blockValues[i];
        // The input matrix has one row, and later matrices have the previous block's output
        // channels. A row-count mismatch, as on the first run, starts the matrix from zeros.
        const Eigen::Index rows = i == 0 ? 1 : blocks[i - 1].convolution.getOutChannels();
        if (values.rows() != rows)
            values = Eigen::MatrixXf::Zero (rows, length);
        else if (values.cols() != length)
            values.conservativeResizeLike (Eigen::MatrixXf::Zero (rows, length));
    }
    if (headOutput.size() < numFrames)
        headOutput.resize (numFrames);
}

void ConvNet::rewindInputBuffer()
{
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        auto& values = blockValues[i];
        const auto d = blocks[i].convolution.getDilation();
        // Each block's input matrix keeps the last d columns its own convolution reads back, moved
        // to just before the reset offset. This must run before the base resets inputBufferOffset.
        if (d > 0 && values.cols() > 0)
            std::memmove (values.data() + (receptiveField - d) * values.rows(),
                          values.data() + (inputBufferOffset - d) * values.rows(),
                          sizeof (float) * static_cast<size_t> (d * values.rows()));
    }
    Buffer::rewindInputBuffer();
}

void ConvNet::process (const double* input, double* output, int numFrames)
{
    if (numFrames <= 0)
        return;
    updateInputBuffer (input, numFrames);

    const auto offset = inputBufferOffset;
    // The input row is copied in at the same offset, so every matrix shares the buffer's column
    // numbering.
    blockValues.front().row (0).segment (offset, numFrames) =
        Eigen::Map<const Eigen::RowVectorXf> (inputBuffer.data() + offset, numFrames);

    for (size_t i = 0; i < blocks.size(); ++i)
    {
        const auto& block = blocks[i];
        block.convolution.convolve (blockValues[i], blockValues[i + 1], offset, numFrames, offset);
        auto columns = blockValues[i + 1].middleCols (offset, numFrames);
        if (block.batchnorm)
        {
            columns.array().colwise() *= block.batchNorm.scale.array();
            columns.colwise() += block.batchNorm.shift;
        }
        block.activation->apply (columns);
    }

    const auto& last = blockValues.back();
    for (int k = 0; k < numFrames; ++k)
        headOutput (k) = headWeights.dot (last.col (offset + k)) + headBias;
    for (int k = 0; k < numFrames; ++k)
        output[k] = static_cast<double> (headOutput (k));
}
} // namespace neural::convnet
