#include "dsp/EqualiserChain.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr double pi = 3.141592653589793;

// Equal bit patterns, so that equal states are known to give equal results (0 and -0 compare
// equal but may not).
bool sameBits (float a, float b) noexcept
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}
} // namespace

EqualiserChain::EqualiserChain()
{
    for (size_t b = 0; b < bands.size(); ++b)
        bands[b].prepare (designRate, bandCentres[b]);
    shelf.prepare (designRate, shelfFrequency);
    bands[3].gainDb.store (fixedBandGainDb);
}

void EqualiserChain::retune (double sampleRate)
{
    const auto rate = (double) (float) sampleRate;
    for (size_t b = 0; b < 3; ++b)
    {
        bands[b].sampleRate = (float) rate;
        bands[b].centreCoefficient = (float) -std::cos (2.0 * pi * bandCentres[b] / rate);
    }
    shelf.omega = (float) (2.0 * pi * shelfFrequency / rate);
}

float EqualiserChain::processSample (float x, int channel, float low, float high) noexcept
{
    bands[0].gainDb.store (low, std::memory_order_relaxed);
    x = bands[0].processSample (x, channel);
    bands[1].gainDb.store (2.0f * low, std::memory_order_relaxed);
    x = bands[1].processSample (x, channel);
    bands[2].gainDb.store (2.0f * high, std::memory_order_relaxed);
    x = bands[2].processSample (x, channel);
    shelf.gainDb.store (high + shelfLiftDb, std::memory_order_relaxed);
    x = shelf.processSample (x, channel);
    return bands[3].processSample (x, channel);
}

void EqualiserChain::processBlock (float* const* channels, int numChannels, int numSamples, float low, float high) noexcept
{
    if (numSamples <= 0 || numChannels <= 0)
        return;

    bands[0].gainDb.store (low, std::memory_order_relaxed);
    bands[1].gainDb.store (2.0f * low, std::memory_order_relaxed);
    bands[2].gainDb.store (2.0f * high, std::memory_order_relaxed);
    shelf.gainDb.store (high + shelfLiftDb, std::memory_order_relaxed);
    const std::array<BandFilter::Coefficients, 4> k { bands[0].coefficients(), bands[1].coefficients(),
                                                      bands[2].coefficients(), bands[3].coefficients() };
    const auto shelfK = shelf.coefficients();

    // The owner writes one mono signal to both channels: from equal states, channel 1 then
    // comes out as channel 0 did and ends in its state.
    const bool secondIsFirst = numChannels == 2 && channels[0] != channels[1]
                               && std::memcmp (channels[0], channels[1], (size_t) numSamples * sizeof (float)) == 0
                               && channelStatesMatch();

    processChannel (channels[0], numSamples, 0, k, shelfK);
    if (numChannels < 2)
        return;
    if (secondIsFirst)
    {
        std::copy_n (channels[0], numSamples, channels[1]);
        copyChannelState (0, 1);
    }
    else
        processChannel (channels[1], numSamples, 1, k, shelfK);
}

void EqualiserChain::processChannel (float* samples, int numSamples, int channel,
                                     const std::array<BandFilter::Coefficients, 4>& k,
                                     const HighShelfFilter::Coefficients& shelfK) noexcept
{
    // Filter after filter over the block (each filter's output depends only on its own state
    // and input, so the order of the work does not matter); each loop keeps its state in
    // registers and is bound only by its own recursion.
    const auto runBand = [samples, numSamples, channel] (BandFilter& band, const BandFilter::Coefficients& bandK) {
        float s1 = band.allpassState1[channel];
        float s2 = band.allpassState2[channel];
        for (int i = 0; i < numSamples; ++i)
            samples[i] = BandFilter::step (bandK, samples[i], s1, s2);
        band.allpassState1[channel] = s1;
        band.allpassState2[channel] = s2;
    };

    runBand (bands[0], k[0]);
    runBand (bands[1], k[1]);
    runBand (bands[2], k[2]);

    float in1 = shelf.x1[channel], in2 = shelf.x2[channel], out1 = shelf.y1[channel], out2 = shelf.y2[channel];
    for (int i = 0; i < numSamples; ++i)
        samples[i] = HighShelfFilter::step (shelfK, samples[i], in1, in2, out1, out2);
    shelf.x1[channel] = in1;
    shelf.x2[channel] = in2;
    shelf.y1[channel] = out1;
    shelf.y2[channel] = out2;

    runBand (bands[3], k[3]);
}

bool EqualiserChain::channelStatesMatch() const noexcept
{
    for (const auto& band : bands)
        if (! sameBits (band.allpassState1[0], band.allpassState1[1]) || ! sameBits (band.allpassState2[0], band.allpassState2[1]))
            return false;
    return sameBits (shelf.x1[0], shelf.x1[1]) && sameBits (shelf.x2[0], shelf.x2[1]) && sameBits (shelf.y1[0], shelf.y1[1])
           && sameBits (shelf.y2[0], shelf.y2[1]);
}

void EqualiserChain::copyChannelState (int from, int to) noexcept
{
    for (auto& band : bands)
    {
        band.allpassState1[to] = band.allpassState1[from];
        band.allpassState2[to] = band.allpassState2[from];
    }
    shelf.x1[to] = shelf.x1[from];
    shelf.x2[to] = shelf.x2[from];
    shelf.y1[to] = shelf.y1[from];
    shelf.y2[to] = shelf.y2[from];
}
