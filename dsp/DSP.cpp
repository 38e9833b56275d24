/*
 * Keeps one owned double buffer per channel and a raw pointer array that mirrors them, which
 * process() implementations hand back. prepare() or prepareOutputBuffers() sizes the buffers, and
 * refreshOutputPointers() must then rewrite the array, because resizing a vector may move its
 * data.
 */
#include "dsp/DSP.h"

#include <stdexcept>

namespace dsp
{
DSP::~DSP()
{
    delete[] mOutputPointers;
}

void DSP::prepareOutputBuffers (size_t numChannels, size_t numFrames)
{
    const size_t oldChannels = mOutputs.size();
    // Channel 0's length stands for every channel, since the loop below gives all channels the
    // same length.
    const size_t oldFrames = mOutputs.empty() ? 0 : mOutputs[0].size();
    if (oldChannels == numChannels && oldFrames == numFrames)
        return;

    if (oldChannels != numChannels)
    {
        mOutputs.resize (numChannels);
        resizeOutputPointers (numChannels);
    }
    // Added frames are zero and earlier samples stay; within the capacity reserved by prepare()
    // this allocates nothing.
    for (auto& channel : mOutputs)
        channel.resize (numFrames, 0.0);
}

void DSP::prepare (size_t numChannels, size_t maxFrames)
{
    if (mOutputs.size() != numChannels)
    {
        mOutputs.resize (numChannels);
        resizeOutputPointers (numChannels);
    }
    for (auto& channel : mOutputs)
        channel.reserve (maxFrames);
}

double** DSP::refreshOutputPointers()
{
    for (size_t c = 0; c < mOutputs.size() && c < mOutputPointerCount; ++c)
        mOutputPointers[c] = mOutputs[c].data();
    return mOutputPointers;
}

void DSP::resizeOutputPointers (size_t numChannels)
{
    if (mOutputPointerCount == numChannels)
        return;
    // Releasing comes first, because allocateOutputPointers throws over a non-null array.
    releaseOutputPointers();
    allocateOutputPointers (numChannels);
}

void DSP::releaseOutputPointers()
{
    delete[] mOutputPointers;
    mOutputPointers = nullptr;
    mOutputPointerCount = 0;
}

void DSP::allocateOutputPointers (size_t numChannels)
{
    if (mOutputPointers != nullptr)
        throw std::runtime_error ("Tried to re-allocate over non-null mOutputPointers");
    // The () value-initialises every entry to null until refreshOutputPointers fills it.
    mOutputPointers = new double*[numChannels]();
    mOutputPointerCount = numChannels;
}
} // namespace dsp
