/*
 * Checks a block convolver that resamples its response to the host rate, cuts it to 8192 taps and
 * scales it by gainAt. expectedTaps rebuilds those taps independently, runBlocks drives process
 * with cycled block sizes and checks that every channel matches channel 0, and expectDirectSum
 * compares the result with a direct convolution. Further cases cover the cubic resampler's
 * alignment and limits, the factory file parser, silent responses, history lost or kept across
 * longer blocks, sharing a source's samples, and buffers held only between prepare and
 * releaseBuffers.
 */
#include "dsp/FactoryImpulseResponse.h"
#include "dsp/ImpulseResponse.h"
#include "dsp/ResampleCubic.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
std::vector<float> noise (size_t n, unsigned seed, float decay = 0.0f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> v (n);
    for (size_t i = 0; i < n; ++i)
        v[i] = dist (rng) * std::exp (-decay * static_cast<float> (i));
    return v;
}

// gain = 10^-0.9 x 48000 / rate: 0.12589 at 48000, 0.13703 at 44100, 0.06295 at 96000. Doubling
// the rate halves every tap.
float gainAt (double rate) { return static_cast<float> (std::pow (10.0, -0.9) * 48000.0 / rate); }

// The taps a response uses at hostRate, in time order.
std::vector<float> expectedTaps (const ImpulseResponseData& data, double hostRate)
{
    std::vector<float> resampled;
    if (data.sampleRate == hostRate)
        resampled = data.samples;
    else
    {
        // A zero on each side gives the cubic neighbours at both ends. With start 0.0, output 0
        // then falls on the first real sample, as the resampler test below checks.
        std::vector<float> padded { 0.0f };
        padded.insert (padded.end(), data.samples.begin(), data.samples.end());
        padded.push_back (0.0f);
        dsp::resampleCubic (padded, data.sampleRate, hostRate, 0.0, resampled);
    }
    resampled.resize (std::min<size_t> (resampled.size(), 8192));
    for (auto& tap : resampled)
        tap *= gainAt (hostRate);
    return resampled;
}

// Runs the whole signal through the response in blocks of the given sizes (cycled).
std::vector<double> runBlocks (dsp::ImpulseResponse& ir, const std::vector<double>& signal,
                               const std::vector<size_t>& blockSizes, size_t channels = 1)
{
    std::vector<double> out;
    size_t start = 0;
    for (size_t b = 0; start < signal.size(); ++b)
    {
        // Block sizes repeat in order, and the final block takes whatever remains.
        const size_t frames = std::min (blockSizes[b % blockSizes.size()], signal.size() - start);
        // Every channel reads the same input, so any difference between channel outputs is an
        // error.
        std::vector<double*> in (channels, const_cast<double*> (signal.data() + start));
        double** result = ir.process (in.data(), channels, frames);
        for (size_t c = 1; c < channels; ++c)
            for (size_t i = 0; i < frames; ++i)
                EXPECT_EQ (result[c][i], result[0][i]);
        out.insert (out.end(), result[0], result[0] + frames);
        start += frames;
    }
    return out;
}

// Checks y[t] for t >= from against the direct sum over m of taps[m] * x[t - m] (silence before
// x[0]), in double, within the float rounding of any summation order.
void expectDirectSum (const std::vector<float>& taps, const std::vector<double>& x, const std::vector<double>& y,
                      size_t from = 0, const std::string& label = {})
{
    ASSERT_EQ (y.size(), x.size());
    for (size_t t = from; t < x.size(); ++t)
    {
        double sum = 0.0, magnitude = 0.0;
        for (size_t m = 0; m < taps.size() && m <= t; ++m)
        {
            // The input is rounded to float as the convolver sees it. The tolerance scales with
            // the sum of magnitudes, and 1e-30 keeps it positive when every term is zero.
            const double xf = static_cast<float> (x[t - m]);
            sum += taps[m] * xf;
            magnitude += std::abs (taps[m] * xf);
        }
        ASSERT_NEAR (y[t], sum, 1e-5 * magnitude + 1e-30) << label << " sample " << t;
    }
}

std::vector<double> toDouble (const std::vector<float>& v) { return { v.begin(), v.end() }; }
} // namespace

TEST (ImpulseResponse, SingleUnitTapIsTheRateGain)
{
    struct Case
    {
        double rate;
        float gain;
    };
    for (const Case c : { Case { 48000.0, 0.12589253f }, Case { 44100.0, 0.13702589f }, Case { 96000.0, 0.06294627f } })
    {
        // One unit tap at the host's own rate makes each output exactly gain x x.
        dsp::ImpulseResponse ir (ImpulseResponseData { { 1.0f }, c.rate }, c.rate);
        ASSERT_EQ (ir.getNumTaps(), 1u);
        EXPECT_FLOAT_EQ (gainAt (c.rate), c.gain);
        const std::vector<double> x { 1.0, -0.5, 0.25, 2.0 };
        const auto y = runBlocks (ir, x, { 3 });
        for (size_t i = 0; i < x.size(); ++i)
            EXPECT_EQ (y[i], static_cast<double> (c.gain * static_cast<float> (x[i]))) << c.rate;
    }
}

TEST (ImpulseResponse, MatchesTheDirectSumForAnyLengthAndBlocking)
{
    struct Case
    {
        size_t taps;
        std::vector<size_t> blocks;
        size_t channels;
    };
    // The cases run from 2 to 24000 taps, the last cut to 8192. Blocks are odd sizes, mixed sizes,
    // and sizes larger than the response.
    const Case cases[] = {
        { 2, { 1, 5 }, 1 },
        { 100, { 64 }, 1 },
        { 128, { 128 }, 2 },
        { 129, { 7, 200, 1 }, 1 },
        { 1000, { 32 }, 1 },
        { 8192, { 128 }, 2 },
        { 8192, { 333, 17, 2048 }, 1 },
        { 24000, { 4096 }, 1 },
    };
    for (const auto& c : cases)
    {
        const ImpulseResponseData data { noise (c.taps, 7, 0.0005f), 48000.0 };
        dsp::ImpulseResponse ir (data, 48000.0);
        ir.prepare (c.channels, *std::max_element (c.blocks.begin(), c.blocks.end()));
        const auto x = toDouble (noise (12000, 11));
        expectDirectSum (expectedTaps (data, 48000.0), x, runBlocks (ir, x, c.blocks, c.channels), 0,
                         std::to_string (c.taps) + " taps");
    }
}

TEST (ImpulseResponse, ResamplesThenCutsTo8192Taps)
{
    struct Case
    {
        double hostRate;
        size_t taps;
    };
    const ImpulseResponseData data { noise (24000, 3, 0.0002f), 48000.0 };
    // 24000 taps at 48000 resampled to 8000 Hz give about 24000 x 8000 / 48000 = 4000 taps; at
    // every other rate the cut to 8192 applies.
    for (const Case c : { Case { 48000.0, 8192 }, Case { 44100.0, 8192 }, Case { 96000.0, 8192 }, Case { 8000.0, 4000 } })
    {
        dsp::ImpulseResponse ir (data, c.hostRate);
        const auto taps = expectedTaps (data, c.hostRate);
        EXPECT_NEAR (static_cast<double> (ir.getNumTaps()), static_cast<double> (c.taps), 1.0) << c.hostRate;
        ASSERT_EQ (taps.size(), ir.getNumTaps());
        const auto x = toDouble (noise (3000, 5));
        expectDirectSum (taps, x, runBlocks (ir, x, { 256 }), 0, std::to_string (c.hostRate));
    }
}

TEST (ResampleCubic, FirstSampleIsKeptAndStraightLinesStayStraight)
{
    // The cubic reproduces a straight line wherever its four points lie on it.
    std::vector<float> ramp;
    for (int i = 0; i < 10; ++i)
        ramp.push_back (static_cast<float> (i));
    std::vector<float> out { -7.0f };
    // With step 0.5 output k lies at input position 1 + k / 2. Only positions below 8 are checked,
    // where all four neighbours lie on the ramp.
    dsp::resampleCubic (ramp, 1.0, 2.0, 0.0, out);
    ASSERT_EQ (out.size(), 1u + 16u);
    EXPECT_EQ (out[0], -7.0f) << "appends to what the output held";
    for (size_t k = 0; k + 1 < out.size(); ++k)
    {
        if (1.0 + 0.5 * static_cast<double> (k) < 8.0)
        {
            EXPECT_FLOAT_EQ (out[k + 1], 1.0f + 0.5f * static_cast<float> (k)) << k;
        }
    }

    // With the zero padding of the taps computation, output 0 is response sample 0.
    std::vector<float> resampled;
    dsp::resampleCubic ({ 0.0f, 0.75f, -0.5f, 0.25f, 0.0f }, 44100.0, 48000.0, 0.0, resampled);
    ASSERT_FALSE (resampled.empty());
    EXPECT_EQ (resampled[0], 0.75f);
}

TEST (ImpulseResponse, SilentWithoutTaps)
{
    // An empty sample list, a path that cannot be loaded and a zero source rate all give zero taps
    // and silent output. Load status 1 marks the failed file.
    dsp::ImpulseResponse empty (ImpulseResponseData { {}, 44100.0 }, 48000.0);
    dsp::ImpulseResponse missing (std::string ("/nonexistent/dir/ir.wav"), 48000.0);
    dsp::ImpulseResponse zeroRate (ImpulseResponseData { { 1.0f, 0.5f }, 0.0 }, 48000.0);
    EXPECT_EQ (missing.getLoadStatus(), 1);
    EXPECT_EQ (empty.getLoadStatus(), 0);
    const auto x = toDouble (noise (500, 2));
    for (dsp::ImpulseResponse* ir : { &empty, &missing, &zeroRate })
    {
        EXPECT_EQ (ir->getNumTaps(), 0u);
        for (double y : runBlocks (*ir, x, { 100 }, 2))
            ASSERT_EQ (y, 0.0);
    }
}

TEST (ImpulseResponse, LongerBlockStartsFromSilence)
{
    // 300 taps keep 10 x 299 samples of history: a block of 3000 outgrows it.
    const ImpulseResponseData data { noise (300, 9), 48000.0 };
    dsp::ImpulseResponse ir (data, 48000.0);
    runBlocks (ir, toDouble (noise (1000, 4)), { 64 });
    const auto x = toDouble (noise (5000, 8));
    // Warm-up with 1000 samples leaves history behind, but the 3000-sample block outgrows the 2990
    // kept samples. The result therefore matches a convolution of x alone from t = 0.
    expectDirectSum (expectedTaps (data, 48000.0), x, runBlocks (ir, x, { 3000, 64 }));

    // A longer block that still fits continues from the earlier input.
    const auto more = toDouble (noise (500, 12));
    auto joined = x;
    joined.insert (joined.end(), more.begin(), more.end());
    // The expected vector puts zeros where x was and only checks from x.size(), comparing the new
    // output with a convolution over x followed by more.
    auto y = runBlocks (ir, more, { 500 });
    auto expected = std::vector<double> (x.size(), 0.0);
    expected.insert (expected.end(), y.begin(), y.end());
    expectDirectSum (expectedTaps (data, 48000.0), joined, expected, x.size());
}

TEST (ImpulseResponse, ZeroChannelsThrows)
{
    dsp::ImpulseResponse ir (ImpulseResponseData { { 1.0f, 0.5f }, 48000.0 }, 48000.0);
    try
    {
        ir.process (nullptr, 0, 64);
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ (std::string (e.what()), "Zero channels?");
    }
}

TEST (ImpulseResponse, GetDataReturnsTheSuppliedResponse)
{
    const ImpulseResponseData data { noise (300, 1), 44100.0 };
    dsp::ImpulseResponse ir (data, 96000.0);
    // getData returns the samples and rate it was given, not the resampled taps.
    const auto copy = ir.getData();
    EXPECT_EQ (copy.samples, data.samples);
    EXPECT_EQ (copy.sampleRate, 44100.0);
}

TEST (ImpulseResponse, PreparedResponseProcessesWithoutAllocating)
{
    dsp::ImpulseResponse ir (ImpulseResponseData { noise (24000, 2, 0.0003f), 48000.0 }, 48000.0);
    // Prepared for blocks up to 8192, so every block size below fits without allocating.
    ir.prepare (1, 8192);
    const auto x = toDouble (noise (8192, 3));
    double* in[] = { const_cast<double*> (x.data()) };
    size_t allocations = 0;
    {
        test_support::AllocationCounter counter;
        for (size_t frames : { 32u, 128u, 8192u, 1u, 500u, 4096u, 128u })
            for (int repeat = 0; repeat < 30; ++repeat)
                ir.process (in, 1, frames);
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 0u);
}

TEST (ResampleCubic, EdgeCases)
{
    std::vector<float> out;
    // A negative start position throws.
    EXPECT_THROW (dsp::resampleCubic ({ 0.0f, 1.0f, 0.0f }, 48000.0, 44100.0, -1e-9, out), std::runtime_error);

    // A response claiming 1 Hz stops at the kept taps instead of stretching 48000 times.
    dsp::ImpulseResponse stretched (ImpulseResponseData { noise (24000, 6), 1.0 }, 48000.0);
    // Resampling from 1 Hz to 48000 Hz would stretch the response 48000 times; the tap cap still
    // limits it to 8192.
    EXPECT_EQ (stretched.getNumTaps(), 8192u);

    out.clear();
    // The last argument caps the output at 10 samples even though the rate ratio would produce far
    // more.
    dsp::resampleCubic ({ 0.0f, 0.5f, 0.0f }, 1000.0, 1.0e12, 0.0, out, 10);
    EXPECT_EQ (out.size(), 10u);

    out.clear();
    dsp::resampleCubic ({ 1.0f }, 1000.0, 2000.0, 0.0, out);
    EXPECT_TRUE (out.empty());
}

TEST (FactoryImpulseResponse, ParsesHeaderAndLittleEndianFloats)
{
    const std::vector<float> samples { 0.5f, -0.25f, std::numeric_limits<float>::infinity(), 1.0e-3f,
                                       std::numeric_limits<float>::quiet_NaN() };
    std::vector<unsigned char> bytes (8);
    const double headerRate = 44100.0; // not read: factory responses are 48000 Hz
    std::memcpy (bytes.data(), &headerRate, 8);
    for (float s : samples)
    {
        uint32_t bits;
        std::memcpy (&bits, &s, 4);
        for (int b = 0; b < 4; ++b)
            bytes.push_back (static_cast<unsigned char> (bits >> (8 * b)));
    }
    bytes.push_back (0x7f); // a trailing partial sample is ignored

    const auto data = dsp::parseFactoryImpulseResponse (bytes.data(), bytes.size());
    EXPECT_EQ (data.sampleRate, 48000.0);
    // The header rate is ignored and reported as 48000. Infinity and NaN come back as 0.
    EXPECT_EQ (data.samples, (std::vector<float> { 0.5f, -0.25f, 0.0f, 1.0e-3f, 0.0f }));

    // Sizes up to the 8-byte header plus less than one whole sample give no samples, and so does a
    // null pointer.
    for (size_t size : { 0u, 7u, 8u, 11u })
        EXPECT_TRUE (dsp::parseFactoryImpulseResponse (bytes.data(), size).samples.empty()) << size;
    EXPECT_TRUE (dsp::parseFactoryImpulseResponse (nullptr, 100).samples.empty());
}

TEST (ImpulseResponse, BuiltFromAnotherForANewRatePlaysAsOneBuiltFromItsData)
{
    // Rebuilds for a new host rate share the source's samples instead of copying them.
    const ImpulseResponseData data { noise (24000, 4, 0.0003f), 48000.0 };
    const dsp::ImpulseResponse source (data, 48000.0);
    const auto x = toDouble (noise (20000, 5));
    for (const double rate : { 48000.0, 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        dsp::ImpulseResponse fromData (source.getData(), rate);
        // Built from another response at a new rate, the result must match one built from the same
        // data in tap count, stored samples and output.
        dsp::ImpulseResponse fromSource (source, rate);
        EXPECT_EQ (fromSource.getNumTaps(), fromData.getNumTaps());
        EXPECT_EQ (fromSource.getData().samples, data.samples);
        EXPECT_EQ (runBlocks (fromSource, x, { 128, 1, 700 }), runBlocks (fromData, x, { 128, 1, 700 }));
    }
}

TEST (ImpulseResponse, HoldsBuffersOnlyFromPreparationToReleaseAndThenStartsFromSilence)
{
    // A list of responses holds their taps alone; the one handed to the audio thread gets its
    // buffers first, and gives them back once nothing plays it.
    dsp::ImpulseResponse ir (ImpulseResponseData { noise (24000, 6, 0.0003f), 48000.0 }, 48000.0);
    // isPrepared stays false until prepare, and becomes false again after releaseBuffers.
    EXPECT_FALSE (ir.isPrepared (8192));
    ir.prepare (1, 8192);
    EXPECT_TRUE (ir.isPrepared (8192));

    const auto x = toDouble (noise (3000, 7));
    const auto fresh = runBlocks (ir, x, { 128 });
    ir.releaseBuffers();
    EXPECT_FALSE (ir.isPrepared (8192));

    ir.prepare (1, 8192);
    size_t allocations = 0;
    std::vector<double> again;
    again.reserve (x.size());
    {
        test_support::AllocationCounter counter;
        double* in[] = { const_cast<double*> (x.data()) };
        for (size_t start = 0; start < x.size(); start += 128)
        {
            in[0] = const_cast<double*> (x.data() + start);
            const auto frames = std::min<size_t> (128, x.size() - start);
            const double* out = ir.process (in, 1, frames)[0];
            again.insert (again.end(), out, out + frames);
        }
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 0u);
    // Re-preparing after a release allocates nothing while processing. The output matches the
    // first run, so the history restarts from silence.
    EXPECT_EQ (again, fresh) << "the history after a release is silence, as after construction";
}
