#pragma once

#include "amp_model/LayerArraySettings.h"
#include "amp_model/PointwiseConvolution.h"
#include "amp_model/WaveNetLayer.h"

#include <memory>
#include <vector>

namespace neural::wavenet
{
// A chain of dilated layers with a shared head signal. Each layer keeps the past of its input in
// its own history matrix.
//
// The histories are compact: layer i keeps only its own reach ((kernel size - 1) x dilation
// frames) of past plus room for a few chunks, where a chunk is at most chunkFrames frames (the
// model splits longer blocks). When a chunk would pass the end, the reach moves to the front.
// For the shipped arrays this is about 1.2 MB per model instead of the 65 MB that a history of
// layerHistoryFrames would take, with the same outputs; layerHistoryFrames survives only as the
// block-length limit callers have always been given.
//
// The weights are read-only once loaded and shared by copies of the array; the histories and
// work matrices (the run-time state) belong to each copy and can be dropped while it rests.
class WaveNetLayerArray
{
public:
    static constexpr int layerHistoryFrames = 65536;
    static constexpr int chunkFrames = 512;

    // The settings must have been checked (see WaveNet): at least one dilation, a known activation.
    explicit WaveNetLayerArray (const LayerArraySettings& settings);

    int receptiveField() const { return receptive; }

    void loadWeights (WeightReader& reader);

    // Throws when a block of n frames exceeds the limit; changes nothing.
    void checkFrameLimit (int n) const;

    // One chunk of n = condition.cols() <= chunkFrames frames. Adds every layer's activated signal
    // to headInput, writes the last layer's output to arrayOutput and the projected head signal
    // to headOutput, then moves the histories on by n frames.
    void run (const Eigen::Ref<const Eigen::MatrixXf>& layerInput, const Eigen::Ref<const Eigen::MatrixXf>& condition,
              Eigen::Ref<Eigen::MatrixXf> headInput, Eigen::Ref<Eigen::MatrixXf> arrayOutput,
              Eigen::Ref<Eigen::MatrixXf> headOutput);

    // Resident floats of histories and work matrices, for memory accounting.
    std::size_t storageFloats() const;

    // The past each layer's next chunk reads (its reach, ending at its write position), one
    // matrix per layer: what a resting copy needs to continue exactly as this array would.
    std::vector<Eigen::MatrixXf> capturePast() const;
    // Sizes the histories and work matrix anew, each history starting with the given past.
    void restorePast (const std::vector<Eigen::MatrixXf>& past);
    // Frees the histories and work matrix; restorePast must run before the next chunk.
    void releaseState();
    bool hasState() const { return preActivation.size() > 0; }

private:
    struct Weights
    {
        PointwiseConvolution inputProjection;
        std::vector<WaveNetLayer> layers;
        PointwiseConvolution headProjection;
    };

    void rewindIfFull (int n);
    Eigen::Index historyColumns (size_t layer) const;

    std::shared_ptr<Weights> weights; // written only while loading, before any copy is made
    std::vector<Eigen::MatrixXf> layerHistories;
    std::vector<int> writePositions;
    Eigen::MatrixXf preActivation;
    std::vector<ProductTerm> terms;
    int channels = 0;
    int receptive = 1;
};
} // namespace neural::wavenet
