#pragma once

#include "amp_model/DSP.h"
#include "amp_model/ModelDescription.h"

#include <memory>

// Builds, loudness-tags and warms up the model a record describes. Throws std::runtime_error
// (or the JSON library's type_error for mistyped settings) for a record it cannot run; the
// record itself is never modified.
std::unique_ptr<neural::DSP> createAmpModel (const ModelDescription& description);
