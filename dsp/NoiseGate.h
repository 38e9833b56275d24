#pragma once

#include "dsp/DSP.h"

#include <cstddef>
#include <unordered_set>
#include <vector>

namespace dsp::noise_gate
{
struct GateTriggerSettings
{
    double timeConstant = 0.05; // level detector time constant, seconds
    double threshold = -60.0;   // dB of power
    double ratio = 1.5;         // curvature of the reduction law, dB per dB squared
    double openTime = 0.002;    // seconds for the largest opening move
    double holdTime = 0.05;     // seconds
    double closeTime = 0.05;    // seconds for the largest closing move
};

// Power floor of the detector: -120 dB.
extern const double minimumGatePower;

enum ChannelState : int
{
    MOVING = 0,
    HOLDING = 1
};

class Gain;

// Measures the level of its input and turns it into a gain reduction in dB per sample, which it
// hands to every registered Gain; its own output is an unchanged copy of the input. Split from
// the Gain so that the level is measured before the amp model and applied after it.
class Trigger : public DSP
{
public:
    Trigger() = default;

    double** process (double** inputs, size_t numChannels, size_t numFrames) override;
    void prepareOutputBuffers (size_t numChannels, size_t numFrames) override;

    // Message thread: sizes this trigger's arrays and those of every registered gain for blocks
    // of up to maxFrames, so that processing then allocates nothing.
    void prepare (size_t numChannels, size_t maxFrames) override;

    // The gain must outlive the trigger's processing; registering twice has no effect.
    void registerGain (Gain* gain);

    const std::vector<std::vector<double>>& getGainReductions() const { return gainReductions; }

    GateTriggerSettings settings;
    double sampleRate = 0.0; // set by the owner before every process

private:
    double maximumReduction() const;

    std::vector<int> mState;
    std::vector<double> mLevel;
    std::vector<std::vector<double>> gainReductions;
    std::vector<double> mLastGainReduction;
    std::vector<double> mTimeHeld;
    std::unordered_set<Gain*> mGains;
    size_t mPreparedChannels = 0;
    size_t mPreparedFrames = 0;
};

// Multiplies its input by the gain that the trigger's latest reductions call for.
class Gain : public DSP
{
public:
    double** process (double** inputs, size_t numChannels, size_t numFrames) override;
    void prepare (size_t numChannels, size_t maxFrames) override;

private:
    friend class Trigger;
    // Reuses this gain's storage once it is large enough.
    void receiveGainReductions (const std::vector<std::vector<double>>& reductions);

    // Storage may hold more channels than the trigger pushed last (after preparation).
    std::vector<std::vector<double>> gainReductions;
    size_t mReceivedChannels = 0;
};
} // namespace dsp::noise_gate
