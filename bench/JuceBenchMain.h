#pragma once

// What the benchmark programs on the plug-in's shared code have in common: JUCE's GUI for the
// run, HOME in a private folder so the factory presets the processor installs do not land in
// the user's documents, and the process's memory and thread CPU time for the figures.

#include "support/PrivateHome.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <unistd.h>

namespace bench_support
{
inline double residentMegabytes()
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

// CPU time of the calling thread: on a shared machine, without the time it waited for a core.
inline double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

// Registers and runs the benchmarks with JUCE up; `beforeShutdown` releases what they share
// (a processor) while JUCE still runs.
inline int runWithJuce (int argc, char** argv, const std::function<void()>& registerBenchmarks,
                        const std::function<void()>& beforeShutdown)
{
    const test_support::PrivateHome home ("vantrel-bench");
    if (! home.wasCreated())
        return 2;

    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    const bool unknownArguments = benchmark::ReportUnrecognizedArguments (argc, argv);
    if (! unknownArguments)
    {
        registerBenchmarks();
        benchmark::RunSpecifiedBenchmarks();
    }
    beforeShutdown();
    benchmark::Shutdown();
    return unknownArguments ? 1 : 0;
}
} // namespace bench_support
