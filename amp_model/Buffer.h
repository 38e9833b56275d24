#pragma once

#include "amp_model/DSP.h"

#include <vector>

namespace neural
{
// Base of the models that look back over a fixed receptive field of past input: keeps the
// input history followed by the current block in one array, rewound when a block no longer fits.
class Buffer : public DSP
{
public:
    Buffer (int receptiveField, double expectedSampleRate);

    void finishBlock (int numFrames) override;

protected:
    // Makes room for the block (growing or rewinding) and copies it in. Growing keeps the history,
    // so a longer block than any before does not interrupt the sound.
    virtual void updateInputBuffer (const double* input, int numFrames);
    virtual void rewindInputBuffer();

    int receptiveField;
    int inputBufferOffset;
    std::vector<float> inputBuffer;
};
} // namespace neural
