/*
 * Turns an embedded factory response blob into float samples at the fixed factory rate, skipping
 * the 8-byte header.
 */
#include "dsp/FactoryImpulseResponse.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace dsp
{
ImpulseResponseData parseFactoryImpulseResponse (const void* data, size_t size)
{
    constexpr size_t headerSize = 8;
    ImpulseResponseData result;
    result.sampleRate = factoryImpulseResponseSampleRate;
    // The factory rate is set even when no samples follow.
    if (data == nullptr || size < headerSize)
        return result;

    const auto* bytes = static_cast<const unsigned char*> (data) + headerSize;
    // For example, size 17 gives (17 - 8) / 4 = 2 samples, and the last byte is dropped.
    const size_t count = (size - headerSize) / 4;
    result.samples.resize (count);
    for (size_t i = 0; i < count; ++i)
    {
        const unsigned char* b = bytes + 4 * i;
        // Builds each word little-endian whatever the host byte order is, then copies its bits
        // into a float.
        const uint32_t bits = static_cast<uint32_t> (b[0]) | (static_cast<uint32_t> (b[1]) << 8)
                              | (static_cast<uint32_t> (b[2]) << 16) | (static_cast<uint32_t> (b[3]) << 24);
        float value;
        std::memcpy (&value, &bits, sizeof value);
        result.samples[i] = std::isfinite (value) ? value : 0.0f;
    }
    return result;
}
} // namespace dsp
