#pragma once

#include "dsp/DSP.h"

#include <cstddef>
#include <vector>

namespace dsp
{
// A block that needs the input before the current frame. Output frame i of a block is computed
// from mHistory[mHistoryPosition - mHistoryLength + i] up to mHistory[mHistoryPosition + i].
class History : public DSP
{
public:
    void prepare (size_t numChannels, size_t maxFrames) override;

protected:
    // Grows the history to ten times the larger of block and history length; growing forgets the
    // past input (it continues as silence).
    void ensureHistorySize (size_t numFrames);
    // Moves the most recent mHistoryLength samples to the front.
    void rewindHistory();
    // Records channel 0 of the block as float; other channels are ignored.
    void updateHistory (double** inputs, size_t numChannels, size_t numFrames);
    void advanceHistory (size_t numFrames);

    std::vector<float> mHistory;
    size_t mHistoryLength = 0;
    size_t mHistoryPosition = 0;
};
} // namespace dsp
