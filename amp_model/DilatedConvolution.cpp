/*
 * Causal dilated convolution stored as one out-by-in matrix per tap. configure sizes the taps and
 * bias, and loadWeights fills them. convolve sums the tap products over a run of columns.
 */
#include "amp_model/DilatedConvolution.h"

namespace neural
{
void DilatedConvolution::configure (int inChannels, int outChannels, int kernelSize, bool hasBias, int newDilation)
{
    taps.assign (static_cast<size_t> (kernelSize), Eigen::MatrixXf::Zero (outChannels, inChannels));
    bias = hasBias ? Eigen::VectorXf::Zero (outChannels) : Eigen::VectorXf();
    dilation = newDilation;
}

void DilatedConvolution::loadWeights (WeightReader& reader)
{
    const auto outChannels = getOutChannels();
    const auto inChannels = getInChannels();
    for (int i = 0; i < outChannels; ++i)
        for (int j = 0; j < inChannels; ++j)
            for (auto& tap : taps)
                tap (i, j) = reader.next();
    for (Eigen::Index i = 0; i < bias.size(); ++i)
        bias (i) = reader.next();
}

void DilatedConvolution::convolve (const Eigen::Ref<const Eigen::MatrixXf>& input, Eigen::Ref<Eigen::MatrixXf> output,
                                   int inputStart, int frameCount, int outputStart) const
{
    if (frameCount <= 0 || taps.empty())
        return;

    auto block = output.middleCols (outputStart, frameCount);
    const auto kernelSize = static_cast<int> (taps.size());
    for (int k = 0; k < kernelSize; ++k)
    {
        // Tap k reads (kernelSize − 1 − k)·dilation columns back. With kernel 2 and dilation 4,
        // tap 0 reads 4 frames back and tap 1 reads the current frame.
        const auto source = input.middleCols (inputStart + (k + 1 - kernelSize) * dilation, frameCount);
        // The first tap assigns, overwriting whatever the output columns held.
        if (k == 0)
            block.noalias() = taps[0] * source;
        else
            block.noalias() += taps[static_cast<size_t> (k)] * source;
    }
    if (bias.size() > 0)
        block.colwise() += bias;
}
} // namespace neural
