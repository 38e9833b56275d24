#pragma once

#include "amp_model/WeightReader.h"

#include <Eigen/Dense>

namespace neural
{
// Mixes the channels of every frame by one matrix (a convolution of kernel size 1).
class PointwiseConvolution
{
public:
    PointwiseConvolution (int inChannels, int outChannels, bool hasBias);

    // Row by row (output channel, then input channel), then the bias.
    void loadWeights (WeightReader& reader);

    Eigen::MatrixXf project (const Eigen::Ref<const Eigen::MatrixXf>& input) const;
    // The same into caller-owned storage: no allocation.
    void project (const Eigen::Ref<const Eigen::MatrixXf>& input, Eigen::Ref<Eigen::MatrixXf> output) const;

    const Eigen::MatrixXf& getWeight() const { return weight; }
    const Eigen::VectorXf& getBias() const { return bias; }
    bool getHasBias() const { return hasBias; }

private:
    Eigen::MatrixXf weight;
    Eigen::VectorXf bias;
    bool hasBias;
};
} // namespace neural
