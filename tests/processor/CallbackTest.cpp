#include "ProcessorFixture.h"

#include "support/GuitarSignal.h"

#include <cmath>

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
