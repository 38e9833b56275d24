/*
 * Checks dsp::RealFft against a direct double-precision evaluation of the DFT sum for random real
 * input at six power-of-two sizes. It then checks that inverse undoes forward up to a factor of
 * the size, and that the constructor throws std::invalid_argument for sizes 0, 2, 6 and 100.
 */
#include "dsp/RealFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

TEST (RealFft, MatchesTheDefiningSumAndInvertsIt)
{
    // A fixed seed gives the same input on every run, so a failing bin can be reproduced.
    std::mt19937 rng (42);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    for (size_t size : { 4u, 8u, 16u, 64u, 256u, 2048u })
    {
        std::vector<float> x (size);
        for (auto& v : x)
            v = dist (rng);

        dsp::RealFft fft (size);
        // forward fills only bins 0 to size/2, which is size/2 + 1 values per part; for size 8
        // that is 5 bins. For real input these bins fix the rest.
        std::vector<float> re (size / 2 + 1), im (size / 2 + 1), back (size);
        fft.forward (x.data(), re.data(), im.data());

        const double pi = std::acos (-1.0);
        for (size_t k = 0; k <= size / 2; ++k)
        {
            std::complex<double> sum;
            for (size_t t = 0; t < size; ++t)
                sum += static_cast<double> (x[t]) * std::polar (1.0, -2.0 * pi * static_cast<double> (k * t) / static_cast<double> (size));
            // The error bound grows with sqrt(size)·log2(size). For size 4 it is 1e-5·2·2 = 4e-5,
            // and for 2048 it is 1e-5·45.25·11 ≈ 0.005.
            const double tolerance = 1e-5 * std::sqrt (static_cast<double> (size)) * std::log2 (static_cast<double> (size));
            ASSERT_NEAR (re[k], sum.real(), tolerance) << size << " bin " << k;
            ASSERT_NEAR (im[k], sum.imag(), tolerance) << size << " bin " << k;
        }

        fft.inverse (re.data(), im.data(), back.data());
        // The inverse output is size times the input, so each sample is divided by size before it
        // is compared.
        for (size_t t = 0; t < size; ++t)
            ASSERT_NEAR (back[t] / static_cast<float> (size), x[t], 1e-5) << size << " sample " << t;
    }
}

TEST (RealFft, RefusesSizesThatAreNotPowersOfTwo)
{
    for (size_t size : { 0u, 2u, 6u, 100u })
        EXPECT_THROW (dsp::RealFft { size }, std::invalid_argument) << size;
}
