/*
 * Rejects a model whose warm-up history, buffers or warm-up work go past the ModelLimits bounds,
 * checking in that order. Each message names the architecture and rounded figures.
 */
#include "amp_model/ModelLimits.h"

#include <cmath>
#include <stdexcept>

namespace neural
{
void checkModelDemands (const std::string& architecture, double historyFrames, double bufferFloats, double weights)
{
    if (historyFrames > maximumHistoryFrames)
        throw std::runtime_error (architecture + ": a history of " + std::to_string (std::llround (historyFrames))
                                  + " frames is longer than the " + std::to_string (std::llround (maximumHistoryFrames))
                                  + " frames a model may keep");
    // 16777216 floats are exactly 64 MB and pass; one more fails. Megabytes in the message round
    // up.
    const double megabytes = bufferFloats * sizeof (float) / (1024.0 * 1024.0);
    if (bufferFloats * sizeof (float) > maximumBufferBytes)
        throw std::runtime_error (architecture + ": " + std::to_string (std::llround (std::ceil (megabytes)))
                                  + " MB of buffers are more than the "
                                  + std::to_string (std::llround (maximumBufferBytes / (1024.0 * 1024.0)))
                                  + " MB a model may use");
    // Work is frames times weights: 65536 frames with 4096 weights is exactly the bound and
    // passes, while 4097 weights fail.
    if (historyFrames * weights > maximumWarmUpWork)
        throw std::runtime_error (architecture + ": warming up " + std::to_string (std::llround (weights)) + " weights over "
                                  + std::to_string (std::llround (historyFrames)) + " frames is more work than a model may ask for");
}
} // namespace neural
