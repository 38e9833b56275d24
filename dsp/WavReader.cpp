/*
 * Parses a RIFF/WAVE file front to back into float samples. ByteReader tracks how many bytes
 * remain, so every read and skip stays within the file; findNextKnownChunk steps over chunks whose
 * identifiers it does not know; loadWavFile checks for RIFF, WAVE, fmt and data in that order
 * before decodeSamples converts the payload. Each failure writes one line to standard error and
 * returns a status code.
 */
#include "dsp/WavReader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace dsp
{
namespace
{
using ChunkId = std::array<char, 4>;

// Reads a file front to back without ever seeking backwards. Every size is unsigned 64-bit and
// checked against the bytes that remain, so corrupt sizes can neither loop nor over-allocate.
class ByteReader
{
public:
    explicit ByteReader (std::ifstream& stream) : in (stream)
    {
        // The size is measured once; if tellg fails it returns -1, size becomes 0 and every read
        // fails.
        in.seekg (0, std::ios::end);
        const auto end = in.tellg();
        size = end > 0 ? static_cast<uint64_t> (end) : 0;
        in.seekg (0, std::ios::beg);
    }

    // position never exceeds size, so this subtraction cannot wrap.
    uint64_t remaining() const { return size - position; }

    bool read (void* destination, uint64_t count)
    {
        // A failed read moves the reader to the end, so every later read fails too and a parse
        // cannot resume from a half-read field.
        if (count > remaining())
        {
            position = size;
            return false;
        }
        in.read (static_cast<char*> (destination), static_cast<std::streamsize> (count));
        if (! in)
        {
            position = size;
            return false;
        }
        position += count;
        return true;
    }

    // Skipping past the end leaves the reader at the end, where the next read fails.
    void skip (uint64_t count)
    {
        // The skip is clamped to the bytes that remain, so a huge declared size ends at end of
        // file instead of beyond it.
        position += std::min (count, remaining());
        in.seekg (static_cast<std::streamoff> (position), std::ios::beg);
    }

    bool readId (ChunkId& id) { return read (id.data(), id.size()); }

    bool readU16 (uint16_t& value)
    {
        unsigned char b[2];
        if (! read (b, 2))
            return false;
        // Little-endian: the first byte is the low one, as RIFF specifies.
        value = static_cast<uint16_t> (b[0] | (b[1] << 8));
        return true;
    }

    bool readU32 (uint32_t& value)
    {
        unsigned char b[4];
        if (! read (b, 4))
            return false;
        value = static_cast<uint32_t> (b[0]) | (static_cast<uint32_t> (b[1]) << 8)
                | (static_cast<uint32_t> (b[2]) << 16) | (static_cast<uint32_t> (b[3]) << 24);
        return true;
    }

private:
    std::ifstream& in;
    uint64_t size = 0;
    uint64_t position = 0;
};

bool isId (const ChunkId& id, const char* text) { return std::memcmp (id.data(), text, 4) == 0; }

bool isKnownId (const ChunkId& id)
{
    // WAVE counts as known too, so a chunk walk also stops at it.
    return isId (id, "RIFF") || isId (id, "WAVE") || isId (id, "fmt ") || isId (id, "data");
}

std::string idText (const ChunkId& id) { return std::string (id.data(), id.size()); }

// Skips unknown chunks (with their pad byte) up to the next known identifier; false at end of file.
bool findNextKnownChunk (ByteReader& reader, ChunkId& id)
{
    for (;;)
    {
        if (! reader.readId (id))
            return false;
        if (isKnownId (id))
            return true;
        uint32_t size = 0;
        if (! reader.readU32 (size))
            return false;
        // Chunks are padded to an even length: a declared size of 7 skips 8 bytes.
        reader.skip (static_cast<uint64_t> (size) + (size & 1u));
    }
}

int fail (int status, const std::string& line)
{
    std::cerr << line << std::endl;
    return status;
}

// Any failed read during the chunk walk is reported as status 5.
int chunkWalkFailure() { return fail (5, "Error while reading for next chunk."); }

const std::string unsupportedFormat = "Error: Unsupported WAV format detected. ";

float decodeSample (const unsigned char* b, uint16_t audioFormat, uint16_t bits)
{
    // Format 3 is IEEE float; memcpy reinterprets the four bytes without breaking aliasing rules.
    if (audioFormat == 3)
    {
        float value;
        std::memcpy (&value, b, sizeof value);
        // A non-finite tap would turn every later output sample into NaN or infinity.
        return std::isfinite (value) ? value : 0.0f;
    }
    switch (bits)
    {
        case 16:
            // 16-bit values scale by 2^-15, so -32768 maps to exactly -1.0.
            return static_cast<float> (static_cast<int16_t> (b[0] | (b[1] << 8)) * 0x1.0p-15);
        case 24:
        {
            // The three bytes are sign-extended by hand: 0xFFFFFF has bit 23 set and becomes -1,
            // that is -2^-23.
            int32_t v = b[0] | (b[1] << 8) | (b[2] << 16);
            if (v & 0x800000)
                v -= 0x1000000;
            return static_cast<float> (v * 0x1.0p-23);
        }
        default:
        {
            const uint32_t u = static_cast<uint32_t> (b[0]) | (static_cast<uint32_t> (b[1]) << 8)
                               | (static_cast<uint32_t> (b[2]) << 16) | (static_cast<uint32_t> (b[3]) << 24);
            int32_t v;
            // memcpy turns the unsigned bit pattern into a signed value without relying on an
            // out-of-range conversion.
            std::memcpy (&v, &u, sizeof v);
            return static_cast<float> (v * 0x1.0p-31);
        }
    }
}

// Decodes only the whole samples that the file actually holds: a data chunk declared longer
// than the file yields the samples present.
void decodeSamples (ByteReader& reader, uint32_t declaredSize, uint16_t audioFormat, uint16_t bits,
                    std::vector<float>& samples)
{
    // Only whole samples are counted: a declared 1000 bytes with 600 remaining at 24 bits gives
    // 200 samples.
    const uint64_t width = bits / 8u;
    const uint64_t count = std::min<uint64_t> (declaredSize, reader.remaining()) / width;
    samples.resize (static_cast<size_t> (count));

    constexpr uint64_t samplesPerRead = 16384;
    // The buffer is sized for the widest sample, 4 bytes, so it holds 16384 samples at any
    // supported depth.
    std::array<unsigned char, samplesPerRead * 4> bytes;
    for (uint64_t done = 0; done < count;)
    {
        const uint64_t n = std::min (samplesPerRead, count - done);
        if (! reader.read (bytes.data(), n * width))
        {
            // The file shrank while being read: what is missing stays silent.
            std::fill (samples.begin() + static_cast<std::ptrdiff_t> (done), samples.end(), 0.0f);
            return;
        }
        for (uint64_t i = 0; i < n; ++i)
            samples[done + i] = decodeSample (bytes.data() + i * width, audioFormat, bits);
        done += n;
    }
}
} // namespace

int loadWavFile (const std::string& path, std::vector<float>& samples, double& sampleRate)
{
    // u8path treats the string as UTF-8, so non-ASCII paths open correctly on every platform.
    const auto file = std::filesystem::u8path (path);
    std::error_code error;
    // Only regular files: a folder holds no bytes to read, and a pipe or a device would block
    // the read for ever.
    if (! std::filesystem::is_regular_file (file, error))
        return fail (1, "Error opening WAV file");
    std::ifstream stream (file, std::ios::binary);
    if (! stream.is_open())
        return fail (1, "Error opening WAV file");
    ByteReader reader (stream);

    ChunkId id {};
    if (! findNextKnownChunk (reader, id))
        return chunkWalkFailure();
    if (! isId (id, "RIFF"))
        return fail (2, "Error: File does not start with expected RIFF chunk. Got" + idText (id) + " instead.");

    uint32_t riffSize = 0;
    ChunkId formType {};
    if (! reader.readU32 (riffSize) || ! reader.readId (formType))
        return chunkWalkFailure();
    if (! isId (formType, "WAVE"))
        return fail (3, "Error: Files' second chunk (format) is not expected WAV. Got" + idText (formType) + " instead.");

    if (! findNextKnownChunk (reader, id))
        return chunkWalkFailure();
    if (! isId (id, "fmt "))
        return fail (4, "Error: Invalid WAV file missing expected fmt section; got " + idText (id) + " instead.");

    uint32_t rawFmtSize = 0;
    if (! reader.readU32 (rawFmtSize))
        return chunkWalkFailure();
    // Read as signed, a size of 2^31 or more becomes negative and fails the check below.
    const auto fmtSize = static_cast<int32_t> (rawFmtSize);
    if (fmtSize < 16)
        return fail (5, "WAV chunk 1 size is " + std::to_string (fmtSize)
                            + ", which is smaller than the requried 16 to fit the expected information.");

    uint16_t audioFormat = 0;
    if (! reader.readU16 (audioFormat))
        return chunkWalkFailure();
    // These are the standard WAVE format tags: 1 integer PCM, 3 IEEE float, 6 A-law, 7 mu-law,
    // 65534 extensible.
    switch (audioFormat)
    {
        case 1:
        case 3:
            break;
        case 6:
            return fail (6, unsupportedFormat + "(Got: A-law)");
        case 7:
            return fail (7, unsupportedFormat + "(Got: mu-law)");
        case 65534:
            return fail (8, unsupportedFormat + "(Got: Extensible)");
        default:
            return fail (5, unsupportedFormat + "(Got unknown format " + std::to_string (audioFormat) + ")");
    }

    uint16_t channels = 0;
    if (! reader.readU16 (channels))
        return chunkWalkFailure();
    if (channels != 1)
        return fail (10, "Require mono (using for IR loading)");

    uint32_t rate = 0, byteRate = 0;
    uint16_t blockAlign = 0, bits = 0;
    if (! reader.readU32 (rate))
        return chunkWalkFailure();
    // sampleRate is written here, before any later check can fail; a stored value of 2^31 or more
    // becomes negative through the int32_t cast.
    sampleRate = static_cast<double> (static_cast<int32_t> (rate));
    if (! reader.readU32 (byteRate) || ! reader.readU16 (blockAlign) || ! reader.readU16 (bits))
        return chunkWalkFailure();

    // The extension has no pad byte of its own here; the chunk walk handles pads.
    reader.skip (static_cast<uint64_t> (fmtSize) - 16u);

    if (! findNextKnownChunk (reader, id))
        return chunkWalkFailure();
    if (! isId (id, "data"))
        return fail (5, "Error: Invalid WAV file");

    uint32_t dataSize = 0;
    if (! reader.readU32 (dataSize))
        return chunkWalkFailure();
    // The bit depth is checked only after the data chunk is found, so a missing data chunk reports
    // 5 rather than 9.
    if (audioFormat == 3 && bits != 32)
        return fail (9, "Error: Unsupported bits per sample for IEEE files: " + std::to_string (bits));
    if (audioFormat == 1 && bits != 16 && bits != 24 && bits != 32)
        return fail (9, "Error: Unsupported bits per sample for PCM files: " + std::to_string (bits));

    // Success is reported even when the data chunk was cut short; samples then holds only what was
    // read.
    decodeSamples (reader, dataSize, audioFormat, bits, samples);
    return 0;
}
} // namespace dsp
