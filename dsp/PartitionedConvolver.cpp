/*
 * Splits the taps into a reversed head, convolved directly, and FFT partitions whose spectra are
 * computed and scaled once in setTaps. reset sizes and zeroes the run-time buffers; releaseState
 * frees them. process walks each block in runs that stop at partition boundaries, adding the head
 * output to the tail for those samples. At each boundary, transformCompletedPartition stores the
 * new input spectrum in the ring, sums it against every filter partition and inverse-transforms
 * the result into the tail used by the next partition.
 */
#include "dsp/PartitionedConvolver.h"

#include "dsp/BlockKernels.h"

#include <algorithm>

namespace dsp
{
void PartitionedConvolver::setTaps (const float* taps, size_t count, size_t partition)
{
    numTaps = count;
    // A power of two, as the FFT needs.
    partitionSize = 16;
    while (partitionSize < partition)
        partitionSize *= 2;
    headLength = std::min (numTaps, partitionSize);
    // Ceiling of the taps beyond the head, per partition. With 8192 taps and P 128 this gives 63;
    // with 300 taps it gives 2, covering taps 128–255 and 256–299.
    numPartitions = numTaps > partitionSize ? (numTaps - partitionSize + partitionSize - 1) / partitionSize : 0;
    numBins = partitionSize + 1;
    // For example, 129 bins become a stride of 144.
    binStride = (numBins + 15) / 16 * 16;

    headWeights.assign (headLength, 0.0f);
    for (size_t j = 0; j < headLength; ++j)
        headWeights[j] = taps[headLength - 1 - j];

    filterRe.assign (numPartitions * binStride, 0.0f);
    filterIm.assign (numPartitions * binStride, 0.0f);
    // The old buffers match the old partition count, so they are dropped; process plays silence
    // until reset.
    releaseState();

    const size_t fftSize = 2 * partitionSize;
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
            // FFT partition p holds taps P(p+1) onward, because the head already covers taps 0 to
            // P−1.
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
}

void PartitionedConvolver::reset()
{
    // The buffers a response needs only while it plays: a list of responses that are not
    // playing holds their taps alone.
    const size_t fftSize = 2 * partitionSize;
    headOutput.assign (partitionSize, 0.0f);
    tail.assign (partitionSize, 0.0f);
    inputRe.assign (numPartitions * binStride, 0.0f);
    inputIm.assign (numPartitions * binStride, 0.0f);
    sumRe.assign (binStride, 0.0f);
    sumIm.assign (binStride, 0.0f);
    frame.assign (fftSize, 0.0f);
    transformOutput.assign (fftSize, 0.0f);
    newestInput = 0;
    phase = 0;
    stateReady = true;
}

void PartitionedConvolver::releaseState()
{
    headOutput = {};
    tail = {};
    inputRe = {};
    inputIm = {};
    sumRe = {};
    sumIm = {};
    frame = {};
    transformOutput = {};
    newestInput = 0;
    phase = 0;
    stateReady = false;
}

void PartitionedConvolver::processHead (const float* input, float* output, size_t numFrames) const
{
    // Reads headLength − 1 samples before the block, the history the caller keeps in front of it.
    activeBlockKernels().directConvolution (headWeights.data(), headLength, input - (headLength - 1), output, numFrames);
}

void PartitionedConvolver::transformCompletedPartition()
{
    // The ring advances before writing, so the new spectrum overwrites the oldest one. With a
    // single partition the slot is always 0.
    newestInput = newestInput + 1 == numPartitions ? 0 : newestInput + 1;
    fft->forward (frame.data(), inputRe.data() + newestInput * binStride, inputIm.data() + newestInput * binStride);

    // Partition p of the filter meets the input spectrum of p partitions ago.
    activeBlockKernels().spectralSum (inputRe.data(), inputIm.data(), filterRe.data(), filterIm.data(), binStride,
                                      numPartitions, newestInput, sumRe.data(), sumIm.data());

    fft->inverse (sumRe.data(), sumIm.data(), transformOutput.data());

    // Overlap-save: the second half is the linear convolution; the first half wraps around.
    std::copy (transformOutput.begin() + static_cast<std::ptrdiff_t> (partitionSize), transformOutput.end(), tail.begin());
    // The completed partition moves into the first half and becomes the previous partition for the
    // next frame; new input goes in at P + phase.
    std::copy (frame.begin() + static_cast<std::ptrdiff_t> (partitionSize), frame.end(), frame.begin());
}

void PartitionedConvolver::process (const float* input, double* output, size_t numFrames)
{
    // Sizing the buffers here would allocate on the audio thread: without them, silence.
    if (numTaps == 0 || ! stateReady)
    {
        std::fill (output, output + numFrames, 0.0);
        return;
    }

    size_t done = 0;
    while (done < numFrames)
    {
        // Runs end exactly at partition boundaries. With P 128, phase 100 and 64 frames, the first
        // run is 28 samples, then a transform happens, then a run of 36.
        const size_t run = std::min (partitionSize - phase, numFrames - done);
        processHead (input + done, headOutput.data(), run);
        // These tail samples were produced at the previous boundary, one partition ahead of their
        // use.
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
