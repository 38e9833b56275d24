/*
 * Element-wise activation functions applied in place to float arrays, with Eigen overloads that
 * reduce a matrix or block to one or more contiguous runs. Tanh and Fasttanh hand their work to
 * the active instruction level's kernels, while the other three loop in scalar code. One static
 * instance per function sits in a name-keyed registry, which findActivation searches.
 */
#include "amp_model/Activations.h"

#include "amp_model/EngineKernels.h"

#include <algorithm>
#include <cmath>

namespace neural::activations
{
void Activation::apply (Eigen::MatrixXf& matrix) const
{
    apply (matrix.data(), static_cast<std::int32_t> (matrix.size()));
}

void Activation::apply (Eigen::Block<Eigen::MatrixXf, Eigen::Dynamic, Eigen::Dynamic, true> columns) const
{
    apply (columns.data(), static_cast<std::int32_t> (columns.size()));
}

// The columns of a general block are not adjacent: each starts outerStride floats after the
// previous one, so only rows floats are passed per column.
void Activation::apply (Eigen::Block<Eigen::MatrixXf, Eigen::Dynamic, Eigen::Dynamic, false> block) const
{
    const auto rows = static_cast<std::int32_t> (block.rows());
    for (Eigen::Index c = 0; c < block.cols(); ++c)
        apply (block.data() + c * block.outerStride(), rows);
}

void ActivationTanh::apply (float* data, std::int32_t count) const
{
    if (count > 0)
        activeEngineKernels().tanh (data, count);
}

void ActivationHardTanh::apply (float* data, std::int32_t count) const
{
    for (std::int32_t i = 0; i < count; ++i)
        data[i] = std::min (1.0f, std::max (-1.0f, data[i]));
}

void ActivationFastTanh::apply (float* data, std::int32_t count) const
{
    if (count > 0)
        activeEngineKernels().fastTanh (data, count);
}

void ActivationReLU::apply (float* data, std::int32_t count) const
{
    // NaN compares false, so it becomes 0.
    for (std::int32_t i = 0; i < count; ++i)
        data[i] = data[i] > 0.0f ? data[i] : 0.0f;
}

void ActivationSigmoid::apply (float* data, std::int32_t count) const
{
    // Example: -2 becomes 1 / (1 + e^2), about 0.119.
    for (std::int32_t i = 0; i < count; ++i)
        data[i] = 1.0f / (1.0f + std::exp (-data[i]));
}

namespace
{
ActivationTanh tanhInstance;
ActivationHardTanh hardTanhInstance;
ActivationFastTanh fastTanhInstance;
ActivationReLU reluInstance;
ActivationSigmoid sigmoidInstance;
} // namespace

const std::unordered_map<std::string, Activation*> activationRegistry {
    { "Tanh", &tanhInstance },
    { "Hardtanh", &hardTanhInstance },
    { "Fasttanh", &fastTanhInstance },
    { "ReLU", &reluInstance },
    { "Sigmoid", &sigmoidInstance },
};

Activation* findActivation (const std::string& name)
{
    const auto found = activationRegistry.find (name);
    return found == activationRegistry.end() ? nullptr : found->second;
}
} // namespace neural::activations
