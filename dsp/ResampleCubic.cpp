/*
 * Resamples by stepping an output time grid across the input's span and, at each time, evaluating
 * a Catmull-Rom cubic through the four input samples around it.
 */
#include "dsp/ResampleCubic.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace dsp
{
void resampleCubic (const std::vector<float>& input, double inputRate, double outputRate, double startTime,
                    std::vector<float>& output, size_t maxOutputSamples)
{
    if (startTime < 0.0)
        throw std::runtime_error ("Starting time must be non-negative");

    const size_t n = input.size();
    const auto ratesUsable = std::isfinite (inputRate) && std::isfinite (outputRate) && inputRate > 0.0
                             && outputRate > 0.0;
    if (n < 2 || ! ratesUsable)
        return;

    const double dtIn = 1.0 / inputRate;
    const double dtOut = 1.0 / outputRate;
    const double end = static_cast<double> (n - 1) * dtIn;
    const auto last = static_cast<long long> (n - 1);
    // Indices are clamped to the ends, so the first and last intervals reuse the edge samples
    // instead of reading outside the vector.
    const auto at = [&] (long long index) {
        return static_cast<double> (input[static_cast<size_t> (std::clamp (index, 0LL, last))]);
    };

    size_t appended = 0;
    // Times must stay below the last sample's time: with 3 inputs at rate 1 and startTime 0, end
    // is 2 and t starts at 1, so at output rate 2 only t = 1 and 1.5 are produced.
    for (double t = startTime + dtIn; t < end && appended < maxOutputSamples; t += dtOut, ++appended)
    {
        const auto i = static_cast<long long> (std::floor (t / dtIn));
        // frac is the position within interval i, from 0 at p1 towards 1 at p2.
        const double frac = (t - static_cast<double> (i) * dtIn) / dtIn;
        const double p0 = at (i - 1), p1 = at (i), p2 = at (i + 1), p3 = at (i + 2);
        // The Catmull-Rom polynomial in Horner form: at frac 0 it gives p1, at frac 1 it gives p2.
        const double y = p1
                         + 0.5 * frac
                               * ((p2 - p0)
                                  + frac * ((2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) + frac * (3.0 * (p1 - p2) + p3 - p0)));
        output.push_back (static_cast<float> (y));
    }
}
} // namespace dsp
