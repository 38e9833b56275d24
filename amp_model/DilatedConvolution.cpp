#include "amp_model/DilatedConvolution.h"

#include "amp_model/SumOfProducts.h"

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

    const auto rows = getOutChannels();
    const auto inStride = static_cast<int> (input.outerStride());
    const auto outStride = static_cast<int> (output.outerStride());
    float* out = output.data() + static_cast<Eigen::Index> (outputStart) * outStride;
    const auto kernelSize = static_cast<int> (taps.size());
    for (int k = 0; k < kernelSize; ++k)
    {
        const ProductTerm term { taps[static_cast<size_t> (k)].data(),
                                 input.data() + static_cast<Eigen::Index> (inputStart + (k + 1 - kernelSize) * dilation) * inStride,
                                 getInChannels(), inStride };
        // Tap 0 starts the sum (with the bias), the others add to it.
        sumOfProducts (out, outStride, k == 0 ? nullptr : out, outStride,
                       k == 0 && bias.size() > 0 ? bias.data() : nullptr, rows, &term, 1, frameCount);
    }
}
} // namespace neural
