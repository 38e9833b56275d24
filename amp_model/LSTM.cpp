/*
 * Runs a stack of LSTM cells one sample at a time and turns the last cell's hidden state into one
 * output sample through a linear head. The constructor checks the settings and the exact weight
 * count, then reads every weight in order through one WeightReader. Each cell takes its gate
 * matrix, gate bias, starting hidden state and starting cell state, and the head then takes
 * hiddenSize weights and one bias. A cell keeps its hidden state in the tail of inputAndHidden, so
 * one matrix product sees the new input and the previous hidden state together, and the next layer
 * reads that tail directly.
 */
#include "amp_model/LSTM.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace neural::lstm
{
namespace
{
float sigmoid (float x)
{
    return 1.0f / (1.0f + std::exp (-x));
}

// Checked before anything is allocated or read.
void checkSettings (int numLayers, int inputSize, int hiddenSize, const std::vector<float>& weights)
{
    // Zero layers is allowed; process then copies input to output unchanged.
    if (numLayers < 0)
        throw std::runtime_error ("LSTM: num_layers must not be negative");
    if (inputSize != 1)
        throw std::runtime_error ("LSTM: input_size must be 1 (the mono input)");
    if (hiddenSize <= 0)
        throw std::runtime_error ("LSTM: hidden_size must be at least 1");

    // Counted in double so no product can overflow int: head weights plus bias, then per layer
    // 4h*(in+h) gate weights and 6h for gate bias, hidden and cell state; e.g. one layer, h=2: 3 +
    // 4*2*3 + 12 = 39.
    const double h = hiddenSize;
    double needed = h + 1.0;
    for (int l = 0; l < numLayers; ++l)
        needed += 4.0 * h * ((l == 0 ? inputSize : h) + h) + 6.0 * h;
    if (static_cast<double> (weights.size()) < needed)
        throw std::runtime_error ("Weight mismatch: provided " + std::to_string (weights.size())
                                  + " weights, but the model expects more.");
    if (static_cast<double> (weights.size()) > needed)
        throw std::runtime_error ("Weight mismatch: assigned " + std::to_string (static_cast<long long> (needed))
                                  + " weights, but " + std::to_string (weights.size()) + " were provided.");
}
} // namespace

LSTMCell::LSTMCell (int inSize, int hidden, WeightReader& reader)
    : gateWeights (4 * hidden, inSize + hidden),
      gateBias (4 * hidden),
      inputAndHidden (Eigen::VectorXf::Zero (inSize + hidden)),
      gates (Eigen::VectorXf::Zero (4 * hidden)),
      cellState (hidden),
      inputSize (inSize),
      hiddenSize (hidden)
{
    // Row-major: each gate row reads its input columns, then its hidden columns.
    for (Eigen::Index r = 0; r < gateWeights.rows(); ++r)
        for (Eigen::Index c = 0; c < gateWeights.cols(); ++c)
            gateWeights (r, c) = reader.next();
    for (Eigen::Index r = 0; r < gateBias.size(); ++r)
        gateBias (r) = reader.next();
    // The starting hidden state goes into the tail of inputAndHidden, where step reads it.
    for (int k = 0; k < hidden; ++k)
        inputAndHidden (inSize + k) = reader.next();
    for (int k = 0; k < hidden; ++k)
        cellState (k) = reader.next();
}

void LSTMCell::step (const float* input)
{
    const auto h = hiddenSize;
    for (int i = 0; i < inputSize; ++i)
        inputAndHidden (i) = input[i];
    // Gate rows come in blocks of h: 0..h-1 input, h..2h-1 forget, 2h..3h-1 candidate, 3h..4h-1
    // output.
    gates.noalias() = gateWeights * inputAndHidden;
    gates += gateBias;

    // The cell update must finish before the hidden update below reads it.
    for (int k = 0; k < h; ++k)
        cellState (k) = sigmoid (gates (k)) * std::tanh (gates (2 * h + k)) + sigmoid (gates (h + k)) * cellState (k);
    // The hidden state is overwritten only after the product above, so this step's gates used the
    // previous hidden state.
    for (int k = 0; k < h; ++k)
        inputAndHidden (inputSize + k) = sigmoid (gates (3 * h + k)) * std::tanh (cellState (k));
}

LSTM::LSTM (int numLayers, int inputSize, int hiddenSize, const std::vector<float>& weights, double rate)
    : DSP (rate)
{
    checkSettings (numLayers, inputSize, hiddenSize, weights);

    WeightReader reader (weights);
    layers.reserve (static_cast<size_t> (numLayers));
    for (int l = 0; l < numLayers; ++l)
        layers.emplace_back (l == 0 ? inputSize : hiddenSize, hiddenSize, reader);

    headWeights.resize (hiddenSize);
    for (int k = 0; k < hiddenSize; ++k)
        headWeights (k) = reader.next();
    headBias = reader.next();
    // A one-float buffer, so the first cell can read the mono sample through a pointer.
    input = Eigen::VectorXf::Zero (1);
}

void LSTM::process (const double* in, double* out, int numFrames)
{
    for (int n = 0; n < numFrames; ++n)
    {
        const auto x = static_cast<float> (in[n]);
        if (layers.empty())
        {
            out[n] = static_cast<double> (x);
            continue;
        }
        input (0) = x;
        layers.front().step (input.data());
        // Layers step in order because layer l reads layer l-1's hidden state for this same
        // sample.
        for (size_t l = 1; l < layers.size(); ++l)
            layers[l].step (layers[l - 1].hiddenState());
        // Views the last hidden state in place, without copying it.
        const Eigen::Map<const Eigen::VectorXf> hidden (layers.back().hiddenState(), headWeights.size());
        out[n] = static_cast<double> (headWeights.dot (hidden) + headBias);
    }
}
} // namespace neural::lstm
