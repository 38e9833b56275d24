// The shipped WaveNet shape: cost per sample and real-time factor at 48 kHz for several block
// lengths, construction time with warm-up, and resident memory of the 38 models a processor holds.

#include "amp_model/ModelFactory.h"
#include "support/ModelFileWriter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <unistd.h>
#include <vector>

namespace
{
constexpr double modelRate = 48000.0;

const ModelDescription& shippedDescription()
{
    static const auto description = test_support::describe (
        test_support::makeModelFile ("WaveNet", test_support::shippedWaveNetConfig(), 1));
    return description;
}

std::vector<double> testSignal (std::size_t frames)
{
    std::vector<double> signal (frames);
    for (std::size_t i = 0; i < frames; ++i)
        signal[i] = 0.3 * std::sin (0.01 * static_cast<double> (i)) + 0.1 * std::sin (0.37 * static_cast<double> (i));
    return signal;
}

void setRateCounters (benchmark::State& state, std::size_t framesPerIteration)
{
    const auto frames = static_cast<double> (framesPerIteration);
    // Seconds of CPU per sample, shown in ns; audio seconds per CPU second = real-time factor.
    state.counters["per_sample"] = benchmark::Counter (frames, benchmark::Counter::kIsIterationInvariantRate
                                                                   | benchmark::Counter::kInvert);
    state.counters["RTF"] = benchmark::Counter (frames / modelRate, benchmark::Counter::kIsIterationInvariantRate);
}

void runBlocks (benchmark::State& state, const std::vector<int>& pattern)
{
    auto model = createAmpModel (shippedDescription());
    std::size_t frames = 0;
    for (const auto n : pattern)
        frames += static_cast<std::size_t> (n);
    const auto input = testSignal (frames);
    std::vector<double> output (frames);

    for (auto _ : state)
    {
        std::size_t start = 0;
        for (const auto n : pattern)
        {
            model->process (input.data() + start, output.data() + start, n);
            model->finishBlock (n);
            start += static_cast<std::size_t> (n);
        }
        benchmark::DoNotOptimize (output.data());
    }
    setRateCounters (state, frames);
}

void BM_WaveNetBlock (benchmark::State& state)
{
    runBlocks (state, { static_cast<int> (state.range (0)) });
}
BENCHMARK (BM_WaveNetBlock)->Arg (1)->Arg (32)->Arg (128)->Arg (512)->Arg (8192)->Unit (benchmark::kMicrosecond);

void BM_WaveNetAlternating139And140 (benchmark::State& state)
{
    runBlocks (state, { 139, 140 });
}
BENCHMARK (BM_WaveNetAlternating139And140)->Unit (benchmark::kMicrosecond);

void BM_WaveNetConstructionWithWarmUp (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (createAmpModel (shippedDescription()));
}
BENCHMARK (BM_WaveNetConstructionWithWarmUp)->Unit (benchmark::kMillisecond);

double residentBytes()
{
    std::ifstream statm ("/proc/self/statm");
    double size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<double> (sysconf (_SC_PAGESIZE));
}

void BM_ResidentMemoryOf38Models (benchmark::State& state)
{
    const auto& description = shippedDescription();
    for (auto _ : state)
    {
        const auto before = residentBytes();
        std::vector<std::unique_ptr<neural::DSP>> models;
        for (int i = 0; i < 38; ++i)
            models.push_back (createAmpModel (description));
        // Blocks of the longest length the processor passes, so every buffer a block may touch is in use.
        std::vector<double> block (8192, 0.0);
        for (auto& model : models)
        {
            model->process (block.data(), block.data(), 8192);
            model->finishBlock (8192);
        }
        const auto grown = residentBytes() - before;
        state.counters["MB_total"] = grown / 1.0e6;
        state.counters["MB_per_model"] = grown / 1.0e6 / 38.0;
    }
}
BENCHMARK (BM_ResidentMemoryOf38Models)->Iterations (1)->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    benchmark::AddCustomContext ("target_arch", VANTREL_TARGET_ARCH);
    benchmark::AddCustomContext ("model", "shipped WaveNet shape, 13802 weights, 48 kHz");
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
