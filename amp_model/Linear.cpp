/*
 * A finite impulse response filter: each output is the bias plus the dot product of the weights
 * with the last receptiveField input samples, read from the Buffer base's history. The size check
 * runs inside the base initializer, so a bad file fails before any history is allocated.
 */
#include "amp_model/Linear.h"

#include "amp_model/ModelLimits.h"

#include <stdexcept>

namespace neural
{
namespace
{
// Checked before the base allocates its history, so a bogus receptive field cannot allocate.
int checkedReceptiveField (int receptiveField, bool hasBias, const std::vector<float>& weights)
{
    if (receptiveField < 0)
        throw std::runtime_error ("Linear model: receptive_field must not be negative");
    if (weights.size() != static_cast<size_t> (receptiveField) + (hasBias ? 1 : 0))
        throw std::runtime_error ("Params vector does not match expected size based on architecture parameters");
    checkModelDemands ("Linear", receptiveField, 32.0 * (receptiveField + 512.0), static_cast<double> (weights.size()));
    return receptiveField;
}
} // namespace

Linear::Linear (int field, bool hasBias, const std::vector<float>& fileWeights, double rate)
    : Buffer (checkedReceptiveField (field, hasBias, fileWeights), rate),
      weights (field)
{
    for (int k = 0; k < field; ++k)
        weights (k) = fileWeights[static_cast<size_t> (field - 1 - k)];
    if (hasBias)
        bias = fileWeights[static_cast<size_t> (field)];
}

void Linear::process (const double* input, double* output, int numFrames)
{
    if (numFrames <= 0)
        return;
    updateInputBuffer (input, numFrames);
    for (int i = 0; i < numFrames; ++i)
    {
        // The window ends at sample i of this block and reaches receptiveField - 1 samples back
        // into the history.
        const Eigen::Map<const Eigen::VectorXf> window (inputBuffer.data() + inputBufferOffset + i - receptiveField + 1,
                                                        receptiveField);
        output[i] = static_cast<double> (bias + weights.dot (window));
    }
}
} // namespace neural
