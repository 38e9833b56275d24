#include "dsp/History.h"

#include <algorithm>
#include <stdexcept>

namespace dsp
{
void History::prepare (size_t numChannels, size_t maxFrames)
{
    DSP::prepare (numChannels, maxFrames);
    ensureHistorySize (maxFrames);
}

void History::ensureHistorySize (size_t numFrames)
{
    // Ten times the need, so that the copy in rewindHistory() runs only once in many blocks.
    const size_t needed = 10 * std::max (numFrames, mHistoryLength);
    if (mHistory.size() < needed)
    {
        mHistory.assign (needed, 0.0f);
        mHistoryPosition = mHistoryLength;
    }
}

void History::rewindHistory()
{
    // Forward copy: source lies after the destination, so overlap is harmless.
    const size_t start = mHistoryPosition - mHistoryLength;
    for (size_t k = 0; k < mHistoryLength; ++k)
        mHistory[k] = mHistory[start + k];
    mHistoryPosition = mHistoryLength;
}

void History::updateHistory (double** inputs, size_t numChannels, size_t numFrames)
{
    ensureHistorySize (numFrames);
    if (numChannels == 0)
        throw std::runtime_error ("Zero channels?");
    if (mHistoryPosition + numFrames >= mHistory.size())
        rewindHistory();

    const double* input = inputs[0];
    float* destination = mHistory.data() + mHistoryPosition;
    for (size_t i = 0; i < numFrames; ++i)
        destination[i] = static_cast<float> (input[i]);
}

void History::advanceHistory (size_t numFrames)
{
    mHistoryPosition += numFrames;
}
} // namespace dsp
