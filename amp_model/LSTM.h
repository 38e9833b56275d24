#pragma once

#include "amp_model/DSP.h"
#include "amp_model/WeightReader.h"

#include <Eigen/Dense>
#include <vector>

namespace neural::lstm
{
// One long short-term memory cell; gate rows: input, forget, cell candidate, output.
class LSTMCell
{
public:
    LSTMCell (int inputSize, int hiddenSize, WeightReader& reader);

    // One step on inputSize floats; allocates nothing.
    void step (const float* input);

    const float* hiddenState() const { return inputAndHidden.data() + inputSize; }

private:
    Eigen::MatrixXf gateWeights;
    Eigen::VectorXf gateBias;
    Eigen::VectorXf inputAndHidden;
    Eigen::VectorXf gates;
    Eigen::VectorXf cellState;
    int inputSize;
    int hiddenSize;
};

// Stack of cells run sample by sample, then a linear head on the last hidden state.
class LSTM : public DSP
{
public:
    // Throws std::runtime_error for settings that cannot run and weight lists of the wrong length.
    LSTM (int numLayers, int inputSize, int hiddenSize, const std::vector<float>& weights, double expectedSampleRate);

    void process (const double* input, double* output, int numFrames) override;

private:
    Eigen::VectorXf headWeights;
    float headBias = 0.0f;
    std::vector<LSTMCell> layers;
    Eigen::VectorXf input;
};
} // namespace neural::lstm
