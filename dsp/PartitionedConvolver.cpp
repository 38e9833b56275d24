#include "dsp/PartitionedConvolver.h"

#include <algorithm>

namespace dsp
{
void PartitionedConvolver::setTaps (const float* taps, size_t count, size_t partition)
{
    numTaps = count;
    partitionSize = std::max<size_t> (partition, 16);
    headLength = std::min (numTaps, partitionSize);
    numPartitions = numTaps > partitionSize ? (numTaps - partitionSize + partitionSize - 1) / partitionSize : 0;
    numBins = partitionSize + 1;
    binStride = (numBins + 15) / 16 * 16;

    headWeights.assign (headLength, 0.0f);
    for (size_t j = 0; j < headLength; ++j)
        headWeights[j] = taps[headLength - 1 - j];

    headOutput.assign (partitionSize, 0.0f);
    tail.assign (partitionSize, 0.0f);
    filterRe.assign (numPartitions * binStride, 0.0f);
    filterIm.assign (numPartitions * binStride, 0.0f);
    inputRe.assign (numPartitions * binStride, 0.0f);
    inputIm.assign (numPartitions * binStride, 0.0f);
    sumRe.assign (binStride, 0.0f);
    sumIm.assign (binStride, 0.0f);

    const size_t fftSize = 2 * partitionSize;
    frame.assign (fftSize, 0.0f);
    transformOutput.assign (fftSize, 0.0f);
    spectrum.assign (numBins, {});

    if (numPartitions > 0)
    {
        // The inverse transform runs unscaled; its 1 / fftSize goes into the filter spectra.
        fft.SetFlag (Eigen::FFT<float>::HalfSpectrum);
        fft.SetFlag (Eigen::FFT<float>::Unscaled);
        const float scale = 1.0f / static_cast<float> (fftSize);
        std::vector<float> padded (fftSize);
        for (size_t p = 0; p < numPartitions; ++p)
        {
            std::fill (padded.begin(), padded.end(), 0.0f);
            const size_t first = partitionSize + p * partitionSize;
            const size_t length = std::min (partitionSize, numTaps - first);
            std::copy (taps + first, taps + first + length, padded.begin());
            fft.fwd (spectrum.data(), padded.data(), static_cast<Eigen::Index> (fftSize));
            for (size_t b = 0; b < numBins; ++b)
            {
                filterRe[p * binStride + b] = spectrum[b].real() * scale;
                filterIm[p * binStride + b] = spectrum[b].imag() * scale;
            }
        }
        // Builds the inverse plan and scratch here, so the audio thread finds them ready.
        fft.inv (transformOutput.data(), spectrum.data(), static_cast<Eigen::Index> (fftSize));
    }
    reset();
}

void PartitionedConvolver::reset()
{
    std::fill (frame.begin(), frame.end(), 0.0f);
    std::fill (tail.begin(), tail.end(), 0.0f);
    std::fill (inputRe.begin(), inputRe.end(), 0.0f);
    std::fill (inputIm.begin(), inputIm.end(), 0.0f);
    newestInput = 0;
    phase = 0;
}

void PartitionedConvolver::processHead (const float* input, float* output, size_t numFrames) const
{
    // Tiles of outputs kept in registers, one broadcast tap at a time: one load per multiply-add.
    constexpr size_t tile = 16;
    const float* weights = headWeights.data();
    const float* window = input - (headLength - 1);
    size_t i = 0;
    for (; i + tile <= numFrames; i += tile)
    {
        float acc[tile] = {};
        for (size_t j = 0; j < headLength; ++j)
        {
            const float w = weights[j];
            const float* x = window + i + j;
            for (size_t t = 0; t < tile; ++t)
                acc[t] += w * x[t];
        }
        std::copy (acc, acc + tile, output + i);
    }
    for (; i < numFrames; ++i)
    {
        float acc = 0.0f;
        const float* x = window + i;
        for (size_t j = 0; j < headLength; ++j)
            acc += weights[j] * x[j];
        output[i] = acc;
    }
}

void PartitionedConvolver::transformCompletedPartition()
{
    const auto fftSize = static_cast<Eigen::Index> (2 * partitionSize);
    fft.fwd (spectrum.data(), frame.data(), fftSize);

    newestInput = newestInput + 1 == numPartitions ? 0 : newestInput + 1;
    float* newRe = inputRe.data() + newestInput * binStride;
    float* newIm = inputIm.data() + newestInput * binStride;
    for (size_t b = 0; b < numBins; ++b)
    {
        newRe[b] = spectrum[b].real();
        newIm[b] = spectrum[b].imag();
    }

    // Partition p of the filter meets the input spectrum of p partitions ago.
    std::fill (sumRe.begin(), sumRe.end(), 0.0f);
    std::fill (sumIm.begin(), sumIm.end(), 0.0f);
    float* __restrict accRe = sumRe.data();
    float* __restrict accIm = sumIm.data();
    size_t slot = newestInput;
    for (size_t p = 0; p < numPartitions; ++p)
    {
        const float* __restrict xr = inputRe.data() + slot * binStride;
        const float* __restrict xi = inputIm.data() + slot * binStride;
        const float* __restrict hr = filterRe.data() + p * binStride;
        const float* __restrict hi = filterIm.data() + p * binStride;
        for (size_t b = 0; b < binStride; ++b)
        {
            accRe[b] += xr[b] * hr[b] - xi[b] * hi[b];
            accIm[b] += xr[b] * hi[b] + xi[b] * hr[b];
        }
        slot = slot == 0 ? numPartitions - 1 : slot - 1;
    }

    for (size_t b = 0; b < numBins; ++b)
        spectrum[b] = { accRe[b], accIm[b] };
    fft.inv (transformOutput.data(), spectrum.data(), fftSize);

    // Overlap-save: the second half is the linear convolution; the first half wraps around.
    std::copy (transformOutput.begin() + static_cast<std::ptrdiff_t> (partitionSize), transformOutput.end(), tail.begin());
    std::copy (frame.begin() + static_cast<std::ptrdiff_t> (partitionSize), frame.end(), frame.begin());
}

void PartitionedConvolver::process (const float* input, double* output, size_t numFrames)
{
    if (numTaps == 0)
    {
        std::fill (output, output + numFrames, 0.0);
        return;
    }

    size_t done = 0;
    while (done < numFrames)
    {
        const size_t run = std::min (partitionSize - phase, numFrames - done);
        processHead (input + done, headOutput.data(), run);
        const float* tailPart = tail.data() + phase;
        for (size_t i = 0; i < run; ++i)
            output[done + i] = static_cast<double> (headOutput[i] + tailPart[i]);

        if (numPartitions > 0)
            std::copy (input + done, input + done + run, frame.begin() + static_cast<std::ptrdiff_t> (partitionSize + phase));
        phase += run;
        done += run;
        if (phase == partitionSize)
        {
            if (numPartitions > 0)
                transformCompletedPartition();
            phase = 0;
        }
    }
}
} // namespace dsp
