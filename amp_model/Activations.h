#pragma once

#include <Eigen/Dense>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace neural::activations
{
// Stateless element-wise function; one shared instance per function, found by name.
class Activation
{
public:
    virtual ~Activation() = default;

    // Replaces each of the count floats by the function of itself; count <= 0 does nothing.
    virtual void apply (float* data, std::int32_t count) const = 0;

    void apply (Eigen::MatrixXf& matrix) const;
    // A block of whole columns: contiguous in column-major storage.
    void apply (Eigen::Block<Eigen::MatrixXf, Eigen::Dynamic, Eigen::Dynamic, true> columns) const;
    // A general block: handed over one column segment at a time.
    void apply (Eigen::Block<Eigen::MatrixXf, Eigen::Dynamic, Eigen::Dynamic, false> block) const;
};

// Vectorised rational approximation; the C library's tanhf costs about 30 times more per element,
// which the shipped models (240 activations per sample) cannot afford. Within 3e-7 of tanhf.
class ActivationTanh : public Activation
{
public:
    using Activation::apply;
    void apply (float* data, std::int32_t count) const override;
};

class ActivationHardTanh : public Activation
{
public:
    using Activation::apply;
    void apply (float* data, std::int32_t count) const override;
};

class ActivationFastTanh : public Activation
{
public:
    using Activation::apply;
    void apply (float* data, std::int32_t count) const override;
};

class ActivationReLU : public Activation
{
public:
    using Activation::apply;
    void apply (float* data, std::int32_t count) const override;
};

class ActivationSigmoid : public Activation
{
public:
    using Activation::apply;
    void apply (float* data, std::int32_t count) const override;
};

// Filled during static initialisation and only read afterwards.
extern const std::unordered_map<std::string, Activation*> activationRegistry;

// The registered instance for exactly that name (case-sensitive), or nullptr.
Activation* findActivation (const std::string& name);
} // namespace neural::activations
