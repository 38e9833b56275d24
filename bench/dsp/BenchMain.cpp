// Runs the blocks' benchmarks, then prints the cost of each of our blocks relative to its
// reference implementation measured in the same run (rows whose names differ only in the
// prefix, e.g. "Convolver/48000/128" and "JuceConvolution/48000/128").
#include <benchmark/benchmark.h>

#include <cstdio>
#ifdef _WIN32
 #include <io.h>
 #define isatty _isatty
 #define fileno _fileno
#else
 #include <unistd.h>
#endif
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Pairs of (ours, reference) benchmark name prefixes.
const std::vector<std::pair<std::string, std::string>> comparisons {
    { "Convolver/", "JuceConvolution/" },
    { "Equaliser/", "EqualiserPerSampleDesign/" },
};

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    RatioReporter() : ConsoleReporter (isatty (fileno (stdout)) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            if (! run.error_occurred && run.run_type == Run::RT_Iteration)
            {
                if (cpuTimes.count (run.benchmark_name()) == 0)
                    order.push_back (run.benchmark_name());
                cpuTimes[run.benchmark_name()] = run.GetAdjustedCPUTime();
            }
        ConsoleReporter::ReportRuns (runs);
    }

    void printRatios() const
    {
        for (const auto& [ours, reference] : comparisons)
        {
            bool header = false;
            for (const auto& name : order)
            {
                const double time = cpuTimes.at (name);
                if (name.rfind (ours, 0) != 0)
                    continue;
                const auto args = name.substr (ours.size());
                const auto found = cpuTimes.find (reference + args);
                if (found == cpuTimes.end())
                    continue;
                if (! header)
                {
                    std::printf ("\n%-28s %12s %12s %8s\n", (ours + " vs " + reference).c_str(), "ours ns", "ref ns", "ratio");
                    header = true;
                }
                std::printf ("%-28s %12.0f %12.0f %8.3f\n", args.c_str(), time, found->second, time / found->second);
            }
        }
    }

private:
    std::map<std::string, double> cpuTimes;
    std::vector<std::string> order; // rows in the order they ran
};
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
