/*
 * Tests WindowedSincResampler and RateConversionWrapper. The wrapper takes host-rate blocks,
 * converts them to the native rate given to its constructor (48000 here), calls a render callback
 * at that rate, and converts the result back to the host rate. prepare with the host rate must
 * come before process. The helpers provide a pass-through callback that can log each render
 * length, a runner that splits input into blocks, a sine generator and a least-squares sine fit.
 * The tests cover pre-population counts, the kernel tables, quality across rates and block sizes,
 * how blocks are split, calls with no frames, render lengths, latency, re-preparation and
 * fractional rates.
 */
#include "dsp/RateConversionWrapper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793;

RenderCallback passThrough (std::vector<int>* frameCounts = nullptr)
{
    return [frameCounts] (double** in, double** out, int n) {
        std::copy_n (in[0], n, out[0]);
        if (frameCounts != nullptr)
            frameCounts->push_back (n);
    };
}

// Runs `input` through the wrapper in blocks of `blockSize` and returns the output.
std::vector<double> runBlocks (RateConversionWrapper& wrapper, std::vector<double> input, int blockSize)
{
    // Filled with -1.0 so a sample the wrapper leaves unwritten would show up in the fit.
    std::vector<double> output (input.size(), -1.0);
    const auto render = passThrough();
    for (size_t offset = 0; offset < input.size(); offset += static_cast<size_t> (blockSize))
    {
        double* in = input.data() + offset;
        double* out = output.data() + offset;
        // The final block is shortened to whatever input remains.
        wrapper.process (&in, &out, static_cast<int> (std::min<size_t> (static_cast<size_t> (blockSize), input.size() - offset)), render);
    }
    return output;
}

std::vector<double> sine (double frequency, double rate, size_t length)
{
    std::vector<double> s (length);
    for (size_t n = 0; n < length; ++n)
        s[n] = 0.5 * std::sin (2.0 * pi * frequency * static_cast<double> (n) / rate);
    return s;
}

// Least-squares fit of a sine of known frequency; returns amplitude and the residual's RMS.
std::pair<double, double> fitSine (const std::vector<double>& y, size_t from, double frequency, double rate)
{
    // Accumulates the normal equations for y ≈ a·sin + b·cos over samples from `from` onward,
    // which skips the start-up delay.
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    for (size_t n = from; n < y.size(); ++n)
    {
        const double s = std::sin (2.0 * pi * frequency * static_cast<double> (n) / rate);
        const double c = std::cos (2.0 * pi * frequency * static_cast<double> (n) / rate);
        ss += s * s, sc += s * c, cc += c * c, ys += y[n] * s, yc += y[n] * c;
    }
    // Cramer's rule on the 2×2 system; det is nonzero once the window covers enough cycles.
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det;
    const double b = (yc * ss - ys * sc) / det;
    double residual = 0;
    for (size_t n = from; n < y.size(); ++n)
    {
        const double fit = a * std::sin (2.0 * pi * frequency * static_cast<double> (n) / rate)
                           + b * std::cos (2.0 * pi * frequency * static_cast<double> (n) / rate);
        residual += (y[n] - fit) * (y[n] - fit);
    }
    // The amplitude is hypot(a, b), whatever the phase; the residual RMS measures everything that
    // is not the tone.
    return { std::hypot (a, b), std::sqrt (residual / static_cast<double> (y.size() - from)) };
}
} // namespace

TEST (WindowedSincResampler, PrePopulationCountsFollowTheRate)
{
    struct Case
    {
        float hostRate;
        size_t m, v;
    };
    // m is how many native samples the 48000-to-host converter needs for one output sample; v is
    // how many host samples the host-to-48000 converter needs to make those m. At 44100 Hz: 15 and
    // 27.
    for (const auto& c : { Case { 8000, 20, 17 }, Case { 22050, 16, 21 }, Case { 44100, 15, 27 },
                           Case { 96000, 14, 42 }, Case { 192000, 14, 70 }, Case { 384000, 14, 126 } })
    {
        const WindowedSincResampler output (48000.0f, c.hostRate);
        const WindowedSincResampler input (c.hostRate, 48000.0f);
        const size_t m = output.inputSamplesRequired (1);
        EXPECT_EQ (m, c.m) << c.hostRate;
        EXPECT_EQ (input.inputSamplesRequired (m), c.v) << c.hostRate;
    }
}

TEST (WindowedSincResampler, KernelTablesAreExact)
{
    const auto& tables = WindowedSincResampler::kernelTables();
    const auto& k = tables.kernelTable;
    const auto& dk = tables.kernelDeltaTable;
    constexpr int taps = WindowedSincResampler::taps;
    // 8193 rows of taps values: the rows step the fractional offset in 1/8192ths, with one extra
    // row for offset 1, which is a whole sample and so puts the peak on tap 11 instead of 12.
    ASSERT_EQ (k.size(), 8193u * taps);
    EXPECT_EQ (k[0 * taps + 12], 1.0);          // x = 0
    EXPECT_EQ (k[8192 * taps + 11], 1.0);       // x = 0 from the last row
    EXPECT_NEAR (k[0 * taps + 13], 0.0, 1e-15); // whole-sample distances
    const double x = 0.5;                       // row 4096, tap 12
    // At half a sample the value is sinc(x)·sinc(x/12) written out.
    EXPECT_NEAR (k[4096 * taps + 12], 12.0 * std::sin (pi * x) * std::sin (pi * x / 12.0) / (pi * pi * x * x), 1e-15);
    // Each delta is the next row minus this one; the last row's deltas must equal row 0's.
    EXPECT_EQ (dk[100 * taps + 5], k[101 * taps + 5] - k[100 * taps + 5]);
    for (int j = 0; j < taps; ++j)
        EXPECT_EQ (dk[8192 * taps + j], dk[j]);
}

TEST (RateConversionWrapper, EveryBlockComesBackCompleteAndClean)
{
    // Six rates by six block sizes; the input is at least 6000 samples or three blocks, so blocks
    // of 20000 get 60000 samples.
    for (const double rate : { 8000.0, 22050.0, 44100.0, 96000.0, 192000.0, 384000.0 })
        for (const int block : { 1, 7, 64, 441, 8192, 20000 })
        {
            RateConversionWrapper wrapper (48000.0);
            wrapper.prepare (rate);
            const auto input = sine (440.0, rate, static_cast<size_t> (std::max (3 * block, 6000)));
            // Nothing may be printed to stderr, at any rate or block size.
            testing::internal::CaptureStderr();
            const auto output = runBlocks (wrapper, input, block);
            EXPECT_EQ (testing::internal::GetCapturedStderr(), "") << rate << " Hz, blocks of " << block;

            // The fit starts at sample 1000, past the delay: the amplitude must be 0.5 within 3e-4
            // and the rest must be tiny.
            const auto [amplitude, residual] = fitSine (output, 1000, 440.0, rate);
            EXPECT_NEAR (amplitude, 0.5, 3e-4) << rate << " Hz, blocks of " << block;
            EXPECT_LT (residual, 3e-4) << rate << " Hz, blocks of " << block;
        }
}

TEST (RateConversionWrapper, LongBlocksEqualTheSameWorkInPieces)
{
    const auto input = sine (1000.0, 44100.0, 20000);
    RateConversionWrapper whole (48000.0), pieces (48000.0);
    whole.prepare (44100.0);
    pieces.prepare (44100.0);
    // 20000 frames in one call must equal 8192, 8192 and 3616 in three calls, down to the last
    // bit.
    EXPECT_EQ (runBlocks (whole, input, 20000), runBlocks (pieces, input, 8192));
}

TEST (RateConversionWrapper, ZeroFramesReturnAtOnce)
{
    RateConversionWrapper wrapper (48000.0);
    wrapper.prepare (96000.0);
    std::vector<int> renders;
    // The sentinel 7.0 shows that no output sample was written.
    double in = 1.0, out = 7.0;
    double* inPtr = &in;
    double* outPtr = &out;
    wrapper.process (&inPtr, &outPtr, 0, passThrough (&renders));
    EXPECT_TRUE (renders.empty());
    EXPECT_EQ (out, 7.0);
}

TEST (RateConversionWrapper, RenderCallsFollowTheRatio)
{
    // 8000 Hz: up to 6n native samples per render call; two calls right after preparation.
    RateConversionWrapper slow (48000.0);
    slow.prepare (8000.0);
    // 48000 / 8000 gives 6 native samples per host sample, and 6 × 8192 = 49152.
    EXPECT_EQ (slow.getMaximumNativeBlock(), 49152);
    std::vector<int> renders;
    std::vector<double> in (2, 0.25), out (2);
    double* inPtr = in.data();
    double* outPtr = out.data();
    slow.process (&inPtr, &outPtr, 2, passThrough (&renders));
    // Two host samples right after preparation lead to renders of 12 and then 4 native samples.
    EXPECT_EQ (renders, (std::vector<int> { 12, 4 }));

    // 96000 Hz, single frames: some calls render nothing, yet every call returns its sample.
    RateConversionWrapper fast (48000.0);
    fast.prepare (96000.0);
    renders.clear();
    size_t silentCalls = 0;
    testing::internal::CaptureStderr();
    // At 96000 Hz each host sample needs half a native sample, so some single-frame calls must
    // render nothing and others must render something.
    for (int i = 0; i < 200; ++i)
    {
        const size_t before = renders.size();
        double x = 0.1;
        double* xPtr = &x;
        fast.process (&xPtr, &outPtr, 1, passThrough (&renders));
        silentCalls += renders.size() == before ? 1 : 0;
    }
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "");
    EXPECT_GT (silentCalls, 0u);
    EXPECT_LT (silentCalls, 200u);
}

TEST (RateConversionWrapper, EqualRatesDelayTheInput)
{
    RateConversionWrapper wrapper (48000.0);
    wrapper.prepare (48000.0);
    std::vector<double> input (4000, 0.0);
    input[100] = 1.0;
    const auto output = runBlocks (wrapper, input, 256);
    // An impulse at sample 100: its peak shows the whole-sample delay, which must be under 64.
    const auto peak = std::max_element (output.begin(), output.end()) - output.begin();
    ASSERT_GT (peak, 100);
    const auto delay = static_cast<size_t> (peak - 100);
    EXPECT_LT (delay, 64u);

    const auto noise = sine (3000.0, 48000.0, 4000);
    const auto delayed = runBlocks (wrapper, noise, 100);
    // With equal rates a 3 kHz sine, run through the same wrapper, must come back as itself
    // shifted by that delay, within 1e-12.
    for (size_t n = 0; n + delay < delayed.size(); ++n)
        ASSERT_NEAR (delayed[n + delay], noise[n], 1e-12) << n;
}

TEST (RateConversionWrapper, OutputIsTheInputDelayedByTheReportedLatency)
{
    // A tone well inside every rate's band comes back as the same tone delayed by the reported
    // (fractional) latency: a fiftieth of a sample off moves a 3 kHz tone by more than the
    // tolerance at every rate.
    constexpr double frequency = 3000.0;
    for (const double rate : { 22050.0, 44100.0, 88200.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        RateConversionWrapper wrapper (48000.0);
        // The latency is 0 before prepare and positive after it.
        EXPECT_EQ (wrapper.getLatency(), 0.0);
        wrapper.prepare (rate);
        const double latency = wrapper.getLatency();
        EXPECT_GT (latency, 0.0);

        // A quarter second, compared only over its second half so start-up does not count.
        const auto length = static_cast<size_t> (rate / 4);
        const auto output = runBlocks (wrapper, sine (frequency, rate, length), 128);
        double worst = 0.0;
        for (size_t n = length / 2; n < length; ++n)
        {
            // The expected signal is the input tone shifted by the fractional latency in host
            // samples.
            const double expected = 0.5 * std::sin (2.0 * pi * frequency * (static_cast<double> (n) - latency) / rate);
            worst = std::max (worst, std::abs (output[n] - expected));
        }
        EXPECT_LT (worst, 1.0e-3);
    }
}

TEST (RateConversionWrapper, PrepareAtTheSameRateKeepsTheConverters)
{
    RateConversionWrapper wrapper (48000.0);
    wrapper.prepare (44100.0);
    // The pointer is kept so we can check that preparing again at the same rate reuses the same
    // converter object.
    const auto* converter = wrapper.getInputConverter();
    runBlocks (wrapper, sine (440.0, 44100.0, 1000), 100);
    wrapper.prepare (44100.0);
    EXPECT_EQ (wrapper.getInputConverter(), converter);

    // Memory is cleared: silence in gives silence out.
    const auto output = runBlocks (wrapper, std::vector<double> (500, 0.0), 100);
    for (const double y : output)
        ASSERT_EQ (y, 0.0);

    wrapper.prepare (96000.0);
    // 48000 / 96000 reduces to L = 1 over M = 2.
    EXPECT_EQ (wrapper.getInputConverter()->getM(), 2);
    EXPECT_EQ (wrapper.getInputConverter()->getL(), 1);
}

TEST (RateConversionWrapper, FractionalRatesAreTruncatedWithAMessage)
{
    RateConversionWrapper wrapper (48000.0);
    testing::internal::CaptureStderr();
    wrapper.prepare (44100.5);
    const auto message = testing::internal::GetCapturedStderr();
    const std::string line = "Expected long-like sample rate; got 44100.5 instead! Truncating...\n";
    // The message is expected twice, once per line, for a single prepare call.
    EXPECT_EQ (message, line + line);
    // The rate is truncated to 44100, and 48000 / 44100 reduces to 160 / 147.
    EXPECT_EQ (wrapper.getInputConverter()->getL(), 160);
    EXPECT_EQ (wrapper.getInputConverter()->getM(), 147);
}
