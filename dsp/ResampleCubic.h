#pragma once

#include <cstddef>
#include <limits>
#include <vector>

namespace dsp
{
// Appends input, resampled from inputRate to outputRate with a Catmull-Rom cubic, to output.
// Output sample k lies at startTime + dtIn + k * dtOut (time accumulated step by step), so with
// one leading zero of padding the first output sample is the first real input sample.
// Stops after maxOutputSamples appended samples, so that a tiny inputRate cannot stretch a
// response without bound. Throws std::runtime_error for a negative startTime; appends nothing
// for fewer than two input samples or rates that are not positive and finite.
void resampleCubic (const std::vector<float>& input, double inputRate, double outputRate, double startTime,
                    std::vector<float>& output,
                    size_t maxOutputSamples = std::numeric_limits<size_t>::max());
} // namespace dsp
