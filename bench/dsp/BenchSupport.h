#pragma once

#include "support/GuitarSignal.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#if VANTREL_BENCH_COUNT_ALLOCATIONS
 #include "support/AllocationCounter.h"
#endif

namespace bench
{
// A cabinet-like response: decaying noise, seeded so every run measures the same data.
inline std::vector<float> syntheticResponse (size_t length, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> samples (length);
    for (size_t i = 0; i < length; ++i)
        samples[i] = dist (rng) * std::exp (-static_cast<float> (i) / 3000.0f);
    return samples;
}

// The guitar phrase of the tests, at 48000 Hz.
inline std::vector<float> guitarLikeInput (size_t length)
{
    return test_support::makeGuitarPhrase (48000.0, static_cast<int> (length));
}

// ns/sample and real-time factor (audio seconds per CPU second) for a benchmark that processes
// framesPerIteration samples per iteration.
inline void reportPerSample (benchmark::State& state, size_t framesPerIteration, double sampleRate)
{
    const double frames = static_cast<double> (state.iterations()) * static_cast<double> (framesPerIteration);
    // Shown with an SI prefix: "85.2n" is 85.2 ns per sample.
    state.counters["time/sample"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_x"] = benchmark::Counter (frames / sampleRate, benchmark::Counter::kIsRate);
}

// Counts heap allocations of the benchmark thread while alive (when the counting hook is linked).
class AllocationsPerIteration
{
public:
    explicit AllocationsPerIteration (benchmark::State& s) : state (s) {}
    ~AllocationsPerIteration()
    {
#if VANTREL_BENCH_COUNT_ALLOCATIONS
        state.counters["allocs/block"] = static_cast<double> (counter.count())
                                         / static_cast<double> (std::max<benchmark::IterationCount> (state.iterations(), 1));
#endif
    }

private:
    benchmark::State& state;
#if VANTREL_BENCH_COUNT_ALLOCATIONS
    test_support::AllocationCounter counter;
#endif
};

// Block sizes and rates shared by the convolver and its JUCE reference, so that rows pair up.
inline void convolverArguments (benchmark::internal::Benchmark* b)
{
    for (long block = 32; block <= 8192; block *= 2)
        b->Args ({ 48000, block });
    for (long block : { 128L, 512L })
        b->Args ({ 96000, block });
}
} // namespace bench
