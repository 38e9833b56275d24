// The shipped WaveNet shape: cost per sample and real-time factor at 48 kHz for several block
// lengths, construction time with warm-up, and resident memory of 38 models of its own, against
// 38 shared models (weights and warmed-up state, once per process) with the resting copies an
// instance holds and the one it plays.

#include "amp_model/ModelFactory.h"
#include "amp_model/SharedModel.h"
#ifdef __GLIBC__
 #include <malloc.h>
#endif
#include "dsp/KernelLevel.h"
#include "support/ModelFileWriter.h"

#include "ResidentMemory.h"

#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <cstdint>
#include <ctime>
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <fstream>
#include <memory>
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

double threadNanoseconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) * 1.0e9 + static_cast<double> (t.tv_nsec);
}

// Reference: the same arithmetic per block written as plain Eigen products over a full-length
// history (one general matrix product per tap and projection), timed once per block length in
// this run. The model's speed is reported relative to it.
class EigenReference
{
public:
    explicit EigenReference (int blockLength) : n (blockLength)
    {
        for (const int channels : { 16, 8 })
            for (int layer = 0; layer < 10; ++layer)
                layers.push_back ({ channels, 2 << layer });
        for (auto& l : layers)
        {
            for (auto& tap : l.taps)
                tap = Eigen::MatrixXf::Random (l.channels, l.channels) * 0.2f;
            l.bias = Eigen::VectorXf::Random (l.channels);
            l.condition = Eigen::VectorXf::Random (l.channels);
            l.output = Eigen::MatrixXf::Random (l.channels, l.channels) * 0.2f;
            l.outputBias = Eigen::VectorXf::Random (l.channels);
            l.history = Eigen::MatrixXf::Random (l.channels, l.reach + n);
            l.z.resize (l.channels, n);
            l.head.resize (l.channels, n);
            l.next.resize (l.channels, n);
        }
        x = Eigen::RowVectorXf::Random (n);
    }

    void runBlock()
    {
        for (auto& l : layers)
        {
            l.z.noalias() = l.taps[0] * l.history.middleCols (0, n);
            l.z.noalias() += l.taps[1] * l.history.middleCols (l.reach / 2, n);
            l.z.noalias() += l.taps[2] * l.history.middleCols (l.reach, n);
            l.z.colwise() += l.bias;
            l.z.noalias() += l.condition * x;
            l.z = l.z.array().tanh().matrix();
            l.head += l.z;
            l.next = l.history.middleCols (l.reach, n);
            l.next.noalias() += l.output * l.z;
            l.next.colwise() += l.outputBias;
        }
        benchmark::DoNotOptimize (layers.back().next.data());
    }

    // CPU time of this thread, like the benchmark's own figures.
    double nanosecondsPerSample()
    {
        runBlock();
        const auto start = threadNanoseconds();
        std::size_t frames = 0;
        while (threadNanoseconds() - start < 2.0e8)
        {
            runBlock();
            frames += static_cast<std::size_t> (n);
        }
        return (threadNanoseconds() - start) / static_cast<double> (frames);
    }

private:
    struct Layer
    {
        Layer (int c, int dilationTimesTwo) : channels (c), reach (dilationTimesTwo) {}
        int channels, reach;
        Eigen::MatrixXf taps[3], output, history, z, head, next;
        Eigen::VectorXf bias, condition, outputBias;
    };
    int n;
    std::vector<Layer> layers;
    Eigen::RowVectorXf x;
};

double referenceNanosecondsPerSample (int blockLength)
{
    static std::map<int, double> measured;
    auto& value = measured[blockLength];
    if (value == 0.0)
        value = EigenReference (blockLength).nanosecondsPerSample();
    return value;
}

double runBlocks (benchmark::State& state, const std::vector<int>& pattern)
{
    auto model = createAmpModel (shippedDescription());
    std::size_t frames = 0;
    for (const auto n : pattern)
        frames += static_cast<std::size_t> (n);
    const auto input = testSignal (frames);
    std::vector<double> output (frames);

    const auto cpuStart = threadNanoseconds();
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
    // CPU time of this thread, so other load on the machine does not count.
    const auto samples = static_cast<double> (frames) * static_cast<double> (state.iterations());
    const auto nsPerSample = (threadNanoseconds() - cpuStart) / samples;
    const auto reference = referenceNanosecondsPerSample (pattern.front());
    state.counters["ns_per_sample"] = nsPerSample;
    state.counters["RTF"] = 1.0e9 / modelRate / nsPerSample;
    state.counters["reference_ns_per_sample"] = reference;
    state.counters["speedup_vs_reference"] = reference / nsPerSample;
    return nsPerSample;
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

// Multiply and add operations of the shipped WaveNet per sample (biases and activations left out).
double flopsPerSample()
{
    double multiplyAdds = 0.0;
    const auto config = test_support::shippedWaveNetConfig();
    for (const auto& array : config["layers"])
    {
        const double channels = array["channels"], kernel = array["kernel_size"];
        const double rows = array["gated"].get<bool>() ? 2.0 * channels : channels;
        const double layers = static_cast<double> (array["dilations"].size());
        multiplyAdds += double (array["input_size"]) * channels + double (array["head_size"]) * channels
                        + layers * (kernel * channels * rows + double (array["condition_size"]) * rows + channels * channels);
    }
    return 2.0 * multiplyAdds;
}

// Best of a few short runs: other load on the machine only ever slows a run down.
template <typename Measure>
double bestOf (Measure measure)
{
    double best = 0.0;
    for (int run = 0; run < 7; ++run)
        best = std::max (best, measure());
    return best;
}

// Cycles per second of this core as it runs now: a chain of dependent integer additions
// retires one addition per cycle.
double measuredClockHz()
{
    constexpr long rounds = 50000;
    std::uint64_t x = 0;
    const auto start = threadNanoseconds();
    for (long i = 0; i < rounds; ++i)
        __asm__ volatile(".rept 400\n\taddq $1, %0\n\t.endr"
                         : "+r"(x));
    return static_cast<double> (rounds) * 400.0 / ((threadNanoseconds() - start) * 1.0e-9);
}

// Vector multiply-adds this core issues per cycle at the level: twelve independent chains, more
// than the latency times the units. On plain x86-64 a multiply-add is a multiply and an add.
double multiplyAddsPerCycle (kernels::Level level, double clockHz)
{
    constexpr long rounds = 10000;
    const auto start = threadNanoseconds();
    for (long i = 0; i < rounds; ++i)
    {
        switch (level)
        {
            case kernels::Level::x86_64:
                __asm__ volatile("xorps %%xmm0, %%xmm0\n\t.irp r, 1,2,3,4,5,6,7,8,9,10,11,12,13\n\tmovaps %%xmm0, %%xmm\\r\n\t.endr\n\t"
                                 ".rept 50\n\t.irp r, 0,1,2,3,4,5\n\tmulps %%xmm12, %%xmm\\r\n\t.endr\n\t"
                                 ".irp r, 6,7,8,9,10,11\n\taddps %%xmm13, %%xmm\\r\n\t.endr\n\t.endr" ::
                                     : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9",
                                       "xmm10", "xmm11", "xmm12", "xmm13");
                break;
            case kernels::Level::x86_64_v3:
                __asm__ volatile("vxorps %%ymm0, %%ymm0, %%ymm0\n\t.irp r, 1,2,3,4,5,6,7,8,9,10,11,12,13\n\tvmovaps %%ymm0, %%ymm\\r\n\t.endr\n\t"
                                 ".rept 50\n\t.irp r, 0,1,2,3,4,5,6,7,8,9,10,11\n\tvfmadd231ps %%ymm12, %%ymm13, %%ymm\\r\n\t.endr\n\t.endr\n\tvzeroupper" ::
                                     : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9",
                                       "xmm10", "xmm11", "xmm12", "xmm13");
                break;
            case kernels::Level::x86_64_v4:
                __asm__ volatile("vxorps %%ymm0, %%ymm0, %%ymm0\n\t.irp r, 1,2,3,4,5,6,7,8,9,10,11,12,13\n\tvmovaps %%zmm0, %%zmm\\r\n\t.endr\n\t"
                                 ".rept 50\n\t.irp r, 0,1,2,3,4,5,6,7,8,9,10,11\n\tvfmadd231ps %%zmm12, %%zmm13, %%zmm\\r\n\t.endr\n\t.endr\n\tvzeroupper" ::
                                     : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9",
                                       "xmm10", "xmm11", "xmm12", "xmm13");
                break;
        }
    }
    const double seconds = (threadNanoseconds() - start) * 1.0e-9;
    const double perRound = level == kernels::Level::x86_64 ? 6.0 * 50.0 : 12.0 * 50.0;
    return static_cast<double> (rounds) * perRound / (seconds * clockHz);
}

int lanesOf (kernels::Level level)
{
    return level == kernels::Level::x86_64_v4 ? 16 : (level == kernels::Level::x86_64_v3 ? 8 : 4);
}

// The shipped WaveNet at 48 kHz in 128-frame blocks, one model per kernel level the processor
// has, taking turns of 32 blocks (long enough for a model's state to settle in the caches, as it
// does in a running plug-in) so that every level meets the same load on a shared machine. Per
// level: ns per sample, real-time factor, speed against the level below, and the arithmetic rate
// against the peak: multiply-adds per cycle x lanes x 2 flops x clock, the multiply-adds per
// cycle and the clock measured after the run.
void BM_WaveNetLevelsInterleaved (benchmark::State& state)
{
    constexpr int blockLength = 128;
    constexpr int blocksPerTurn = 32;
    std::vector<kernels::Level> levels;
    std::vector<std::unique_ptr<neural::DSP>> models;
    for (const auto level : kernels::allLevels)
        if (level <= kernels::supportedLevel())
        {
            levels.push_back (level);
            models.push_back (createAmpModel (shippedDescription()));
        }
    const auto input = testSignal (blockLength);
    std::vector<double> output (blockLength);
    std::vector<double> nanoseconds (levels.size(), 0.0);

    for (auto _ : state)
        for (std::size_t i = 0; i < levels.size(); ++i)
        {
            kernels::forceLevel (levels[i]);
            const auto start = threadNanoseconds();
            for (int block = 0; block < blocksPerTurn; ++block)
            {
                models[i]->process (input.data(), output.data(), blockLength);
                models[i]->finishBlock (blockLength);
                benchmark::DoNotOptimize (output.data());
            }
            nanoseconds[i] += threadNanoseconds() - start;
        }
    kernels::forceLevel (kernels::supportedLevel());

    const auto samples = static_cast<double> (blockLength * blocksPerTurn) * static_cast<double> (state.iterations());
    const auto clockHz = bestOf (measuredClockHz);
    state.counters["clock_GHz"] = clockHz * 1.0e-9;
    for (std::size_t i = 0; i < levels.size(); ++i)
    {
        const std::string name = kernels::levelName (levels[i]);
        const auto nsPerSample = nanoseconds[i] / samples;
        const auto units = bestOf ([&] { return multiplyAddsPerCycle (levels[i], clockHz); });
        const auto peakFlops = units * lanesOf (levels[i]) * 2.0 * clockHz;
        state.counters[name + "_ns_per_sample"] = nsPerSample;
        state.counters[name + "_RTF"] = 1.0e9 / modelRate / nsPerSample;
        state.counters[name + "_multiply_adds_per_cycle"] = units;
        state.counters[name + "_fraction_of_peak"] = flopsPerSample() / (nsPerSample * 1.0e-9) / peakFlops;
        if (i > 0)
            state.counters[name + "_speedup_vs_" + kernels::levelName (levels[i - 1])] = nanoseconds[i - 1] / nanoseconds[i];
    }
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

void BM_ResidentMemoryOf38SharedModels (benchmark::State& state)
{
    const auto& description = shippedDescription();
    for (auto _ : state)
    {
#ifdef __GLIBC__
        malloc_trim (0); // what earlier cases freed would otherwise be reused unseen
#endif
        const auto before = residentBytes();
        std::vector<std::unique_ptr<neural::SharedModel>> shared;
        for (int i = 0; i < 38; ++i)
            shared.push_back (std::make_unique<neural::SharedModel> (description));
        const auto sharedBytes = residentBytes() - before;

        std::vector<std::unique_ptr<neural::DSP>> copies;
        for (const auto& model : shared)
            copies.push_back (model->makeModel());
        const auto restingBytes = residentBytes() - before - sharedBytes;

        copies.front()->wake();
        std::vector<double> block (8192, 0.0);
        copies.front()->process (block.data(), block.data(), 8192);
        copies.front()->finishBlock (8192);
        const auto awakeBytes = residentBytes() - before - sharedBytes - restingBytes;

        state.counters["MB_shared_total"] = sharedBytes / 1.0e6;
        state.counters["MB_38_resting_copies"] = restingBytes / 1.0e6;
        state.counters["MB_one_awake_copy"] = awakeBytes / 1.0e6;
    }
}
BENCHMARK (BM_ResidentMemoryOf38SharedModels)->Iterations (1)->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    benchmark::AddCustomContext ("kernel_level", kernels::levelName (kernels::activeLevel()));
    benchmark::AddCustomContext ("model", "shipped WaveNet shape, 13802 weights, 48 kHz");
    benchmark::AddCustomContext ("flops_per_sample", std::to_string (flopsPerSample()));
    benchmark::RegisterBenchmark ("WaveNetLevelsInterleaved/128", BM_WaveNetLevelsInterleaved)->Unit (benchmark::kMicrosecond);
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
