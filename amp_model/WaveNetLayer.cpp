#include "amp_model/WaveNetLayer.h"

namespace neural::wavenet
{
WaveNetLayer::WaveNetLayer (int conditionSize, int numChannels, int kernelSize, int dilation,
                            const activations::Activation* layerActivation, bool isGated)
    : conditionProjection (conditionSize, isGated ? 2 * numChannels : numChannels, false),
      outputProjection (numChannels, numChannels, true),
      activation (layerActivation),
      gateActivation (activations::findActivation ("Sigmoid")),
      gated (isGated),
      channels (numChannels)
{
    dilatedConvolution.configure (numChannels, getPreActivationRows(), kernelSize, true, dilation);
}

void WaveNetLayer::loadWeights (WeightReader& reader)
{
    dilatedConvolution.loadWeights (reader);
    conditionProjection.loadWeights (reader);
    outputProjection.loadWeights (reader);
}

void WaveNetLayer::run (const Eigen::MatrixXf& history, int inputStart, const Eigen::Ref<const Eigen::MatrixXf>& condition,
                        Eigen::Ref<Eigen::MatrixXf> headInput, Eigen::Ref<Eigen::MatrixXf> output,
                        Eigen::MatrixXf& preActivation) const
{
    const auto n = static_cast<int> (condition.cols());
    const auto rows = getPreActivationRows();

    dilatedConvolution.convolve (history, preActivation, inputStart, n, 0);

    auto z = preActivation.block (0, 0, rows, n);
    const auto& conditionWeight = conditionProjection.getWeight();
    for (Eigen::Index c = 0; c < conditionWeight.cols(); ++c)
        z.noalias() += conditionWeight.col (c) * condition.row (c);

    if (gated)
    {
        activation->apply (preActivation.block (0, 0, channels, n));
        gateActivation->apply (preActivation.block (channels, 0, channels, n));
        z.topRows (channels).array() *= z.bottomRows (channels).array();
    }
    else if (rows == preActivation.rows())
    {
        activation->apply (preActivation.leftCols (n));
    }
    else
    {
        activation->apply (preActivation.block (0, 0, rows, n));
    }

    const auto activated = z.topRows (channels);
    headInput += activated;
    output = history.middleCols (inputStart, n);
    output.noalias() += outputProjection.getWeight() * activated;
    output.colwise() += outputProjection.getBias();
}
} // namespace neural::wavenet
