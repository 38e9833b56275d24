/*
 * Each call queries the operating system afresh (the working set on Windows, /proc/self/statm
 * elsewhere), and a failed query yields 0 rather than an error.
 */
#pragma once

// The process's resident memory (working set on Windows), in bytes.
#ifdef _WIN32
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
 #include <psapi.h>
#else
 #include <cstdio>
 #include <unistd.h>
#endif

inline double residentBytes()
{
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters {};
    if (! GetProcessMemoryInfo (GetCurrentProcess(), &counters, sizeof (counters)))
        return 0.0;
    return static_cast<double> (counters.WorkingSetSize);
#else
    long pages = 0, resident = 0;
    if (auto* statm = std::fopen ("/proc/self/statm", "r"))
    {
        // The second field of statm counts resident pages; a short read counts as 0.
        if (std::fscanf (statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (statm);
    }
    // Pages times page size, e.g. 3000 pages × 4096 bytes = 12,288,000 bytes.
    return static_cast<double> (resident) * static_cast<double> (sysconf (_SC_PAGESIZE));
#endif
}
