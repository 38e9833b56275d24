#pragma once

#include "dsp/ImpulseResponseData.h"

#include <cstddef>

namespace dsp
{
// Rate of every embedded factory response; the header's own rate field is not read.
constexpr double factoryImpulseResponseSampleRate = 48000.0;

// Parses an embedded factory response: an 8-byte little-endian double rate header, then
// little-endian 32-bit float samples ((size - 8) / 4 of them; a trailing partial sample is
// ignored). Data shorter than the header gives no samples. Non-finite samples become 0.
ImpulseResponseData parseFactoryImpulseResponse (const void* data, size_t size);
} // namespace dsp
