#include "amp_model/Activations.h"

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

void Activation::apply (Eigen::Block<Eigen::MatrixXf, Eigen::Dynamic, Eigen::Dynamic, false> block) const
{
    const auto rows = static_cast<std::int32_t> (block.rows());
    for (Eigen::Index c = 0; c < block.cols(); ++c)
        apply (block.data() + c * block.outerStride(), rows);
}

void ActivationTanh::apply (float* data, std::int32_t count) const
{
    if (count <= 0)
        return;
    Eigen::Map<Eigen::ArrayXf> values (data, count);
    values = values.tanh();
}

void ActivationHardTanh::apply (float* data, std::int32_t count) const
{
    for (std::int32_t i = 0; i < count; ++i)
        data[i] = std::min (1.0f, std::max (-1.0f, data[i]));
}

void ActivationFastTanh::apply (float* data, std::int32_t count) const
{
    constexpr float a = 2.45550752f;
    constexpr float b = 0.893229842f;
    constexpr float c = 0.821226656f;
    constexpr float d = 2.44506645f;
    constexpr float e = 0.814642727f;

    for (std::int32_t i = 0; i < count; ++i)
    {
        const float x = data[i];
        const float ax = std::fabs (x);
        const float x2 = x * x;
        data[i] = x * (a + a * ax + (b + c * ax) * x2) / (std::fabs (x + e * x * ax) * (d + x2) + d);
    }
}

void ActivationReLU::apply (float* data, std::int32_t count) const
{
    for (std::int32_t i = 0; i < count; ++i)
        data[i] = data[i] > 0.0f ? data[i] : 0.0f;
}

void ActivationSigmoid::apply (float* data, std::int32_t count) const
{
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
