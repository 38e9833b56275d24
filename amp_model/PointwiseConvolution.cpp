/*
 * Holds a matrix and an optional bias that mix channels frame by frame; columns are frames and
 * rows are channels. Both start at zero and loadWeights fills them.
 */
#include "amp_model/PointwiseConvolution.h"

namespace neural
{
PointwiseConvolution::PointwiseConvolution (int inChannels, int outChannels, bool withBias)
    : weight (Eigen::MatrixXf::Zero (outChannels, inChannels)),
      bias (withBias ? Eigen::VectorXf::Zero (outChannels) : Eigen::VectorXf()),
      hasBias (withBias)
{
}

void PointwiseConvolution::loadWeights (WeightReader& reader)
{
    for (Eigen::Index i = 0; i < weight.rows(); ++i)
        for (Eigen::Index j = 0; j < weight.cols(); ++j)
            weight (i, j) = reader.next();
    for (Eigen::Index i = 0; i < bias.size(); ++i)
        bias (i) = reader.next();
}

Eigen::MatrixXf PointwiseConvolution::project (const Eigen::Ref<const Eigen::MatrixXf>& input) const
{
    Eigen::MatrixXf output (weight.rows(), input.cols());
    project (input, output);
    return output;
}

void PointwiseConvolution::project (const Eigen::Ref<const Eigen::MatrixXf>& input,
                                    Eigen::Ref<Eigen::MatrixXf> output) const
{
    // noalias requires that output is not the same storage as input.
    output.noalias() = weight * input;
    if (hasBias)
        output.colwise() += bias;
}
} // namespace neural
