#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace test_support
{
// A plucked-string phrase (one note per beat, low E to high E) built with the
// Karplus-Strong loop: bright attack, decaying harmonics and silence between
// phrases, at the level of a guitar on an instrument input (peaks near -10 dBFS).
// The same rate, length and seed always give the same samples; the seed picks the plucks'
// noise. The one test and benchmark signal: float for the blocks, double for the models.
template <typename Sample = float>
std::vector<Sample> makeGuitarPhrase (double sampleRate, int numSamples, std::uint32_t seed = 12345u)
{
    static constexpr double noteHz[] = { 82.41, 110.0, 146.83, 196.0, 246.94, 329.63 };
    const int samplesPerNote = (int) (sampleRate * 0.25);

    std::vector<Sample> out ((std::size_t) numSamples, Sample (0));
    std::uint32_t noise = seed;

    for (int start = 0, note = 0; start < numSamples; start += samplesPerNote, ++note)
    {
        const auto period = (std::size_t) (sampleRate / noteHz[note % 6]);
        std::vector<float> loop (period);

        for (auto& s : loop)
        {
            noise = noise * 1664525u + 1013904223u;
            s = 0.3f * ((float) (noise >> 8) / 8388608.0f - 1.0f);
        }

        const int length = samplesPerNote * 3 / 4; // muted before the next pluck

        for (int i = 0; i < length && start + i < numSamples; ++i)
        {
            auto& current = loop[(std::size_t) i % period];
            const auto next = loop[(std::size_t) (i + 1) % period];
            out[(std::size_t) (start + i)] = (Sample) current;
            current = 0.498f * (current + next);
        }
    }

    return out;
}
} // namespace test_support
