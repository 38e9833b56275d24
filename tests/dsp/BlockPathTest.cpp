// The block paths of the reverb, the delay and the equaliser against copies of the per-sample
// code they replace: the output must stay the same to the bit, whatever the block length.
#include "dsp/DelayLine.h"
#include "dsp/EqualiserChain.h"
#include "dsp/NoiseGate.h"
#include "dsp/SchroederReverb.h"

#include "support/GuitarSignal.h"
#include "support/ReferenceEqualiserFilters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace
{
// Used for the reference equaliser's centre coefficients and shelf omega.
constexpr double pi = 3.141592653589793;
// 45 and 333 also leave remainders after the equaliser's and the reverb's internal pieces.
constexpr int blockLengths[] = { 1, 7, 45, 128, 333, 1000, 20000 };

// Stops at the first sample that differs.
void expectSameSamples (const std::vector<float>& actual, const std::vector<float>& expected, const std::string& what)
{
    // ASSERT returns from the helper on a size mismatch, so the loop never indexes past the
    // shorter vector.
    ASSERT_EQ (actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i)
        if (actual[i] != expected[i])
        {
            EXPECT_EQ (actual[i], expected[i]) << what << ", sample " << i;
            return;
        }
}

// The reverb one sample at a time, as it was written first.
namespace per_sample_reverb
{
// Reads the stored sample before overwriting it, so the comb delays by exactly its length.
// Feedback is recomputed from roomSize on every sample: roomSize 0.5 gives 0.5 × 0.28 + 0.7 =
// 0.84. The one-pole damping filter folds the output into filterState before it is fed back with
// the input.
float combStep (CombFilter& comb, float roomSize, float x)
{
    const float out = comb.buffer[comb.index];
    comb.feedback = roomSize * 0.28f + 0.7f;
    comb.filterState = (1.0f - comb.damping) * out + comb.damping * comb.filterState;
    comb.buffer[comb.index] = comb.filterState * comb.feedback + x;
    if (++comb.index >= comb.length)
        comb.index = 0;
    return out;
}

// Returns the sample stored length steps ago and stores the input in its place, with no gain on
// either.
float allPassStep (AllPassFilter& stage, float x)
{
    const float out = stage.buffer[stage.index];
    stage.buffer[stage.index] = x;
    if (++stage.index >= stage.length)
        stage.index = 0;
    return out;
}

// A direct-form-I biquad that keeps each channel's two past inputs and outputs in the reverb. The
// history shifts only after the output is computed.
float highPassStep (SchroederReverb& r, int channel, float x)
{
    const float y = r.hpB0 * x + r.hpB1 * r.hpX1[channel] + r.hpB2 * r.hpX2[channel] - r.hpA1 * r.hpY1[channel]
                    - r.hpA2 * r.hpY2[channel];
    r.hpX2[channel] = r.hpX1[channel];
    r.hpX1[channel] = x;
    r.hpY2[channel] = r.hpY1[channel];
    r.hpY1[channel] = y;
    return y;
}

void process (SchroederReverb& r, float* left, float* right, float* ringLeft, float* ringRight, int* writeIndex,
              int numSamples, int channelMode)
{
    // Worked in double and then narrowed: wet 0.468 gives 1 − 0.156 = 0.844.
    const auto dry = static_cast<float> (1.0 - static_cast<double> (r.wet) / 3.0);
    // In mono mode the caller passes one pointer for both sides, and scaling right as well would
    // apply dry twice to the same samples.
    const bool sharedBuffer = left == right;
    // Brings the saved index into [0, ringSize), negative values included: −1 becomes ringSize −
    // 1.
    int w = *writeIndex % SchroederReverb::ringSize;
    if (w < 0)
        w += SchroederReverb::ringSize;
    for (int i = 0; i < numSamples; ++i)
    {
        // Both channels' tanks get the same mono sum, scaled by 0.015 before the combs.
        const float x = (left[i] + right[i]) * 0.015f;
        float sum[2] = { 0.0f, 0.0f };
        for (int channel = 0; channel < 2; ++channel)
        {
            // A channel's combs are summed in parallel, and the sum then passes through that
            // channel's all-pass stages in series.
            for (auto& comb : r.combFilters[channel])
                sum[channel] += combStep (*comb, r.roomSize, x);
            for (auto& stage : r.allPassFilters[channel])
                sum[channel] = allPassStep (*stage, sum[channel]);
        }
        // Written back to the reverb on every sample, which is why the test can compare wet1 and
        // wet2 afterwards. With width 1 and wet 0.468 they come to 0.468 and 0.
        r.wet2 = (1.0f - r.width) * (r.wet * 0.5f);
        r.wet1 = (r.width + 1.0f) * (r.wet * 0.5f);
        left[i] = dry * left[i];
        if (! sharedBuffer)
            right[i] = dry * right[i];
        // The cross-mixed sum is multiplied by wet once more, on top of wet1 and wet2.
        const float inLeft = (sum[1] * r.wet2 + sum[0] * r.wet1) * r.wet;
        const float inRight = (sum[1] * r.wet1 + sum[0] * r.wet2) * r.wet;
        // Each side of the ring gets its own high-passed copy at w, and left and right keep only
        // the dry signal.
        ringLeft[w] = highPassStep (r, 0, inLeft);
        ringRight[w] = highPassStep (r, 1, inRight);
        // Mode 1 folds both sides into the left ring as their average, computed in double.
        if (channelMode == 1)
            ringLeft[w] = static_cast<float> (0.5 * ringLeft[w] + 0.5 * ringRight[w]);
        if (++w >= SchroederReverb::ringSize)
            w = 0;
    }
    *writeIndex = w;
}
} // namespace per_sample_reverb

// The delay line one sample at a time with its remainder indices, as it was written first.
void perSampleDelay (DelayLine& d, float* buffer, int numSamples, int delaySamples, float mix)
{
    // A line with no capacity leaves the buffer untouched.
    if (d.capacity < 1)
        return;
    // Keeps the length within the line: 0 becomes 1, and anything above capacity becomes capacity.
    const int length = std::clamp (delaySamples, 1, d.capacity);
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = buffer[i];
        const float delayed = d.line[(size_t) d.readIndex];
        const float y = d.lowPass.processSample (d.highPass.processSample (delayed));
        buffer[i] = y * d.wet * mix + (1.0f - mix) * x;
        // Writes after reading, so this sample comes back out once readIndex reaches writeIndex's
        // slot.
        d.line[(size_t) d.writeIndex] = y * d.feedback + x;
        // Both indices wrap modulo the current length. After the length shrinks, an index above it
        // is first stepped and then reduced: readIndex 9000 with length 5000 gives 9001 % 5000 =
        // 4001.
        d.readIndex = (d.readIndex + 1) % length;
        d.writeIndex = (d.writeIndex + 1) % length;
    }
}

// The gate's detector for one channel with the logarithm taken on every sample, as it was
// written first, from the state a fresh trigger starts in.
struct PerSampleGateDetector
{
    dsp::noise_gate::GateTriggerSettings settings;
    double sampleRate;
    double level = dsp::noise_gate::minimumGatePower;
    double current = fullyClosed();

    // The deepest reduction is the quadratic curve taken at −120 dB: threshold −60 with ratio r
    // gives −3600r. A threshold at or below −120 gives 0, meaning no reduction.
    double fullyClosed() const
    {
        const double distance = -120.0 - settings.threshold;
        return settings.threshold > -120.0 ? -settings.ratio * distance * distance : 0.0;
    }

    void process (const double* in, double* reductions, int numFrames)
    {
        // Per-sample smoothing factor with a half-life of timeConstant seconds: 0.01 s at 48000 Hz
        // halves the old level's weight after 480 samples.
        const double alpha = std::pow (0.5, 1.0 / (settings.timeConstant * sampleRate));
        const double dt = 1.0 / sampleRate;
        // openStep is positive and closeStep negative; each covers the whole range between fully
        // closed and open in openTime or closeTime seconds.
        const double openStep = -fullyClosed() / settings.openTime * dt;
        const double closeStep = fullyClosed() / settings.closeTime * dt;
        for (int i = 0; i < numFrames; ++i)
        {
            const double x = in[i];
            // The clamp keeps the power between minimumGatePower and 1000, so log10 stays finite.
            level = std::clamp ((1.0 - alpha) * x * x + alpha * level, dsp::noise_gate::minimumGatePower, 1000.0);
            const double levelDb = 10.0 * std::log10 (level);
            const double distance = levelDb - settings.threshold;
            const double target = levelDb < settings.threshold ? -settings.ratio * distance * distance : 0.0;
            // Moves half way to the target, but no faster than the ramp step. When closing, both
            // values are negative, so std::max picks the smaller magnitude, and the result is then
            // floored at fullyClosed.
            const double half = (target - current) * 0.5;
            if (target > current)
                current += std::min (half, openStep);
            else if (target < current)
            {
                current += std::max (half, closeStep);
                if (current < fullyClosed())
                    current = fullyClosed();
            }
            reductions[i] = current;
        }
    }
};

// The equaliser from the plain per-sample filter formulas, designed as the chain designs it.
struct PerSampleEqualiser
{
    // Bands in the order process applies them: three tone bands, then bands[3] after the shelf.
    std::array<test_support::ReferenceBand, 4> bands;
    test_support::ReferenceShelf shelf;

    PerSampleEqualiser()
    {
        for (size_t b = 0; b < 4; ++b)
        {
            const float centre = EqualiserChain::bandCentres[b];
            // Each reference band gets the rate, the negative cosine of its centre's angular
            // frequency and the chain's bandwidth for that centre.
            bands[b] = { 48000.0f, static_cast<float> (-std::cos (2.0 * pi * centre / 48000.0f)), BandFilter::bandwidthFor (centre) };
        }
        shelf.omega = static_cast<float> (EqualiserChain::shelfFrequency * 2.0 * pi / 48000.0f);
    }

    void retune (double sampleRate)
    {
        // Rounds the rate to float precision before the double maths.
        const auto rate = (double) (float) sampleRate;
        // Only the first three bands and the shelf are retuned; bands[3] keeps its 48000 Hz
        // design.
        for (size_t b = 0; b < 3; ++b)
        {
            bands[b].sampleRate = (float) rate;
            bands[b].centreCoefficient = (float) -std::cos (2.0 * pi * EqualiserChain::bandCentres[b] / rate);
        }
        shelf.omega = (float) (2.0 * pi * EqualiserChain::shelfFrequency / rate);
    }

    // low drives the first band at its value and the second at twice that. high drives the third
    // band at twice its value and the shelf with shelfLiftDb added.
    float process (float x, int c, float low, float high)
    {
        x = bands[0].process (x, c, low);
        x = bands[1].process (x, c, 2.0f * low);
        x = bands[2].process (x, c, 2.0f * high);
        x = shelf.process (x, c, high + EqualiserChain::shelfLiftDb);
        return bands[3].process (x, c, EqualiserChain::fixedBandGainDb);
    }
};
} // namespace

TEST (BlockPaths, ReverbMatchesThePerSampleReverbAcrossRingWraps)
{
    constexpr int total = 24000;
    const auto phrase = test_support::makeGuitarPhrase (48000.0, total);
    for (const int block : blockLengths)
        for (const int channelMode : { 1, 2 })
        {
            const auto what = "block " + std::to_string (block) + ", mode " + std::to_string (channelMode);
            auto blockReverb = createReverb (0.7f, 0.0f, 0.55f, 0.9f);
            auto sampleReverb = createReverb (0.7f, 0.0f, 0.55f, 0.9f);
            blockReverb->wet = sampleReverb->wet = 0.468f; // as the owner sets it

            struct Run
            {
                std::vector<float> left, right;
                std::vector<float> ringLeft = std::vector<float> (SchroederReverb::ringSize, 0.0f);
                std::vector<float> ringRight = std::vector<float> (SchroederReverb::ringSize, 0.0f);
                int writeIndex = SchroederReverb::ringSize - 90; // the ring wraps in the first block
            };
            Run runs[2];
            for (auto& run : runs)
            {
                run.left = phrase;
                run.right.resize (phrase.size());
                // The right input is the phrase shifted by 333 samples, inverted and halved, so
                // the two channels differ.
                for (size_t i = 0; i < phrase.size(); ++i)
                    run.right[i] = -0.5f * phrase[(i + 333) % phrase.size()];
            }

            int unchecked = 0;
            for (int offset = 0; offset < total; offset += block)
            {
                // The last block is cut to what remains of total.
                const int n = std::min (block, total - offset);
                for (int r = 0; r < 2; ++r)
                {
                    auto& run = runs[r];
                    float* left = run.left.data() + offset;
                    // Mode 1 passes the same buffer twice, which exercises the shared-buffer case.
                    float* right = channelMode == 1 ? left : run.right.data() + offset;
                    if (r == 0)
                        processReverb (blockReverb.get(), left, right, run.ringLeft.data(), run.ringRight.data(),
                                       &run.writeIndex, n, channelMode);
                    else
                        per_sample_reverb::process (*sampleReverb, left, right, run.ringLeft.data(), run.ringRight.data(),
                                                    &run.writeIndex, n, channelMode);
                }
                // The wet signal lives only in the rings, which it overwrites after a ring's length:
                // compare them at least every half ring (and after each block longer than that).
                ASSERT_EQ (runs[0].writeIndex, runs[1].writeIndex) << what;
                unchecked += n;
                if (unchecked >= SchroederReverb::ringSize / 2 || offset + n == total)
                {
                    unchecked = 0;
                    const auto at = std::to_string (offset + n);
                    expectSameSamples (runs[0].ringLeft, runs[1].ringLeft, what + ", left ring after " + at);
                    expectSameSamples (runs[0].ringRight, runs[1].ringRight, what + ", right ring after " + at);
                    // Ends the whole test at the first failing case, skipping the remaining block
                    // lengths and modes.
                    if (HasFailure())
                        return;
                }
            }
            expectSameSamples (runs[0].left, runs[1].left, what + ", left");
            expectSameSamples (runs[0].right, runs[1].right, what + ", right");
            EXPECT_EQ (blockReverb->wet1, sampleReverb->wet1);
            EXPECT_EQ (blockReverb->wet2, sampleReverb->wet2);
            // The comb indices and filter states must agree as well, so the internal state carries
            // on identically.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < SchroederReverb::numCombs; ++i)
                {
                    EXPECT_EQ (blockReverb->combFilters[c][i]->index, sampleReverb->combFilters[c][i]->index) << what;
                    EXPECT_EQ (blockReverb->combFilters[c][i]->filterState, sampleReverb->combFilters[c][i]->filterState) << what;
                }
        }
}

TEST (BlockPaths, DelayMatchesThePerSampleLineThroughTempoChanges)
{
    constexpr int total = 48000;
    const auto phrase = test_support::makeGuitarPhrase (48000.0, total);
    // A new length every 6000 samples: shorter than the indices reached (they then exceed the
    // length), the shortest, the capacity and beyond it.
    constexpr int lengths[] = { 12000, 5000, 7, 1, 144000, 300000, 9000, 2 };
    for (const int block : blockLengths)
    {
        // Both lines are built the same way, and their feedback is then set to the same value.
        DelayLine blockLine (48000.0), sampleLine (48000.0);
        blockLine.feedback = sampleLine.feedback = 0.543f;
        std::vector<float> blockOut (phrase), sampleOut (phrase);
        for (int offset = 0; offset < total; offset += block)
        {
            const int n = std::min (block, total - offset);
            // offset / 6000 picks the length by position: offset 13000 uses lengths[2] = 7. A
            // block that straddles a boundary keeps the length in force where it starts.
            const int length = lengths[offset / 6000];
            blockLine.process (blockOut.data() + offset, n, length, 0.3f);
            perSampleDelay (sampleLine, sampleOut.data() + offset, n, length, 0.3f);
            // Compared after every block, so a mismatch is reported at the block where it first
            // appears.
            ASSERT_EQ (blockLine.readIndex, sampleLine.readIndex) << "block " << block << " at " << offset;
            ASSERT_EQ (blockLine.writeIndex, sampleLine.writeIndex) << "block " << block << " at " << offset;
        }
        expectSameSamples (blockOut, sampleOut, "block " + std::to_string (block));
        // The line contents are compared too, which catches state differences that have not yet
        // reached the output.
        expectSameSamples (blockLine.line, sampleLine.line, "line, block " + std::to_string (block));
    }
}

// Blocks with steady controls take the block path; with ramps, every third block moves its
// controls on every sample, channel after channel, through processSample, as while a smoother
// moves (which also leaves the channels' states apart).
TEST (BlockPaths, EqualiserMatchesThePerSampleChainThroughSteadyAndRampingBlocks)
{
    constexpr int total = 24000;
    const auto phrase = test_support::makeGuitarPhrase (48000.0, total);
    struct Controls
    {
        float low, high;
    };
    constexpr Controls settings[] = { { 1.4f, 0.9f }, { -6.0f, 6.0f }, { 3.3f, -2.2f }, { 0.0f, 0.0f }, { 6.0f, -6.0f } };

    enum class Input
    {
        mono,
        stereoSame,    // as the processor feeds it: channel 1 comes out as a copy
        stereoThenSame // different at first, so the channels' states differ afterwards
    };
    for (const int block : blockLengths)
        for (const auto input : { Input::mono, Input::stereoSame, Input::stereoThenSame })
            for (const bool ramps : { false, true })
            {
                // The ramping runs are also retuned to another rate.
                const double rate = ramps ? 44100.0 : 48000.0;
                const auto what = "block " + std::to_string (block) + ", input " + std::to_string ((int) input) + ", rate "
                                  + std::to_string ((int) rate) + (ramps ? ", ramps" : "");
                EqualiserChain chain;
                PerSampleEqualiser reference;
                if (rate != 48000.0)
                {
                    chain.retune (rate);
                    reference.retune (rate);
                }
                // Mono runs process only channel 0; the end of the test checks that channel 1
                // still equals the phrase.
                const int numChannels = input == Input::mono ? 1 : 2;
                std::vector<float> blockOut[2], sampleOut[2];
                for (int c = 0; c < 2; ++c)
                {
                    blockOut[c] = phrase;
                    if (input == Input::stereoThenSame && c == 1)
                        for (int i = 0; i < std::min (total, 3 * block); ++i)
                            blockOut[c][(size_t) i] *= -0.75f;
                    sampleOut[c] = blockOut[c];
                }

                Controls current = settings[0];
                for (int offset = 0, index = 0; offset < total; offset += block, ++index)
                {
                    const int n = std::min (block, total - offset);
                    // Targets cycle through settings by block index: block 6 uses settings[1].
                    const Controls next = settings[(size_t) index % std::size (settings)];
                    float* channels[2] = { blockOut[0].data() + offset, blockOut[1].data() + offset };
                    // Only the ramping runs do this, on blocks 1, 4, 7 and so on.
                    if (ramps && index % 3 == 1)
                    {
                        // One step per sample of every channel, from the current setting to the next.
                        const int steps = n * numChannels;
                        // With n 45 in stereo there are 90 steps, and going from low 1.4 to −6.0
                        // each step is about −0.0822.
                        const float lowStep = (next.low - current.low) / (float) steps;
                        const float highStep = (next.high - current.high) / (float) steps;
                        int step = 0;
                        for (int c = 0; c < numChannels; ++c)
                            for (int i = 0; i < n; ++i, ++step)
                            {
                                // Uses step + 1 so the final step lands on the next setting, up to
                                // float rounding.
                                const float low = current.low + lowStep * (float) (step + 1);
                                const float high = current.high + highStep * (float) (step + 1);
                                channels[c][i] = chain.processSample (channels[c][i], c, low, high);
                                sampleOut[c][(size_t) (offset + i)] = reference.process (sampleOut[c][(size_t) (offset + i)], c, low, high);
                            }
                        // Recomputed with the same float expression rather than set to next, so
                        // the following blocks start where the ramp's rounding left them.
                        current = { current.low + lowStep * (float) steps, current.high + highStep * (float) steps };
                    }
                    else
                    {
                        // Steady blocks jump straight to the target setting.
                        current = next;
                        chain.processBlock (channels, numChannels, n, current.low, current.high);
                        for (int c = 0; c < numChannels; ++c)
                            for (int i = 0; i < n; ++i)
                                sampleOut[c][(size_t) (offset + i)] = reference.process (sampleOut[c][(size_t) (offset + i)], c, current.low, current.high);
                    }
                }
                for (int c = 0; c < numChannels; ++c)
                    expectSameSamples (blockOut[c], sampleOut[c], what + ", channel " + std::to_string (c));
                if (input == Input::mono)
                    expectSameSamples (blockOut[1], phrase, what + ", unused channel");
            }
}

TEST (BlockPaths, GateDetectorMatchesTheDetectorThatAlwaysTakesTheLogarithm)
{
    constexpr int total = 30000;
    // A double-precision phrase, matching the detector's double input.
    const auto phrase = test_support::makeGuitarPhrase<double> (48000.0, total);
    for (const double threshold : { -60.0, -72.4, -20.0, -99.0, 0.0 })
    {
        // The phrase, then a steady tone whose power sits just inside and then just outside the
        // margin above the threshold.
        const double thresholdAmplitude = std::sqrt (std::pow (10.0, threshold / 10.0));
        std::vector<double> input (phrase);
        // Power goes with the square, so the two factors put the level about 1.7e-6 dB and then
        // 8.7e-5 dB above the threshold.
        for (int i = total / 2; i < total; ++i)
            input[(size_t) i] = (i < 3 * total / 4 ? 1.0 + 2.0e-7 : 1.0 + 1.0e-5) * thresholdAmplitude;

        for (const int block : blockLengths)
        {
            const auto what = "threshold " + std::to_string (threshold) + ", block " + std::to_string (block);
            dsp::noise_gate::Trigger trigger;
            trigger.settings = { 0.01, threshold, 0.1, 0.005, 0.0, 0.01 };
            trigger.sampleRate = 48000.0;
            PerSampleGateDetector reference { trigger.settings, 48000.0 };
            // Sized to one block; the last, shorter block uses only its first n entries.
            std::vector<double> expected ((size_t) block);
            for (int offset = 0; offset < total; offset += block)
            {
                const int n = std::min (block, total - offset);
                double* in = input.data() + offset;
                // The trigger is fed one channel, so its reductions are read from channel 0.
                trigger.process (&in, 1, (size_t) n);
                reference.process (in, expected.data(), n);
                const auto& reductions = trigger.getGainReductions()[0];
                for (int i = 0; i < n; ++i)
                    if (reductions[(size_t) i] != expected[(size_t) i])
                    {
                        EXPECT_EQ (reductions[(size_t) i], expected[(size_t) i]) << what << ", sample " << offset + i;
                        // Returns at the first mismatch, ending the test for every remaining
                        // threshold and block length.
                        return;
                    }
            }
        }
    }
}
