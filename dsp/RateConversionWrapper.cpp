#include "dsp/RateConversionWrapper.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <utility>

RateConversionWrapper::RateConversionWrapper (double nativeRate) : nativeSampleRate (nativeRate) {}

RateConversionWrapper::~RateConversionWrapper() = default;

void RateConversionWrapper::prepare (double newHostSampleRate)
{
    if (newHostSampleRate == hostSampleRate && maximumHostBlockSize == maximumHostBlock)
    {
        reset();
        return;
    }

    const double ratio = newHostSampleRate / nativeSampleRate;
    const int nativeBlock = static_cast<int> (std::ceil (maximumHostBlock / ratio));

    // Everything that can fail is built first, so a failed preparation leaves the wrapper
    // as it was instead of half-sized.
    // Each ring holds what one piece pushes before it is read (a host piece into the input
    // converter, the piece's native samples into the output converter), plus the pipeline's fill.
    constexpr int pipelineMargin = 256;
    auto newInputConverter = std::make_unique<WindowedSincResampler> (
        static_cast<float> (newHostSampleRate), static_cast<float> (nativeSampleRate), maximumHostBlock + pipelineMargin);
    auto newOutputConverter = std::make_unique<WindowedSincResampler> (
        static_cast<float> (nativeSampleRate), static_cast<float> (newHostSampleRate), nativeBlock + pipelineMargin);
    // Each pointer list holds one entry, rewritten right after its buffer is sized, so a
    // failed growth can never leave a list pointing at a freed block. Buffers only grow:
    // shrinking would leave them too small for the old rate should a later step fail.
    for (auto* list : { &silencePointers, &nativeInputPointers, &nativeOutputPointers })
        list->resize (static_cast<int> (sizeof (double*)));
    const int nativeBytes = nativeBlock * static_cast<int> (sizeof (double));
    const std::pair<GrowableBuffer*, GrowableBuffer*> buffers[] = { { &silence, &silencePointers },
                                                                    { &nativeInput, &nativeInputPointers },
                                                                    { &nativeOutput, &nativeOutputPointers } };
    for (const auto& [buffer, list] : buffers)
    {
        buffer->resize (std::max (buffer->size(), buffer == &silence ? maximumHostBlock * static_cast<int> (sizeof (double))
                                                                     : nativeBytes));
        list->as<double*>()[0] = buffer->as<double>();
    }

    hostSampleRate = newHostSampleRate;
    hostToNativeRatio = ratio;
    maximumHostBlockSize = maximumHostBlock;
    maximumNativeBlock = nativeBlock;
    inputConverter = std::move (newInputConverter);
    outputConverter = std::move (newOutputConverter);

    reset();

    // Pre-fill the pipeline so that every later call can return all of its samples.
    auto** silenceList = silencePointers.as<double*>();
    auto** nativeInputList = nativeInputPointers.as<double*>();
    const size_t m = outputConverter->inputSamplesRequired (1);
    const size_t v = inputConverter->inputSamplesRequired (m);
    inputConverter->push (silenceList, v);
    const size_t got = inputConverter->pop (nativeInputList, m);
    if (got < m)
        throw std::runtime_error ("Didn't get enough samples required for pre-population!");
    outputConverter->push (silenceList, got);

    // Output n of a converter is its input at n * M / L less the kernel's delay. The v samples
    // of silence put the host signal v samples behind the input converter's count; the m
    // native outputs taken here are matched by the m zeros ahead of the model's output, so they
    // cancel. The output converter's delay is in native samples, L / M host samples each.
    latency = static_cast<double> (v) + WindowedSincResampler::kernelDelay()
              + WindowedSincResampler::kernelDelay() * outputConverter->getL() / outputConverter->getM();
}

void RateConversionWrapper::process (double** inputs, double** outputs, int numFrames, const RenderCallback& render)
{
    // Zero frames must return at once: the render loop makes no progress without frames.
    if (numFrames <= 0)
        return;
    if (inputConverter == nullptr)
    {
        std::fill_n (outputs[0], numFrames, 0.0);
        return;
    }

    for (int offset = 0; offset < numFrames; offset += maximumHostBlock)
        processPiece (inputs[0] + offset, outputs[0] + offset, std::min (maximumHostBlock, numFrames - offset), render);
}

void RateConversionWrapper::processPiece (double* input, double* output, int numFrames, const RenderCallback& render)
{
    auto** nativeInputList = nativeInputPointers.as<double*>();
    auto** nativeOutputList = nativeOutputPointers.as<double*>();

    inputConverter->push (&input, static_cast<size_t> (numFrames));

    const auto g = static_cast<size_t> (std::ceil (numFrames / hostToNativeRatio));
    while (inputConverter->inputSamplesRequired (1) == 0)
    {
        const size_t k = inputConverter->pop (nativeInputList, g);
        if (k > g)
            throw std::runtime_error ("Got more encapsulated samples than the encapsulated DSP is prepared to handle!");
        render (nativeInputList, nativeOutputList, static_cast<int> (k));
        outputConverter->push (nativeOutputList, k);
    }

    const size_t k = outputConverter->pop (&output, static_cast<size_t> (numFrames));
    if (k < static_cast<size_t> (numFrames))
    {
        std::fprintf (stderr,
                      "Did not yield enough samples (%zu) to provide the required output buffer (expected%d)! "
                      "Filling with last sample...\n",
                      k, numFrames);
        std::fill (output + k, output + numFrames, k == 0 ? 0.0 : output[k - 1]);
    }

    inputConverter->rebasePositions();
    outputConverter->rebasePositions();
}

void RateConversionWrapper::reset()
{
    if (silence.data() != nullptr)
        std::fill_n (silence.as<double>(), maximumHostBlock, 0.0);
    if (nativeInput.data() != nullptr)
        std::fill_n (nativeInput.as<double>(), maximumNativeBlock, 0.0);
    if (nativeOutput.data() != nullptr)
        std::fill_n (nativeOutput.as<double>(), maximumNativeBlock, 0.0);
    if (inputConverter != nullptr)
        inputConverter->clearRing();
    if (outputConverter != nullptr)
        outputConverter->clearRing();
}
