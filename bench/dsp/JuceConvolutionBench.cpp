// JUCE's own convolution on the same response and blocks, as the reference for the cabinet
// stage's cost. Default configuration: zero latency, uniform partitions.
#include "BenchSupport.h"

#include "dsp/ImpulseResponse.h"

#include <juce_dsp/juce_dsp.h>

#include <chrono>
#include <thread>
#include <vector>

namespace
{
void JuceConvolution (benchmark::State& state)
{
    const double sampleRate = static_cast<double> (state.range (0));
    const auto block = static_cast<size_t> (state.range (1));

    // The very taps our convolver runs (same resampling and cut), in time order.
    dsp::ImpulseResponse ours (ImpulseResponseData { bench::syntheticResponse (24000, 1), 48000.0 }, sampleRate);
    const double impulse = 1.0;
    std::vector<double> unit (1, impulse), silence (1, 0.0);
    juce::AudioBuffer<float> taps (1, static_cast<int> (ours.getNumTaps()));
    for (int i = 0; i < taps.getNumSamples(); ++i)
    {
        double* in[] = { i == 0 ? unit.data() : silence.data() };
        taps.setSample (0, i, static_cast<float> (ours.process (in, 1, 1)[0][0]));
    }

    juce::dsp::Convolution convolution;
    convolution.prepare ({ sampleRate, static_cast<juce::uint32> (block), 1 });
    const int numTaps = taps.getNumSamples();
    convolution.loadImpulseResponse (std::move (taps), sampleRate, juce::dsp::Convolution::Stereo::no,
                                     juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);

    const auto input = bench::guitarLikeInput (block);
    juce::AudioBuffer<float> buffer (1, static_cast<int> (block));
    const auto refill = [&] { buffer.copyFrom (0, 0, input.data(), static_cast<int> (block)); };
    const auto run = [&] {
        refill();
        juce::dsp::AudioBlock<float> audio (buffer);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (audio));
    };

    // The response is installed by a background thread, then cross-faded in: wait for both.
    for (int attempt = 0; attempt < 2000 && convolution.getCurrentIRSize() != numTaps; ++attempt)
    {
        run();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    if (convolution.getCurrentIRSize() != numTaps)
    {
        state.SkipWithError ("JUCE convolution did not load the response");
        return;
    }
    for (size_t done = 0; done < static_cast<size_t> (sampleRate); done += block)
        run();

    {
        bench::AllocationsPerIteration allocations (state);
        for (auto _ : state)
        {
            run();
            benchmark::DoNotOptimize (buffer.getReadPointer (0)[block - 1]);
        }
    }
    state.counters["taps"] = numTaps;
    bench::reportPerSample (state, block, sampleRate);
}
BENCHMARK (JuceConvolution)->Apply (bench::convolverArguments);
} // namespace
