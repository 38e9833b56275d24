// The whole processor as a host drives it: construction time, resident memory, and the
// cost of processBlock with every effect on, steady and during an amp-model crossfade.
//
// Figures per processBlock case:
//   realtime_x     real-time factor: audio time / processing time (20 = 5% of one core)
//   core_share     processing time / audio time (0.05 = 5% of one core)
//   cpu_core_share the same from this thread's CPU time: on a shared machine, without the time
//                  the thread waited for a core
//   ns_per_frame   processing time per frame (all channels)
//   worst_us       the slowest single block, and worst_share that block against its duration;
//                  on a busy (or virtual) machine it includes time the thread lost to others
//   p999_share     the block time that 99.9% of blocks stay under, against the block duration
//   vs_steady      crossfade cases only: cost relative to the steady case of the same setup,
//                  measured in the same run
// ProcessBlockAtLevel cases run the kernels at each instruction level the processor has.
//
// InstancesInOneProcess: resident memory with 1, 2, 4 and 8 instances side by side (total_MB_n)
// and per instance added on top of the first (per_added_MB_n). ConstructionAgainstBuildingEveryModel:
// construction with no other instance in the process, against construction that builds every
// model before it returns, as the processor used to (alone_vs_every_model), and construction next
// to a playing instance. ModelSwitch: the message thread's work per parameter tick during a sweep
// over all gains, the worst time from a host's change to the new model playing (the tick's wait
// included) and the most models awake at once.
//
// StateLockHold: the longest time another thread (a host saving the state, the player clicking
// a page) waits for the processor's state lock while the processor does its longest pieces of
// work under it: a restore on a host thread naming a folder of 40 custom files, prepareToPlay
// at 96 kHz with those files listed (every response rebuilt), and a custom file picked (the
// editor's calls). longest_wait_ms is the longest wait of a thread that takes the lock over and
// over meanwhile; work_ms is the work's own time.

#include "JuceBenchMain.h"
#include "dsp/KernelLevel.h"
#include "processor/AmpModelCatalogue.h"
#include "processor/PluginProcessor.h"
#include "processor/StateProperties.h"
#include "support/GuitarSignal.h"
#include "support/ProcessorProbe.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using bench_support::residentMegabytes;
using bench_support::threadCpuSeconds;

// A host transport at 120 BPM, so the tempo-synced delay runs as it does in a session.
class FixedTempoPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setIsPlaying (true);
        return info;
    }
};

FixedTempoPlayHead playHead;
std::unique_ptr<EqAudioProcessor> sharedProcessor;

EqAudioProcessor& processorForCases()
{
    if (sharedProcessor == nullptr) // when a filter skipped ResidentMemory
        sharedProcessor = std::make_unique<EqAudioProcessor>();

    return *sharedProcessor;
}

void setParameter (EqAudioProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.valueTreeState.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// Chooses entry `slot` of the catalogue the way the gain dial does.
void chooseAmpModel (EqAudioProcessor& processor, int slot)
{
    using namespace AmpModelCatalogue;
    setParameter (processor, "is amp 1", slot < modelsPerAmp ? 1.0f : 0.0f);
    setParameter (processor, "amp gain", lowestGain + gainStep * (float) (slot % modelsPerAmp));
    processor.selectAmpModel();
}

bool crossfadeRunning (EqAudioProcessor& processor)
{
    return processor.valueTreeState.getRawParameterValue ("amp smooth")->load() >= 0.5f;
}

void prepare (EqAudioProcessor& processor, double sampleRate, int blockSize, int channels)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);

    processor.releaseResources();
    processor.setBusesLayout (layout);
    processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

// Guitar in, every effect on: gate, amp, cabinet, EQ, reverb and a tempo-synced delay.
void setAllEffectsOn (EqAudioProcessor& processor)
{
    setParameter (processor, "noise gate", -60.0f);
    setParameter (processor, "reverb", 0.3f);
    setParameter (processor, "delay mix", 0.3f);
    setParameter (processor, "ir selection", 3.0f);
}

class BlockFeeder
{
public:
    BlockFeeder (double sampleRate, int channels, int blockSize)
        : input (test_support::makeGuitarPhrase (sampleRate, (int) (3 * sampleRate))),
          buffer (channels, blockSize)
    {
    }

    juce::AudioBuffer<float>& next()
    {
        const auto n = buffer.getNumSamples();

        for (int i = 0; i < n; ++i, position = (position + 1) % input.size())
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.setSample (c, i, input[position]);

        return buffer;
    }

private:
    std::vector<float> input;
    juce::AudioBuffer<float> buffer;
    std::size_t position = 0;
};

void playFor (EqAudioProcessor& processor, double seconds, double sampleRate, int blockSize, int channels)
{
    BlockFeeder feeder (sampleRate, channels, blockSize);
    juce::MidiBuffer midi;

    for (int done = 0; done < (int) (seconds * sampleRate); done += blockSize)
        processor.processBlock (feeder.next(), midi);
}

void residentMemory (benchmark::State& state)
{
    for (auto _ : state)
    {
        const auto before = residentMegabytes();
        sharedProcessor = std::make_unique<EqAudioProcessor>();
        const auto afterConstruction = residentMegabytes();

        prepare (*sharedProcessor, 48000.0, 128, 2);
        setAllEffectsOn (*sharedProcessor);

        for (int slot = 0; slot < AmpModelCatalogue::modelCount; ++slot)
        {
            chooseAmpModel (*sharedProcessor, slot);
            playFor (*sharedProcessor, 0.5, 48000.0, 128, 2);
        }

        sharedProcessor->releaseRetiredObjects();
        const auto afterAllModels = residentMegabytes();

        state.counters["before_MB"] = before;
        state.counters["constructed_MB"] = afterConstruction;
        state.counters["all_models_played_MB"] = afterAllModels;
        state.counters["processor_MB"] = afterAllModels - before;
    }
}

// One instance of a session's several tracks: prepared at 48 kHz / 128, every effect on, a few
// model changes played through as automation brings them (with the message thread's ticks in
// between), then left playing its last model.
std::unique_ptr<EqAudioProcessor> makeSessionInstance (int which)
{
    auto processor = std::make_unique<EqAudioProcessor>();
    prepare (*processor, 48000.0, 128, 2);
    setAllEffectsOn (*processor);
    for (int change = 0; change < 3; ++change)
    {
        setParameter (*processor, "amp gain", 2.0f + 2.5f * (float) change + 0.5f * (float) (which % 3));
        processor->handleParameterChanges();
        playFor (*processor, 0.25, 48000.0, 128, 2);
        processor->releaseRetiredObjects();
    }
    // Every catalogue entry built, whether or not the process already had it.
    benchmark::DoNotOptimize (ProcessorProbe (*processor).ampModels().data());
    processor->releaseRetiredObjects();
    return processor;
}

// Resident memory of 1, 2, 4 and 8 instances side by side in one process, and what each added
// instance costs on top of the first.
void instancesInOneProcess (benchmark::State& state)
{
    for (auto _ : state)
    {
        sharedProcessor.reset();
        std::vector<std::unique_ptr<EqAudioProcessor>> instances;
        const auto before = residentMegabytes();
        double withOne = 0.0;
        for (const int count : { 1, 2, 4, 8 })
        {
            while ((int) instances.size() < count)
                instances.push_back (makeSessionInstance ((int) instances.size()));
            const auto resident = residentMegabytes();
            if (count == 1)
                withOne = resident;
            const auto n = std::to_string (count);
            state.counters["total_MB_" + n] = resident;
            if (count > 1)
                state.counters["per_added_MB_" + n] = (resident - withOne) / (count - 1);
        }
        state.counters["before_MB"] = before;
        state.counters["first_MB"] = withOne - before;
    }
}

// Construction as a host waits for it, with no other instance in the process (so no model is
// shared yet), against construction that builds every model before it returns (as the
// processor used to), measured side by side in the same run; and next to a playing instance.
void constructionAgainstBuildingEveryModel (benchmark::State& state)
{
    using clock = std::chrono::steady_clock;
    const auto seconds = [] (clock::time_point since) { return std::chrono::duration<double> (clock::now() - since).count(); };
    double alone = 0.0, everyModel = 0.0, alongside = 0.0;
    int runs = 0;
    for (auto _ : state)
    {
        sharedProcessor.reset();
        auto start = clock::now();
        auto processor = std::make_unique<EqAudioProcessor>();
        alone += seconds (start);
        processor.reset();

        start = clock::now();
        processor = std::make_unique<EqAudioProcessor>();
        benchmark::DoNotOptimize (ProcessorProbe (*processor).ampModels().data());
        everyModel += seconds (start);

        start = clock::now();
        auto second = std::make_unique<EqAudioProcessor>();
        alongside += seconds (start);
        second.reset();
        processor.reset();
        ++runs;
    }
    state.counters["alone_ms"] = 1000.0 * alone / runs;
    state.counters["every_model_ms"] = 1000.0 * everyModel / runs;
    state.counters["alongside_another_ms"] = 1000.0 * alongside / runs;
    state.counters["alone_vs_every_model"] = alone / everyModel;
}

// From a host's change of "amp gain" to the new model sounding: the message thread's work on
// its next tick (the parameter poll), then the blocks until the model plays; and a sweep over all
// 19 gains of amp 1 within one second, with a tick every 30 ms, for the models kept awake.
void modelSwitch (benchmark::State& state)
{
    using clock = std::chrono::steady_clock;
    constexpr double tickSeconds = 0.03;
    constexpr int block = 128;
    double workSeconds = 0.0, worstWork = 0.0;
    int switches = 0, worstBlocks = 0;
    size_t mostAwake = 0;
    for (auto _ : state)
    {
        sharedProcessor.reset();
        EqAudioProcessor processor;
        ProcessorProbe probe (processor);
        benchmark::DoNotOptimize (probe.ampModels().data());
        prepare (processor, 48000.0, block, 2);
        setAllEffectsOn (processor);
        BlockFeeder feeder (48000.0, 2, block);
        juce::MidiBuffer midi;
        processor.processBlock (feeder.next(), midi);

        const int blocksPerTick = (int) (tickSeconds * 48000.0 / block);
        const int blocksPerStep = (int) (48000.0 / 19.0 / block);
        int blockCount = 0, changedAt = -1, wanted = -1;
        for (int step = 0; step < 19 * blocksPerStep; ++step)
        {
            if (step % blocksPerStep == 0)
            {
                setParameter (processor, "amp gain", 1.0f + 0.5f * (float) (step / blocksPerStep));
                changedAt = blockCount;
                wanted = step / blocksPerStep;
            }
            if (blockCount % blocksPerTick == 0)
            {
                const auto start = clock::now();
                processor.handleParameterChanges();
                processor.releaseRetiredObjects();
                const auto work = std::chrono::duration<double> (clock::now() - start).count();
                workSeconds += work;
                worstWork = std::max (worstWork, work);
                ++switches;
            }
            processor.processBlock (feeder.next(), midi);
            ++blockCount;
            if (changedAt >= 0 && probe.activeAmpModel() == probe.ampModelsBuiltSoFar()[(size_t) wanted])
            {
                worstBlocks = std::max (worstBlocks, blockCount - changedAt);
                changedAt = -1;
            }
            size_t awake = 0;
            for (const auto& model : probe.ampModelsBuiltSoFar())
                awake += model != nullptr && ! model->isResting() ? 1u : 0u;
            mostAwake = std::max (mostAwake, awake);
        }
    }
    state.counters["tick_work_us_mean"] = 1e6 * workSeconds / std::max (1, switches);
    state.counters["tick_work_us_worst"] = 1e6 * worstWork;
    // Includes the wait for the tick: at most one tick of blocks plus the block that takes it.
    state.counters["change_to_model_ms_worst"] = 1000.0 * worstBlocks * block / 48000.0;
    state.counters["models_awake_most"] = (double) mostAwake;
}

void construction (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto processor = std::make_unique<EqAudioProcessor>();
        benchmark::DoNotOptimize (processor.get());
        state.PauseTiming();
        processor.reset();
        state.ResumeTiming();
    }
}

// A folder of mono impulse responses of half a second at 44.1 kHz, as a user's collection holds them.
juce::File customFolder (int files)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vantrel-bench-irs");
    if (folder.findChildFiles (juce::File::findFiles, false, "*.wav").size() == files)
        return folder;
    folder.deleteRecursively();
    folder.createDirectory();
    juce::WavAudioFormat wav;
    juce::AudioBuffer<float> samples (1, 22050);
    for (int i = 0; i < samples.getNumSamples(); ++i)
        samples.setSample (0, i, (float) std::exp (-i / 2000.0) * (i % 7 == 0 ? 0.5f : -0.2f));
    for (int n = 0; n < files; ++n)
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
            new juce::FileOutputStream (folder.getChildFile ("Cabinet " + juce::String (n) + ".wav")), 44100.0, 1, 24, {}, 0));
        writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
    }
    return folder;
}

// Runs `work` on a thread of its own while this thread takes the state lock over and over.
void measureHold (benchmark::State& state, EqAudioProcessor& processor, const std::function<void()>& work)
{
    double longestWait = 0.0, workTime = 0.0;
    for (auto _ : state)
    {
        std::atomic<bool> done { false };
        const auto started = std::chrono::steady_clock::now();
        std::thread worker ([&] {
            work();
            workTime = std::max (workTime, std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count());
            done.store (true);
        });
        while (! done.load())
        {
            const auto asked = std::chrono::steady_clock::now();
            {
                const StateLock::ScopedLockType lock (processor.getStateLock());
            }
            longestWait = std::max (longestWait, std::chrono::duration<double> (std::chrono::steady_clock::now() - asked).count());
            std::this_thread::yield();
        }
        worker.join();
    }
    state.counters["longest_wait_ms"] = 1000.0 * longestWait;
    state.counters["work_ms"] = 1000.0 * workTime;
}

void stateLockHold (benchmark::State& state, int work)
{
    constexpr int folderSize = 40;
    auto& processor = processorForCases();
    const auto folder = customFolder (folderSize);
    const auto file = folder.getChildFile ("Cabinet 7.wav").getFullPathName();

    auto custom = processor.valueTreeState.copyState();
    custom.setProperty (StateProperty::customIR, file, nullptr);
    custom.setProperty (StateProperty::lastTouchedDropdown, false, nullptr);
    custom.setProperty (StateProperty::customIrOff, false, nullptr);
    juce::MemoryBlock chunk;
    if (auto xml = custom.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, chunk);
    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    prepare (processor, 48000.0, 128, 2);

    double rate = 48000.0;
    const std::function<void()> works[] = {
        [&] { processor.setStateInformation (chunk.getData(), (int) chunk.getSize()); },
        [&] {
            rate = rate == 96000.0 ? 48000.0 : 96000.0;
            processor.setRateAndBufferSizeDetails (rate, 128);
            processor.prepareToPlay (rate, 128);
        },
        [&] {
            // What the editor does with a picked file, under the lock as the editor holds it.
            const StateLock::ScopedLockType lock (processor.getStateLock());
            processor.scanCustomImpulseResponseFolder (file);
            processor.rebuildCustomImpulseResponses (processor.getCurrentSampleRate());
            const int index = processor.findCustomImpulseResponsePath (file);
            processor.publishImpulseResponse (processor.getCustomImpulseResponses()[(size_t) index]);
        },
    };
    measureHold (state, processor, works[work]);
    prepare (processor, 48000.0, 128, 2);
}

std::map<std::string, double> steadyNanosPerFrame;

void processBlockCost (benchmark::State& state, double sampleRate, int blockSize, int channels, bool crossfading)
{
    auto& processor = processorForCases();
    prepare (processor, sampleRate, blockSize, channels);
    setAllEffectsOn (processor);

    // Alternating between two captured gain steps crossfades on every switch.
    const int slots[] = { 8, 9 };
    int nextSlot = 0;
    chooseAmpModel (processor, slots[nextSlot++ % 2]);
    playFor (processor, 0.5, sampleRate, blockSize, channels);

    BlockFeeder feeder (sampleRate, channels, blockSize);
    juce::MidiBuffer midi;
    std::vector<double> blockSeconds;
    blockSeconds.reserve (1 << 20);

    // The thread's CPU time is read around the whole run, not around each block: under Wine each
    // reading is a file read from /proc, whose kernel work would leave the next block cold caches.
    double choosingCpuSeconds = 0.0;
    const auto cpuStart = threadCpuSeconds();
    for (auto _ : state)
    {
        if (crossfading && ! crossfadeRunning (processor))
        {
            const auto choosingStart = threadCpuSeconds();
            chooseAmpModel (processor, slots[nextSlot++ % 2]);
            choosingCpuSeconds += threadCpuSeconds() - choosingStart;
        }

        auto& block = feeder.next();
        const auto start = std::chrono::steady_clock::now();
        processor.processBlock (block, midi);
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        state.SetIterationTime (seconds);
        blockSeconds.push_back (seconds);
    }

    const auto cpuSeconds = threadCpuSeconds() - cpuStart - choosingCpuSeconds;
    processor.releaseRetiredObjects();

    std::sort (blockSeconds.begin(), blockSeconds.end());
    double totalSeconds = 0.0;
    for (const auto seconds : blockSeconds)
        totalSeconds += seconds;

    const auto blockDuration = blockSize / sampleRate;
    const auto frames = (double) blockSeconds.size() * blockSize;
    const auto nanosPerFrame = totalSeconds * 1e9 / frames;
    state.counters["core_share"] = totalSeconds / (frames / sampleRate);
    state.counters["realtime_x"] = (frames / sampleRate) / totalSeconds;
    state.counters["cpu_core_share"] = cpuSeconds / (frames / sampleRate);
    state.counters["ns_per_frame"] = nanosPerFrame;
    state.counters["worst_us"] = blockSeconds.back() * 1e6;
    state.counters["worst_share"] = blockSeconds.back() / blockDuration;
    state.counters["p999_share"] = blockSeconds[blockSeconds.size() * 999 / 1000] / blockDuration;

    const auto key = std::to_string ((int) sampleRate) + "/" + std::to_string (blockSize) + "/" + std::to_string (channels);
    if (! crossfading)
        steadyNanosPerFrame[key] = nanosPerFrame;
    else if (steadyNanosPerFrame.count (key) != 0)
        state.counters["vs_steady"] = nanosPerFrame / steadyNanosPerFrame[key];
}

void registerBenchmarks()
{
    // Memory first, in a fresh process.
    benchmark::RegisterBenchmark ("InstancesInOneProcess", instancesInOneProcess)->Iterations (1)->Unit (benchmark::kSecond);
    benchmark::RegisterBenchmark ("ConstructionAgainstBuildingEveryModel", constructionAgainstBuildingEveryModel)
        ->Iterations (3)
        ->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("ModelSwitch", modelSwitch)->Iterations (1)->Unit (benchmark::kMillisecond);
    // It builds the processor the later cases share.
    benchmark::RegisterBenchmark ("ResidentMemory", residentMemory)->Iterations (1)->Unit (benchmark::kSecond);

    for (const double sampleRate : { 44100.0, 48000.0, 96000.0 })
        for (const int blockSize : { 32, 128, 1024 })
            for (const int channels : { 1, 2 })
                for (const bool crossfading : { false, true })
                {
                    const auto name = std::string ("ProcessBlock/") + std::to_string ((int) sampleRate) + "Hz/"
                                      + std::to_string (blockSize) + "/" + (channels == 1 ? "mono" : "stereo") + "/"
                                      + (crossfading ? "crossfade" : "steady");
                    benchmark::RegisterBenchmark (name.c_str(), processBlockCost, sampleRate, blockSize, channels, crossfading)
                        ->UseManualTime()
                        ->MinTime (0.3)
                        ->Unit (benchmark::kMicrosecond);
                }

    // The steady 48 kHz, 128-frame case once per kernel level, side by side.
    for (const auto level : kernels::allLevels)
        for (const int channels : { 1, 2 })
        {
            if (level > kernels::supportedLevel())
                continue;
            const auto name = std::string ("ProcessBlockAtLevel/") + kernels::levelName (level) + "/48000Hz/128/"
                              + (channels == 1 ? "mono" : "stereo") + "/steady";
            benchmark::RegisterBenchmark (name.c_str(),
                                          [level, channels] (benchmark::State& state) {
                                              kernels::forceLevel (level);
                                              processBlockCost (state, 48000.0, 128, channels, false);
                                              kernels::forceLevel (kernels::supportedLevel());
                                          })
                ->UseManualTime()
                ->MinTime (0.3)
                ->Unit (benchmark::kMicrosecond);
        }

    const char* const holdNames[] = { "StateLockHold/RestoreNaming40CustomFiles", "StateLockHold/PrepareAt96kHzWith40CustomFiles",
                                      "StateLockHold/CustomFilePicked" };
    for (int work = 0; work < 3; ++work)
        benchmark::RegisterBenchmark (holdNames[work], stateLockHold, work)->Iterations (5)->UseRealTime()->Unit (benchmark::kMillisecond);

    benchmark::RegisterBenchmark ("Construction", construction)->Iterations (3)->UseRealTime()->Unit (benchmark::kMillisecond);
}
} // namespace

int main (int argc, char** argv)
{
    return bench_support::runWithJuce (argc, argv, registerBenchmarks, [] { sharedProcessor.reset(); });
}
