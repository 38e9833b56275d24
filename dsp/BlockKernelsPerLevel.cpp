// Compiled once per instruction level, inside that level's namespace. No Eigen and no standard
// library templates here: their inline code would be shared with the other levels.

#include "dsp/BlockKernels.h"

#ifndef VANTREL_KERNEL_LEVEL
 #error "Built once per level by vantrel_add_kernel_levels"
#endif

namespace dsp::VANTREL_KERNEL_LEVEL
{
namespace
{
#if defined(__AVX512F__)
constexpr int widest = 16;
#elif defined(__AVX__)
constexpr int widest = 8;
#else
constexpr int widest = 4;
#endif

typedef float Floats __attribute__ ((vector_size (widest * sizeof (float))));

Floats load (const float* p)
{
    Floats v;
    __builtin_memcpy (&v, p, sizeof (v));
    return v;
}

void store (float* p, Floats v)
{
    __builtin_memcpy (p, &v, sizeof (v));
}

// Stockham radix 2 over (aRe, aIm), using (bRe, bIm) as work space; returns true when the result
// is in a. The stage with span len reads x[k + s*j] and x[k + s*(j + len/2)] and writes
// y[k + s*2j] and y[k + s*(2j + 1)], k < s.
bool transformHalf (const RealFftBuffers& f, bool inverse)
{
    float* xr = f.aRe;
    float* xi = f.aIm;
    float* yr = f.bRe;
    float* yi = f.bIm;
    bool inA = true;
    const float* twRe = f.stageTwiddleRe;
    const float* twIm = f.stageTwiddleIm;
    const float sign = inverse ? -1.0f : 1.0f;

    for (std::size_t len = f.half, s = 1; len >= 2; len /= 2, s *= 2)
    {
        const std::size_t m = len / 2;
        for (std::size_t j = 0; j < m; ++j)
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
            for (std::size_t k = 0; k < s; ++k)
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
        float* t = xr;
        xr = yr;
        yr = t;
        t = xi;
        xi = yi;
        yi = t;
        inA = ! inA;
    }
    return inA;
}

void fftForward (const RealFftBuffers& f, const float* input, float* re, float* im)
{
    const std::size_t half = f.half;
    // Even samples as the real part, odd samples as the imaginary part.
    for (std::size_t i = 0; i < half; ++i)
    {
        f.aRe[i] = input[2 * i];
        f.aIm[i] = input[2 * i + 1];
    }
    const bool inA = transformHalf (f, false);
    const float* zr = inA ? f.aRe : f.bRe;
    const float* zi = inA ? f.aIm : f.bIm;

    re[0] = zr[0] + zi[0];
    im[0] = 0.0f;
    re[half] = zr[0] - zi[0];
    im[half] = 0.0f;
    const float* wRe = f.realTwiddleRe;
    const float* wIm = f.realTwiddleIm;
    for (std::size_t k = 1; k < half; ++k)
    {
        const std::size_t r = half - k;
        // Spectra of the even (e) and odd (o) samples, then X = e + W^k o.
        const float er = 0.5f * (zr[k] + zr[r]);
        const float ei = 0.5f * (zi[k] - zi[r]);
        const float orr = 0.5f * (zi[k] + zi[r]);
        const float oi = -0.5f * (zr[k] - zr[r]);
        re[k] = er + wRe[k] * orr - wIm[k] * oi;
        im[k] = ei + wRe[k] * oi + wIm[k] * orr;
    }
}

void fftInverse (const RealFftBuffers& f, const float* re, const float* im, float* output)
{
    const std::size_t half = f.half;
    const float* wRe = f.realTwiddleRe;
    const float* wIm = f.realTwiddleIm;
    // Twice the even and odd spectra, recombined into one half-size complex spectrum.
    f.aRe[0] = re[0] + re[half];
    f.aIm[0] = re[0] - re[half];
    for (std::size_t k = 1; k < half; ++k)
    {
        const std::size_t r = half - k;
        const float er = re[k] + re[r];
        const float ei = im[k] - im[r];
        const float dr = re[k] - re[r];
        const float di = im[k] + im[r];
        const float orr = dr * wRe[k] + di * wIm[k];
        const float oi = di * wRe[k] - dr * wIm[k];
        f.aRe[k] = er - oi;
        f.aIm[k] = ei + orr;
    }
    const bool inA = transformHalf (f, true);
    const float* zr = inA ? f.aRe : f.bRe;
    const float* zi = inA ? f.aIm : f.bIm;
    for (std::size_t i = 0; i < half; ++i)
    {
        output[2 * i] = zr[i];
        output[2 * i + 1] = zi[i];
    }
}

// Bins outside, partitions inside: the sums of a group of bins stay in registers over all
// partitions.
void spectralSum (const float* inputRe, const float* inputIm, const float* filterRe, const float* filterIm,
                  std::size_t binStride, std::size_t partitions, std::size_t newest, float* sumRe, float* sumIm)
{
    constexpr std::size_t group = 16;
    constexpr int vectors = group / widest;
    for (std::size_t g = 0; g < binStride; g += group)
    {
        Floats accRe[vectors] = {}, accIm[vectors] = {};
        std::size_t slot = newest;
        for (std::size_t p = 0; p < partitions; ++p)
        {
            const std::size_t x = slot * binStride + g, h = p * binStride + g;
            for (int v = 0; v < vectors; ++v)
            {
                const Floats xr = load (inputRe + x + widest * v), xi = load (inputIm + x + widest * v);
                const Floats hr = load (filterRe + h + widest * v), hi = load (filterIm + h + widest * v);
                accRe[v] += xr * hr - xi * hi;
                accIm[v] += xr * hi + xi * hr;
            }
            slot = slot == 0 ? partitions - 1 : slot - 1;
        }
        for (int v = 0; v < vectors; ++v)
        {
            store (sumRe + g + widest * v, accRe[v]);
            store (sumIm + g + widest * v, accIm[v]);
        }
    }
}

// Tiles of outputs kept in vector registers, one broadcast tap at a time: one load per
// multiply-add and no horizontal sums.
void directConvolution (const float* weights, std::size_t length, const float* window, float* output,
                        std::size_t numFrames)
{
    constexpr std::size_t tile = 2 * widest;
    std::size_t i = 0;
    for (; i + tile <= numFrames; i += tile)
    {
        Floats acc0 = {}, acc1 = {};
        for (std::size_t j = 0; j < length; ++j)
        {
            acc0 += weights[j] * load (window + i + j);
            acc1 += weights[j] * load (window + i + j + widest);
        }
        store (output + i, acc0);
        store (output + i + widest, acc1);
    }
    for (; i < numFrames; ++i)
    {
        float sum = 0.0f;
        for (std::size_t j = 0; j < length; ++j)
            sum += weights[j] * window[i + j];
        output[i] = sum;
    }
}

std::size_t resample (SincResamplerState& s, double* output, std::size_t maxFrames)
{
    const int ringMask = s.ringSize - 1;
    constexpr int taps = SincResamplerState::taps;
    constexpr int halfTaps = taps / 2;
    std::size_t written = 0;
    while (written < maxFrames)
    {
        const std::int32_t lead = s.inputPosition - s.outputPosition;
        if (lead <= 13 * s.L)
            break;

        const double p = s.writeIndex - static_cast<double> (lead) / s.L;
        const double basePosition = __builtin_floor (p);
        const int base = static_cast<int> (basePosition);
        const double frac = p - basePosition;

        const double t = (1.0 - frac) * SincResamplerState::kernelRows;
        const int row = static_cast<int> (t);
        const double d = t - row;

        int index = base & ringMask;
        if (index <= halfTaps)
            index += s.ringSize;

        const double* k = s.kernelTable + static_cast<std::size_t> (row) * taps;
        const double* dk = s.kernelDeltaTable + static_cast<std::size_t> (row) * taps;
        const double* x = s.ring + (index - halfTaps);
        // Four partial sums let the 24 taps run as vector lanes instead of one serial chain.
        double partial[4] = { 0.0, 0.0, 0.0, 0.0 };
        for (int j = 0; j < taps; j += 4)
            for (int lane = 0; lane < 4; ++lane)
                partial[lane] += (k[j + lane] + d * dk[j + lane]) * x[j + lane];
        output[written++] = (partial[0] + partial[1]) + (partial[2] + partial[3]);
        s.outputPosition += s.M;
    }
    return written;
}
} // namespace

extern const BlockKernels blockKernels { fftForward, fftInverse, spectralSum, directConvolution, resample };
} // namespace dsp::VANTREL_KERNEL_LEVEL
