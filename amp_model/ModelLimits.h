#pragma once

#include <cstdint>
#include <string>

namespace neural
{
// What one model file may ask for. The shipped models warm up over about 4100 frames and keep
// about 1.2 MB of buffers; these bounds leave ample room while keeping a small hostile file from
// taking minutes and hundreds of megabytes to build.
inline constexpr double maximumHistoryFrames = 65536.0;
inline constexpr double maximumBufferBytes = 64.0 * 1024.0 * 1024.0;
// Warm-up runs the history one frame at a time through every weight: the shipped models need
// about 5.6e7 weight-frames (a few tens of milliseconds); this allows nearly five times that.
inline constexpr double maximumWarmUpWork = 268435456.0;

// Throws std::runtime_error when a model's history (its warm-up length), its buffers or its
// warm-up work would exceed the bounds. Called before anything of that size is allocated;
// doubles, so that no count can overflow.
void checkModelDemands (const std::string& architecture, double historyFrames, double bufferFloats, double weights);
} // namespace neural
