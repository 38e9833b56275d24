#pragma once

#include "amp_model/Activations.h"
#include "amp_model/DilatedConvolution.h"
#include "amp_model/PointwiseConvolution.h"
#include "amp_model/SumOfProducts.h"

#include <vector>

namespace neural::wavenet
{
// One dilated layer: convolution over its input history, condition mix-in, activation (optionally
// gated), contribution to the head signal and a residual output.
class WaveNetLayer
{
public:
    WaveNetLayer (int conditionSize, int channels, int kernelSize, int dilation,
                  const activations::Activation* activation, bool gated);

    void loadWeights (WeightReader& reader);

    // Runs n = condition.cols() frames whose input starts at column inputStart of the history.
    // preActivation is the array's work matrix: getPreActivationRows() rows, at least n columns;
    // terms is scratch for getTermCount() terms. The layer itself is only read, so several
    // models may run one layer at once.
    void run (const Eigen::MatrixXf& history, int inputStart, const Eigen::Ref<const Eigen::MatrixXf>& condition,
              Eigen::Ref<Eigen::MatrixXf> headInput, Eigen::Ref<Eigen::MatrixXf> output,
              Eigen::MatrixXf& preActivation, ProductTerm* terms) const;

    // One per tap plus the condition.
    int getTermCount() const { return dilatedConvolution.getKernelSize() + 1; }

    // How many frames before the current one the convolution reads.
    int getReach() const { return (dilatedConvolution.getKernelSize() - 1) * dilatedConvolution.getDilation(); }
    int getPreActivationRows() const { return gated ? 2 * channels : channels; }

private:
    // Activates the first n columns of preActivation in place and adds them to headInput.
    void activateIntoHead (Eigen::MatrixXf& preActivation, Eigen::Ref<Eigen::MatrixXf> headInput, int n) const;

    DilatedConvolution dilatedConvolution;
    PointwiseConvolution conditionProjection;
    PointwiseConvolution outputProjection;
    const activations::Activation* activation;
    const activations::Activation* gateActivation;
    bool gated;
    // A plain tanh layer has its activation and head contribution done by the product kernel.
    bool tanhInKernel;
    int channels;
};
} // namespace neural::wavenet
