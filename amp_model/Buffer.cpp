/*
 * Keeps the model's input as floats in one growable array: the last receptiveField samples of
 * history, followed by the current block starting at inputBufferOffset. finishBlock advances the
 * offset after each block. A block that would run past the end first has the history moved back to
 * the start.
 */
#include "amp_model/Buffer.h"

#include <cstring>

namespace neural
{
Buffer::Buffer (int field, double rate)
    : DSP (rate),
      receptiveField (field),
      inputBufferOffset (field),
      inputBuffer (32 * static_cast<size_t> (field), 0.0f)
{
}

void Buffer::updateInputBuffer (const double* input, int numFrames)
{
    if (numFrames <= 0)
        return;

    const auto minimum = 32 * static_cast<size_t> (numFrames) + static_cast<size_t> (receptiveField);
    if (inputBuffer.size() < minimum)
    {
        // Growth goes to a power of two: 4 frames with a field of 10 need 138 floats, which gives
        // 256.
        size_t length = 2;
        while (length < minimum)
            length *= 2;
        inputBuffer.resize (length, 0.0f);
    }

    if (static_cast<size_t> (inputBufferOffset) + static_cast<size_t> (numFrames) > inputBuffer.size())
        rewindInputBuffer();

    for (int i = 0; i < numFrames; ++i)
        inputBuffer[static_cast<size_t> (inputBufferOffset + i)] = static_cast<float> (input[i]);
}

void Buffer::rewindInputBuffer()
{
    if (receptiveField >= 1)
        std::memmove (inputBuffer.data(), inputBuffer.data() + (inputBufferOffset - receptiveField),
                      sizeof (float) * static_cast<size_t> (receptiveField));
    inputBufferOffset = receptiveField;
}

void Buffer::finishBlock (int numFrames)
{
    if (numFrames > 0)
        inputBufferOffset += numFrames;
}
} // namespace neural
