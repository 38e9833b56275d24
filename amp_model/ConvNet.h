#pragma once

#include "amp_model/Activations.h"
#include "amp_model/Buffer.h"
#include "amp_model/DilatedConvolution.h"

#include <string>
#include <vector>

namespace neural::convnet
{
// Batch normalisation folded into one scale and shift per channel.
struct BatchNorm
{
    Eigen::VectorXf scale;
    Eigen::VectorXf shift;
};

struct ConvNetBlock
{
    DilatedConvolution convolution; // kernel size 2
    BatchNorm batchNorm;
    bool batchnorm = false;
    const activations::Activation* activation = nullptr;
};

// Stack of kernel-2 dilated convolution blocks and a linear head. Every block keeps its output
// for the whole length of the input history, so each block finds its past in its own input.
class ConvNet : public Buffer
{
public:
    // Throws std::runtime_error for settings that cannot run and weight lists of the wrong length.
    ConvNet (int channels, const std::vector<int>& dilations, bool batchnorm, const std::string& activationName,
             const std::vector<float>& weights, double expectedSampleRate);

    void process (const double* input, double* output, int numFrames) override;

protected:
    void updateInputBuffer (const double* input, int numFrames) override;
    void rewindInputBuffer() override;

private:
    std::vector<ConvNetBlock> blocks;
    std::vector<Eigen::MatrixXf> blockValues;
    Eigen::VectorXf headOutput;
    Eigen::VectorXf headWeights;
    float headBias = 0.0f;
};
} // namespace neural::convnet
