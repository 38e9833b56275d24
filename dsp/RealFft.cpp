#include "dsp/RealFft.h"

#include <cmath>
#include <stdexcept>

namespace dsp
{
RealFft::RealFft (size_t size) : n (size), half (size / 2)
{
    if (size < 4 || (size & (size - 1)) != 0)
        throw std::invalid_argument ("FFT size must be a power of two of at least 4");

    const double pi = std::acos (-1.0);
    for (size_t len = half; len >= 2; len /= 2)
        for (size_t j = 0; j < len / 2; ++j)
        {
            const double angle = -2.0 * pi * static_cast<double> (j) / static_cast<double> (len);
            stageTwiddleRe.push_back (static_cast<float> (std::cos (angle)));
            stageTwiddleIm.push_back (static_cast<float> (std::sin (angle)));
        }
    for (size_t k = 0; k < half; ++k)
    {
        const double angle = -2.0 * pi * static_cast<double> (k) / static_cast<double> (n);
        realTwiddleRe.push_back (static_cast<float> (std::cos (angle)));
        realTwiddleIm.push_back (static_cast<float> (std::sin (angle)));
    }
    aRe.assign (half, 0.0f);
    aIm.assign (half, 0.0f);
    bRe.assign (half, 0.0f);
    bIm.assign (half, 0.0f);
}

bool RealFft::transformHalf (bool inverse)
{
    float* xr = aRe.data();
    float* xi = aIm.data();
    float* yr = bRe.data();
    float* yi = bIm.data();
    bool inA = true;
    const float* twRe = stageTwiddleRe.data();
    const float* twIm = stageTwiddleIm.data();
    const float sign = inverse ? -1.0f : 1.0f;

    // Stockham radix 2: stage with span len reads x[k + s*j] and x[k + s*(j + len/2)] and
    // writes y[k + s*2j] and y[k + s*(2j + 1)], k < s.
    for (size_t len = half, s = 1; len >= 2; len /= 2, s *= 2)
    {
        const size_t m = len / 2;
        for (size_t j = 0; j < m; ++j)
        {
            const float wr = twRe[j];
            const float wi = sign * twIm[j];
            const float* __restrict ar = xr + s * j;
            const float* __restrict ai = xi + s * j;
            const float* __restrict br = xr + s * (j + m);
            const float* __restrict bi = xi + s * (j + m);
            float* __restrict sumR = yr + s * 2 * j;
            float* __restrict sumI = yi + s * 2 * j;
            float* __restrict difR = yr + s * (2 * j + 1);
            float* __restrict difI = yi + s * (2 * j + 1);
            for (size_t k = 0; k < s; ++k)
            {
                const float dr = ar[k] - br[k];
                const float di = ai[k] - bi[k];
                sumR[k] = ar[k] + br[k];
                sumI[k] = ai[k] + bi[k];
                difR[k] = dr * wr - di * wi;
                difI[k] = dr * wi + di * wr;
            }
        }
        twRe += m;
        twIm += m;
        std::swap (xr, yr);
        std::swap (xi, yi);
        inA = ! inA;
    }
    return inA;
}

void RealFft::forward (const float* input, float* re, float* im)
{
    // Even samples as the real part, odd samples as the imaginary part.
    for (size_t i = 0; i < half; ++i)
    {
        aRe[i] = input[2 * i];
        aIm[i] = input[2 * i + 1];
    }
    const bool inA = transformHalf (false);
    const float* zr = inA ? aRe.data() : bRe.data();
    const float* zi = inA ? aIm.data() : bIm.data();

    re[0] = zr[0] + zi[0];
    im[0] = 0.0f;
    re[half] = zr[0] - zi[0];
    im[half] = 0.0f;
    const float* wRe = realTwiddleRe.data();
    const float* wIm = realTwiddleIm.data();
    for (size_t k = 1; k < half; ++k)
    {
        const size_t r = half - k;
        // Spectra of the even (e) and odd (o) samples, then X = e + W^k o.
        const float er = 0.5f * (zr[k] + zr[r]);
        const float ei = 0.5f * (zi[k] - zi[r]);
        const float orr = 0.5f * (zi[k] + zi[r]);
        const float oi = -0.5f * (zr[k] - zr[r]);
        re[k] = er + wRe[k] * orr - wIm[k] * oi;
        im[k] = ei + wRe[k] * oi + wIm[k] * orr;
    }
}

void RealFft::inverse (const float* re, const float* im, float* output)
{
    const float* wRe = realTwiddleRe.data();
    const float* wIm = realTwiddleIm.data();
    // Twice the even and odd spectra, recombined into one half-size complex spectrum.
    aRe[0] = re[0] + re[half];
    aIm[0] = re[0] - re[half];
    for (size_t k = 1; k < half; ++k)
    {
        const size_t r = half - k;
        const float er = re[k] + re[r];
        const float ei = im[k] - im[r];
        const float dr = re[k] - re[r];
        const float di = im[k] + im[r];
        const float orr = dr * wRe[k] + di * wIm[k];
        const float oi = di * wRe[k] - dr * wIm[k];
        aRe[k] = er - oi;
        aIm[k] = ei + orr;
    }
    const bool inA = transformHalf (true);
    const float* zr = inA ? aRe.data() : bRe.data();
    const float* zi = inA ? aIm.data() : bIm.data();
    for (size_t i = 0; i < half; ++i)
    {
        output[2 * i] = zr[i];
        output[2 * i + 1] = zi[i];
    }
}
} // namespace dsp
