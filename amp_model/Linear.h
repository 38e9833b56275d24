#pragma once

#include "amp_model/Buffer.h"

#include <Eigen/Dense>

namespace neural
{
// Finite impulse response over the receptive field plus an optional bias.
class Linear : public Buffer
{
public:
    // Throws std::runtime_error unless weights holds receptiveField (+ 1 with bias) values.
    Linear (int receptiveField, bool hasBias, const std::vector<float>& weights, double expectedSampleRate);

    void process (const double* input, double* output, int numFrames) override;

private:
    Eigen::VectorXf weights; // reversed: the last entry weighs the current sample
    float bias = 0.0f;
};
} // namespace neural
