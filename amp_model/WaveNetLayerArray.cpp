#include "amp_model/WaveNetLayerArray.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace neural::wavenet
{
WaveNetLayerArray::WaveNetLayerArray (const LayerArraySettings& settings)
    : inputProjection (settings.inputSize, settings.channels, false),
      headProjection (settings.channels, settings.headSize, settings.headBias)
{
    const auto* activation = activations::findActivation (settings.activation);
    layers.reserve (settings.dilations.size());
    for (const auto dilation : settings.dilations)
        layers.emplace_back (settings.conditionSize, settings.channels, settings.kernelSize, dilation, activation,
                             settings.gated);

    for (const auto& layer : layers)
    {
        receptive += layer.getReach();
        // Room for at least one chunk after a rewind, and at most one column copied per frame.
        const auto reach = layer.getReach();
        layerHistories.push_back (Eigen::MatrixXf::Zero (settings.channels, reach + chunkFrames + std::max (chunkFrames, reach)));
        writePositions.push_back (reach);
    }

    preActivation = Eigen::MatrixXf::Zero (layers.front().getPreActivationRows(), chunkFrames);
}

void WaveNetLayerArray::loadWeights (WeightReader& reader)
{
    inputProjection.loadWeights (reader);
    for (auto& layer : layers)
        layer.loadWeights (reader);
    headProjection.loadWeights (reader);
}

void WaveNetLayerArray::checkFrameLimit (int n) const
{
    if (static_cast<long long> (n) + receptive > layerHistoryFrames)
        throw std::runtime_error ("Asked to accept a buffer of " + std::to_string (n)
                                  + " samples, but the buffer is too short (" + std::to_string (layerHistoryFrames)
                                  + ") to get out of the recptive field (" + std::to_string (receptive)
                                  + "); copy errors could occur!\n");
}

void WaveNetLayerArray::rewindIfFull (int n)
{
    for (size_t i = 0; i < layers.size(); ++i)
    {
        auto& history = layerHistories[i];
        auto& position = writePositions[i];
        if (position + n <= history.cols())
            continue;

        // Column-major: the reach is one contiguous run; source and target may overlap.
        const auto reach = layers[i].getReach();
        const auto rows = history.rows();
        std::memmove (history.data(), history.data() + (position - reach) * rows,
                      sizeof (float) * static_cast<size_t> (reach * rows));
        position = reach;
    }
}

void WaveNetLayerArray::run (const Eigen::Ref<const Eigen::MatrixXf>& layerInput,
                             const Eigen::Ref<const Eigen::MatrixXf>& condition, Eigen::Ref<Eigen::MatrixXf> headInput,
                             Eigen::Ref<Eigen::MatrixXf> arrayOutput, Eigen::Ref<Eigen::MatrixXf> headOutput)
{
    const auto n = static_cast<int> (condition.cols());
    rewindIfFull (n);

    inputProjection.project (layerInput, layerHistories.front().middleCols (writePositions.front(), n));

    const auto last = layers.size() - 1;
    for (size_t i = 0; i < layers.size(); ++i)
    {
        if (i < last)
            layers[i].run (layerHistories[i], writePositions[i], condition, headInput,
                           layerHistories[i + 1].middleCols (writePositions[i + 1], n), preActivation);
        else
            layers[i].run (layerHistories[i], writePositions[i], condition, headInput, arrayOutput, preActivation);
    }

    headProjection.project (headInput, headOutput);

    for (auto& position : writePositions)
        position += n;
}

std::size_t WaveNetLayerArray::storageFloats() const
{
    std::size_t total = static_cast<size_t> (preActivation.size());
    for (const auto& history : layerHistories)
        total += static_cast<size_t> (history.size());
    return total;
}
} // namespace neural::wavenet
