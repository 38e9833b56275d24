#include "ProcessorFixture.h"

#include "support/AllocationCounter.h"
#include "support/GuitarSignal.h"

#include "amp_model/Linear.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
class ModelStage : public ProcessorFixture
{
protected:
    bool ampSmoothIsSet() { return parameterValue ("amp smooth") >= 0.5f; }

    void choose (bool amp1, float gain)
    {
        setParameter ("is amp 1", amp1 ? 1.0f : 0.0f);
        setParameter ("amp gain", gain);
        processor().selectAmpModel();
    }
};
} // namespace

TEST_F (ModelStage, AFreshInstancePlaysTheModelItsParametersNameAndKeepsItAcrossASave)
{
    // Untouched: amp 1 at gain 7.0, the thirteenth model. No editor, no parameter change.
    const auto& models = probe().ampModels();
    const auto& named = models[12];
    ASSERT_EQ (parameterValue ("amp gain"), 7.0f);
    ASSERT_EQ (parameterValue ("is amp 1"), 1.0f);
    prepare (48000.0, 1, 64);
    juce::AudioBuffer<float> buffer (1, 64);
    runSignal (buffer, 1, 48000.0);
    EXPECT_EQ (probe().ampModelIndex(), 12);
    EXPECT_EQ (probe().activeAmpModel(), named);
    EXPECT_EQ (probe().previousAmpModel(), named); // nothing to fade from

    juce::MemoryBlock chunk;
    processor().getStateInformation (chunk);
    processor().setStateInformation (chunk.getData(), (int) chunk.getSize());
    runSignal (buffer, 1, 48000.0);
    EXPECT_EQ (probe().activeAmpModel(), named);
}

TEST_F (ModelStage, EveryGainStepOfBothAmpsPicksItsModelAndOnlyCapturedStepsCrossfade)
{
    prepare (48000.0, 1, 64);
    juce::AudioBuffer<float> buffer (1, 64);
    const auto& models = probe().ampModels();
    ASSERT_EQ (models.size(), 38u);

    for (const bool amp1 : { true, false })
    {
        const int base = amp1 ? 0 : 19;
        for (int step = 0; step <= 18; ++step)
        {
            // The captured gain and the four dial positions above it share one model.
            for (int tenth = 0; tenth <= 4 && step * 5 + tenth <= 90; ++tenth)
            {
                const float gain = 1.0f + (float) (step * 5 + tenth) / 10.0f;
                SCOPED_TRACE (testing::Message() << "amp " << (amp1 ? 1 : 2) << " gain " << gain);
                setParameter ("amp smooth", 0.0f);
                choose (amp1, gain);
                EXPECT_EQ (probe().ampModelIndex(), base + step);
                EXPECT_EQ (ampSmoothIsSet(), tenth == 0);

                setParameter ("amp smooth", 0.0f);
                runSignal (buffer, 1, 48000.0);
                EXPECT_EQ (probe().activeAmpModel(), models[(size_t) (base + step)]);
            }
        }
    }
}

TEST_F (ModelStage, CrossfadeLastsOneFifthOfASecondAtEveryBlockSize)
{
    struct Case
    {
        double rate;
        int channels;
        int block;
    };
    const Case cases[] = { { 48000.0, 1, 32 }, { 48000.0, 2, 128 }, { 48000.0, 2, 441 }, { 48000.0, 1, 1024 }, { 44100.0, 2, 128 }, { 96000.0, 1, 1000 } };
    const float gains[] = { 5.5f, 2.0f };

    int which = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, block " << c.block);
        prepare (c.rate, c.channels, c.block);
        juce::AudioBuffer<float> buffer (c.channels, c.block);
        runSignal (buffer, 2, c.rate);
        ASSERT_FALSE (ampSmoothIsSet());

        choose (true, gains[which++ % 2]);
        ASSERT_TRUE (ampSmoothIsSet());
        const auto chosen = probe().ampModels()[(size_t) probe().ampModelIndex()];

        const auto length = (int) (0.2 * c.rate);
        const int blocksNeeded = (length + c.block - 1) / c.block;
        runSignal (buffer, blocksNeeded - 1, c.rate);
        EXPECT_TRUE (ampSmoothIsSet());
        EXPECT_NE (probe().previousAmpModel(), chosen);
        runSignal (buffer, 1, c.rate);
        EXPECT_FALSE (ampSmoothIsSet());
        EXPECT_EQ (probe().previousAmpModel(), chosen);
        EXPECT_EQ (probe().crossfadeCount(), 0u);
        EXPECT_TRUE (allFinite (buffer));
    }
}

TEST_F (ModelStage, CrossfadeFromAModelIntoItselfEndsAtOnce)
{
    prepare (48000.0, 2, 128);
    juce::AudioBuffer<float> buffer (2, 128);
    runSignal (buffer, 4, 48000.0);
    ASSERT_EQ (probe().previousAmpModel(), probe().activeAmpModel());

    // As a restored state can leave it: the flag set, no new model. The model runs once per
    // block (the crossfade does not count on) and the request ends in the following block.
    setParameter ("amp smooth", 1.0f);
    runSignal (buffer, 1, 48000.0);
    EXPECT_EQ (probe().crossfadeCount(), 0u);
    runSignal (buffer, 1, 48000.0);
    EXPECT_FALSE (ampSmoothIsSet());
    EXPECT_EQ (probe().crossfadeCount(), 0u);
}

TEST_F (ModelStage, RequestRaisedJustBeforeItsModelArrivesStillCrossfades)
{
    prepare (48000.0, 2, 128);
    juce::AudioBuffer<float> buffer (2, 128);
    runSignal (buffer, 4, 48000.0);
    ASSERT_EQ (probe().previousAmpModel(), probe().activeAmpModel());

    setParameter ("amp smooth", 1.0f); // a block runs between raising the flag and publishing
    runSignal (buffer, 1, 48000.0);
    choose (false, 3.0f);
    runSignal (buffer, 1, 48000.0);
    EXPECT_TRUE (ampSmoothIsSet());
    EXPECT_EQ (probe().crossfadeCount(), 128u);
}

TEST_F (ModelStage, CrossfadeEndsWhenAShorterLengthOvertakesItsCounter)
{
    prepare (48000.0, 2, 500);
    juce::AudioBuffer<float> buffer (2, 500);
    runSignal (buffer, 2, 48000.0);
    choose (false, 8.0f);
    runSignal (buffer, 14, 48000.0); // 7000 of 9600 samples
    ASSERT_TRUE (ampSmoothIsSet());

    prepare (22050.0, 2, 500); // crossfade length 4410
    runSignal (buffer, 1, 22050.0);
    EXPECT_FALSE (ampSmoothIsSet());
    EXPECT_TRUE (allFinite (buffer));
}

TEST_F (ModelStage, CrossfadeBeforeAnyPrepareEndsWithoutNaN)
{
    EqAudioProcessor fresh;
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    buffer.clear();
    fresh.processBlock (buffer, midi);

    fresh.valueTreeState.getParameter ("amp gain")->setValueNotifyingHost (0.5f); // 5.5
    fresh.selectAmpModel();
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.1f, 64);
    fresh.processBlock (buffer, midi);
    EXPECT_TRUE (allFinite (buffer));
    EXPECT_LT (fresh.valueTreeState.getRawParameterValue ("amp smooth")->load(), 0.5f);
}

TEST_F (ModelStage, ProcessBlockAllocatesNothingThroughSwitchesAndLengthChanges)
{
    struct Case
    {
        double rate;
        int channels;
    };
    const Case cases[] = { { 48000.0, 2 }, { 44100.0, 1 }, { 44100.0, 2 }, { 96000.0, 2 } };
    const int lengths[] = { 128, 32, 441, 1024, 8192, 17, 1, 0, 500, 12000 };

    TestPlayHead playHead;
    playHead.bpm = 140.0;
    processor().setPlayHead (&playHead);
    setParameter ("delay mix", 0.7f);
    setParameter ("reverb", 0.5f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.channels << " channels");
        prepare (c.rate, c.channels, 512);
        juce::AudioBuffer<float> warm (c.channels, 512);
        runSignal (warm, 4, c.rate);

        int step = 0;
        for (const int length : lengths)
        {
            // Message-thread work between blocks: a model switch with a crossfade, then a
            // cabinet switch, handed over through the slots.
            choose (step % 2 == 0, 1.5f + (float) step);
            setParameter ("ir selection", (float) (step % 19));
            processor().handleParameterChanges();
            ++step;

            juce::AudioBuffer<float> buffer (c.channels, length);
            const auto phrase = test_support::makeGuitarPhrase (c.rate, length);
            for (int ch = 0; ch < c.channels; ++ch)
                buffer.copyFrom (ch, 0, phrase.data(), length);
            juce::MidiBuffer midi;

            test_support::AllocationCounter counter;
            processor().processBlock (buffer, midi);
            processor().processBlock (buffer, midi);
            EXPECT_EQ (counter.count(), 0u) << "block of " << length;
        }
    }
    processor().setPlayHead (nullptr);
}

TEST_F (ModelStage, CrossfadeBlendsFromTheOldModelIntoTheNewOne)
{
    // Two processors on the same input take the same model: this one with a crossfade (a
    // captured gain), the other straight away (a gain between captured steps). Cabinet, reverb
    // and delay are off, so the difference is the model stage's alone.
    EqAudioProcessor straight;
    for (auto* p : { &processor(), &straight })
    {
        ProcessorFixture::setParameter (*p, "ir selection", 18.0f);
        ProcessorFixture::setParameter (*p, "reverb", 0.0f);
        p->handleParameterChanges();
        ProcessorFixture::prepare (*p, 48000.0, 1, 480);
    }

    const auto phrase = test_support::makeGuitarPhrase (48000.0, 48000);
    juce::AudioBuffer<float> faded (1, 480), direct (1, 480);
    juce::MidiBuffer midi;
    const auto play = [&] (int block) {
        for (auto* b : { &faded, &direct })
            b->copyFrom (0, 0, phrase.data() + block * 480, 480);
        processor().processBlock (faded, midi);
        straight.processBlock (direct, midi);
    };
    const auto difference = [&] {
        juce::AudioBuffer<float> d (1, 480);
        d.copyFrom (0, 0, faded, 0, 0, 480);
        d.addFrom (0, 0, direct, 0, 0, 480, -1.0f);
        return d.getRMSLevel (0, 0, 480) / juce::jmax (direct.getRMSLevel (0, 0, 480), 1.0e-9f);
    };

    for (int block = 0; block < 10; ++block)
        play (block);

    ProcessorFixture::setParameter (straight, "amp gain", 9.2f);
    straight.selectAmpModel();
    setParameter ("amp gain", 9.0f);
    processor().selectAmpModel();
    ASSERT_EQ (probe().ampModelIndex(), ProcessorProbe (straight).ampModelIndex());

    // 9600 samples of crossfade: 20 blocks.
    play (10);
    EXPECT_GT (difference(), 0.1f) << "the first block of the crossfade is the new model alone";
    for (int block = 11; block < 30; ++block)
        play (block);
    ASSERT_FALSE (ampSmoothIsSet());
    for (int block = 30; block < 40; ++block)
        play (block);
    EXPECT_LT (difference(), 1.0e-3f) << "after the crossfade the new model plays alone";
}

TEST_F (ModelStage, AnImpulseArrivesAtTheReportedLatencyAtEveryRate)
{
    // A model and a cabinet that pass their input unchanged, gate, reverb and delay off (no play
    // head) and a flat equaliser: what delays the impulse is the rate conversion alone.
    setParameter ("noise gate", -100.0f);
    setParameter ("reverb", 0.0f);
    setParameter ("eq1", 0.0f);
    setParameter ("eq2", 0.0f);
    processor().publishAmpModel (std::make_shared<neural::Linear> (1, false, std::vector<float> { 1.0f }, 48000.0));

    constexpr int blockSize = 256;
    constexpr int spacing = 4096;
    constexpr int impulses = 8;
    for (const double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        prepare (rate, 1, blockSize);
        processor().publishImpulseResponse (std::make_shared<dsp::ImpulseResponse> (ImpulseResponseData { { 1.0f }, rate }, rate));
        processor().irEnabled = true;
        const int latency = processor().getLatencySamples();

        // A second of silence lets the smoothers settle, then impulses one sample later in each
        // period than in the one before: converting down by a whole ratio (96 and 192 kHz) picks
        // every second or fourth host sample, and an impulse between them never reaches the model.
        const int warmUp = (int) rate;
        std::vector<float> input ((size_t) (warmUp + (impulses + 1) * spacing), 0.0f);
        for (int k = 0; k < impulses; ++k)
            input[(size_t) (warmUp + k * spacing + k)] = 1.0f;
        std::vector<float> output (input.size());
        juce::MidiBuffer midi;
        for (size_t start = 0; start + blockSize <= input.size(); start += blockSize)
        {
            float* channel = output.data() + start;
            std::copy_n (input.data() + start, blockSize, channel);
            juce::AudioBuffer<float> block (&channel, 1, blockSize);
            processor().processBlock (block, midi);
        }

        float loudest = 0.0f;
        for (const float y : output)
            loudest = std::max (loudest, std::abs (y));
        ASSERT_GT (loudest, 0.0f);

        int heard = 0;
        for (int k = 0; k < impulses; ++k)
        {
            const int at = warmUp + k * spacing + k;
            const auto begin = output.begin() + at;
            const auto peak = std::max_element (begin, begin + spacing / 2, [] (float a, float b) { return std::abs (a) < std::abs (b); });
            if (std::abs (*peak) < 0.5f * loudest)
                continue; // fell between the samples the converter picks
            ++heard;
            EXPECT_NEAR (peak - begin, latency, 1) << "impulse at " << at;
        }
        EXPECT_GE (heard, impulses / 4);
    }
}

TEST_F (ModelStage, AGainSweepWithinOneSecondAllocatesNothingKeepsFewModelsAwakeAndEndsOnTheLastStep)
{
    // As host automation brings it: the 19 captured gains of amp 1 within one second, with the
    // message thread's parameter poll every 30 ms. Models chosen and left behind, some before
    // they were ever heard, must rest again instead of piling up.
    prepare (48000.0, 2, 128);
    juce::AudioBuffer<float> buffer (2, 128);
    const auto& models = probe().ampModels(); // all built: the sweep's ticks only choose
    runSignal (buffer, 2, 48000.0);

    const int blocksPerTick = (int) (0.03 * 48000.0 / 128.0);
    const int blocks = 48000 / 128;
    std::size_t allocations = 0, mostAwake = 0;
    double lastSecondEnergy = 0.0;
    for (int b = 0; b <= blocks + blocksPerTick; ++b)
    {
        const int step = std::min (18, b * 19 / blocks);
        setParameter ("amp gain", 1.0f + 0.5f * (float) step);
        if (b % blocksPerTick == 0)
        {
            processor().handleParameterChanges();
            processor().releaseRetiredObjects();
        }

        test_support::AllocationCounter counter;
        runSignal (buffer, 1, 48000.0);
        allocations += counter.count();

        std::size_t awake = 0;
        for (const auto& model : models)
            awake += model != nullptr && ! model->isResting() ? 1u : 0u;
        mostAwake = std::max (mostAwake, awake);
        if (b > blocks / 2)
            lastSecondEnergy += buffer.getRMSLevel (0, 0, 128);
    }

    EXPECT_EQ (allocations, 0u);
    EXPECT_LE (mostAwake, 3u) << "the playing, the fading and the pending model";
    EXPECT_EQ (probe().ampModelIndex(), 18);
    EXPECT_EQ (probe().activeAmpModel(), models[18]);
    EXPECT_GT (lastSecondEnergy, 1.0e-3) << "every model handed over plays";
    EXPECT_TRUE (allFinite (buffer));
}
