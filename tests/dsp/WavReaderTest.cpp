/*
 * Tests dsp::loadWavFile and the dsp::loadImpulseResponseFile built on it. loadWavFile reads a
 * mono WAV file into a float vector and a sample rate, returns a status code, and prints any error
 * to std::cerr. Fixture files are compared sample by sample with reference .f64 files of
 * little-endian doubles. Other cases build RIFF files byte by byte with the chunk helpers, write
 * them to a temporary file, load it and delete it. The tests pin each refusal's exact status and
 * message, that the samples stay as they were on failure, and that huge or truncated chunk sizes
 * end in status 5 without large allocations.
 */
#include "dsp/ImpulseResponse.h"
#include "dsp/WavReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The fixture directory comes from a compile-time definition and has a trailing slash, so a case
// name and extension can be appended.
const std::string fixtures = std::string (VANTREL_TEST_DATA_DIR) + "/dsp/wav/";

struct LoadResult
{
    int status = -1;
    std::vector<float> samples;
    double rate = -1.0;
    std::string message; // what went to std::cerr
};

// Points std::cerr's buffer at a string stream for the one call, then restores it, so each result
// carries exactly what the load printed. initialSamples lets a test see whether a failed load
// touched the vector.
LoadResult load (const std::string& path, std::vector<float> initialSamples = {})
{
    LoadResult result;
    result.samples = std::move (initialSamples);
    std::ostringstream captured;
    auto* previous = std::cerr.rdbuf (captured.rdbuf());
    result.status = dsp::loadWavFile (path, result.samples, result.rate);
    std::cerr.rdbuf (previous);
    result.message = captured.str();
    return result;
}

// Builds each 8-byte group into an integer from b[7] down to b[0], so b[0] ends up lowest. The
// bits are then copied into a double, so the little-endian file reads the same on any host byte
// order.
std::vector<double> readDoubles (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    std::vector<double> values;
    unsigned char b[8];
    // A trailing group shorter than 8 bytes fails the read and is dropped.
    while (in.read (reinterpret_cast<char*> (b), 8))
    {
        uint64_t bits = 0;
        for (int i = 7; i >= 0; --i)
            bits = (bits << 8) | b[i];
        double v;
        std::memcpy (&v, &bits, 8);
        values.push_back (v);
    }
    return values;
}

// Little-endian byte builders for hand-made files.
using Bytes = std::vector<unsigned char>;

void append (Bytes& b, const std::string& text) { b.insert (b.end(), text.begin(), text.end()); }
// Writes the low two bytes of v, low byte first; any higher bits are dropped.
void appendU16 (Bytes& b, uint32_t v)
{
    for (int i = 0; i < 2; ++i)
        b.push_back (static_cast<unsigned char> (v >> (8 * i)));
}
void appendU32 (Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back (static_cast<unsigned char> (v >> (8 * i)));
}

// Writes the given size even when it disagrees with the payload, and adds no pad byte. The hostile
// and odd-size cases depend on both.
Bytes chunk (const std::string& id, const Bytes& payload, uint32_t declaredSize)
{
    Bytes b;
    append (b, id);
    appendU32 (b, declaredSize);
    b.insert (b.end(), payload.begin(), payload.end());
    return b;
}
// Declares the true payload size and adds the RIFF pad byte after an odd payload. A 3-byte LIST
// gets size 3 and 4 bytes after its header.
Bytes chunk (const std::string& id, const Bytes& payload)
{
    auto b = chunk (id, payload, static_cast<uint32_t> (payload.size()));
    if (payload.size() % 2)
        b.push_back (0);
    return b;
}

// Builds the 16 standard fmt fields, plus extension zero bytes. The byte rate and block align are
// derived from the fields: mono 16-bit at 48000 Hz gives 96000 and 2.
Bytes fmtPayload (uint32_t format, uint32_t channels, uint32_t rate, uint32_t bits, size_t extension = 0)
{
    Bytes b;
    appendU16 (b, format);
    appendU16 (b, channels);
    appendU32 (b, rate);
    appendU32 (b, rate * channels * bits / 8);
    appendU16 (b, channels * bits / 8);
    appendU16 (b, bits);
    b.insert (b.end(), extension, 0);
    return b;
}

// form defaults to WAVE; the not-WAVE case replaces it to check the refusal.
Bytes riff (const std::vector<Bytes>& chunks, const std::string& form = "WAVE")
{
    Bytes b;
    append (b, "RIFF");
    appendU32 (b, 0); // ignored by the reader
    append (b, form);
    for (const auto& c : chunks)
        b.insert (b.end(), c.begin(), c.end());
    return b;
}

// One suffix per process, so files with the same name within a run overwrite each other, and
// loadBytes removes each one after loading.
std::string writeTemp (const Bytes& bytes, const std::string& name)
{
    // Unique per process: several builds of this suite may run at once.
    static const auto suffix = std::to_string (std::random_device {}());
    const auto path = std::filesystem::temp_directory_path() / ("vantrel_wav_test_" + name + "_" + suffix + ".wav");
    // The temporary ofstream is destroyed at the end of this statement, so the file is flushed and
    // closed before it is loaded.
    std::ofstream (path, std::ios::binary).write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
    return path.string();
}

LoadResult loadBytes (const Bytes& bytes, const std::string& name, std::vector<float> initialSamples = {})
{
    const auto path = writeTemp (bytes, name);
    auto result = load (path, std::move (initialSamples));
    std::filesystem::remove (path);
    return result;
}

Bytes bytes (std::initializer_list<int> values)
{
    Bytes b;
    for (int v : values)
        b.push_back (static_cast<unsigned char> (v));
    return b;
}

// Copies each float's bits and appends them little-endian, so NaN and the infinities land in the
// file exactly.
Bytes floatBytes (std::initializer_list<float> values)
{
    Bytes b;
    for (float v : values)
    {
        uint32_t bits;
        std::memcpy (&bits, &v, 4);
        appendU32 (b, bits);
    }
    return b;
}

// The shared prefix of each unsupported-format message; each case appends its own detail.
const std::string unsupported = "Error: Unsupported WAV format detected. ";
} // namespace

TEST (WavReader, ThirdPartyFilesDecodeAsSoxDecodesThem)
{
    struct Case
    {
        const char* name;
        double rate;
    };
    // Each rate is compared exactly, since the header stores it as an integer.
    const Case cases[] = {
        { "pcm16", 48000.0 },             // plain 16-bit
        { "pcm24", 44100.0 },             // plain 24-bit
        { "pcm32", 96000.0 },             // plain 32-bit
        { "float32", 48000.0 },           // 18-byte fmt, fact
        { "float32_libsndfile", 1000.0 }, // fact, LIST, PEAK
        { "pcm16_junk", 48000.0 },        // odd-sized JUNK before fmt
        { "pcm24_bext", 44100.0 },        // bext before fmt
        { "pcm16_list", 48000.0 },        // LIST between fmt and data
    };
    for (const auto& c : cases)
    {
        const auto result = load (fixtures + c.name + ".wav");
        const auto reference = readDoubles (fixtures + c.name + ".f64");
        EXPECT_EQ (result.status, 0) << c.name;
        EXPECT_EQ (result.message, "") << c.name;
        EXPECT_EQ (result.rate, c.rate) << c.name;
        // readDoubles returns an empty vector for a missing reference, so this stops a case from
        // passing with nothing compared.
        ASSERT_FALSE (reference.empty()) << c.name;
        // The loop below allows 2^-24, one float step for values between 0.5 and 1.
        ASSERT_EQ (result.samples.size(), reference.size()) << c.name;
        // sox holds samples as 32-bit integers: its decoding of floats is exact to 2^-31.
        for (size_t i = 0; i < reference.size(); ++i)
            ASSERT_NEAR (result.samples[i], reference[i], 0x1.0p-24) << c.name << " sample " << i;
    }
}

TEST (WavReader, ThirdPartyFilesItRefuses)
{
    struct Case
    {
        const char* name;
        int status;
        std::string message;
    };
    // Each refusal has its own status and message, and the message is expected with a trailing
    // newline.
    const Case cases[] = {
        { "pcm24_extensible", 8, unsupported + "(Got: Extensible)" },
        { "pcm16_stereo", 10, "Require mono (using for IR loading)" },
        { "pcm8", 9, "Error: Unsupported bits per sample for PCM files: 8" },
        { "float64", 9, "Error: Unsupported bits per sample for IEEE files: 64" },
        { "alaw", 6, unsupported + "(Got: A-law)" },
        { "ulaw", 7, unsupported + "(Got: mu-law)" },
        { "ima_adpcm", 5, unsupported + "(Got unknown format 17)" },
        { "ms_adpcm", 5, unsupported + "(Got unknown format 2)" },
    };
    for (const auto& c : cases)
    {
        // Two 9s go in before the load, so a refused load that wrote or cleared the vector is
        // caught.
        const std::vector<float> before { 9.0f, 9.0f };
        const auto result = load (fixtures + c.name + ".wav", before);
        EXPECT_EQ (result.status, c.status) << c.name;
        EXPECT_EQ (result.message, c.message + "\n") << c.name;
        EXPECT_EQ (result.samples, before) << c.name << ": samples are written only on success";
    }
}

TEST (WavReader, SampleDecodingEdges)
{
    struct Case
    {
        const char* label;
        uint32_t format;
        uint32_t bits;
        Bytes data;
        std::vector<float> expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // 16-bit samples are divided by 32768: 00 80 is -32768, giving -1; ff 7f is 32767; 01 00 gives
    // 1/32768. 24-bit divides by 8388608: 00 00 80 gives -1, and ff ff ff gives -1/8388608.
    // 32-bit: 00 00 00 80 gives -1 and 00 00 00 40 gives 0.5. A stray fifth byte is ignored, and
    // NaN or infinite floats read as 0.
    const Case cases[] = {
        { "16-bit extremes", 1, 16, bytes ({ 0x00, 0x80, 0xff, 0x7f, 0x01, 0x00 }), { -1.0f, 32767.0f / 32768.0f, 1.0f / 32768.0f } },
        { "24-bit extremes", 1, 24, bytes ({ 0xff, 0xff, 0x7f, 0x00, 0x00, 0x80, 0xff, 0xff, 0xff }), { static_cast<float> (8388607.0 / 8388608.0), -1.0f, static_cast<float> (-1.0 / 8388608.0) } },
        { "32-bit extremes", 1, 32, bytes ({ 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x40 }), { -1.0f, 0.5f } },
        { "16-bit, 5 bytes: whole samples only", 1, 16, bytes ({ 0x00, 0x40, 0x00, 0xc0, 0x7f }), { 0.5f, -0.5f } },
        { "float as stored, non-finite as 0", 3, 32, floatBytes ({ 0.25f, nan, inf, -inf, -0.75f }), { 0.25f, 0.0f, 0.0f, 0.0f, -0.75f } },
    };
    for (const auto& c : cases)
    {
        // Each case's bytes are wrapped in a minimal mono 48 kHz file with fmt before data.
        const auto result = loadBytes (riff ({ chunk ("fmt ", fmtPayload (c.format, 1, 48000, c.bits)), chunk ("data", c.data) }),
                                       "edges");
        EXPECT_EQ (result.status, 0) << c.label;
        EXPECT_EQ (result.samples, c.expected) << c.label;
    }
}

TEST (WavReader, HeaderVariantsAndStatuses)
{
    const Bytes pcm = bytes ({ 0x00, 0x40 });
    const auto fmt16 = chunk ("fmt ", fmtPayload (1, 1, 44100, 16));
    const auto data = chunk ("data", pcm);
    // Declares 17 bytes and writes 17 bytes with no pad, so the reader must find data right after
    // the 17th byte.
    Bytes fmt17 = chunk ("fmt ", fmtPayload (1, 1, 44100, 16, 1), 17); // no pad byte after it

    struct Case
    {
        const char* label;
        Bytes file;
        int status;
        std::string message;
    };
    // 0xfffffff0 read as a signed 32-bit size is -16, which is the number the message shows. In
    // the not-WAVE case the four form bytes are echoed right after Got.
    const Case cases[] = {
        { "18-byte fmt", riff ({ chunk ("fmt ", fmtPayload (1, 1, 44100, 16, 2)), data }), 0, "" },
        { "odd fmt size has no pad byte", riff ({ fmt17, data }), 0, "" },
        { "odd unknown chunk and its pad", riff ({ fmt16, chunk ("LIST", bytes ({ 1, 2, 3 })), data }), 0, "" },
        { "14-byte fmt", riff ({ chunk ("fmt ", Bytes (14, 0)), data }), 5,
          "WAV chunk 1 size is 14, which is smaller than the requried 16 to fit the expected information." },
        { "fmt size negative as signed", riff ({ chunk ("fmt ", fmtPayload (1, 1, 44100, 16), 0xfffffff0u) }), 5,
          "WAV chunk 1 size is -16, which is smaller than the requried 16 to fit the expected information." },
        { "extensible mono PCM", riff ({ chunk ("fmt ", fmtPayload (65534, 1, 44100, 16, 24)), data }), 8,
          unsupported + "(Got: Extensible)" },
        { "not WAVE", riff ({ fmt16, data }, "AVI "), 3,
          "Error: Files' second chunk (format) is not expected WAV. GotAVI  instead." },
        { "data before fmt", riff ({ data, fmt16 }), 4, "Error: Invalid WAV file missing expected fmt section; got data instead." },
        { "known id other than data after fmt", riff ({ fmt16, chunk ("WAVE", pcm) }), 5, "Error: Invalid WAV file" },
        { "no data chunk", riff ({ fmt16, chunk ("JUNK", pcm) }), 5, "Error while reading for next chunk." },
        { "starts with another known id", [] { Bytes b; append (b, "WAVEfmt data"); return b; }(), 2,
          "Error: File does not start with expected RIFF chunk. GotWAVE instead." },
        { "text file", [] { Bytes b; append (b, "Some notes about my cabinet\n"); return b; }(), 5,
          "Error while reading for next chunk." },
        { "empty file", Bytes {}, 5, "Error while reading for next chunk." },
        { "truncated after RIFF", [] { Bytes b; append (b, "RIFF"); appendU32 (b, 100); return b; }(), 5,
          "Error while reading for next chunk." },
        { "truncated inside fmt", [] { auto b = riff ({ chunk ("fmt ", fmtPayload (1, 1, 44100, 16)) }); b.resize (b.size() - 6); return b; }(),
          5, "Error while reading for next chunk." },
        { "unknown format", riff ({ chunk ("fmt ", fmtPayload (85, 1, 44100, 16)), data }), 5,
          unsupported + "(Got unknown format 85)" },
        { "PCM 12-bit", riff ({ chunk ("fmt ", fmtPayload (1, 1, 44100, 12)), data }), 9,
          "Error: Unsupported bits per sample for PCM files: 12" },
        { "float 24-bit", riff ({ chunk ("fmt ", fmtPayload (3, 1, 44100, 24)), data }), 9,
          "Error: Unsupported bits per sample for IEEE files: 24" },
        { "stereo", riff ({ chunk ("fmt ", fmtPayload (1, 2, 44100, 16)), data }), 10, "Require mono (using for IR loading)" },
    };
    for (const auto& c : cases)
    {
        const auto result = loadBytes (c.file, "variants");
        EXPECT_EQ (result.status, c.status) << c.label;
        EXPECT_EQ (result.message, c.message.empty() ? "" : c.message + "\n") << c.label;
        // Every accepted variant carries the data bytes 00 40, which is 16384 and decodes to 0.5.
        if (c.status == 0)
        {
            EXPECT_EQ (result.samples, std::vector<float> { 0.5f }) << c.label;
        }
    }
    // A path that does not exist and a directory both fail to open and give status 1.
    for (const std::string& path : { std::string ("/nonexistent/folder/ir.wav"), std::filesystem::temp_directory_path().string() })
    {
        const auto result = load (path);
        EXPECT_EQ (result.status, 1) << path;
        EXPECT_EQ (result.message, "Error opening WAV file\n") << path;
    }
}

TEST (WavReader, RateIsReportedOnceTheChannelCountIsAccepted)
{
    const auto data = chunk ("data", bytes ({ 0, 0 }));
    // 12-bit mono is refused with status 9, yet the rate is already filled in. Stereo is refused
    // before the rate is read, so the rate keeps LoadResult's -1.
    EXPECT_EQ (loadBytes (riff ({ chunk ("fmt ", fmtPayload (1, 1, 22050, 12)), data }), "rate").rate, 22050.0);
    EXPECT_EQ (loadBytes (riff ({ chunk ("fmt ", fmtPayload (1, 2, 22050, 16)), data }), "rate").rate, -1.0);
}

TEST (WavReader, HostileSizesNeitherLoopNorOverAllocate)
{
    const auto fmt16 = chunk ("fmt ", fmtPayload (1, 1, 48000, 16));
    struct Case
    {
        const char* label;
        Bytes file;
        int status;
        size_t samples;
    };
    // Each hostile file declares sizes far beyond its bytes. The status and sample count show the
    // reader stopped at the end of the file.
    const Case cases[] = {
        // A data chunk claiming 4 GB with 6 bytes present decodes the 3 samples present.
        { "data longer than the file", riff ({ fmt16, chunk ("data", bytes ({ 0, 0x40, 0, 0x40, 0, 0x40 }), 0xfffffff0u) }), 0, 3 },
        // Sizes with the top bit set skip forward (to the end), never backwards.
        { "unknown chunk of 2^31 bytes", riff ({ chunk ("JUNK", Bytes (8, 0), 0x80000000u), fmt16 }), 5, 0 },
        { "unknown chunk of 2^32 - 8 bytes", riff ({ fmt16, chunk ("LIST", Bytes (8, 0), 0xfffffff8u), chunk ("data", Bytes (2, 0)) }), 5, 0 },
        { "fmt extension beyond the end", riff ({ chunk ("fmt ", fmtPayload (1, 1, 48000, 16, 4), 0x7ffffff0u) }), 5, 0 },
        { "data chunk with no size", [] { auto b = riff ({ chunk ("fmt ", fmtPayload (1, 1, 48000, 16)) }); append (b, "data"); return b; }(), 5, 0 },
    };
    for (const auto& c : cases)
    {
        const auto result = loadBytes (c.file, "hostile");
        EXPECT_EQ (result.status, c.status) << c.label;
        EXPECT_EQ (result.samples.size(), c.samples) << c.label;
        // A capacity of at most 16 shows no buffer was reserved from the declared size; 0xfffffff0
        // bytes would be billions of samples.
        EXPECT_LE (result.samples.capacity(), 16u) << c.label;
    }
}

TEST (WavReader, ImpulseResponseFromFiles)
{
    // A refused file leaves the response silent with the reader's status.
    const auto refused = dsp::loadImpulseResponseFile (fixtures + "pcm16_stereo.wav", 48000.0);
    // A stereo file is refused with the reader's status 10 and leaves a response with no taps.
    EXPECT_EQ (refused->getLoadStatus(), 10);
    EXPECT_EQ (refused->getNumTaps(), 0u);

    const auto loaded = dsp::loadImpulseResponseFile (fixtures + "pcm16.wav", 48000.0);
    EXPECT_EQ (loaded->getLoadStatus(), 0);
    EXPECT_EQ (loaded->getNumTaps(), 64u);
    const auto data = loaded->getData();
    EXPECT_EQ (data.sampleRate, 48000.0);
    EXPECT_EQ (data.samples.size(), 64u);

    // The response is the file's samples scaled by -18 dB: an impulse reads them back.
    std::vector<double> impulse (64, 0.0);
    impulse[0] = 1.0;
    double* in[] = { impulse.data() };
    // process takes an array of channel pointers, a channel count and a length, and returns the
    // output channels. A unit impulse brings out the taps themselves. Each expected value is
    // formed in float before widening to double, so the comparison is exact.
    double** out = loaded->process (in, 1, impulse.size());
    for (size_t i = 0; i < impulse.size(); ++i)
        EXPECT_EQ (out[0][i], static_cast<double> (0.12589253f * data.samples[i])) << i;
}
