#pragma once

#include "dsp/RealFft.h"

#include <Eigen/Core>

#include <cstddef>
#include <memory>
#include <vector>

namespace dsp
{
// Zero-latency FIR convolution: the first partition of taps runs as a direct (vectorised) sum,
// the rest as a uniformly partitioned overlap-save FFT convolution. The FFT part for the taps
// from P on only needs input up to one partition ago, so a full partition of input is always
// transformed one partition before its contribution is due: no latency, and the output equals
// the direct sum up to float rounding.
class PartitionedConvolver
{
public:
    static constexpr size_t defaultPartitionSize = 128;

    // Message thread. taps in time order (tap 0 multiplies the current input sample); the
    // partition size is rounded up to a power of two of at least 16.
    void setTaps (const float* taps, size_t numTaps, size_t partitionSize = defaultPartitionSize);

    // Forgets all past input (continues as if it had been silence); sizes the run-time buffers
    // when they are missing.
    void reset();
    // Frees the run-time buffers (the taps stay); reset sizes them again.
    void releaseState();
    bool hasState() const { return stateReady; }

    // Audio thread; never allocates, and plays silence until reset. input[-(getHeadLength() - 1)]
    // ... input[numFrames - 1] must be readable: the caller keeps the recent past in front of the block.
    void process (const float* input, double* output, size_t numFrames);

    size_t getNumTaps() const { return numTaps; }
    size_t getHeadLength() const { return headLength; }

private:
    void processHead (const float* input, float* output, size_t numFrames) const;
    void transformCompletedPartition();

    size_t numTaps = 0;
    size_t partitionSize = defaultPartitionSize;
    size_t headLength = 0;
    size_t numPartitions = 0; // FFT partitions after the head
    size_t numBins = 0;       // partitionSize + 1
    size_t binStride = 0;     // numBins rounded up to whole vectors

    std::vector<float> headWeights; // reversed head taps: headWeights[j] multiplies input[j - (headLength - 1)]

    // Spectra as separate real and imaginary planes, partition after partition, for vectorised
    // complex multiply-accumulate.
    using AlignedFloats = std::vector<float, Eigen::aligned_allocator<float>>;
    AlignedFloats filterRe, filterIm;
    AlignedFloats inputRe, inputIm; // ring of the latest numPartitions input spectra
    AlignedFloats sumRe, sumIm;
    size_t newestInput = 0;

    std::vector<float> frame;           // previous partition of input, then the one being filled
    std::vector<float> transformOutput; // 2P samples
    std::vector<float> tail;            // FFT-part output for the partition being filled
    std::vector<float> headOutput;      // scratch, partitionSize samples
    size_t phase = 0;                   // samples already in the partition being filled
    bool stateReady = false;

    std::unique_ptr<RealFft> fft;
};
} // namespace dsp
