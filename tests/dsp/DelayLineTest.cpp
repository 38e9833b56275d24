/*
 * Checks a delay line whose storage holds three seconds at its sample rate. process writes input
 * into that storage and mixes filtered, fed-back repeats into the caller's buffer at the given
 * length and mix. The tests cover length clamping, a full wrap of the write index, and prepare
 * growing the storage while keeping the stored samples. loopResponse builds the expected shape of
 * each repeat from the delay's own filter setters.
 */
#include "dsp/DelayLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Impulse response of `passes` fresh high-pass + low-pass pairs in series.
std::vector<float> loopResponse (double rate, int passes, size_t length)
{
    // The unit impulse at index 0 goes through new filters on each pass, so every pass starts from
    // zero state. After p passes h is the shape expected of the p-th repeat.
    std::vector<float> h (length, 0.0f);
    h[0] = 1.0f;
    for (int p = 0; p < passes; ++p)
    {
        BiquadFilter hp, lp;
        DelayLine::setHighPass (hp, 250.0f, static_cast<float> (rate));
        DelayLine::setLowPass (lp, 8000.0f, static_cast<float> (rate));
        for (auto& v : h)
            v = lp.processSample (hp.processSample (v));
    }
    return h;
}
} // namespace

TEST (DelayLine, CapacityIsThreeSeconds)
{
    // Capacity is three times the rate: 3 x 48000 = 144000 and 3 x 44100 = 132300.
    EXPECT_EQ (DelayLine (48000.0).capacity, 144000);
    EXPECT_EQ (DelayLine (44100.0).line.size(), 132300u);
    const DelayLine line (48000.0);
    EXPECT_EQ (line.wet, 1.0f);
    // A negative default feedback flips the sign of each repeat, which the last test checks.
    EXPECT_EQ (line.feedback, -0.4f);
}

TEST (DelayLine, RepeatsAreFilteredAndFedBack)
{
    DelayLine delay (48000.0);
    std::vector<float> buffer (100000, 0.0f);
    buffer[0] = 1.0f;
    // The buffer goes through in 512-sample blocks, and the last block is 100000 - 195 x 512 = 160
    // samples. The delay length of 48000 puts one repeat per second.
    for (size_t offset = 0; offset < buffer.size(); offset += 512)
        delay.process (buffer.data() + offset, static_cast<int> (std::min<size_t> (512, buffer.size() - offset)), 48000, 1.0f);

    const auto once = loopResponse (48000.0, 1, 200);
    const auto twice = loopResponse (48000.0, 2, 200);
    // At mix 1 none of the dry input reaches the output, so even index 0 reads zero until the
    // first repeat arrives at 48000.
    for (size_t k = 0; k < 48000; ++k)
        ASSERT_EQ (buffer[k], 0.0f) << k;
    for (size_t k = 0; k < 200; ++k)
    {
        // The first repeat is one filter pass; the second is two passes scaled once by feedback
        // -0.4.
        ASSERT_NEAR (buffer[48000 + k], once[k], 1e-6f) << k;
        ASSERT_NEAR (buffer[96000 + k], -0.4f * twice[k], 1e-6f) << k;
    }
    // The repeats alternate in sign.
    EXPECT_GT (buffer[48000], 0.0f);
    EXPECT_LT (buffer[96000], 0.0f);
}

TEST (DelayLine, ZeroMixLeavesTheBufferButRecords)
{
    DelayLine delay (48000.0);
    std::vector<float> buffer (1000);
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = static_cast<float> (i) * 0.001f;
    const auto original = buffer;
    // Mix 0 leaves the buffer as it was, but the first 1000 line positions still receive the
    // input, so recording starts at index 0 whatever the mix.
    delay.process (buffer.data(), 1000, 2000, 0.0f);
    EXPECT_EQ (buffer, original);
    EXPECT_TRUE (std::equal (original.begin(), original.end(), delay.line.begin()));
}

TEST (DelayLine, LengthIsClampedToTheLine)
{
    // Out-of-range lengths behave as the nearest valid one: nothing is read or written outside.
    struct Case
    {
        int requested, equivalent;
    };
    // Lengths below 1 act as 1 and lengths above 144000 act as 144000. The 150000-sample input is
    // longer than the line, so the write index wraps during each run.
    for (const auto& c : { Case { 0, 1 }, Case { -5, 1 }, Case { 144001, 144000 }, Case { 1000000, 144000 } })
    {
        DelayLine clamped (48000.0), reference (48000.0);
        std::vector<float> a (150000), b;
        for (size_t i = 0; i < a.size(); ++i)
            a[i] = static_cast<float> ((i * 7919) % 1000) * 0.001f - 0.5f;
        b = a;
        clamped.process (a.data(), static_cast<int> (a.size()), c.requested, 0.5f);
        reference.process (b.data(), static_cast<int> (b.size()), c.equivalent, 0.5f);
        EXPECT_EQ (a, b) << c.requested;
    }
}

TEST (DelayLine, FullCapacityUsesEveryPosition)
{
    DelayLine delay (1000.0);
    ASSERT_EQ (delay.capacity, 3000);
    std::vector<float> buffer (3000, 1.0f);
    // Writing exactly capacity samples at full length fills every slot once, and the write index
    // wraps back to 0.
    delay.process (buffer.data(), 3000, 3000, 0.5f);
    for (float v : delay.line)
        ASSERT_EQ (v, 1.0f);
    EXPECT_EQ (delay.writeIndex, 0);
}

TEST (DelayLine, PrepareAtAHigherRateKeepsTheStoredSamples)
{
    DelayLine delay (48000.0);
    for (size_t i = 0; i < delay.line.size(); ++i)
        delay.line[i] = static_cast<float> (i);
    delay.readIndex = delay.writeIndex = 17;
    delay.feedback = 0.3f;
    // Doubling the rate doubles the capacity to 288000. The first 144000 samples stay where they
    // were, the new tail is zero, readIndex resets to 0 and feedback is kept.
    delay.prepare (96000.0);
    EXPECT_EQ (delay.capacity, 288000);
    ASSERT_EQ (delay.line.size(), 288000u);
    EXPECT_EQ (delay.line[143999], 143999.0f);
    EXPECT_EQ (delay.line[144000], 0.0f);
    EXPECT_EQ (delay.readIndex, 0);
    EXPECT_EQ (delay.feedback, 0.3f);
    EXPECT_EQ (delay.sampleRate, 96000.0);
}
