/*
 * Runs one array of layers over a block of frames. The input projection writes into the first
 * layer's history; each layer reads its history and writes its residual straight into the next
 * layer's history, the last into the array output; then the head projection maps the summed head
 * input to the head output. Weights sit in a shared object that copies of the array share, while
 * histories, write positions and scratch belong to each copy. Each history keeps reach columns of
 * past followed by room for new frames, and rewindIfFull moves that past to the front before a
 * block would overrun. restorePast must size this state before run, and releaseState frees it
 * until restorePast runs again.
 */
#include "amp_model/WaveNetLayerArray.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace neural::wavenet
{
WaveNetLayerArray::WaveNetLayerArray (const LayerArraySettings& settings)
    : weights (std::make_shared<Weights> (Weights { PointwiseConvolution (settings.inputSize, settings.channels, false),
                                                    {},
                                                    PointwiseConvolution (settings.channels, settings.headSize, settings.headBias) })),
      channels (settings.channels)
{
    const auto* activation = activations::findActivation (settings.activation);
    auto& layers = weights->layers;
    layers.reserve (settings.dilations.size());
    for (const auto dilation : settings.dilations)
        layers.emplace_back (settings.conditionSize, settings.channels, settings.kernelSize, dilation, activation,
                             settings.gated);

    // receptive gains each layer's reach: kernel 3 with dilations 1, 2 and 4 adds 2 + 4 + 8 = 14.
    for (const auto& layer : layers)
        receptive += layer.getReach();

    // A new array starts as though silence had already run: every layer's past is zeros, and
    // restorePast also sizes the scratch.
    std::vector<Eigen::MatrixXf> silence;
    for (const auto& layer : layers)
        silence.push_back (Eigen::MatrixXf::Zero (settings.channels, layer.getReach()));
    restorePast (silence);
}

Eigen::Index WaveNetLayerArray::historyColumns (size_t layer) const
{
    // Room for at least one chunk after a rewind, and at most one column copied per frame.
    const auto reach = weights->layers[layer].getReach();
    // After a rewind the position is reach, leaving at least chunkFrames columns free; the extra
    // max(chunkFrames, reach) means the reach columns are copied only after at least that many
    // frames were written.
    return reach + chunkFrames + std::max (chunkFrames, reach);
}

void WaveNetLayerArray::loadWeights (WeightReader& reader)
{
    weights->inputProjection.loadWeights (reader);
    for (auto& layer : weights->layers)
        layer.loadWeights (reader);
    weights->headProjection.loadWeights (reader);
}

void WaveNetLayerArray::checkFrameLimit (int n) const
{
    // long long keeps the sum from overflowing int; a block fits only if its frames plus the
    // receptive field fit within layerHistoryFrames, and the check runs before any state changes.
    if (static_cast<long long> (n) + receptive > layerHistoryFrames)
        throw std::runtime_error ("Asked to accept a buffer of " + std::to_string (n)
                                  + " samples, but the buffer is too short (" + std::to_string (layerHistoryFrames)
                                  + ") to get out of the recptive field (" + std::to_string (receptive)
                                  + "); copy errors could occur!\n");
}

std::vector<Eigen::MatrixXf> WaveNetLayerArray::capturePast() const
{
    std::vector<Eigen::MatrixXf> past;
    past.reserve (layerHistories.size());
    for (size_t i = 0; i < layerHistories.size(); ++i)
    {
        const auto reach = weights->layers[i].getReach();
        // These are the reach columns just before the write position, which the next block's taps
        // read; a layer with reach 0 yields an empty matrix.
        past.push_back (layerHistories[i].middleCols (writePositions[i] - reach, reach));
    }
    return past;
}

void WaveNetLayerArray::restorePast (const std::vector<Eigen::MatrixXf>& past)
{
    const auto& layers = weights->layers;
    layerHistories.resize (layers.size());
    writePositions.resize (layers.size());
    for (size_t i = 0; i < layers.size(); ++i)
    {
        // As a rewind leaves it: the past at the front, the next chunk written right after it.
        const auto reach = layers[i].getReach();
        layerHistories[i] = Eigen::MatrixXf::Zero (channels, historyColumns (i));
        // past[i] must have channels rows and reach columns, in the layer order that capturePast
        // produces.
        layerHistories[i].leftCols (reach) = past[i];
        writePositions[i] = reach;
    }
    // One pre-activation matrix and one term array serve every layer in turn, sized from the first
    // layer because all layers of an array share channels, gating and kernel size.
    preActivation = Eigen::MatrixXf::Zero (layers.front().getPreActivationRows(), chunkFrames);
    terms.assign (static_cast<size_t> (layers.front().getTermCount()), ProductTerm {});
}

void WaveNetLayerArray::releaseState()
{
    // Only per-copy state is freed; the shared weights and receptive stay, so restorePast can
    // rebuild everything.
    layerHistories = {};
    writePositions = {};
    preActivation = Eigen::MatrixXf();
}

void WaveNetLayerArray::rewindIfFull (int n)
{
    const auto& layers = weights->layers;
    for (size_t i = 0; i < layers.size(); ++i)
    {
        auto& history = layerHistories[i];
        auto& position = writePositions[i];
        // For example, with 50 columns, position 40 and n 16, the block would run past the end, so
        // this history rewinds.
        if (position + n <= history.cols())
            continue;

        // Column-major: the reach is one contiguous run; source and target may overlap.
        const auto reach = layers[i].getReach();
        const auto rows = history.rows();
        std::memmove (history.data(), history.data() + (position - reach) * rows,
                      sizeof (float) * static_cast<size_t> (reach * rows));
        // The past now sits in columns 0 to reach-1 and the block writes from column reach, the
        // same layout restorePast makes.
        position = reach;
    }
}

void WaveNetLayerArray::run (const Eigen::Ref<const Eigen::MatrixXf>& layerInput,
                             const Eigen::Ref<const Eigen::MatrixXf>& condition, Eigen::Ref<Eigen::MatrixXf> headInput,
                             Eigen::Ref<Eigen::MatrixXf> arrayOutput, Eigen::Ref<Eigen::MatrixXf> headOutput)
{
    const auto n = static_cast<int> (condition.cols());
    // Rewinding first guarantees every history has room for the n columns written below.
    rewindIfFull (n);

    const auto& inputProjection = weights->inputProjection;
    const auto& headProjection = weights->headProjection;
    const auto& layers = weights->layers;

    auto& first = layerHistories.front();
    const ProductTerm input { inputProjection.getWeight().data(), layerInput.data(),
                              static_cast<int> (inputProjection.getWeight().cols()), static_cast<int> (layerInput.outerStride()) };
    // The projected input lands at the first history's write position, directly after its past,
    // where layer 0 reads it as its current frames.
    sumOfProducts (first.data() + static_cast<Eigen::Index> (writePositions.front()) * first.rows(), static_cast<int> (first.rows()),
                   nullptr, 0, nullptr, static_cast<int> (first.rows()), &input, 1, n);

    const auto last = layers.size() - 1;
    for (size_t i = 0; i < layers.size(); ++i)
    {
        // Each residual becomes the next layer's input, written straight into that history at its
        // write position so no copy is needed.
        if (i < last)
            layers[i].run (layerHistories[i], writePositions[i], condition, headInput,
                           layerHistories[i + 1].middleCols (writePositions[i + 1], n), preActivation, terms.data());
        else
            layers[i].run (layerHistories[i], writePositions[i], condition, headInput, arrayOutput, preActivation,
                           terms.data());
    }

    // headInput holds the sum of every layer's activation; the head projection maps its rows to
    // headOutput's rows, adding a bias only when the settings ask for one.
    const ProductTerm head { headProjection.getWeight().data(), headInput.data(), static_cast<int> (headInput.rows()),
                             static_cast<int> (headInput.outerStride()) };
    sumOfProducts (headOutput.data(), static_cast<int> (headOutput.outerStride()), nullptr, 0,
                   headProjection.getHasBias() ? headProjection.getBias().data() : nullptr,
                   static_cast<int> (headOutput.rows()), &head, 1, n);

    // Positions move only after every layer has run, because layer i+1 read its input at its old
    // position.
    for (auto& position : writePositions)
        position += n;
}

std::size_t WaveNetLayerArray::storageFloats() const
{
    // Counts per-copy floats only, not the shared weights, so an array after releaseState counts
    // zero.
    std::size_t total = static_cast<size_t> (preActivation.size());
    for (const auto& history : layerHistories)
        total += static_cast<size_t> (history.size());
    return total;
}
} // namespace neural::wavenet
