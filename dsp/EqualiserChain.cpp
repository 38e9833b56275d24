#include "dsp/EqualiserChain.h"

#include <cmath>

namespace
{
constexpr double pi = 3.141592653589793;
}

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
