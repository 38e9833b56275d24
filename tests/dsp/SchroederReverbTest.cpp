/*
 * Tests the reverb made by createReverb and run by processReverb. processReverb changes the left
 * and right buffers in place and writes the wet signal into two caller-owned rings of
 * SchroederReverb::ringSize floats, moving a shared write index. The checks cover the voicing
 * createReverb stores (wet levels, comb and all-pass lengths with a 23-sample right-channel
 * spread, damping, feedback and high-pass coefficients), when an impulse first reaches each ring,
 * and zero wet passing the signal while writing silence. They also cover mono mode matching the
 * average of a stereo run, and the write index wrapping inside the rings.
 */
#include "dsp/SchroederReverb.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Holds the output rings and write position that processReverb takes by pointer; the rings start
// silent.
struct Rings
{
    std::vector<float> left = std::vector<float> (SchroederReverb::ringSize, 0.0f);
    std::vector<float> right = std::vector<float> (SchroederReverb::ringSize, 0.0f);
    int writeIndex = 0;
};

// Returns v.size() when every value is zero, so a silent ring fails the index comparison instead
// of matching.
size_t firstNonZero (const std::vector<float>& v)
{
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] != 0.0f)
            return i;
    return v.size();
}
} // namespace

TEST (SchroederReverb, CreateSetsTheProcessorsVoicing)
{
    const auto reverb = createReverb (1.0f, 0.5f, 0.55f, 0.9f);
    EXPECT_EQ (reverb->wet, 1.5f);
    EXPECT_EQ (reverb->wet2, 0.0f);
    EXPECT_EQ (reverb->wet1, 1.5f);
    for (int channel = 0; channel < 2; ++channel)
    {
        // Each right-channel comb and all-pass length is the left one plus 23 samples.
        const int spread = channel * 23;
        EXPECT_EQ (reverb->combFilters[channel][0]->length, 1116 + spread);
        EXPECT_EQ (reverb->combFilters[channel][7]->length, 1617 + spread);
        EXPECT_EQ (reverb->allPassFilters[channel][0]->length, 556 + spread);
        EXPECT_EQ (reverb->allPassFilters[channel][3]->length, 225 + spread);
        EXPECT_FLOAT_EQ (reverb->combFilters[channel][3]->damping, 0.22f);
        EXPECT_FLOAT_EQ (reverb->combFilters[channel][3]->feedback, 0.952f);
    }
    EXPECT_FLOAT_EQ (reverb->hpB0, 0.98997605f);
    EXPECT_FLOAT_EQ (reverb->hpB2, 0.98997605f);
    EXPECT_FLOAT_EQ (reverb->hpB1, -1.9799521f);
    EXPECT_FLOAT_EQ (reverb->hpA1, -1.9798516f);
    EXPECT_FLOAT_EQ (reverb->hpA2, 0.98005259f);
}

TEST (SchroederReverb, ImpulseReachesEachRingAfterItsDelays)
{
    const auto reverb = createReverb (1.0f, 0.5f, 0.55f, 0.9f);
    Rings rings;
    std::vector<float> left (3000, 0.0f), right (3000, 0.0f);
    left[0] = 1.0f;
    processReverb (reverb.get(), left.data(), right.data(), rings.left.data(), rings.right.data(), &rings.writeIndex, 3000, 2);
    // The right ring's first wet sample lies five delays later, each 23 longer: 2679 + 5·23 =
    // 2794.
    EXPECT_EQ (firstNonZero (rings.left), 2679u); // 1116 + 556 + 441 + 341 + 225
    EXPECT_EQ (firstNonZero (rings.right), 2794u);
    // 3000 samples stay below the 8192-slot ring (see the wrap cases below), so the index has not
    // wrapped.
    EXPECT_EQ (rings.writeIndex, 3000);
    EXPECT_FLOAT_EQ (left[0], 0.5f); // dry = 1 - 1.5 / 3
}

TEST (SchroederReverb, ZeroWetLeavesTheSignalAndWritesSilence)
{
    const auto reverb = createReverb (1.0f, 0.0f, 0.55f, 0.9f);
    Rings rings;
    // The left ring is filled with 9 so the test can see which slots get written. The first 4000
    // must become zero, and slot 4000 must keep its 9.
    std::fill (rings.left.begin(), rings.left.end(), 9.0f);
    std::vector<float> left (4000), right (4000);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = right[i] = static_cast<float> (i % 17) * 0.05f - 0.4f;
    const auto original = left;
    processReverb (reverb.get(), left.data(), right.data(), rings.left.data(), rings.right.data(), &rings.writeIndex, 4000, 2);
    // With zero wet, the dry signal must come through bit for bit, so exact vector equality is
    // used.
    EXPECT_EQ (left, original);
    EXPECT_EQ (right, original);
    for (size_t i = 0; i < 4000; ++i)
        ASSERT_EQ (rings.left[i], 0.0f);
    EXPECT_EQ (rings.left[4000], 9.0f);
}

TEST (SchroederReverb, MonoModeScalesOnceAndAveragesTheWetChannels)
{
    const auto stereo = createReverb (0.5f, 0.4f, 0.55f, 0.9f);
    const auto mono = createReverb (0.5f, 0.4f, 0.55f, 0.9f);
    Rings stereoRings, monoRings;
    std::vector<float> left (6000), right (6000), shared (6000);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = right[i] = shared[i] = (i % 300 == 0) ? 0.8f : 0.0f;
    processReverb (stereo.get(), left.data(), right.data(), stereoRings.left.data(), stereoRings.right.data(), &stereoRings.writeIndex, 6000, 2);
    // In mono mode the same buffer is passed as both left and right, with a channel count of 1.
    processReverb (mono.get(), shared.data(), shared.data(), monoRings.left.data(), monoRings.right.data(), &monoRings.writeIndex, 6000, 1);

    // If the shared buffer were scaled once as left and again as right, it would no longer equal
    // the stereo run's left channel.
    EXPECT_EQ (shared, left); // scaled by dry once, not twice
    size_t wetSamples = 0;
    for (size_t i = 0; i < 6000; ++i)
    {
        // The mono ring must equal the stereo rings' average, computed in double and rounded once
        // to float.
        ASSERT_EQ (monoRings.left[i], static_cast<float> (0.5 * stereoRings.left[i] + 0.5 * stereoRings.right[i])) << i;
        wetSamples += monoRings.left[i] != 0.0f ? 1 : 0;
    }
    // Requiring over 1000 non-zero wet samples keeps the equality above from passing on silence
    // alone.
    EXPECT_GT (wetSamples, 1000u);
}

TEST (SchroederReverb, WriteIndexStaysInsideTheRings)
{
    // The owner's 35 ms offset exceeds the rings above about 234 kHz (13440 at 384 kHz).
    struct Case
    {
        int start, expectedAfterOneSample, slotWritten;
    };
    // Each case gives a start index, the index after one sample, and the slot written. The ring
    // holds 8192 slots, so 8191 writes the last slot and wraps to 0, and 8192 writes slot 0. 13440
    // writes 13440 - 8192 = 5248 and ends at 5249, and -1 writes slot 8191.
    for (const auto& c : { Case { 0, 1, 0 }, Case { 8191, 0, 8191 }, Case { 8192, 1, 0 }, Case { 13440, 5249, 5248 },
                           Case { -1, 0, 8191 } })
    {
        const auto reverb = createReverb (1.0f, 0.5f, 0.55f, 0.9f);
        reverb->allPassFilters[0][3]->buffer[0] = 1.0f; // makes the first wet sample non-zero
        Rings rings;
        rings.writeIndex = c.start;
        float sample = 0.0f;
        // One sample in mono mode, with the same float as both channels.
        processReverb (reverb.get(), &sample, &sample, rings.left.data(), rings.right.data(), &rings.writeIndex, 1, 1);
        EXPECT_EQ (rings.writeIndex, c.expectedAfterOneSample) << c.start;
        EXPECT_EQ (firstNonZero (rings.left), static_cast<size_t> (c.slotWritten)) << c.start;
    }
}
