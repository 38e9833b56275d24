#pragma once

#include "amp_model/DSP.h"
#include "amp_model/LayerArraySettings.h"
#include "amp_model/WaveNetLayerArray.h"

#include <memory>
#include <vector>

namespace neural::wavenet
{
// Chain of layer arrays over the mono input, which is also every layer's condition signal. The
// last array's head signal (row 0) times the head scale is the output.
class WaveNet : public DSP
{
public:
    // Throws std::runtime_error for settings that cannot run and for weight lists of the wrong length.
    WaveNet (const std::vector<LayerArraySettings>& settings, float headScale, bool withHead,
             std::vector<float> weights, double expectedSampleRate);

    // Every accepted model takes blocks of at least this many frames: several times the longest
    // block the processor hands a model, also after conversion from a lower host rate.
    static constexpr int guaranteedBlockFrames = WaveNetLayerArray::layerHistoryFrames / 2;

    // Blocks up to 65536 frames minus the largest receptive field; longer ones throw and change nothing.
    void process (const double* input, double* output, int numFrames) override;
    void finishBlock (int numFrames) override;

    virtual int getConditionChannels() const { return 1; }

    bool captureWarmState() override;
    std::unique_ptr<DSP> makeRestingCopy() const override;
    bool isResting() const override { return resting; }
    void wake() override;
    void rest() override;

    float getHeadScale() const { return headScale; }
    // Resident floats of histories and work matrices, for memory accounting.
    std::size_t storageFloats() const;

protected:
    virtual void setConditionFromInput (const double* input, int numFrames);

private:
    // Each layer array's past as the template had it once warmed up: read-only, shared.
    using WarmState = std::vector<std::vector<Eigen::MatrixXf>>;

    struct RestingCopy
    {
    };
    WaveNet (const WaveNet& warmTemplate, RestingCopy);

    void processChunk (const double* input, double* output, int n);
    void releaseWorkMatrices();

    std::vector<WaveNetLayerArray> layerArrays;
    std::vector<Eigen::MatrixXf> arrayOutputs;
    Eigen::MatrixXf condition;
    std::vector<Eigen::MatrixXf> headInputs;
    float headScale;
    std::shared_ptr<const WarmState> warmState;
    bool resting = false;
};
} // namespace neural::wavenet
