#pragma once

#include "amp_model/WeightReader.h"

#include <Eigen/Dense>
#include <vector>

namespace neural
{
// Causal 1-D convolution: tap kernelSize - 1 weighs the current frame, tap 0 the frame
// (kernelSize - 1) x dilation frames back.
class DilatedConvolution
{
public:
    void configure (int inChannels, int outChannels, int kernelSize, bool hasBias, int dilation);

    // Output channel, input channel, tap order, then the bias.
    void loadWeights (WeightReader& reader);

    // Writes output columns outputStart .. outputStart + frameCount - 1 only. The input must hold
    // columns inputStart - (kernelSize - 1) x dilation .. inputStart + frameCount - 1.
    void convolve (const Eigen::Ref<const Eigen::MatrixXf>& input, Eigen::Ref<Eigen::MatrixXf> output,
                   int inputStart, int frameCount, int outputStart) const;

    int getKernelSize() const { return static_cast<int> (taps.size()); }
    int getInChannels() const { return taps.empty() ? 0 : static_cast<int> (taps.front().cols()); }
    int getOutChannels() const { return taps.empty() ? 0 : static_cast<int> (taps.front().rows()); }
    int getDilation() const { return dilation; }
    const std::vector<Eigen::MatrixXf>& getTaps() const { return taps; }
    const Eigen::VectorXf& getBias() const { return bias; }

private:
    std::vector<Eigen::MatrixXf> taps;
    Eigen::VectorXf bias;
    int dilation = 1;
};
} // namespace neural
