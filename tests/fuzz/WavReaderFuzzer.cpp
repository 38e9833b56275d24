// The WAV reader on arbitrary bytes, through its file entry as the catalogue uses it. Each input
// is written to an in-memory file, so the disk never sets the pace.
#include "dsp/WavReader.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace
{
int descriptor = -1;
std::string path;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    descriptor = ::memfd_create ("wav-input", 0);
    if (descriptor < 0)
        std::abort();
    path = "/proc/self/fd/" + std::to_string (descriptor);
    std::cerr.rdbuf (nullptr); // the reader explains every refusal on std::cerr
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (::ftruncate (descriptor, 0) != 0 || ::pwrite (descriptor, data, size, 0) != static_cast<ssize_t> (size))
        std::abort();

    // Any rate may come back (the impulse response checks it); what must not happen is a crash,
    // an out-of-bounds access or undefined behaviour.
    std::vector<float> samples;
    double sampleRate = 0.0;
    dsp::loadWavFile (path, samples, sampleRate);
    return 0;
}
