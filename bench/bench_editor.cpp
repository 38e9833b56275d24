// The editor as a user meets it: how long it takes to open, what it costs the message thread
// while audio plays, and whether opening and closing it leaves memory behind.
//
// Figures:
//   EditorOpen        construction to first complete paint at scale 1.0 (ms per open); the
//                     cold figure is the first open of the run (images not yet decoded),
//                     also as CPU time of the opening thread, which a loaded machine inflates less;
//                     vs_generic compares with JUCE's generic editor of the same processor,
//                     measured in the same run
//   MessageThreadLoad the editor on screen at scale 1.0, audio running in real time with a
//                     guitar phrase, meters moving: CPU time of the message thread against
//                     wall time (core_share 0.03 = 3 % of one core); the FullRepaint case
//                     repaints the whole editor every 10 ms on top, as a reference
//   OpenClose         100 opens and closes after a warm-up: resident memory before and after
//
// Needs an X display (xvfb-run -a). HOME points at a temporary folder so the factory presets
// the processor installs do not land in the user's documents.

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "support/GuitarSignal.h"
#include "support/RunMessageLoop.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <thread>
#include <unistd.h>

// Last: Xlib's macros must not reach the JUCE headers.
#include "support/BareDisplay.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

std::unique_ptr<EqAudioProcessor> sharedProcessor;

EqAudioProcessor& processor()
{
    if (sharedProcessor == nullptr)
    {
        sharedProcessor = std::make_unique<EqAudioProcessor>();
        sharedProcessor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        sharedProcessor->prepareToPlay (sampleRate, blockSize);
    }
    return *sharedProcessor;
}

double residentMegabytes()
{
    long pages = 0, resident = 0;
    if (auto* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (statm);
    }
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

double lastOpenCpuSeconds = 0.0;

// Construction to a complete paint of every child, as the first frame on screen needs.
double openAndPaint (bool generic)
{
    const double cpuStart = threadCpuSeconds();
    const auto start = Clock::now();
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    if (generic)
        editor = std::make_unique<juce::GenericAudioProcessorEditor> (processor());
    else
        editor.reset (processor().createEditorIfNeeded());
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    const double seconds = secondsSince (start);
    lastOpenCpuSeconds = threadCpuSeconds() - cpuStart;
    benchmark::DoNotOptimize (image.getPixelAt (1, 1));
    editor.reset();
    return seconds;
}

double genericOpenSeconds = 0.0;

void editorOpen (benchmark::State& state)
{
    const bool generic = state.range (0) != 0;
    processor().uiScale = 1.0;
    const double cold = openAndPaint (generic);
    const double coldCpu = lastOpenCpuSeconds;

    double total = 0.0;
    for (auto _ : state)
    {
        const double seconds = openAndPaint (generic);
        total += seconds;
        state.SetIterationTime (seconds);
    }
    const double mean = total / (double) state.iterations();
    state.counters["cold_ms"] = 1000.0 * cold;
    state.counters["cold_cpu_ms"] = 1000.0 * coldCpu;
    state.counters["mean_ms"] = 1000.0 * mean;
    if (generic)
        genericOpenSeconds = mean;
    else if (genericOpenSeconds > 0.0)
        state.counters["vs_generic"] = mean / genericOpenSeconds;
}

// Plays a looping guitar phrase through the processor in real time on its own thread.
class AudioThread
{
public:
    AudioThread() : thread ([this] { run(); }) {}

    ~AudioThread()
    {
        running = false;
        thread.join();
    }

private:
    void run()
    {
        const auto phrase = test_support::makeGuitarPhrase (sampleRate, (int) sampleRate * 2);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        const auto period = std::chrono::duration<double> (blockSize / sampleRate);
        auto next = Clock::now();
        size_t position = 0;
        while (running)
        {
            for (int i = 0; i < blockSize; ++i, position = (position + 1) % phrase.size())
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, 4.0f * phrase[position]);
            processor().processBlock (buffer, midi);
            next += std::chrono::duration_cast<Clock::duration> (period);
            std::this_thread::sleep_until (next);
        }
    }

    std::atomic<bool> running { true };
    std::thread thread;
};

// Repaints the whole editor every 10 ms: what the editor avoids, as the reference.
struct FullRepaint : juce::Timer
{
    explicit FullRepaint (juce::Component& c) : component (c) { startTimer (10); }
    ~FullRepaint() override { stopTimer(); }
    void timerCallback() override { component.repaint(); }
    juce::Component& component;
};

double messageThreadShare (bool fullRepaint, double seconds)
{
    processor().uiScale = 1.0;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor().createEditorIfNeeded());
    editor->addToDesktop (0);
    editor->setVisible (true);
    std::unique_ptr<FullRepaint> reference;
    if (fullRepaint)
        reference = std::make_unique<FullRepaint> (*editor);

    AudioThread audio;
    test_support::runMessageLoop (500); // first paint, meters under way

    const double cpuStart = threadCpuSeconds();
    const auto wallStart = Clock::now();
    // Blocks in the platform's event wait between messages, as the program's own loop does.
    while (secondsSince (wallStart) < seconds)
        juce::dispatchNextMessageOnSystemQueue (false);
    const double share = (threadCpuSeconds() - cpuStart) / secondsSince (wallStart);

    reference.reset();
    editor.reset();
    return share;
}

double lightShare = 0.0;

void messageThreadLoad (benchmark::State& state)
{
    const bool fullRepaint = state.range (0) != 0;
    double share = 0.0;
    for (auto _ : state)
    {
        share = messageThreadShare (fullRepaint, 5.0);
        state.SetIterationTime (5.0);
    }
    state.counters["core_share"] = share;
    if (! fullRepaint)
        lightShare = share;
    else if (share > 0.0)
        state.counters["editor_vs_full_repaint"] = lightShare / share;
}

void openClose (benchmark::State& state)
{
    processor().uiScale = 1.0;
    // The warm-up starts from an empty image cache, so its side-by-side decoding has set up
    // whatever the allocator keeps per thread before the first figure is taken.
    juce::ImageCache::releaseUnusedImages();
    for (int i = 0; i < 10; ++i)
        openAndPaint (false);
    const double before = residentMegabytes();

    for (auto _ : state)
    {
        const auto start = Clock::now();
        for (int i = 0; i < 100; ++i)
        {
            openAndPaint (false);
            test_support::runMessageLoop (1);
        }
        state.SetIterationTime (secondsSince (start));
    }

    const double after = residentMegabytes();
    state.counters["rss_before_mb"] = before;
    state.counters["rss_after_mb"] = after;
    state.counters["rss_growth_mb"] = after - before;
}
} // namespace

int main (int argc, char** argv)
{
    const auto home = juce::File::createTempFile ("vantrel-bench-home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    const test_support::BareDisplayAtoms windowManagerAtoms;

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        benchmark::Initialize (&argc, argv);

        if (! benchmark::ReportUnrecognizedArguments (argc, argv))
        {
            benchmark::RegisterBenchmark ("EditorOpen/Generic", editorOpen)->Arg (1)->Iterations (20)->UseManualTime()->Unit (benchmark::kMillisecond);
            benchmark::RegisterBenchmark ("EditorOpen/Vantrel", editorOpen)->Arg (0)->Iterations (20)->UseManualTime()->Unit (benchmark::kMillisecond);
            benchmark::RegisterBenchmark ("MessageThreadLoad/Editor", messageThreadLoad)->Arg (0)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
            benchmark::RegisterBenchmark ("MessageThreadLoad/FullRepaint", messageThreadLoad)->Arg (1)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
            benchmark::RegisterBenchmark ("OpenClose/100", openClose)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
            benchmark::RunSpecifiedBenchmarks();
        }
        else
        {
            result = 1;
        }

        sharedProcessor.reset();
        benchmark::Shutdown();
    }

    home.deleteRecursively();
    return result;
}
