#pragma once

#include "dsp/GrowableBuffer.h"
#include "dsp/WindowedSincResampler.h"

#include <functional>
#include <memory>

// Runs a render function at 48000 Hz: writes numFrames samples to outputs[0] from inputs[0].
using RenderCallback = std::function<void (double** inputs, double** outputs, int numFrames)>;

// Runs a block at its native rate behind two windowed-sinc converters (host -> native -> host).
// Only channel 0 is carried. After `prepare` every `process` call returns exactly as many
// samples as it was given, at a fixed delay of a few dozen host samples.
class RateConversionWrapper
{
public:
    static constexpr int maximumHostBlock = 8192;

    explicit RateConversionWrapper (double nativeSampleRate);
    ~RateConversionWrapper();

    RateConversionWrapper (const RateConversionWrapper&) = delete;
    RateConversionWrapper& operator= (const RateConversionWrapper&) = delete;

    // Message thread. Sizes the buffers, builds the converters and pre-fills the pipeline
    // with silence; at an unchanged rate it only clears sample memory.
    void prepare (double hostSampleRate);

    // Audio thread; allocates nothing. Blocks longer than 8192 frames are run in pieces.
    void process (double** inputs, double** outputs, int numFrames, const RenderCallback& render);

    // Clears all sample memory without touching positions.
    void reset();

    // The delay from input to output in host samples, fractional: the silence pushed ahead of
    // the signal at preparation plus the delay of both converters' kernels. 0 before `prepare`.
    double getLatency() const { return latency; }

    double getHostSampleRate() const { return hostSampleRate; }
    int getMaximumNativeBlock() const { return maximumNativeBlock; }
    const WindowedSincResampler* getInputConverter() const { return inputConverter.get(); }
    const WindowedSincResampler* getOutputConverter() const { return outputConverter.get(); }

private:
    void processPiece (double* input, double* output, int numFrames, const RenderCallback& render);

    GrowableBuffer silence;
    GrowableBuffer silencePointers;
    GrowableBuffer nativeInput;
    GrowableBuffer nativeInputPointers;
    GrowableBuffer nativeOutput;
    GrowableBuffer nativeOutputPointers;

    double hostToNativeRatio = 0.0;
    double hostSampleRate = 0.0;
    int maximumHostBlockSize = 0;
    int maximumNativeBlock = 0;
    double nativeSampleRate;
    double latency = 0.0;

    std::unique_ptr<WindowedSincResampler> inputConverter;
    std::unique_ptr<WindowedSincResampler> outputConverter;
};
