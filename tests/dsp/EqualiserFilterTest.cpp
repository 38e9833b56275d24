/*
 * Checks band, high-shelf and chain filters that cache their coefficients against support
 * references that redesign on every sample. ASSERT_EQ demands bit-identical output through
 * gainAt's steady, ramping and jumping gains, and through sample-rate, centre and q changes
 * written mid-stream. Further cases cover the bandwidth that prepare picks for each centre, the
 * gain reached at the centre, exact pass-through at 0 dB, and prepare clearing both channels.
 * Samples alternate between channels 0 and 1, so each channel's state is exercised.
 */
#include "dsp/BandFilter.h"
#include "dsp/EqualiserChain.h"
#include "dsp/HighShelfFilter.h"

#include "support/ReferenceEqualiserFilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793;

using test_support::ReferenceBand;
using test_support::ReferenceShelf;

// Gains as the owner's smoothers write them: steady stretches, ramps and jumps.
float gainAt (int n)
{
    // From sample 3000 the gain falls by 0.003 dB per sample, reaching 4.5 - 2999 x 0.003 = -4.497
    // at 5999. From 9000 it jumps between 0 and 12 dB every 500 samples.
    if (n < 3000)
        return 4.5f;
    if (n < 6000)
        return 4.5f - static_cast<float> (n - 3000) * 0.003f;
    if (n < 9000)
        return -6.0f;
    return n % 1000 < 500 ? 0.0f : 12.0f;
}

std::vector<float> noise (size_t length, unsigned seed)
{
    // A fixed seed makes every run see the same noise.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-0.5f, 0.5f);
    std::vector<float> v (length);
    for (auto& x : v)
        x = d (rng);
    return v;
}

float peakAfter (BandFilter& band, float frequency, float rate)
{
    float peak = 0.0f;
    for (int n = 0; n < 48000; ++n)
    {
        // A sine at the given frequency on channel 0 for one second at 48000 Hz. Only samples
        // after 24000 count toward the peak, which keeps the onset transient out of it.
        const float y = band.processSample (static_cast<float> (std::sin (2.0 * pi * frequency * n / rate)), 0);
        if (n > 24000)
            peak = std::max (peak, std::fabs (y));
    }
    return peak;
}
} // namespace

TEST (BandFilter, BandwidthFollowsTheCentreFrequency)
{
    struct Case
    {
        float centre, bandwidth;
    };
    // Bandwidth is compared exactly as a float. Centres 2000 and 121 give 30 Hz, while their
    // neighbours 5200 and 120 give values far from it.
    for (const auto& c : { Case { 116, 63.387978f }, Case { 120, 56.074768f }, Case { 140, 84.848488f },
                           Case { 200, 108.10811f }, Case { 800, 484.84848f }, Case { 5200, 764.7f },
                           Case { 5750, 3443.1138f }, Case { 2000, 30.0f }, Case { 121, 30.0f } })
    {
        BandFilter band;
        band.prepare (48000.0f, c.centre);
        EXPECT_EQ (band.bandwidth, c.bandwidth) << c.centre;
    }
    BandFilter band;
    band.prepare (48000.0f, 800.0f);
    // "q" sets bandwidth to centre / q (800 / 2 = 400) and "g" sets gainDb. The unknown key "x"
    // changes neither.
    band.setParameter (2.0f, "q");
    EXPECT_EQ (band.bandwidth, 400.0f);
    band.setParameter (-3.0f, "g");
    EXPECT_EQ (band.gainDb.load(), -3.0f);
    band.setParameter (9.0f, "x");
    EXPECT_EQ (band.bandwidth, 400.0f);
    EXPECT_EQ (band.gainDb.load(), -3.0f);
}

TEST (BandFilter, AmplifiesByAAtTheCentre)
{
    // The expected peaks are 10^(gain / 20): 6 dB gives 1.9952623 and -6 dB gives 0.50118723.
    for (const auto& [gain, expected] : { std::pair { 6.0f, 1.9952623f }, std::pair { -6.0f, 0.50118723f } })
    {
        BandFilter band;
        band.prepare (48000.0f, 800.0f);
        band.gainDb = gain;
        EXPECT_NEAR (peakAfter (band, 800.0f, 48000.0f), expected, 2e-3) << gain;
    }
}

TEST (BandFilter, ZeroDecibelsPassesTheInputWhateverTheState)
{
    BandFilter band;
    band.prepare (48000.0f, 2000.0f);
    const auto input = noise (2000, 1);
    // The filter builds up state at 9 dB first. Exact equality after switching to 0 dB shows that
    // 0 dB passes samples through untouched, whatever that state holds.
    band.gainDb = 9.0f;
    for (int n = 0; n < 1000; ++n)
        band.processSample (input[static_cast<size_t> (n)], n % 2);
    band.gainDb = 0.0f;
    for (size_t n = 1000; n < input.size(); ++n)
        ASSERT_EQ (band.processSample (input[n], static_cast<int> (n % 2)), input[n]);
}

TEST (BandFilter, CachedCoefficientsGiveTheSameOutputAsPerSampleDesign)
{
    BandFilter band;
    band.prepare (48000.0f, 120.0f);
    // The reference starts from the band's own prepared fields, so both begin with the same
    // design.
    ReferenceBand reference { band.sampleRate, band.centreCoefficient, band.bandwidth };
    const auto input = noise (12000, 2);
    for (int n = 0; n < static_cast<int> (input.size()); ++n)
    {
        if (n == 7000) // the owner retunes for a new host rate mid-stream
        {
            band.sampleRate = reference.sampleRate = 44100.0f;
            // The fields are written directly, not through prepare, so the cached design must
            // notice the change. The coefficient is -cos(2 pi x 120 / 44100).
            band.centreCoefficient = reference.centreCoefficient = static_cast<float> (-std::cos (2.0 * pi * 120.0 / 44100.0f));
        }
        if (n == 10000)
        {
            band.setParameter (3.0f, "q");
            // q 3 at centre 120 gives 120 / 3 = 40 Hz for the reference.
            reference.bandwidth = 40.0f;
        }
        band.gainDb = gainAt (n);
        const int c = n % 2;
        ASSERT_EQ (band.processSample (input[static_cast<size_t> (n)], c), reference.process (input[static_cast<size_t> (n)], c, gainAt (n))) << n;
    }
}

TEST (BandFilter, PrepareClearsBothChannels)
{
    BandFilter fresh, used;
    fresh.prepare (48000.0f, 800.0f);
    used.prepare (48000.0f, 800.0f);
    const auto input = noise (500, 3);
    used.gainDb = 6.0f;
    for (size_t n = 0; n < input.size(); ++n)
        used.processSample (input[n], static_cast<int> (n % 2));
    // Re-preparing a filter that already has state must make it match a freshly prepared one on
    // both channels.
    used.prepare (48000.0f, 800.0f);
    fresh.gainDb = used.gainDb = 6.0f;
    for (size_t n = 0; n < input.size(); ++n)
        ASSERT_EQ (used.processSample (input[n], static_cast<int> (n % 2)), fresh.processSample (input[n], static_cast<int> (n % 2)));
}

TEST (HighShelfFilter, PreparesTheShelfAndPassesAtZeroDecibels)
{
    HighShelfFilter shelf;
    shelf.prepare (48000.0f, 5000.0f);
    // omega = 2 pi x 5000 / 48000 = 0.6544985, and the default q is 5. With no gain set the shelf
    // passes the noise within 1e-6.
    EXPECT_FLOAT_EQ (shelf.omega, 0.6544985f);
    EXPECT_EQ (shelf.q, 5.0f);
    EXPECT_EQ (shelf.frequency, 5000.0f);
    const auto input = noise (2000, 4);
    for (size_t n = 0; n < input.size(); ++n)
        ASSERT_NEAR (shelf.processSample (input[n], static_cast<int> (n % 2)), input[n], 1e-6f);
}

TEST (HighShelfFilter, CachedCoefficientsGiveTheSameOutputAsPerSampleDesign)
{
    HighShelfFilter shelf;
    shelf.prepare (48000.0f, 5000.0f);
    ReferenceShelf reference { shelf.omega };
    const auto input = noise (12000, 5);
    for (int n = 0; n < static_cast<int> (input.size()); ++n)
    {
        if (n == 7000)
            shelf.omega = reference.omega = static_cast<float> (2.0 * pi * 5000.0 / 96000.0f);
        if (n == 10000)
            shelf.q = reference.q = 2.0f;
        // Adding 2 dB moves the whole gain schedule, so the shelf also sees gains from -4 to 14
        // dB.
        shelf.setGain (gainAt (n) + 2.0f);
        const int c = n % 2;
        ASSERT_EQ (shelf.processSample (input[static_cast<size_t> (n)], c), reference.process (input[static_cast<size_t> (n)], c, gainAt (n) + 2.0f)) << n;
    }
}

TEST (EqualiserChain, FollowsBothControlsAsTheFiltersDesignedPerSample)
{
    // Low control moves 120 Hz by itself and 800 Hz twice as far; the high control moves
    // 2000 Hz twice as far and the shelf 2 dB above it; 5200 Hz stays at +1.6 dB and keeps its
    // first design when the chain is retuned.
    EqualiserChain chain;
    const float centres[] = { 120.0f, 800.0f, 2000.0f, 5200.0f };
    // Each reference band is designed the way prepare designs it: coefficient -cos(2 pi f / rate)
    // and the bandwidth from bandwidthFor.
    const auto design = [&centres] (size_t b, double rate) {
        return ReferenceBand { static_cast<float> (rate), static_cast<float> (-std::cos (2.0 * pi * centres[b] / rate)),
                               BandFilter::bandwidthFor (centres[b]) };
    };
    ReferenceBand bands[4] = { design (0, 48000.0), design (1, 48000.0), design (2, 48000.0), design (3, 48000.0) };
    ReferenceShelf shelf { static_cast<float> (2.0 * pi * 5000.0 / 48000.0) };

    const auto input = noise (12000, 9);
    for (int n = 0; n < static_cast<int> (input.size()); ++n)
    {
        if (n == 6000)
        {
            chain.retune (44100.0);
            for (size_t b = 0; b < 3; ++b)
            {
                const auto retuned = design (b, 44100.0);
                bands[b].sampleRate = retuned.sampleRate;
                bands[b].centreCoefficient = retuned.centreCoefficient;
            }
            shelf.omega = static_cast<float> (2.0 * pi * 5000.0 / 44100.0);
        }
        // The high control reads the schedule 4000 samples ahead and inverted, so the two controls
        // ramp and jump at different times.
        const float low = gainAt (n) * 0.5f, high = -gainAt (n + 4000) * 0.5f;
        const int c = n % 2;
        float x = input[static_cast<size_t> (n)];
        x = bands[0].process (x, c, low);
        x = bands[1].process (x, c, 2.0f * low);
        x = bands[2].process (x, c, 2.0f * high);
        x = shelf.process (x, c, high + 2.0f);
        x = bands[3].process (x, c, 1.6f);
        ASSERT_EQ (chain.processSample (input[static_cast<size_t> (n)], c, low, high), x) << n;
    }
}
