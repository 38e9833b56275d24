#include "ProcessorFixture.h"

#include "support/GuitarSignal.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

namespace
{
void fillConstant (juce::AudioBuffer<float>& buffer, float value)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, buffer.getNumSamples());
}

class Callback : public ProcessorFixture
{
protected:
    void runConstant (juce::AudioBuffer<float>& buffer, float value, int numBlocks)
    {
        juce::MidiBuffer midi;
        for (int b = 0; b < numBlocks; ++b)
        {
            fillConstant (buffer, value);
            processor().processBlock (buffer, midi);
        }
    }

    // Every stage with state on: gate, cabinet, equaliser, reverb and a tempo-synced delay.
    static void switchEveryStageOn (EqAudioProcessor& p, TestPlayHead& playHead)
    {
        setParameter (p, "noise gate", -60.0f);
        setParameter (p, "reverb", 0.5f);
        setParameter (p, "delay mix", 0.5f);
        setParameter (p, "ir selection", 3.0f);
        p.handleParameterChanges();
        p.setPlayHead (&playHead);
    }

    // A 1 kHz tone whose period divides the block, so every block of the steady state is alike.
    void runTone (juce::AudioBuffer<float>& buffer, int numBlocks)
    {
        juce::MidiBuffer midi;
        for (int b = 0; b < numBlocks; ++b)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                for (int c = 0; c < buffer.getNumChannels(); ++c)
                    buffer.setSample (c, i, 0.05f * std::sin (2.0f * juce::MathConstants<float>::pi * (float) i / 48.0f));
            processor().processBlock (buffer, midi);
        }
    }
};
} // namespace

TEST_F (Callback, InputGainUsesTenTimesTheLogarithm)
{
    struct Case
    {
        float gainDb;
        float expectedMeterDb;
    };
    const Case cases[] = { { 0.0f, -60.0f }, { 20.0f, -20.0f }, { 10.0f, -40.0f }, { -20.0f, -100.0f } };

    prepare (48000.0, 2, 480);
    juce::AudioBuffer<float> buffer (2, 480);
    for (const auto& c : cases)
    {
        setParameter ("input gain", c.gainDb);
        runConstant (buffer, 0.001f, 100); // ramps, and any fall of the meter, are over
        EXPECT_NEAR (processor().getInputLevel(), c.expectedMeterDb, 0.01f) << c.gainDb;
    }
}

TEST_F (Callback, InputMeterJumpsUpAndFallsLinearlyOverHalfASecond)
{
    prepare (48000.0, 1, 480);
    setParameter ("input gain", 0.0f);
    juce::AudioBuffer<float> buffer (1, 480);

    runConstant (buffer, 0.1f, 1);
    EXPECT_NEAR (processor().getInputLevel(), -20.0f, 0.01f);

    struct Step
    {
        int silentBlocks;
        float expected;
    };
    // 80 dB of fall over 24000 samples: 1.6 dB per 480-sample block.
    // The first silent block only aims the fall; each later one moves it by its length.
    const Step steps[] = { { 1, -20.0f }, { 1, -21.6f }, { 23, -58.4f }, { 26, -100.0f }, { 10, -100.0f } };
    for (const auto& s : steps)
    {
        runConstant (buffer, 0.0f, s.silentBlocks);
        EXPECT_NEAR (processor().getInputLevel(), s.expected, 0.01f) << s.silentBlocks;
    }

    runConstant (buffer, 1.0f, 1);
    EXPECT_NEAR (processor().getInputLevel(), 0.0f, 0.01f);
}

TEST_F (Callback, OppositeStereoChannelsSumToSilence)
{
    prepare (48000.0, 2, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int b = 0; b < 4; ++b)
    {
        for (int i = 0; i < 256; ++i)
        {
            buffer.setSample (0, i, 0.5f);
            buffer.setSample (1, i, -0.5f);
        }
        processor().processBlock (buffer, midi);
    }
    EXPECT_EQ (processor().getInputLevel(), -100.0f);
}

TEST_F (Callback, OutputGainMovesTheSteadyOutputLevelByItsValue)
{
    prepare (48000.0, 2, 480);
    setParameter ("reverb", 0.0f);
    setParameter ("noise gate", -100.0f);
    setParameter ("input gain", 20.0f);
    juce::AudioBuffer<float> buffer (2, 480);
    runTone (buffer, 100);
    const float reference = buffer.getRMSLevel (0, 0, 480);
    ASSERT_GT (reference, 1.0e-4f);
    // The output meter jumps up at once.
    EXPECT_NEAR (processor().getOutputLevel(), 20.0f * std::log10 (reference), 0.05f);

    for (const float gain : { 20.0f, -20.0f, 6.0f })
    {
        setParameter ("output gain", gain);
        runTone (buffer, 50);
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR (20.0f * std::log10 (buffer.getRMSLevel (c, 0, 480) / reference), gain, 0.05f) << gain;
    }
}

TEST_F (Callback, FadeInStartsSilentAndEndsAfterHalfASecond)
{
    prepare (48000.0, 2, 480);
    juce::AudioBuffer<float> buffer (2, 480);
    runSignal (buffer, 20, 48000.0);

    processor().fadeInPending = true;
    runSignal (buffer, 1, 48000.0);
    EXPECT_EQ (buffer.getSample (0, 0), 0.0f);
    EXPECT_EQ (buffer.getSample (1, 0), 0.0f);
    EXPECT_TRUE (processor().fadeInPending.load());

    runSignal (buffer, 48, 48000.0); // 23520 samples of 24000
    EXPECT_TRUE (processor().fadeInPending.load());
    runSignal (buffer, 1, 48000.0);
    EXPECT_FALSE (processor().fadeInPending.load());
}

TEST_F (Callback, FadeInEndsWhenAShorterLengthOvertakesItsCounter)
{
    prepare (48000.0, 2, 480);
    juce::AudioBuffer<float> buffer (2, 480);
    processor().fadeInPending = true;
    runSignal (buffer, 30, 48000.0); // counters at 14400

    prepare (22050.0, 2, 480); // fade-in length 11025, below the counters
    ASSERT_EQ (probe().fadeInLength(), 11025u);
    runSignal (buffer, 1, 22050.0);
    EXPECT_FALSE (processor().fadeInPending.load());
    EXPECT_TRUE (allFinite (buffer));
}

TEST_F (Callback, FadeInRequestedBeforeAnyPrepareEndsWithoutNaN)
{
    EqAudioProcessor fresh;
    fresh.fadeInPending = true;
    juce::AudioBuffer<float> buffer (2, 64);
    fillConstant (buffer, 0.1f);
    juce::MidiBuffer midi;
    fresh.processBlock (buffer, midi);
    EXPECT_TRUE (allFinite (buffer));
    EXPECT_FALSE (fresh.fadeInPending.load());
}

TEST_F (Callback, DelayLengthFollowsThePlayHeadTempo)
{
    struct Case
    {
        bool hasPlayHead;
        bool hasPosition;
        double bpm;
        float mix;
        double rate;
        int expected;
    };
    const Case cases[] = {
        { false, false, 0.0, 0.5f, 44100.0, 0 },     // no play head: no delay
        { true, false, 0.0, 0.5f, 44100.0, 0 },      // no position: no delay
        { true, true, 120.0, 0.5f, 44100.0, 11025 }, // half a beat
        { true, true, 0.0, 0.5f, 44100.0, 11025 },   // position without tempo: 120
        { true, true, 120.0, 0.2f, 48000.0, 3000 },  // 0.2 still an eighth of a beat
        { true, true, 90.0, 1.0f, 48000.0, 48000 },  // 1.5 beats
        { true, true, 1.0, 1.0f, 48000.0, 144000 },  // longer than the line: clamped
        { true, true, 1.0e9, 0.1f, 48000.0, 1 },     // shorter than a sample: clamped
    };

    TestPlayHead playHead;
    juce::AudioBuffer<float> buffer (2, 256);
    for (const auto& c : cases)
    {
        playHead.hasPosition = c.hasPosition;
        playHead.bpm = c.bpm;
        processor().setPlayHead (c.hasPlayHead ? &playHead : nullptr);
        prepare (c.rate, 2, 256);
        setParameter ("delay mix", c.mix);
        runSignal (buffer, 2, c.rate);
        EXPECT_EQ (probe().lastDelaySamples(), c.expected) << c.bpm << " bpm, mix " << c.mix;
        EXPECT_TRUE (allFinite (buffer));
    }
    processor().setPlayHead (nullptr);
}

TEST_F (Callback, ABlockLongerThanTheWorkBuffersSoundsLikeTheSameFramesInPieces)
{
    // Every stage on, so that each must carry its state from one piece of the long block to
    // the next exactly as it does from one host block to the next.
    EqAudioProcessor inPieces;
    TestPlayHead playHead;
    playHead.bpm = 140.0;
    constexpr int longBlock = 20000;
    constexpr int piece = 1000;
    for (auto* p : { &processor(), &inPieces })
    {
        ProcessorFixture::setParameter (*p, "noise gate", -60.0f);
        ProcessorFixture::setParameter (*p, "reverb", 0.5f);
        ProcessorFixture::setParameter (*p, "delay mix", 0.5f);
        ProcessorFixture::setParameter (*p, "ir selection", 3.0f);
        p->handleParameterChanges();
        p->setPlayHead (&playHead);
        ProcessorFixture::prepare (*p, 48000.0, 2, longBlock);
    }

    const auto phrase = test_support::makeGuitarPhrase (48000.0, 2 * longBlock);
    const auto fill = [&phrase] (juce::AudioBuffer<float>& buffer, int start) {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, phrase[(size_t) (start + i)] * (c == 0 ? 1.0f : 0.5f));
    };

    // The same first second in pieces for both, so the smoothers' ramps are over.
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> pieceBuffer (2, piece);
    for (int start = 0; start < longBlock; start += piece)
        for (auto* p : { &processor(), &inPieces })
        {
            fill (pieceBuffer, start);
            p->processBlock (pieceBuffer, midi);
        }

    juce::AudioBuffer<float> whole (2, longBlock);
    fill (whole, longBlock);
    processor().processBlock (whole, midi);

    for (int start = 0; start < longBlock; start += piece)
    {
        fill (pieceBuffer, longBlock + start);
        inPieces.processBlock (pieceBuffer, midi);
        // The cabinet's direct part sums in vector lanes that depend on the block's length, and
        // the reverb and delay feed that rounding back: equal up to float rounding of the chain.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < piece; ++i)
                ASSERT_NEAR (whole.getSample (c, start + i), pieceBuffer.getSample (c, i), 1.0e-5f)
                    << "channel " << c << ", frame " << start + i;
    }
    EXPECT_GT (whole.getRMSLevel (1, longBlock - piece, piece), 1.0e-3f);
    for (auto* p : { &processor(), &inPieces })
        p->setPlayHead (nullptr);
}

TEST_F (Callback, ZeroLengthBlockLetsTheMetersFall)
{
    prepare (48000.0, 2, 128);
    juce::AudioBuffer<float> buffer (2, 128);
    runConstant (buffer, 0.1f, 4);
    const float before = processor().getInputLevel();
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    processor().processBlock (empty, midi);
    EXPECT_EQ (processor().getInputLevel(), before); // the fall is aimed, no time has passed
    runConstant (buffer, 0.0f, 1);
    EXPECT_LT (processor().getInputLevel(), before);
}

namespace
{
// Channel c of a block: the guitar phrase from `start` on, the right channel at half level.
void fillGuitar (juce::AudioBuffer<float>& buffer, const std::vector<float>& phrase, size_t start)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, phrase[(start + (size_t) i) % phrase.size()] * (c == 0 ? 1.0f : 0.5f));
}
} // namespace

TEST_F (Callback, NonFiniteInputIsSilenceAndLeavesNoTrace)
{
    // Two processors play the same guitar; one of them also gets bursts of NaN and infinities.
    // Once the last burst is this long past, the reverb's and delay's tails of the samples the
    // bursts replaced have died away (below 1e-4 after about 3 s at 44.1 kHz) and both must
    // play alike, up to the float rounding that their reverbs keep circulating (about 1e-5).
    constexpr double tailSeconds = 5.0;
    constexpr float tolerance = 5.0e-5f;
    constexpr int blockSize = 256;

    struct Burst
    {
        int block, offset, length;
        bool left, right; // a mono layout takes every burst on its one channel
    };
    const Burst bursts[] = {
        { 0, 0, 16, true, true },            // at the start of a block
        { 3, 120, 16, true, false },         // in the middle
        { 6, blockSize - 16, 16, false, true }, // at the end
        { 9, 0, blockSize, true, true },     // a whole block
        { 12, blockSize - 1, 1, true, false },
    };
    constexpr int burstBlocks = 16;
    const float nonFinite[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity() };

    EqAudioProcessor clean;
    TestPlayHead playHead;
    playHead.bpm = 140.0;
    for (auto* p : { &processor(), &clean })
        switchEveryStageOn (*p, playHead);

    juce::MidiBuffer midi;
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int channels : { 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << channels << " channel(s)");
            for (auto* p : { &processor(), &clean })
                ProcessorFixture::prepare (*p, rate, channels, blockSize);

            const auto phrase = test_support::makeGuitarPhrase (rate, (int) rate);
            const int warmUpBlocks = (int) (0.5 * rate) / blockSize;
            const int tailBlocks = (int) (tailSeconds * rate) / blockSize;
            const int comparedBlocks = (int) (0.25 * rate) / blockSize;
            juce::AudioBuffer<float> hit (channels, blockSize), heard (channels, blockSize);
            float largestDifference = 0.0f;
            float cleanLevel = 0.0f;
            bool finite = true;

            const int totalBlocks = warmUpBlocks + burstBlocks + tailBlocks + comparedBlocks;
            for (int b = 0; b < totalBlocks; ++b)
            {
                const auto start = (size_t) b * blockSize;
                fillGuitar (hit, phrase, start);
                fillGuitar (heard, phrase, start);
                for (const auto& burst : bursts)
                {
                    if (b != warmUpBlocks + burst.block)
                        continue;
                    for (int c = 0; c < channels; ++c)
                        if (channels == 1 || (c == 0 ? burst.left : burst.right))
                            for (int i = 0; i < burst.length; ++i)
                                hit.setSample (c, burst.offset + i, nonFinite[(size_t) i % std::size (nonFinite)]);
                }

                processor().processBlock (hit, midi);
                clean.processBlock (heard, midi);
                finite = finite && allFinite (hit);

                if (b >= totalBlocks - comparedBlocks)
                    for (int c = 0; c < channels; ++c)
                    {
                        cleanLevel = std::max (cleanLevel, heard.getMagnitude (c, 0, blockSize));
                        for (int i = 0; i < blockSize; ++i)
                            largestDifference = std::max (largestDifference, std::abs (hit.getSample (c, i) - heard.getSample (c, i)));
                    }
            }

            EXPECT_TRUE (finite);
            EXPECT_TRUE (std::isfinite (processor().getInputLevel()) && std::isfinite (processor().getOutputLevel()));
            EXPECT_LT (largestDifference, tolerance);
            EXPECT_GT (cleanLevel, 0.01f);
        }

    for (auto* p : { &processor(), &clean })
        p->setPlayHead (nullptr);
}

TEST_F (Callback, ExtremeFiniteInputKeepsEveryStateFinite)
{
    // Everything at its loudest: +20 in and out, the hottest model, both equaliser controls up,
    // full reverb and the longest, most repeating delay.
    TestPlayHead playHead;
    playHead.bpm = 120.0;
    switchEveryStageOn (processor(), playHead);
    setParameter ("noise gate", -100.0f);
    setParameter ("input gain", 20.0f);
    setParameter ("output gain", 20.0f);
    setParameter ("eq1", 6.0f);
    setParameter ("eq2", 6.0f);
    setParameter ("reverb", 1.0f);
    setParameter ("delay mix", 1.0f);
    setParameter ("amp gain", 10.0f);
    processor().selectAmpModel();

    struct Case
    {
        const char* name;
        float level;
        int halfPeriod; // samples of each sign
        double seconds;
    };
    const Case cases[] = {
        { "full-scale square wave", 1.0f, 55, 10.0 },
        { "1e30", 1.0e30f, 1, 1.0 },
        { "largest float", std::numeric_limits<float>::max(), 64, 1.0 },
        { "denormals", std::numeric_limits<float>::denorm_min() * 3.0f, 7, 1.0 },
        { "largest denormal", std::numeric_limits<float>::min() * 0.999f, 100, 1.0 },
    };

    constexpr int blockSize = 512;
    const auto phrase = test_support::makeGuitarPhrase (48000.0, 48000);
    juce::MidiBuffer midi;
    for (const double rate : { 44100.0, 48000.0 })
    {
        prepare (rate, 2, blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.name << " at " << rate << " Hz");
            bool finite = true;
            int frame = 0;
            for (int b = 0; b < (int) (c.seconds * rate) / blockSize; ++b)
            {
                for (int i = 0; i < blockSize; ++i, ++frame)
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample (ch, i, (frame / c.halfPeriod) % 2 == 0 ? c.level : -c.level);
                processor().processBlock (buffer, midi);
                finite = finite && allFinite (buffer);
            }
            // Then guitar again: every state still carries a finite signal.
            for (int b = 0; b < (int) rate / blockSize; ++b)
            {
                fillGuitar (buffer, phrase, (size_t) b * blockSize);
                processor().processBlock (buffer, midi);
                finite = finite && allFinite (buffer);
            }
            EXPECT_TRUE (finite);
            EXPECT_TRUE (std::isfinite (processor().getInputLevel()) && std::isfinite (processor().getOutputLevel()));
        }
    }
    processor().setPlayHead (nullptr);
}
