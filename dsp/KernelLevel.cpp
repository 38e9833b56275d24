/*
 * Chooses the instruction level the kernels run at. What the processor and operating system
 * support is detected once and kept in a function-local static. The active level is held in an
 * atomic that starts unset. The first activeLevel call fills it from the environment variable,
 * capped by the supported level; forceLevel can overwrite it at any later time.
 */
#include "dsp/KernelLevel.h"

#include <atomic>
#include <cpuid.h>
#include <cstdlib>
#include <cstring>

namespace kernels
{
namespace
{
// XCR0 bits: SSE and AVX state (ymm), plus the AVX-512 opmask and upper zmm state.
constexpr unsigned ymmState = 0x06;
constexpr unsigned zmmState = 0xe6;

// Wider registers are usable only when the operating system saves them across context switches.
bool operatingSystemSaves (unsigned stateMask)
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // A zero return means leaf 1 is unavailable. A clear OSXSAVE bit means the operating system
    // has not enabled xgetbv, so executing it would fault.
    if (__get_cpuid (1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & bit_OSXSAVE) == 0)
        return false;
    unsigned low = 0, high = 0;
    // With ecx 0, xgetbv reads XCR0 into edx:eax; both masks lie in the low 32 bits, so high is
    // never examined.
    __asm__ volatile("xgetbv"
                     : "=a"(low), "=d"(high)
                     : "c"(0));
    return (low & stateMask) == stateMask;
}

Level detect()
{
    __builtin_cpu_init();
    const bool v3 = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma") && __builtin_cpu_supports ("bmi")
                    && __builtin_cpu_supports ("bmi2") && operatingSystemSaves (ymmState);
    // The v4 features are checked only once v3 passes, so a processor with AVX-512 but without
    // AVX2 or BMI still reports plain x86-64.
    if (! v3)
        return Level::x86_64;
    const bool v4 = __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512bw")
                    && __builtin_cpu_supports ("avx512dq") && __builtin_cpu_supports ("avx512vl")
                    && operatingSystemSaves (zmmState);
    return v4 ? Level::x86_64_v4 : Level::x86_64_v3;
}

Level fromEnvironment()
{
    const auto supported = supportedLevel();
    if (const char* wanted = std::getenv ("VANTREL_KERNEL_LEVEL"))
        for (const auto level : allLevels)
            if (std::strcmp (wanted, levelName (level)) == 0 && level < supported)
                return level;
    return supported;
}

constexpr int unset = -1;
std::atomic<int> active { unset };
} // namespace

const char* levelName (Level level)
{
    switch (level)
    {
        case Level::x86_64: return "x86-64";
        case Level::x86_64_v3: return "x86-64-v3";
        case Level::x86_64_v4: return "x86-64-v4";
    }
    // Reached only for values outside the three enumerators; they get the baseline name.
    return "x86-64";
}

Level supportedLevel()
{
    // Initialisation of a local static is thread-safe, so detection runs exactly once.
    static const Level level = detect();
    return level;
}

Level activeLevel()
{
    auto level = active.load (std::memory_order_relaxed);
    if (level == unset)
    {
        // Two threads asking first both store the same choice.
        level = static_cast<int> (fromEnvironment());
        active.store (level, std::memory_order_relaxed);
    }
    return static_cast<Level> (level);
}

bool forceLevel (Level level)
{
    // Relies on the enumerators being declared in ascending order.
    if (level > supportedLevel())
        return false;
    active.store (static_cast<int> (level), std::memory_order_relaxed);
    return true;
}
} // namespace kernels
