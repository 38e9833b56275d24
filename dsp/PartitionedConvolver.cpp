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
    fft.reset();

    if (numPartitions > 0)
    {
        fft = std::make_unique<RealFft> (fftSize);
        // The inverse transform is unscaled; its 1 / fftSize goes into the filter spectra.
        const float scale = 1.0f / static_cast<float> (fftSize);
        std::vector<float> padded (fftSize);
        for (size_t p = 0; p < numPartitions; ++p)
        {
            std::fill (padded.begin(), padded.end(), 0.0f);
            const size_t first = partitionSize + p * partitionSize;
            const size_t length = std::min (partitionSize, numTaps - first);
            std::copy (taps + first, taps + first + length, padded.begin());
            float* re = filterRe.data() + p * binStride;
            float* im = filterIm.data() + p * binStride;
            fft->forward (padded.data(), re, im);
            for (size_t b = 0; b < numBins; ++b)
            {
                re[b] *= scale;
                im[b] *= scale;
            }
        }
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
    // Tiles of outputs kept in vector registers, one broadcast tap at a time: one load per
    // multiply-add and no horizontal sums.
    constexpr Eigen::Index tile = 16;
    using Tile = Eigen::Array<float, tile, 1>;
    const float* weights = headWeights.data();
    const float* window = input - (headLength - 1);
    size_t i = 0;
    for (; i + tile <= numFrames; i += tile)
    {
        Tile acc = Tile::Zero();
        for (size_t j = 0; j < headLength; ++j)
            acc += weights[j] * Eigen::Map<const Tile> (window + i + j);
        Eigen::Map<Tile> (output + i) = acc;
    }
    const Eigen::Map<const Eigen::VectorXf> w (weights, static_cast<Eigen::Index> (headLength));
    for (; i < numFrames; ++i)
        output[i] = w.dot (Eigen::Map<const Eigen::VectorXf> (window + i, static_cast<Eigen::Index> (headLength)));
}

void PartitionedConvolver::transformCompletedPartition()
{
    newestInput = newestInput + 1 == numPartitions ? 0 : newestInput + 1;
    fft->forward (frame.data(), inputRe.data() + newestInput * binStride, inputIm.data() + newestInput * binStride);

    // Partition p of the filter meets the input spectrum of p partitions ago. Bins outside,
    // partitions inside: the sums of a group of bins stay in registers over all partitions.
    constexpr Eigen::Index group = 16;
    using Group = Eigen::Array<float, group, 1>;
    using ConstGroup = Eigen::Map<const Group, Eigen::AlignedMax>;
    for (size_t g = 0; g < binStride; g += group)
    {
        Group accRe = Group::Zero(), accIm = Group::Zero();
        size_t slot = newestInput;
        for (size_t p = 0; p < numPartitions; ++p)
        {
            const ConstGroup xr (inputRe.data() + slot * binStride + g), xi (inputIm.data() + slot * binStride + g);
            const ConstGroup hr (filterRe.data() + p * binStride + g), hi (filterIm.data() + p * binStride + g);
            accRe += xr * hr - xi * hi;
            accIm += xr * hi + xi * hr;
            slot = slot == 0 ? numPartitions - 1 : slot - 1;
        }
        Eigen::Map<Group, Eigen::AlignedMax> (sumRe.data() + g) = accRe;
        Eigen::Map<Group, Eigen::AlignedMax> (sumIm.data() + g) = accIm;
    }

    fft->inverse (sumRe.data(), sumIm.data(), transformOutput.data());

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
