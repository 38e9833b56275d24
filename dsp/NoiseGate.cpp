#include "dsp/NoiseGate.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace dsp::noise_gate
{
const double minimumGatePower = std::pow (10.0, -12.0);

namespace
{
constexpr double maximumGatePower = 1000.0; // +30 dB
constexpr double floorDb = -120.0;
} // namespace

double Trigger::maximumReduction() const
{
    // The reduction the law gives at the detector floor: the gate's fully closed value.
    if (settings.threshold > floorDb)
    {
        const double distance = floorDb - settings.threshold;
        return -settings.ratio * distance * distance;
    }
    return 0.0;
}

void Trigger::prepare (size_t numChannels, size_t maxFrames)
{
    DSP::prepare (numChannels, maxFrames);
    // Reserve only: the per-channel state is (re)set by the first block, with the settings of
    // that moment, exactly as without preparation.
    for (auto* v : { &mLevel, &mLastGainReduction, &mTimeHeld })
        v->reserve (numChannels);
    mState.reserve (numChannels);
    gainReductions.reserve (numChannels);
    while (gainReductions.size() < numChannels)
        gainReductions.emplace_back();
    for (auto& reductions : gainReductions)
        reductions.reserve (maxFrames);

    mPreparedChannels = numChannels;
    mPreparedFrames = maxFrames;
    for (auto* gain : mGains)
        gain->prepare (numChannels, maxFrames);
}

void Trigger::registerGain (Gain* gain)
{
    if (mGains.insert (gain).second && mPreparedChannels > 0)
        gain->prepare (mPreparedChannels, mPreparedFrames);
}

void Trigger::prepareOutputBuffers (size_t numChannels, size_t numFrames)
{
    const size_t oldFrames = mOutputs.empty() ? 0 : mOutputs[0].size();
    DSP::prepareOutputBuffers (numChannels, numFrames);

    // The per-channel state tells the channel count the gate was set up for (preparation may
    // already have sized the output buffers).
    const bool channelsChanged = mLevel.size() != numChannels;
    if (! channelsChanged && oldFrames == numFrames && gainReductions.size() == numChannels)
        return;

    const double fullyClosed = maximumReduction();
    if (channelsChanged)
    {
        mState.assign (numChannels, MOVING);
        mLevel.assign (numChannels, minimumGatePower);
        mLastGainReduction.assign (numChannels, fullyClosed);
        mTimeHeld.assign (numChannels, 0.0);
    }
    gainReductions.resize (numChannels);
    for (auto& reductions : gainReductions)
        reductions.assign (numFrames, fullyClosed);
}

double** Trigger::process (double** inputs, size_t numChannels, size_t numFrames)
{
    if (numChannels == 0 || numFrames == 0)
        return mOutputPointers;

    prepareOutputBuffers (numChannels, numFrames);

    const double alpha = std::pow (0.5, 1.0 / (settings.timeConstant * sampleRate));
    const double dt = 1.0 / sampleRate;
    const double fullyClosed = maximumReduction();
    const double openStep = -fullyClosed / settings.openTime * dt;
    const double closeStep = fullyClosed / settings.closeTime * dt;
    // At or above this power the level is surely not below the threshold (the margin, 4e-6 dB,
    // dwarfs the logarithm's rounding), so the target is 0 without taking the logarithm.
    const double surelyOpenPower = std::pow (10.0, settings.threshold / 10.0) * (1.0 + 1.0e-6);

    // Only the moving state is used: opening steps cover at most half the remaining distance,
    // so an opening gate approaches 0 dB smoothly instead of snapping to it and holding.
    for (size_t c = 0; c < numChannels; ++c)
    {
        const double* in = inputs[c];
        double* reductions = gainReductions[c].data();
        double level = mLevel[c];
        double current = mLastGainReduction[c];
        for (size_t i = 0; i < numFrames; ++i)
        {
            const double x = in[i];
            level = std::clamp ((1.0 - alpha) * x * x + alpha * level, minimumGatePower, maximumGatePower);
            double target = 0.0;
            if (! (level >= surelyOpenPower))
            {
                const double levelDb = 10.0 * std::log10 (level);
                const double distance = levelDb - settings.threshold;
                target = levelDb < settings.threshold ? -settings.ratio * distance * distance : 0.0;
            }
            const double half = (target - current) * 0.5;
            if (target > current)
            {
                current += std::min (half, openStep);
            }
            else if (target < current)
            {
                current += std::max (half, closeStep);
                if (current < fullyClosed)
                    current = fullyClosed;
            }
            reductions[i] = current;
        }
        mLevel[c] = level;
        mLastGainReduction[c] = current;
    }

    for (auto* gain : mGains)
        gain->receiveGainReductions (gainReductions);

    for (size_t c = 0; c < numChannels; ++c)
        std::copy_n (inputs[c], numFrames, mOutputs[c].data());
    return refreshOutputPointers();
}

void Gain::prepare (size_t numChannels, size_t maxFrames)
{
    DSP::prepare (numChannels, maxFrames);
    // Storage only: the expected channel count stays what the trigger pushed last.
    if (gainReductions.size() < numChannels)
        gainReductions.resize (numChannels);
    for (auto& reductions : gainReductions)
        reductions.reserve (maxFrames);
}

void Gain::receiveGainReductions (const std::vector<std::vector<double>>& reductions)
{
    if (gainReductions.size() < reductions.size())
        gainReductions.resize (reductions.size());
    for (size_t c = 0; c < reductions.size(); ++c)
        gainReductions[c].assign (reductions[c].begin(), reductions[c].end());
    mReceivedChannels = reductions.size();
}

double** Gain::process (double** inputs, size_t numChannels, size_t numFrames)
{
    if (numChannels == 0 || numFrames == 0)
        return mOutputPointers;

    DSP::prepareOutputBuffers (numChannels, numFrames);

    if (mReceivedChannels != numChannels)
        throw std::runtime_error ("Gain module expected to operate on " + std::to_string (mReceivedChannels)
                                  + "channels, but " + std::to_string (numChannels) + " were provided.");
    if (gainReductions[0].size() != numFrames)
        throw std::runtime_error ("Gain module expected to operate on " + std::to_string (gainReductions[0].size())
                                  + "frames, but " + std::to_string (numFrames) + " were provided.");

    for (size_t c = 0; c < numChannels; ++c)
    {
        const double* in = inputs[c];
        const double* reductions = gainReductions[c].data();
        double* out = mOutputs[c].data();
        // A held reduction repeats for many samples: its factor is worked out once (pow is
        // several times dearer in some C runtimes than in others).
        double lastReduction = 0.0;
        double lastFactor = 1.0;
        for (size_t i = 0; i < numFrames; ++i)
        {
            if (reductions[i] != lastReduction)
            {
                lastReduction = reductions[i];
                // The reduction is applied as 10^(dB/10) to the amplitude: the gate's voicing.
                lastFactor = std::pow (10.0, lastReduction / 10.0);
            }
            out[i] = in[i] * lastFactor; // exact where there is no reduction: the factor is 1
        }
    }
    return refreshOutputPointers();
}
} // namespace dsp::noise_gate
