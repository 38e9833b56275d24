#pragma once

#include "dsp/History.h"
#include "dsp/ImpulseResponseData.h"
#include "dsp/PartitionedConvolver.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace dsp
{
// The cabinet stage: an FIR filter whose taps are an impulse response resampled to the host
// rate, cut to at most 8192 taps and scaled by a rate-dependent gain (-18 dB at 48000 Hz).
// Built once per host rate; a new rate means a new object built from getData().
class ImpulseResponse : public History
{
public:
    ImpulseResponse (const ImpulseResponseData& data, double sampleRate);
    // path is UTF-8. A file the WAV reader refuses leaves the response without taps (silence)
    // and its status in getLoadStatus().
    ImpulseResponse (const std::string& path, double sampleRate);
    // The same response built for another host rate; shares the source's samples instead of
    // copying them (they are never written after construction).
    ImpulseResponse (const ImpulseResponse& source, double sampleRate);

    // Convolves channel 0; every output channel carries the result.
    double** process (double** inputs, size_t numChannels, size_t numFrames) override;
    void prepare (size_t numChannels, size_t maxFrames) override;
    // Frees the history, output and convolution buffers (message thread, while nothing runs the
    // response); the next prepare sizes them anew and the response continues from silence.
    void releaseBuffers();
    bool isPrepared (size_t maxFrames) const;

    ImpulseResponseData getData() const;
    int getLoadStatus() const { return mLoadStatus; }
    double getSampleRate() const { return mSampleRate; }
    size_t getNumTaps() const { return mNumTaps; }

    // The largest number of taps; at higher host rates the response covers less time.
    static constexpr size_t maxLength = 8192;

private:
    void computeTaps();

    int mLoadStatus = 0;
    std::shared_ptr<const std::vector<float>> mRawSamples;
    double mRawSampleRate = 0.0;
    double mSampleRate = 0.0;
    size_t mMaxLength = maxLength;
    size_t mNumTaps = 0; // the taps themselves live in the convolver
    PartitionedConvolver mConvolver;
};

// Builds a response from a WAV file (see the path constructor).
std::shared_ptr<ImpulseResponse> loadImpulseResponseFile (const std::string& path, double sampleRate);
} // namespace dsp
