// The shipped WaveNet shape: cost per sample and real-time factor at 48 kHz for several block
// lengths, construction time with warm-up, and resident memory of the 38 models a processor holds.

#include "amp_model/ModelFactory.h"
#include "support/ModelFileWriter.h"

#include "ResidentMemory.h"

#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <ctime>
#include <cmath>
#include <map>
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

void runBlocks (benchmark::State& state, const std::vector<int>& pattern)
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
