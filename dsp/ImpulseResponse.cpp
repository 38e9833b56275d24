/*
 * Convolves channel 0 of each block with an impulse response and writes the result to every output
 * channel. The raw response, taken from data or a WAV file, is kept shared and unchanged.
 * computeTaps resamples it to the host rate, caps it at mMaxLength, scales it, hands the taps to
 * the convolver and sets the history length to one less than the tap count. process records the
 * block in the history, convolves from the current position, then advances.
 */
#include "dsp/ImpulseResponse.h"

#include "dsp/ResampleCubic.h"
#include "dsp/WavReader.h"

#include <algorithm>
#include <cmath>

namespace dsp
{
// The raw samples sit behind a shared_ptr, so responses rebuilt for other rates share one buffer.
ImpulseResponse::ImpulseResponse (const ImpulseResponseData& data, double sampleRate)
    : mRawSamples (std::make_shared<const std::vector<float>> (data.samples)), mRawSampleRate (data.sampleRate),
      mSampleRate (sampleRate)
{
    computeTaps();
}

ImpulseResponse::ImpulseResponse (const std::string& path, double sampleRate) : mSampleRate (sampleRate)
{
    std::vector<float> samples;
    mLoadStatus = loadWavFile (path, samples, mRawSampleRate);
    mRawSamples = std::make_shared<const std::vector<float>> (std::move (samples));
    // A failed load keeps the status and computes no taps.
    if (mLoadStatus == 0)
        computeTaps();
}

// Reuses the source's raw samples without copying them and computes taps for the new rate.
ImpulseResponse::ImpulseResponse (const ImpulseResponse& source, double sampleRate)
    : mRawSamples (source.mRawSamples), mRawSampleRate (source.mRawSampleRate), mSampleRate (sampleRate)
{
    computeTaps();
}

void ImpulseResponse::computeTaps()
{
    const auto usable = [] (double rate) { return std::isfinite (rate) && rate > 0.0; };
    const auto& raw = *mRawSamples;
    std::vector<float> resampled;
    // With equal rates the raw samples are copied as they are, up to mMaxLength.
    if (mRawSampleRate == mSampleRate)
    {
        resampled.assign (raw.begin(), raw.begin() + static_cast<std::ptrdiff_t> (std::min (raw.size(), mMaxLength)));
    }
    else if (! raw.empty() && usable (mRawSampleRate) && usable (mSampleRate))
    {
        // Pads one zero sample at each end, so the first and last raw samples have neighbours on
        // both sides.
        std::vector<float> padded;
        padded.reserve (raw.size() + 2);
        padded.push_back (0.0f);
        padded.insert (padded.end(), raw.begin(), raw.end());
        padded.push_back (0.0f);
        // Only the taps that are kept are computed, whatever rate the file claims.
        resampleCubic (padded, mRawSampleRate, mSampleRate, 0.0, resampled, mMaxLength);
    }

    // An unusable host rate gives no taps. Differing rates with empty raw data or an unusable file
    // rate leave resampled empty, which also gives 0 taps.
    const size_t n = usable (mSampleRate) ? std::min (mMaxLength, resampled.size()) : 0;
    // Keeps the loudness of a response equal across host rates: more taps per second sum to more.
    const auto gain = static_cast<float> (std::pow (10.0, -0.9) * 48000.0 / mSampleRate);
    std::vector<float> timeOrder (n);
    for (size_t i = 0; i < n; ++i)
        timeOrder[i] = gain * resampled[i];
    mNumTaps = n;
    // n taps need the current input plus n - 1 earlier ones.
    mHistoryLength = n == 0 ? 0 : n - 1;
    mConvolver.setTaps (timeOrder.data(), n);
}

void ImpulseResponse::prepare (size_t numChannels, size_t maxFrames)
{
    History::prepare (numChannels, maxFrames);
    // The history may have been cleared; the convolver must forget the same past.
    mConvolver.reset();
}

void ImpulseResponse::releaseBuffers()
{
    // Frees history, outputs and convolver state; isPrepared then reports false, since mOutputs is
    // empty.
    mHistory = {};
    mHistoryPosition = 0;
    mOutputs = {};
    releaseOutputPointers();
    mConvolver.releaseState();
}

bool ImpulseResponse::isPrepared (size_t maxFrames) const
{
    // Matches what prepare reserves: the tenfold history of ensureHistorySize and output capacity
    // for maxFrames.
    return mConvolver.hasState() && mHistory.size() >= 10 * std::max (maxFrames, mHistoryLength)
           && ! mOutputs.empty() && mOutputs[0].capacity() >= maxFrames;
}

double** ImpulseResponse::process (double** inputs, size_t numChannels, size_t numFrames)
{
    prepareOutputBuffers (numChannels, numFrames);
    const size_t historySize = mHistory.size();
    updateHistory (inputs, numChannels, numFrames);
    // A history that grew has forgotten its past as silence, so the convolver's own past is
    // cleared to match.
    if (mHistory.size() != historySize)
        mConvolver.reset();

    if (numFrames > 0)
    {
        double* out = mOutputs[0].data();
        // Only channel 0 is recorded, so the one convolved result is copied to the other channels.
        mConvolver.process (mHistory.data() + mHistoryPosition, out, numFrames);
        for (size_t c = 1; c < numChannels; ++c)
            std::copy (out, out + numFrames, mOutputs[c].begin());
    }

    // Advancing after the convolution lets the next block see this one as its past.
    advanceHistory (numFrames);
    return refreshOutputPointers();
}

ImpulseResponseData ImpulseResponse::getData() const
{
    // Returns the raw response and its rate, not the resampled taps.
    return { *mRawSamples, mRawSampleRate };
}

std::shared_ptr<ImpulseResponse> loadImpulseResponseFile (const std::string& path, double sampleRate)
{
    return std::make_shared<ImpulseResponse> (path, sampleRate);
}
} // namespace dsp
