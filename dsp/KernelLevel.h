#pragma once

// The hot loops of the engine and the blocks are compiled once per x86-64 instruction level; the
// rest of the program is plain x86-64. One level is chosen the first time it is asked for: the
// highest the processor and the operating system support, or the one named by the environment
// variable VANTREL_KERNEL_LEVEL ("x86-64", "x86-64-v3" or "x86-64-v4") when that one is lower.
namespace kernels
{
enum class Level
{
    x86_64,    // SSE2: every x86-64 processor
    x86_64_v3, // AVX2 and FMA
    x86_64_v4  // AVX-512 F, BW, DQ and VL
};

constexpr Level allLevels[] { Level::x86_64, Level::x86_64_v3, Level::x86_64_v4 };

// "x86-64", "x86-64-v3" or "x86-64-v4".
const char* levelName (Level level);

// The highest level this processor runs and whose registers the operating system saves.
Level supportedLevel();

// The level the kernels run at.
Level activeLevel();

// For tests and benchmarks: runs the kernels at that level from now on, in every object. Returns
// false, changing nothing, when the processor lacks the level. Call it while no audio runs.
bool forceLevel (Level level);
} // namespace kernels
