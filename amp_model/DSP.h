#pragma once

#include <memory>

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

    // Sharing among many players (message thread, never while the audio thread runs the model).
    // captureWarmState turns a warmed-up model into a template, which then only hands out
    // resting copies: they share its read-only weights and the state it had, and hold run-time
    // state of their own only between wake and rest. Architectures that cannot share return
    // false and nullptr; their models are never resting.
    virtual bool captureWarmState() { return false; }
    virtual std::unique_ptr<DSP> makeRestingCopy() const { return nullptr; }
    // A resting model must be woken before it runs; waking gives it the template's state.
    virtual bool isResting() const { return false; }
    virtual void wake() {}
    virtual void rest() {}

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
