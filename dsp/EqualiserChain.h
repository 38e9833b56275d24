#pragma once

#include "dsp/BandFilter.h"
#include "dsp/HighShelfFilter.h"

#include <array>

// The two-control equaliser, per sample of each channel: bands at 120, 800 and 2000 Hz, a
// 5000 Hz shelf, then a 5200 Hz band at a fixed lift. The low control sets the 120 Hz band and
// twice as much the 800 Hz band; the high control twice as much the 2000 Hz band, and the
// shelf 2 dB above it.
class EqualiserChain
{
public:
    static constexpr std::array<float, 4> bandCentres { 120.0f, 800.0f, 2000.0f, 5200.0f };
    static constexpr float shelfFrequency = 5000.0f;
    static constexpr float fixedBandGainDb = 1.6f;
    static constexpr float shelfLiftDb = 2.0f;
    // Every filter is first designed for this rate; retune follows the host's.
    static constexpr float designRate = 48000.0f;

    EqualiserChain();

    // Moves the first three bands and the shelf to a new rate, keeping gains and state. The
    // fixed band keeps its first design.
    void retune (double sampleRate);

    float processSample (float x, int channel, float low, float high) noexcept;

    // The same as processSample over every sample of channel 0, then of channel 1, with the
    // controls steady for the block; numChannels is 1 or 2.
    void processBlock (float* const* channels, int numChannels, int numSamples, float low, float high) noexcept;

private:
    bool channelStatesMatch() const noexcept;
    void copyChannelState (int from, int to) noexcept;
    void processChannel (float* samples, int numSamples, int channel, const std::array<BandFilter::Coefficients, 4>& k,
                         const HighShelfFilter::Coefficients& shelfK) noexcept;

    std::array<BandFilter, 4> bands;
    HighShelfFilter shelf;
};
