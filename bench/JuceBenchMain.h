#pragma once

// What the benchmark programs on the plug-in's shared code have in common: JUCE's GUI for the
// run, HOME in a private folder so the factory presets the processor installs do not land in
// the user's documents, and the process's memory and thread CPU time for the figures.

#include "support/PrivateHome.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ResidentMemory.h"

#include <ctime>
#include <functional>

namespace bench_support
{
inline double residentMegabytes()
{
    return residentBytes() / (1024.0 * 1024.0);
}

// CPU time of the calling thread: on a shared machine, without the time it waited for a core.
inline double threadCpuSeconds()
{
#ifdef _WIN32
    FILETIME created, exited, kernel, user;
    if (! GetThreadTimes (GetCurrentThread(), &created, &exited, &kernel, &user))
        return 0.0;
    const auto ticks = [] (const FILETIME& t) { return (double) (((unsigned long long) t.dwHighDateTime << 32) | t.dwLowDateTime); };
    return 1.0e-7 * (ticks (kernel) + ticks (user));
#else
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
#endif
}

// Registers and runs the benchmarks with JUCE up; `beforeShutdown` releases what they share
// (a processor) while JUCE still runs.
inline int runWithJuce (int argc, char** argv, const std::function<void()>& registerBenchmarks,
                        const std::function<void()>& beforeShutdown)
{
    const test_support::PrivateHome home ("bench");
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
