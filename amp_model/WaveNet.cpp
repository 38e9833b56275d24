#include "amp_model/WaveNet.h"

#include "amp_model/ModelLimits.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace neural::wavenet
{
namespace
{
[[noreturn]] void reject (size_t arrayIndex, const std::string& what)
{
    throw std::runtime_error ("WaveNet layer array " + std::to_string (arrayIndex) + ": " + what);
}

// What checked settings need, as doubles: exact for anything that fits in memory, and immune
// to overflow.
struct Demands
{
    double weights = 1.0; // the head scale
    double historyFrames = 1.0;
    double bufferFloats = 0.0;
};

// Rejects settings that cannot run before anything is allocated.
Demands checkSettings (const std::vector<LayerArraySettings>& settings)
{
    if (settings.empty())
        throw std::runtime_error ("WaveNet needs at least one layer array");

    Demands demands;
    const double chunk = WaveNetLayerArray::chunkFrames;
    for (size_t i = 0; i < settings.size(); ++i)
    {
        const auto& s = settings[i];
        if (i > 0 && settings[i - 1].headSize != s.channels)
            throw std::runtime_error ("channels of layer " + std::to_string (i) + " (" + std::to_string (s.channels)
                                      + ") doesn't match head_size of preceding layer ("
                                      + std::to_string (settings[i - 1].headSize) + "!\n");
        if (s.channels <= 0)
            reject (i, "channels must be at least 1");
        if (s.headSize <= 0)
            reject (i, "head_size must be at least 1");
        if (s.conditionSize != 1)
            reject (i, "condition_size must be 1 (the mono input)");
        const auto expectedInput = i == 0 ? 1 : settings[i - 1].channels;
        if (s.inputSize != expectedInput)
            reject (i, "input_size must be " + std::to_string (expectedInput));
        if (s.kernelSize < 1)
            reject (i, "kernel_size must be at least 1");
        if (s.dilations.empty())
            reject (i, "dilations must not be empty");
        if (activations::findActivation (s.activation) == nullptr)
            reject (i, "unknown activation \"" + s.activation + "\"");

        std::int64_t receptiveField = 1;
        for (const auto d : s.dilations)
        {
            if (d < 0)
                reject (i, "dilations must not be negative");
            receptiveField += static_cast<std::int64_t> (s.kernelSize - 1) * d;
            if (receptiveField >= WaveNetLayerArray::layerHistoryFrames)
                reject (i, "receptive field must be shorter than " + std::to_string (WaveNetLayerArray::layerHistoryFrames)
                               + " frames");
        }

        const double c = s.channels;
        const double g = s.gated ? 2.0 * c : c;
        const double perLayer = c * g * s.kernelSize + g + s.conditionSize * g + c * c + c;
        demands.weights += s.inputSize * c + static_cast<double> (s.dilations.size()) * perLayer + c * s.headSize
                           + (s.headBias ? s.headSize : 0);

        // As WaveNetLayerArray sizes them: each layer's history, then the work matrices.
        demands.historyFrames += static_cast<double> (receptiveField - 1);
        for (const auto d : s.dilations)
        {
            const double reach = static_cast<double> (s.kernelSize - 1) * d;
            demands.bufferFloats += c * (reach + chunk + std::max (chunk, reach));
        }
        demands.bufferFloats += (g + 2.0 * c + s.headSize) * chunk;
    }
    return demands;
}
} // namespace

WaveNet::WaveNet (const std::vector<LayerArraySettings>& settings, float configHeadScale, bool withHead,
                  std::vector<float> weights, double rate)
    : DSP (rate), headScale (configHeadScale)
{
    if (withHead)
        throw std::runtime_error ("Head not implemented!");

    // Checked up front so that no settings, however large, allocate before the weights are known
    // to fit, and no load can run past the end of the list.
    const auto demands = checkSettings (settings);
    const auto needed = demands.weights;
    const auto provided = static_cast<double> (weights.size());
    if (provided < needed)
        throw std::runtime_error ("Weight mismatch: provided " + std::to_string (weights.size())
                                  + " weights, but the model expects more.");
    if (provided > needed)
        throw std::runtime_error ("Weight mismatch: assigned " + std::to_string (static_cast<std::int64_t> (needed))
                                  + " weights, but " + std::to_string (weights.size()) + " were provided.");
    checkModelDemands ("WaveNet", demands.historyFrames, demands.bufferFloats, needed);

    const auto chunk = WaveNetLayerArray::chunkFrames;
    layerArrays.reserve (settings.size());
    headInputs.push_back (Eigen::MatrixXf::Zero (settings.front().channels, chunk));
    for (const auto& s : settings)
    {
        layerArrays.emplace_back (s);
        arrayOutputs.push_back (Eigen::MatrixXf::Zero (s.channels, chunk));
        headInputs.push_back (Eigen::MatrixXf::Zero (s.headSize, chunk));
    }
    condition = Eigen::MatrixXf::Zero (getConditionChannels(), chunk);

    // An array whose receptive field leaves too little of the history would throw on every
    // ordinary block, and the processor's model stage cannot take an exception.
    for (const auto& array : layerArrays)
        array.checkFrameLimit (guaranteedBlockFrames);

    WeightReader reader (weights);
    for (auto& array : layerArrays)
        array.loadWeights (reader);
    headScale = reader.next();

    warmUpSampleCount = 1;
    for (const auto& array : layerArrays)
        warmUpSampleCount += array.receptiveField() - 1;
}

WaveNet::WaveNet (const WaveNet& warmTemplate, RestingCopy)
    : DSP (warmTemplate.getExpectedSampleRate()),
      layerArrays (warmTemplate.layerArrays), // resting: the weights only
      arrayOutputs (warmTemplate.arrayOutputs),
      condition (warmTemplate.condition),
      headInputs (warmTemplate.headInputs),
      headScale (warmTemplate.headScale),
      warmState (warmTemplate.warmState),
      resting (true)
{
    if (warmTemplate.hasLoudness())
        assignLoudness (warmTemplate.getLoudness());
    warmUpSampleCount = warmTemplate.warmUpSampleCount;
}

bool WaveNet::captureWarmState()
{
    if (resting)
        return warmState != nullptr;
    auto state = std::make_shared<WarmState>();
    for (const auto& array : layerArrays)
        state->push_back (array.capturePast());
    warmState = std::move (state);
    rest();
    return true;
}

std::unique_ptr<DSP> WaveNet::makeRestingCopy() const
{
    if (warmState == nullptr || ! resting)
        return nullptr;
    return std::unique_ptr<DSP> (new WaveNet (*this, RestingCopy {}));
}

void WaveNet::wake()
{
    if (! resting || warmState == nullptr)
        return;
    for (size_t i = 0; i < layerArrays.size(); ++i)
        layerArrays[i].restorePast ((*warmState)[i]);
    const auto chunk = WaveNetLayerArray::chunkFrames;
    for (auto& m : arrayOutputs)
        m.setZero (m.rows(), chunk);
    for (auto& m : headInputs)
        m.setZero (m.rows(), chunk);
    condition.setZero (condition.rows(), chunk);
    resting = false;
}

void WaveNet::rest()
{
    // Without a warm state to come back to, the history would be lost for good.
    if (resting || warmState == nullptr)
        return;
    for (auto& array : layerArrays)
        array.releaseState();
    releaseWorkMatrices();
    resting = true;
}

void WaveNet::releaseWorkMatrices()
{
    // The row counts stay: they are the shapes a woken copy sizes again.
    for (auto& m : arrayOutputs)
        m.resize (m.rows(), 0);
    for (auto& m : headInputs)
        m.resize (m.rows(), 0);
    condition.resize (condition.rows(), 0);
}

void WaveNet::process (const double* input, double* output, int numFrames)
{
    if (numFrames <= 0)
        return;
    if (resting)
    {
        // Never handed to a player in this state; silence rather than a crash all the same.
        std::fill_n (output, numFrames, 0.0);
        return;
    }
    for (const auto& array : layerArrays)
        array.checkFrameLimit (numFrames);

    // Long blocks run in chunks so that the work matrices and histories stay small; the output
    // does not depend on where a block is split.
    for (int start = 0; start < numFrames; start += WaveNetLayerArray::chunkFrames)
    {
        const auto n = std::min (WaveNetLayerArray::chunkFrames, numFrames - start);
        processChunk (input + start, output + start, n);
    }
}

void WaveNet::processChunk (const double* input, double* output, int n)
{
    setConditionFromInput (input, n);
    headInputs.front().leftCols (n).setZero();

    const auto conditionBlock = condition.leftCols (n);
    for (size_t i = 0; i < layerArrays.size(); ++i)
    {
        if (i == 0)
            layerArrays[i].run (conditionBlock, conditionBlock, headInputs[i].leftCols (n), arrayOutputs[i].leftCols (n),
                                headInputs[i + 1].leftCols (n));
        else
            layerArrays[i].run (arrayOutputs[i - 1].leftCols (n), conditionBlock, headInputs[i].leftCols (n),
                                arrayOutputs[i].leftCols (n), headInputs[i + 1].leftCols (n));
    }

    // Every input sample is read before the first output is written: input may alias output.
    const auto& head = headInputs.back();
    for (int j = 0; j < n; ++j)
        output[j] = static_cast<double> (head (0, j) * headScale);
}

void WaveNet::finishBlock (int)
{
    // The histories already moved on chunk by chunk inside process.
}

void WaveNet::setConditionFromInput (const double* input, int numFrames)
{
    for (int j = 0; j < numFrames; ++j)
        condition (0, j) = static_cast<float> (input[j]);
}

std::size_t WaveNet::storageFloats() const
{
    std::size_t total = static_cast<size_t> (condition.size());
    for (const auto& array : layerArrays)
        total += array.storageFloats();
    for (const auto& m : arrayOutputs)
        total += static_cast<size_t> (m.size());
    for (const auto& m : headInputs)
        total += static_cast<size_t> (m.size());
    return total;
}
} // namespace neural::wavenet
