#pragma once

#include <cstddef>
#include <vector>

namespace dsp
{
// Base of the blocks that process whole audio blocks: takes channel pointers to double samples and
// returns pointers to output buffers it owns, valid until the next call on the same block.
class DSP
{
public:
    DSP() = default;
    virtual ~DSP();

    DSP (const DSP&) = delete;
    DSP& operator= (const DSP&) = delete;

    virtual double** process (double** inputs, size_t numChannels, size_t numFrames) = 0;

    // Sizes the output buffers for this call's channel and frame counts; keeps the leading samples.
    virtual void prepareOutputBuffers (size_t numChannels, size_t numFrames);

    // Message thread: reserves every buffer for blocks of up to maxFrames frames, so that later
    // process() calls with this channel count and no more frames allocate nothing.
    virtual void prepare (size_t numChannels, size_t maxFrames);

protected:
    // Every process() ends with this, because resizing may have moved the buffers.
    double** refreshOutputPointers();
    void resizeOutputPointers (size_t numChannels);
    void releaseOutputPointers();
    void allocateOutputPointers (size_t numChannels);

    std::vector<std::vector<double>> mOutputs;
    double** mOutputPointers = nullptr;
    size_t mOutputPointerCount = 0;
};
} // namespace dsp
