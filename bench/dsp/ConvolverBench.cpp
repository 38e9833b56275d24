/*
 * Measures the cabinet convolution stage, the partitioned convolver alone, the building of the
 * factory-size responses, and the convolver and resampler with the kernels forced to each
 * instruction level. Each benchmark builds its response and input outside the timed loop, then
 * runs one processing call per iteration and reports the per-sample cost through
 * bench::reportPerSample. The two level benchmarks switch a global kernel level with
 * kernels::forceLevel and set it back to kernels::supportedLevel afterwards, so benchmarks that
 * run later use the default kernels.
 */
#include "BenchSupport.h"

#include "dsp/ImpulseResponse.h"
#include "dsp/KernelLevel.h"
#include "dsp/PartitionedConvolver.h"
#include "dsp/WindowedSincResampler.h"

#include <memory>
#include <vector>

namespace
{
// The cabinet stage as the processor runs it: a 24000-sample response at 48000 Hz, cut (and at
// 96000 Hz resampled) to 8192 taps, one channel of doubles per block.
void Convolver (benchmark::State& state)
{
    // Both arguments come from bench::convolverArguments: range(0) is the host rate and range(1)
    // the block size.
    const double sampleRate = static_cast<double> (state.range (0));
    const auto block = static_cast<size_t> (state.range (1));
    // The source response is tagged 48000 Hz, and the second argument is the rate it must run at.
    dsp::ImpulseResponse ir (ImpulseResponseData { bench::syntheticResponse (24000, 1), 48000.0 }, sampleRate);
    ir.prepare (1, block);

    const auto input = bench::guitarLikeInput (block);
    std::vector<double> buffer (input.begin(), input.end());
    double* channels[] = { buffer.data() };
    // Eight blocks run before the timed loop, so work done on the first calls does not land in the
    // measurement.
    for (int i = 0; i < 8; ++i)
        ir.process (channels, 1, block);

    {
        // The scope closes before the taps counter and the per-sample report, so only the timed
        // loop falls inside it.
        bench::AllocationsPerIteration allocations (state);
        for (auto _ : state)
        {
            // The same input buffer is processed again on every iteration. Reading the last output
            // sample keeps the whole call from being optimised away.
            double** out = ir.process (channels, 1, block);
            benchmark::DoNotOptimize (out[0][block - 1]);
        }
    }
    state.counters["taps"] = static_cast<double> (ir.getNumTaps());
    bench::reportPerSample (state, block, sampleRate);
}
BENCHMARK (Convolver)->Apply (bench::convolverArguments);

// Partition size of the FFT part against its direct head, at 48000 Hz / 128 frames.
void ConvolverPartition (benchmark::State& state)
{
    // The partition size is taken from the registered arguments, 64 to 512 frames.
    const auto partition = static_cast<size_t> (state.range (0));
    const size_t block = 128;
    auto taps = bench::syntheticResponse (8192, 1);
    dsp::PartitionedConvolver convolver;
    convolver.setTaps (taps.data(), taps.size(), partition);
    convolver.reset();

    // 8192 zeros are followed by one 128-frame block. The input goes into the last 128 slots, and
    // process is handed the start of that block, so the zeros lie before it.
    std::vector<float> history (8192 + block, 0.0f);
    const auto input = bench::guitarLikeInput (block);
    std::copy (input.begin(), input.end(), history.end() - static_cast<std::ptrdiff_t> (block));
    std::vector<double> out (block);
    for (auto _ : state)
    {
        convolver.process (history.data() + 8192, out.data(), block);
        benchmark::DoNotOptimize (out[block - 1]);
    }
    bench::reportPerSample (state, block, 48000.0);
}
BENCHMARK (ConvolverPartition)->Arg (64)->Arg (128)->Arg (256)->Arg (512);

// Building the 18 factory-size responses (24000 or 24001 samples at 48000 Hz) for a host rate,
// as the processor does at construction and on every rate change.
void BuildFactoryResponses (benchmark::State& state)
{
    // Only the rate varies here. The 18 sources are built once, outside the timed loop.
    const double sampleRate = static_cast<double> (state.range (0));
    std::vector<ImpulseResponseData> sources;
    for (unsigned i = 1; i <= 18; ++i)
    {
        // Indices 3, 8, 12 and 13 get 24001 samples; the other 14 get 24000.
        const bool longer = i == 3 || i == 8 || i == 12 || i == 13;
        sources.push_back ({ bench::syntheticResponse (longer ? 24001 : 24000, i), 48000.0 });
    }
    for (auto _ : state)
    {
        // The vector is local to the iteration, so both building and destroying the 18 responses
        // are timed.
        std::vector<std::shared_ptr<dsp::ImpulseResponse>> responses;
        for (const auto& data : sources)
            responses.push_back (std::make_shared<dsp::ImpulseResponse> (data, sampleRate));
        benchmark::DoNotOptimize (responses.back().get());
    }
}
BENCHMARK (BuildFactoryResponses)->Arg (48000)->Arg (44100)->Arg (96000)->Unit (benchmark::kMillisecond);
} // namespace

namespace
{
// The cabinet stage (48000 Hz, 128 frames) and the resampler (44100 to 48000 Hz, 128 frames) with
// the kernels at each instruction level, side by side.
bool forceLevel (benchmark::State& state)
{
    // DenseRange(0, 2) passes 0, 1 and 2, which index kernels::allLevels.
    const auto level = kernels::allLevels[state.range (0)];
    state.SetLabel (kernels::levelName (level));
    // On a processor without the level, the run is marked as skipped and the caller returns before
    // any timing.
    if (kernels::forceLevel (level))
        return true;
    state.SkipWithError ("level not on this processor");
    return false;
}

void ConvolverAtLevel (benchmark::State& state)
{
    if (! forceLevel (state))
        return;
    const size_t block = 128;
    dsp::ImpulseResponse ir (ImpulseResponseData { bench::syntheticResponse (24000, 1), 48000.0 }, 48000.0);
    ir.prepare (1, block);
    const auto input = bench::guitarLikeInput (block);
    std::vector<double> buffer (input.begin(), input.end());
    double* channels[] = { buffer.data() };
    for (auto _ : state)
    {
        double** out = ir.process (channels, 1, block);
        benchmark::DoNotOptimize (out[0][block - 1]);
    }
    // The supported level is restored after the loop, so later benchmarks do not inherit the
    // forced kernels.
    kernels::forceLevel (kernels::supportedLevel());
    bench::reportPerSample (state, block, 48000.0);
}
BENCHMARK (ConvolverAtLevel)->DenseRange (0, 2);

void ResamplerAtLevel (benchmark::State& state)
{
    if (! forceLevel (state))
        return;
    const size_t block = 128;
    WindowedSincResampler resampler (44100.0f, 48000.0f);
    auto input = bench::guitarLikeInput (block);
    // There is room for 256 outputs, more than the roughly 139 (128 × 48000 / 44100) that one
    // block yields.
    std::vector<double> in (input.begin(), input.end()), out (2 * block);
    double* inputs[] = { in.data() };
    double* outputs[] = { out.data() };
    for (auto _ : state)
    {
        resampler.push (inputs, block);
        benchmark::DoNotOptimize (resampler.pop (outputs, out.size()));
        // The state's positions are 32-bit counters that advance on every push and pop. Rebasing
        // runs inside the timed loop, so its cost is counted too.
        resampler.rebasePositions();
    }
    kernels::forceLevel (kernels::supportedLevel());
    // The cost is reported per input sample at 44100 Hz, the rate the blocks are pushed at.
    bench::reportPerSample (state, block, 44100.0);
}
BENCHMARK (ResamplerAtLevel)->DenseRange (0, 2);
} // namespace
