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

constexpr int pipelineChunk = 8;

// The chain for one channel, coefficients and state, in the order of the chain: bands 0 to 2,
// the shelf, band 3.
struct ChannelFilters
{
    std::array<BandFilter::Coefficients, 4> k;
    HighShelfFilter::Coefficients shelfK;
    float s1[4], s2[4];
    float in1, in2, out1, out2;
};

// Filters first...last of the chain over one chunk each: filter s on chunk step - s.
template <int first, int last>
void runPipelineStep (ChannelFilters& filters, float* samples, int step) noexcept
{
    // A copy whose address stays here, so that the stores into samples need not reload it.
    ChannelFilters f = filters;
    const auto active = [] (int s) { return first <= s && s <= last; };
    for (int i = 0; i < pipelineChunk; ++i)
    {
        if constexpr (active (0))
        {
            float& x = samples[step * pipelineChunk + i];
            x = BandFilter::step (f.k[0], x, f.s1[0], f.s2[0]);
        }
        if constexpr (active (1))
        {
            float& x = samples[(step - 1) * pipelineChunk + i];
            x = BandFilter::step (f.k[1], x, f.s1[1], f.s2[1]);
        }
        if constexpr (active (2))
        {
            float& x = samples[(step - 2) * pipelineChunk + i];
            x = BandFilter::step (f.k[2], x, f.s1[2], f.s2[2]);
        }
        if constexpr (active (3))
        {
            float& x = samples[(step - 3) * pipelineChunk + i];
            x = HighShelfFilter::step (f.shelfK, x, f.in1, f.in2, f.out1, f.out2);
        }
        if constexpr (active (4))
        {
            float& x = samples[(step - 4) * pipelineChunk + i];
            x = BandFilter::step (f.k[3], x, f.s1[3], f.s2[3]);
        }
    }
    filters = f;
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
    ChannelFilters f { k, shelfK, {}, {}, shelf.x1[channel], shelf.x2[channel], shelf.y1[channel], shelf.y2[channel] };
    for (size_t b = 0; b < 4; ++b)
    {
        f.s1[b] = bands[b].allpassState1[channel];
        f.s2[b] = bands[b].allpassState2[channel];
    }

    // Each filter's recursion alone would leave the processor waiting on its latency: the five
    // filters run side by side, each a chunk behind the one before it, so that filter s works
    // on chunk t - s in step t. Every filter still sees its samples in order, after the filter
    // before it has made them.
    const int chunks = numSamples / pipelineChunk;
    int done = 0;
    if (chunks >= 5)
    {
        runPipelineStep<0, 0> (f, samples, 0);
        runPipelineStep<0, 1> (f, samples, 1);
        runPipelineStep<0, 2> (f, samples, 2);
        runPipelineStep<0, 3> (f, samples, 3);
        for (int step = 4; step < chunks; ++step)
            runPipelineStep<0, 4> (f, samples, step);
        runPipelineStep<1, 4> (f, samples, chunks);
        runPipelineStep<2, 4> (f, samples, chunks + 1);
        runPipelineStep<3, 4> (f, samples, chunks + 2);
        runPipelineStep<4, 4> (f, samples, chunks + 3);
        done = chunks * pipelineChunk;
    }

    // The rest (or a short block) filter after filter.
    for (int i = done; i < numSamples; ++i)
        samples[i] = BandFilter::step (f.k[0], samples[i], f.s1[0], f.s2[0]);
    for (int i = done; i < numSamples; ++i)
        samples[i] = BandFilter::step (f.k[1], samples[i], f.s1[1], f.s2[1]);
    for (int i = done; i < numSamples; ++i)
        samples[i] = BandFilter::step (f.k[2], samples[i], f.s1[2], f.s2[2]);
    for (int i = done; i < numSamples; ++i)
        samples[i] = HighShelfFilter::step (f.shelfK, samples[i], f.in1, f.in2, f.out1, f.out2);
    for (int i = done; i < numSamples; ++i)
        samples[i] = BandFilter::step (f.k[3], samples[i], f.s1[3], f.s2[3]);

    for (size_t b = 0; b < 4; ++b)
    {
        bands[b].allpassState1[channel] = f.s1[b];
        bands[b].allpassState2[channel] = f.s2[b];
    }
    shelf.x1[channel] = f.in1;
    shelf.x2[channel] = f.in2;
    shelf.y1[channel] = f.out1;
    shelf.y2[channel] = f.out2;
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
