#pragma once

#include <algorithm>

// The embedded amp models: for each of the two amps, one model per captured gain from 1.0 to
// 10.0 in steps of 0.5, amp 1's first.
namespace AmpModelCatalogue
{
inline constexpr int modelsPerAmp = 19;
inline constexpr int modelCount = 2 * modelsPerAmp;
inline constexpr float lowestGain = 1.0f;
inline constexpr float highestGain = 10.0f;
inline constexpr float gainStep = 0.5f;
} // namespace AmpModelCatalogue

// The catalogue entry that plays for the amp and the "amp gain" dial: the captured gain at or
// below the dial's value (gains outside the dial's range count as its ends).
inline int ampModelIndexFor (bool isAmp1, float gain)
{
    using namespace AmpModelCatalogue;
    const float dial = std::clamp (gain, lowestGain, highestGain);
    const int step = (int) (((double) dial - (double) lowestGain) / (double) gainStep);
    return (isAmp1 ? 0 : modelsPerAmp) + step;
}
