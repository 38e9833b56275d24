/*
 * Runs one dilated layer over a block of frames in two sum-of-products passes. The first gathers
 * every convolution tap from the history, the condition term and the bias into the caller's
 * pre-activation matrix. The activation, gated or not, then adds the first channels rows to the
 * head input. The second pass writes the residual: the layer's input columns plus the output
 * projection of the activation. The layer's own members are only read during run, and all working
 * storage comes from the caller.
 */
#include "amp_model/WaveNetLayer.h"

#include "amp_model/EngineKernels.h"

namespace neural::wavenet
{
WaveNetLayer::WaveNetLayer (int conditionSize, int numChannels, int kernelSize, int dilation,
                            const activations::Activation* layerActivation, bool isGated)
    : conditionProjection (conditionSize, isGated ? 2 * numChannels : numChannels, false),
      outputProjection (numChannels, numChannels, true),
      activation (layerActivation),
      gateActivation (activations::findActivation ("Sigmoid")),
      gated (isGated),
      tanhInKernel (! isGated && layerActivation == activations::findActivation ("Tanh")),
      channels (numChannels)
{
    // The convolution produces getPreActivationRows() rows, so a gated layer gets its activation
    // half and its gate half from one product.
    dilatedConvolution.configure (numChannels, getPreActivationRows(), kernelSize, true, dilation);
}

// The reader hands out values in sequence, so this order (convolution, condition projection,
// output projection) fixes the layout of a layer's weights.
void WaveNetLayer::loadWeights (WeightReader& reader)
{
    dilatedConvolution.loadWeights (reader);
    conditionProjection.loadWeights (reader);
    outputProjection.loadWeights (reader);
}

void WaveNetLayer::activateIntoHead (Eigen::MatrixXf& preActivation, Eigen::Ref<Eigen::MatrixXf> headInput, int n) const
{
    const auto rows = getPreActivationRows();
    if (gated)
    {
        activation->apply (preActivation.block (0, 0, channels, n));
        gateActivation->apply (preActivation.block (channels, 0, channels, n));
        // Gating multiplies the top half by the bottom half: with 8 channels, rows 0-7 are
        // multiplied by rows 8-15, and only rows 0-7 are used afterwards.
        auto z = preActivation.block (0, 0, rows, n);
        z.topRows (channels).array() *= z.bottomRows (channels).array();
    }
    else
    {
        activation->apply (preActivation.leftCols (n));
    }

    // The fast add treats both sides as one contiguous run of channels*n floats, which holds only
    // when there are no gate rows and the head's columns lie exactly channels floats apart.
    if (rows == channels && headInput.outerStride() == channels)
        activeEngineKernels().add (headInput.data(), preActivation.data(), channels * n);
    else
        headInput += preActivation.block (0, 0, channels, n);
}

void WaveNetLayer::run (const Eigen::MatrixXf& history, int inputStart, const Eigen::Ref<const Eigen::MatrixXf>& condition,
                        Eigen::Ref<Eigen::MatrixXf> headInput, Eigen::Ref<Eigen::MatrixXf> output,
                        Eigen::MatrixXf& preActivation, ProductTerm* terms) const
{
    const auto n = static_cast<int> (condition.cols());
    const auto rows = getPreActivationRows();
    const auto& taps = dilatedConvolution.getTaps();
    const auto kernelSize = static_cast<int> (taps.size());
    // Tap k starts (kernelSize-1-k)*dilation columns before inputStart: with kernel 3 and dilation
    // 4 the taps start 8, 4 and 0 columns back, so the history must hold getReach() columns before
    // inputStart.
    const auto dilation = dilatedConvolution.getDilation();

    // Convolution taps, condition and bias in one pass over the block (with the activation and the
    // head contribution, when the kernel does them).
    for (int k = 0; k < kernelSize; ++k)
        terms[k] = { taps[static_cast<size_t> (k)].data(),
                                           history.data() + static_cast<Eigen::Index> (inputStart + (k + 1 - kernelSize) * dilation) * channels,
                                           channels, channels };
    const auto& conditionWeight = conditionProjection.getWeight();
    terms[kernelSize] = { conditionWeight.data(), condition.data(), static_cast<int> (conditionWeight.cols()),
                     static_cast<int> (condition.outerStride()) };
    const TanhIntoHead tanhIntoHead { headInput.data(), static_cast<int> (headInput.outerStride()) };
    // With no initial term, each output column starts from the bias alone; the head finish is
    // passed only for plain tanh layers, which then skip activateIntoHead.
    sumOfProducts (preActivation.data(), static_cast<int> (preActivation.outerStride()), nullptr, 0,
                   dilatedConvolution.getBias().data(), rows, terms, kernelSize + 1, n,
                   tanhInKernel ? &tanhIntoHead : nullptr);

    if (! tanhInKernel)
        activateIntoHead (preActivation, headInput, n);

    // Residual: the layer's input plus the projected activation.
    const ProductTerm residual { outputProjection.getWeight().data(), preActivation.data(), channels,
                                 static_cast<int> (preActivation.outerStride()) };
    // The initial term reads the layer's own input columns from the history with stride channels,
    // which matches because every history has channels rows.
    sumOfProducts (output.data(), static_cast<int> (output.outerStride()),
                   history.data() + static_cast<Eigen::Index> (inputStart) * channels, channels,
                   outputProjection.getBias().data(), channels, &residual, 1, n);
}
} // namespace neural::wavenet
