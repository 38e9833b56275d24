/*
 * Two single-sample reference filters, a peaking band and a shelf, each keeping separate history
 * for channels 0 and 1, chosen by the channel argument. Both turn the decibel argument into a
 * linear gain and recompute every coefficient before filtering.
 */
#pragma once

#include <cmath>

namespace test_support
{
inline constexpr double equaliserPi = 3.141592653589793;

// The filters as plain formulas, coefficients recomputed on every sample: the reference
// the cached filters must match bit for bit.
struct ReferenceBand
{
    float sampleRate, centreCoefficient, bandwidth, s1[2] {}, s2[2] {};
    float process (float x, int c, float g)
    {
        // The division runs in float and only the quotient is widened, so the rounding matches a
        // float computation of g / 20.
        const auto A = static_cast<float> (std::pow (10.0, static_cast<double> (g / 20.0f)));
        const double t = std::tan (equaliserPi * bandwidth / sampleRate);
        const auto a = static_cast<float> (g >= 0.0f ? (t - 1.0) / (t + 1.0) : (t - A) / (t + A));
        const float p1 = s1[c], p2 = s2[c];
        s2[c] = p1;
        const float v = x - (1.0f - a) * centreCoefficient * p1 + a * p2;
        s1[c] = v;
        const float w = (1.0f - a) * centreCoefficient * p1 - a * v + p2;
        // At 0 dB A is 1, so the mix adds nothing and the band returns x unchanged whatever its
        // state.
        return static_cast<float> (static_cast<double> (x) + (static_cast<double> (A) - 1.0) * 0.5 * (static_cast<double> (x) - static_cast<double> (w)));
    }
};

struct ReferenceShelf
{
    float omega, q = 5.0f, x1[2] {}, x2[2] {}, y1[2] {}, y2[2] {};
    float process (float x, int c, float gainDb)
    {
        // Dividing by 40 gives the square root of the linear gain: +6 dB gives A ≈ 1.413.
        const auto A = static_cast<float> (std::pow (10.0, static_cast<double> (gainDb / 40.0f)));
        const float cw = std::cos (omega), sw = std::sin (omega), s = std::sqrt (A) / q * sw;
        const float a0 = (A + 1.0f) - (A - 1.0f) * cw + s;
        const float b0 = A * ((A + 1.0f) + (A - 1.0f) * cw + s) / a0;
        const float b1 = -2.0f * A * ((A - 1.0f) + (A + 1.0f) * cw) / a0;
        const float b2 = A * ((A + 1.0f) + (A - 1.0f) * cw - s) / a0;
        const float a1 = 2.0f * ((A - 1.0f) - (A + 1.0f) * cw) / a0;
        const float a2 = ((A + 1.0f) - (A - 1.0f) * cw - s) / a0;
        const float y = b0 * x + b1 * x1[c] + b2 * x2[c] - a1 * y1[c] - a2 * y2[c];
        // The comma sequence shifts each history pair oldest first, so x2 takes the old x1 before
        // x1 is overwritten.
        x2[c] = x1[c], x1[c] = x, y2[c] = y1[c], y1[c] = y;
        return y;
    }
};
} // namespace test_support
