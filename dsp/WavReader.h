#pragma once

#include <string>
#include <vector>

namespace dsp
{
// Reads a mono RIFF/WAVE impulse response (16-, 24- or 32-bit integer PCM, or 32-bit float).
// Returns 0 on success, otherwise a status from 1 to 10 after writing one line to std::cerr:
//  1 cannot open, 2 no leading RIFF, 3 form type not WAVE, 4 no fmt chunk, 5 malformed or
//  unknown format, 6 A-law, 7 mu-law, 8 extensible header, 9 unsupported bit depth, 10 not mono.
// samples is written only on success; sampleRate as soon as the channel count is accepted.
// path is UTF-8.
int loadWavFile (const std::string& path, std::vector<float>& samples, double& sampleRate);
} // namespace dsp
