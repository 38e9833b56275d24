#pragma once

namespace neural
{
// A mono amp model, run block by block on double samples. Every process (n) call is followed by
// finishBlock (n) before the next process call.
class DSP
{
public:
    explicit DSP (double expectedSampleRate);
    virtual ~DSP() = default;

    DSP (const DSP&) = delete;
    DSP& operator= (const DSP&) = delete;

    // Feeds warmUpSampleCount single zero frames so the first real block starts from a settled state.
    virtual void warmUp();

    // Input and output may be the same buffer; 0 frames changes nothing.
    virtual void process (const double* input, double* output, int numFrames);
    virtual void finishBlock (int numFrames);

    void assignLoudness (double value);

    bool hasLoudness() const { return loudnessKnown; }
    double getLoudness() const { return loudness; }
    double getExpectedSampleRate() const { return expectedSampleRate; }
    int getWarmUpSampleCount() const { return warmUpSampleCount; }

protected:
    int warmUpSampleCount = 0;

private:
    bool loudnessKnown = false;
    double loudness = 0.0;
    double expectedSampleRate;
};
} // namespace neural
