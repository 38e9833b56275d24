/*
 * Measures the smaller effect stages: the rate-conversion wrapper around a copy-only model, the
 * noise gate's trigger and gain, the equaliser chain per sample and per block, the reverb and the
 * delay. Each benchmark prepares its objects and a guitar-like input outside the timed loop and
 * reports the per-sample cost at the end. Several wrap only the timed loop in
 * bench::AllocationsPerIteration. PerSampleDesignChain routes the low and high gains to its bands
 * the same way EqualiserChain::processSample is called, so the runEqualiser template can time both
 * behind one interface.
 */
#include "BenchSupport.h"

#include "dsp/BandFilter.h"
#include "dsp/DelayLine.h"
#include "dsp/EqualiserChain.h"
#include "dsp/NoiseGate.h"
#include "dsp/RateConversionWrapper.h"
#include "dsp/SchroederReverb.h"
#include "support/ReferenceEqualiserFilters.h"

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793;

// A model at 48000 Hz behind the wrapper, reduced to a copy so that only the conversion is measured.
void RateWrapper (benchmark::State& state)
{
    const double hostRate = static_cast<double> (state.range (0));
    const auto block = static_cast<int> (state.range (1));
    // The model side runs at 48000 Hz and the wrapper is prepared for the host rate, so the 48000
    // Hz host case is not registered.
    RateConversionWrapper wrapper (48000.0);
    wrapper.prepare (hostRate);
    const auto input = bench::guitarLikeInput (static_cast<size_t> (block));
    std::vector<double> in (input.begin(), input.end()), out (static_cast<size_t> (block));
    double* inPtr = in.data();
    double* outPtr = out.data();
    // The callback copies n samples of channel 0 from its first argument to its second, so the
    // model itself costs only a copy.
    const RenderCallback passThrough = [] (double** a, double** b, int n) { std::copy_n (a[0], n, b[0]); };
    {
        bench::AllocationsPerIteration allocations (state);
        for (auto _ : state)
        {
            wrapper.process (&inPtr, &outPtr, block, passThrough);
            benchmark::DoNotOptimize (out[static_cast<size_t> (block) - 1]);
        }
    }
    bench::reportPerSample (state, static_cast<size_t> (block), hostRate);
}
BENCHMARK (RateWrapper)->Args ({ 44100, 128 })->Args ({ 96000, 128 })->Args ({ 192000, 128 })->Args ({ 44100, 512 });

// The gate as the processor runs it: detector on the mono input, gain on the model output.
void NoiseGate (benchmark::State& state)
{
    const auto block = static_cast<size_t> (state.range (0));
    dsp::noise_gate::Trigger trigger;
    dsp::noise_gate::Gain gain;
    // The gain is registered with the trigger before preparing, so that trigger.process, which
    // runs first each iteration, acts on that gain before gain.process is called.
    trigger.registerGain (&gain);
    trigger.prepare (1, 8192);
    trigger.settings = { 0.01, -72.4, 0.1, 0.005, 0.0, 0.01 };
    trigger.sampleRate = 48000.0;
    const auto input = bench::guitarLikeInput (block);
    std::vector<double> in (input.begin(), input.end());
    double* inPtr = in.data();
    {
        bench::AllocationsPerIteration allocations (state);
        for (auto _ : state)
        {
            trigger.process (&inPtr, 1, block);
            double** out = gain.process (&inPtr, 1, block);
            benchmark::DoNotOptimize (out[0][block - 1]);
        }
    }
    bench::reportPerSample (state, block, 48000.0);
}
BENCHMARK (NoiseGate)->Arg (128);

// The processor's equaliser chain designing its coefficients on every sample: the reference
// for the caching.
struct PerSampleDesignChain
{
    using Band = test_support::ReferenceBand;
    using Shelf = test_support::ReferenceShelf;
    std::array<Band, 4> bands;
    // The shelf takes its corner as an angular frequency, 2π × shelfFrequency / 48000.
    Shelf shelf { static_cast<float> (2.0 * pi * EqualiserChain::shelfFrequency / 48000.0) };
    PerSampleDesignChain()
    {
        for (size_t b = 0; b < 4; ++b)
        {
            const float centre = EqualiserChain::bandCentres[b];
            // These are the same inputs BandFilter::prepare derives: the rate, -cos(2π centre /
            // 48000) and the tabled bandwidth for the centre.
            bands[b] = { 48000.0f, static_cast<float> (-std::cos (2.0 * pi * centre / 48000.0)), BandFilter::bandwidthFor (centre) };
        }
    }
    // l drives band 0, and band 1 at twice l; h drives band 2 at twice h and the shelf at h plus
    // the lift. Band 3 stays fixed. With l = 3 and h = -2, the band gains are 3, 6 and -4 dB.
    float processSample (float x, int c, float l, float h)
    {
        x = bands[0].process (x, c, l);
        x = bands[1].process (x, c, 2.0f * l);
        x = bands[2].process (x, c, 2.0f * h);
        x = shelf.process (x, c, h + EqualiserChain::shelfLiftDb);
        return bands[3].process (x, c, EqualiserChain::fixedBandGainDb);
    }
};

// Stereo; range(1) = 1 moves the gains on every sample, as while a smoother ramps.
template <typename Chain>
void runEqualiser (benchmark::State& state)
{
    const auto block = static_cast<size_t> (state.range (0));
    const bool ramping = state.range (1) != 0;
    Chain chain;
    const auto input = bench::guitarLikeInput (block);
    // The buffers are never refilled, so each iteration filters the previous iteration's output.
    std::vector<float> left (input), right (input);
    // l and h live outside the loop, so a ramp carries on across iterations and channels.
    float l = 3.0f, h = -2.0f;
    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
        {
            float* samples = c == 0 ? left.data() : right.data();
            for (size_t i = 0; i < block; ++i)
            {
                if (ramping)
                    l = l > 6.0f ? -6.0f : l + 1e-4f;
                samples[i] = chain.processSample (samples[i], c, l, h);
            }
        }
        benchmark::DoNotOptimize (left[block - 1]);
        benchmark::DoNotOptimize (right[block - 1]);
    }
    bench::reportPerSample (state, block, 48000.0);
}
void Equaliser (benchmark::State& state) { runEqualiser<EqualiserChain> (state); }
void EqualiserPerSampleDesign (benchmark::State& state) { runEqualiser<PerSampleDesignChain> (state); }
BENCHMARK (Equaliser)->Args ({ 128, 0 })->Args ({ 128, 1 });

// The steady controls' block path, stereo; range(1) = 0 gives both channels the same signal (as
// the processor does, so the second channel is a copy), 1 a different one.
void EqualiserBlock (benchmark::State& state)
{
    const auto block = static_cast<size_t> (state.range (0));
    EqualiserChain chain;
    const auto input = bench::guitarLikeInput (block);
    std::vector<float> left (input), right (input);
    for (auto _ : state)
    {
        // The channels are refilled every iteration so that the block path always sees the same
        // input.
        std::copy (input.begin(), input.end(), left.begin());
        std::copy (left.begin(), left.end(), right.begin());
        // A 1e-3 nudge to the right channel's first sample makes the two channels differ, so the
        // copy case no longer applies.
        if (state.range (1) != 0)
            right[0] += 1e-3f;
        float* channels[2] = { left.data(), right.data() };
        // The gains stay at 3 and -2 dB for the whole run, which is the steady-control case.
        chain.processBlock (channels, 2, static_cast<int> (block), 3.0f, -2.0f);
        benchmark::DoNotOptimize (left[block - 1]);
        benchmark::DoNotOptimize (right[block - 1]);
    }
    bench::reportPerSample (state, block, 48000.0);
}
BENCHMARK (EqualiserBlock)->Args ({ 128, 0 })->Args ({ 128, 1 });
BENCHMARK (EqualiserPerSampleDesign)->Args ({ 128, 0 })->Args ({ 128, 1 });

// Stereo reverb as the processor runs it (width 1, damp 0.55, room 0.9, reverb at 0.26).
void Reverb (benchmark::State& state)
{
    const auto block = static_cast<size_t> (state.range (0));
    auto reverb = createReverb (1.0f, 0.0f, 0.55f, 0.9f);
    reverb->wet = 0.468f;
    // Each channel gets an 8192-sample ring. processReverb moves writeIndex through the pointer,
    // so it persists across iterations.
    std::vector<float> ringLeft (8192), ringRight (8192);
    int writeIndex = 1680;
    const auto input = bench::guitarLikeInput (block);
    std::vector<float> left (input), right (input);
    {
        bench::AllocationsPerIteration allocations (state);
        for (auto _ : state)
        {
            processReverb (reverb.get(), left.data(), right.data(), ringLeft.data(), ringRight.data(), &writeIndex,
                           static_cast<int> (block), 2);
            // The ring is read at the index processReverb leaves, which keeps the call's writes
            // observed.
            benchmark::DoNotOptimize (ringLeft[static_cast<size_t> (writeIndex)]);
            std::copy (input.begin(), input.end(), left.begin()); // keep the level steady
            std::copy (input.begin(), input.end(), right.begin());
        }
    }
    bench::reportPerSample (state, block, 48000.0);
}
BENCHMARK (Reverb)->Arg (128);

// Stereo delay: one line per channel, a half-beat at 120 BPM with "delay mix" 0.5.
void Delay (benchmark::State& state)
{
    const auto block = static_cast<size_t> (state.range (0));
    DelayLine lines[2] { DelayLine (48000.0), DelayLine (48000.0) };
    const auto input = bench::guitarLikeInput (block);
    std::vector<float> left (input), right (input);
    {
        bench::AllocationsPerIteration allocations (state);
        for (auto _ : state)
        {
            // The feedback is assigned inside the loop, so the assignment is timed together with
            // the lines.
            for (auto& line : lines)
                line.feedback = 0.343f;
            // At 120 BPM a beat lasts 0.5 s, so a half-beat at 48000 Hz is 0.25 × 48000 = 12000
            // samples.
            lines[0].process (left.data(), static_cast<int> (block), 12000, 0.3f);
            lines[1].process (right.data(), static_cast<int> (block), 12000, 0.3f);
            benchmark::DoNotOptimize (left[block - 1]);
            benchmark::DoNotOptimize (right[block - 1]);
        }
    }
    bench::reportPerSample (state, block, 48000.0);
}
BENCHMARK (Delay)->Arg (128);
} // namespace
